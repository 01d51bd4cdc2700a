#include "pcsim/decoder.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace pcsim {

namespace {

constexpr uint8_t kJnzShort = 0x75;
constexpr uint8_t kJmpShort = 0xEB, kJmpNear = 0xE9;
constexpr uint8_t kLoopne = 0xE0;
constexpr uint8_t kLoope = 0xE1;
constexpr uint8_t kLoop = 0xE2;
constexpr uint8_t kDecReg16 = 0x48;  // 48+r: DEC r16
constexpr uint8_t kGroup4 = 0xFE;    // FE /1: DEC r/m8
constexpr uint8_t kGroup5 = 0xFF;    // FF /1: DEC r/m16
constexpr uint8_t kModRegDec = 0xC8;  // mod = 3, reg = 1 (DEC): C8+r
constexpr uint8_t kJccShortFirst = 0x70, kJccShortLast = 0x7F;
constexpr uint8_t kTwoByte = 0x0F;
constexpr uint8_t kJccNearFirst = 0x80, kJccNearLast = 0x8F;
constexpr uint8_t kJcxz = 0xE3;

bool is_prefix(uint8_t b) {
  switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:
    case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3:
      return true;
    default:
      return false;
  }
}

// IN and OUT with an immediate port or DX, INS and OUTS.
bool is_io(const uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && is_prefix(p[i])) ++i;
  if (i >= n) return false;
  const uint8_t op = p[i];
  return (op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || (op >= 0x6C && op <= 0x6F);
}

constexpr uint8_t kMovToSegment = 0x8E;  // 8E /r: MOV Sreg, r/m16; reg 1 is CS
constexpr uint8_t kSegmentCs = 1;

// Whether the instruction may load CS: a far transfer, an interrupt or a return from one, a system
// call (each faults in real mode, which also ends the run), or a move to CS.
bool may_load_cs(unsigned id, const uint8_t* p, std::size_t n) {
  switch (id) {
    case X86_INS_LJMP: case X86_INS_LCALL: case X86_INS_RETF: case X86_INS_RETFQ:
    case X86_INS_IRET: case X86_INS_IRETD: case X86_INS_IRETQ:
    case X86_INS_INT: case X86_INS_INT1: case X86_INS_INT3: case X86_INS_INTO:
    case X86_INS_SYSCALL: case X86_INS_SYSENTER: case X86_INS_SYSEXIT: case X86_INS_SYSRET:
      return true;
    default:
      break;
  }
  std::size_t i = 0;
  while (i < n && is_prefix(p[i])) ++i;
  return i + 1 < n && p[i] == kMovToSegment && ((p[i + 1] >> 3) & 7) == kSegmentCs;
}

csh open_capstone(bool detail) {
  csh h = 0;
  if (cs_open(CS_ARCH_X86, CS_MODE_16, &h) != CS_ERR_OK) throw std::runtime_error("the instruction decoder failed to start");
  if (detail) cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
  return h;
}

struct InsnDeleter {
  void operator()(cs_insn* i) const { cs_free(i, 1); }
};
using Insn = std::unique_ptr<cs_insn, InsnDeleter>;

// Registers of the idle-loop analysis: a storage unit and the bytes of it an operand covers, so
// that AL, AH, AX and EAX are seen to overlap.
struct RegBytes {
  int unit;      // -1: a register the analysis does not model
  uint8_t bytes;
};
constexpr int kUnitFlags = 8;
constexpr int kUnitSegment = 9;  // + 0..5
constexpr int kUnits = 15;

RegBytes reg_bytes(unsigned r) {
  switch (r) {
    case X86_REG_AL: return {0, 0x1};
    case X86_REG_AH: return {0, 0x2};
    case X86_REG_AX: return {0, 0x3};
    case X86_REG_EAX: return {0, 0xF};
    case X86_REG_CL: return {1, 0x1};
    case X86_REG_CH: return {1, 0x2};
    case X86_REG_CX: return {1, 0x3};
    case X86_REG_ECX: return {1, 0xF};
    case X86_REG_DL: return {2, 0x1};
    case X86_REG_DH: return {2, 0x2};
    case X86_REG_DX: return {2, 0x3};
    case X86_REG_EDX: return {2, 0xF};
    case X86_REG_BL: return {3, 0x1};
    case X86_REG_BH: return {3, 0x2};
    case X86_REG_BX: return {3, 0x3};
    case X86_REG_EBX: return {3, 0xF};
    case X86_REG_SP: return {4, 0x3};
    case X86_REG_ESP: return {4, 0xF};
    case X86_REG_BP: return {5, 0x3};
    case X86_REG_EBP: return {5, 0xF};
    case X86_REG_SI: return {6, 0x3};
    case X86_REG_ESI: return {6, 0xF};
    case X86_REG_DI: return {7, 0x3};
    case X86_REG_EDI: return {7, 0xF};
    case X86_REG_EFLAGS: return {kUnitFlags, 0xF};
    case X86_REG_ES: return {kUnitSegment + 0, 0xF};
    case X86_REG_CS: return {kUnitSegment + 1, 0xF};
    case X86_REG_SS: return {kUnitSegment + 2, 0xF};
    case X86_REG_DS: return {kUnitSegment + 3, 0xF};
    case X86_REG_FS: return {kUnitSegment + 4, 0xF};
    case X86_REG_GS: return {kUnitSegment + 5, 0xF};
    default: return {-1, 0};
  }
}

bool is_general_register(unsigned r) { return reg_bytes(r).unit >= 0 && reg_bytes(r).unit < kUnitFlags; }

// A conditional jump (not LOOP, which counts CX).
bool is_conditional_jump(const uint8_t* p, std::size_t n) {
  if (n == 2) return (p[0] >= kJccShortFirst && p[0] <= kJccShortLast) || p[0] == kJcxz;
  return n == 4 && p[0] == kTwoByte && p[1] >= kJccNearFirst && p[1] <= kJccNearLast;
}

// LOOP, LOOPE or LOOPNE (no prefix: CX counts) to `target`.
bool loops_to(const uint8_t* p, std::size_t n, uint32_t here, uint32_t target) {
  return n == 2 && p[0] >= kLoopne && p[0] <= kLoop && here + 2 + uint32_t(int32_t(int8_t(p[1]))) == target;
}

constexpr int kUnitCx = 1;      // the storage unit of CX in the idle-loop analysis (reg_bytes)
constexpr uint8_t kRegCx = 1;   // CX in the encoding's order (SelfLoop::reg)

// A conditional jump, or a JMP short or near, whose target is `target` (an unconditional one
// closes a loop that only an interrupt leaves, such as JMP $).
bool jumps_back_to(const uint8_t* p, std::size_t n, uint32_t here, uint32_t target) {
  if (n == 2 && p[0] == kJmpShort) return here + 2 + uint32_t(int32_t(int8_t(p[1]))) == target;
  if (n == 3 && p[0] == kJmpNear) return here + 3 + uint32_t(int32_t(int16_t(uint16_t(p[1] | p[2] << 8)))) == target;
  if (!is_conditional_jump(p, n)) return false;
  if (n == 2) return here + 2 + uint32_t(int32_t(int8_t(p[1]))) == target;
  return here + 4 + uint32_t(int32_t(int16_t(uint16_t(p[2] | p[3] << 8)))) == target;
}

// Capstone's register to the encoding's index (and whether it is a whole 32-bit one).
int gpr_index(unsigned r) {
  switch (r) {
    case X86_REG_AX: case X86_REG_EAX: return 0;
    case X86_REG_CX: case X86_REG_ECX: return 1;
    case X86_REG_DX: case X86_REG_EDX: return 2;
    case X86_REG_BX: case X86_REG_EBX: return 3;
    case X86_REG_SP: case X86_REG_ESP: return 4;
    case X86_REG_BP: case X86_REG_EBP: return 5;
    case X86_REG_SI: case X86_REG_ESI: return 6;
    case X86_REG_DI: case X86_REG_EDI: return 7;
    default: return -1;
  }
}

int seg_index(unsigned r) {
  switch (r) {
    case X86_REG_ES: return 0;
    case X86_REG_CS: return 1;
    case X86_REG_SS: return 2;
    case X86_REG_DS: return 3;
    case X86_REG_FS: return 4;
    case X86_REG_GS: return 5;
    default: return -1;
  }
}

bool is_wide(unsigned r) {
  return r == X86_REG_EAX || r == X86_REG_ECX || r == X86_REG_EDX || r == X86_REG_EBX || r == X86_REG_ESP ||
         r == X86_REG_EBP || r == X86_REG_ESI || r == X86_REG_EDI;
}

constexpr uint32_t kStackReach = 16;  // bytes around SS:SP that a push, pop, call or return may touch

}  // namespace

Decoder::Decoder() : plain_(open_capstone(false)) {
  try {
    detailed_ = open_capstone(true);
  } catch (...) {
    csh h = plain_;
    cs_close(&h);
    throw;
  }
}

Decoder::~Decoder() {
  csh a = plain_, b = detailed_;
  cs_close(&a);
  cs_close(&b);
}

void Decoder::decode(Block& b, Processor cpu) const {
  b.offsets.clear();
  b.io.clear();
  b.loop_cc.clear();
  b.loop = {};
  b.lacking.reset();
  b.decoded = false;
  b.probes_placed = false;
  b.marked_ran = false;
  b.keeps_cs = true;
  const Insn insn(cs_malloc(plain_));
  const uint8_t* code = b.bytes.data();
  std::size_t left = b.size;
  uint64_t address = b.start;
  while (left > 0) {
    const auto offset = uint16_t(code - b.bytes.data());
    if (!cs_disasm_iter(plain_, &code, &left, &address, insn.get())) break;
    const uint8_t* p = b.bytes.data() + offset;
    if (is_io(p, insn->size)) b.io.push_back(uint16_t(b.offsets.size()));
    if (insn->id == X86_INS_LOOPE || insn->id == X86_INS_LOOPNE)
      b.loop_cc.push_back(uint16_t(b.offsets.size()));
    if (may_load_cs(insn->id, p, insn->size)) b.keeps_cs = false;
    if (!b.lacking && cpu != Processor::i80386) {
      if (auto needs = required_processor({p, insn->size}); needs && *needs > cpu) {
        b.lacking = uint16_t(b.offsets.size());
        b.lacking_needs = *needs;
      }
    }
    b.offsets.push_back(offset);
  }
  b.decoded = left == 0 && !b.offsets.empty();
  b.keeps_cs = b.keeps_cs && b.decoded;
  if (b.decoded) find_self_loop(b);
}

void Decoder::find_self_loop(Block& b) const {
  const uint8_t* p = b.bytes.data();
  // LOOP to itself: CX counts the passes, the flags stay.
  if (b.size == 2 && p[0] == kLoop && int8_t(p[1]) == -2) {
    b.loop = {SelfLoop::Kind::Spin, 1, 16};
    return;
  }
  // DEC of one register, then JNZ back to it.
  if (b.count() == 2 && b.size - b.offsets[1] == 2 && p[b.offsets[1]] == kJnzShort &&
      int8_t(p[b.offsets[1] + 1]) == -int(b.size)) {
    if (b.offsets[1] == 1 && (p[0] & 0xF8) == kDecReg16) {
      b.loop = {SelfLoop::Kind::Spin, uint8_t(p[0] & 7), 16};
      return;
    }
    if (b.offsets[1] == 2 && (p[1] & 0xF8) == kModRegDec && (p[0] == kGroup4 || p[0] == kGroup5)) {
      b.loop = {SelfLoop::Kind::Spin, uint8_t(p[1] & 7), uint8_t(p[0] == kGroup4 ? 8 : 16)};
      return;
    }
  }
  if (b.count() >= 1) {
    const Block* one[] = {&b};
    const SelfLoop::Kind kind = idle_cycle(one);
    if (kind == SelfLoop::Kind::Idle) b.loop = {kind, 0, 0};
    if (kind == SelfLoop::Kind::CountedIdle) b.loop = {kind, kRegCx, 16};
  }
}

// Every pass of the block computes the same values when each register it reads is either never
// written in the block or written earlier in the same pass, and nothing but registers and flags
// is written: CMP, TEST and MOV into a general register, closed by a conditional jump to the start
// (an idle loop), or by LOOP, LOOPE or LOOPNE with CX read and written by nothing else (a counted
// one). The same for a loop through several blocks, each falling through to the next (the
// conditional jumps that end the blocks before the last leave the loop, or go on to the next
// block), the last jumping back to the first.
SelfLoop::Kind Decoder::idle_cycle(std::span<const Block* const> blocks) const {
  constexpr SelfLoop::Kind kNone = SelfLoop::Kind::None;
  if (blocks.empty()) return kNone;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (!blocks[k]->decoded || blocks[k]->lacking || !blocks[k]->io.empty()) return kNone;
    if (k + 1 < blocks.size() && blocks[k]->end() != blocks[k + 1]->start) return kNone;
  }
  const Block& tail = *blocks.back();
  const uint32_t last = tail.count() - 1;
  const uint8_t* closing = tail.bytes.data() + tail.offsets[last];
  const std::size_t closing_size = tail.size - tail.offsets[last];
  const uint32_t closing_at = tail.start + tail.offsets[last];
  const bool counted = loops_to(closing, closing_size, closing_at, blocks.front()->start);
  if (!counted && !jumps_back_to(closing, closing_size, closing_at, blocks.front()->start)) return kNone;
  struct Access {
    std::vector<RegBytes> reads, writes;
  };
  std::vector<Access> accesses;
  std::array<uint8_t, kUnits> written_anywhere{};
  const Insn insn(cs_malloc(detailed_));
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const Block& b = *blocks[k];
    for (uint32_t i = 0; i < b.count(); ++i) {
      const uint8_t* code = b.bytes.data() + b.offsets[i];
      std::size_t left = (i + 1 < b.count() ? b.offsets[i + 1] : b.size) - b.offsets[i];
      const std::size_t length = left;
      uint64_t address = b.start + b.offsets[i];
      if (!cs_disasm_iter(detailed_, &code, &left, &address, insn.get()) || left != 0) return kNone;
      const cs_x86& x = insn->detail->x86;
      const bool closes = k + 1 == blocks.size() && i == last;
      // A block before the last may end in a conditional jump: out of the loop, or on to the next.
      const bool exit = k + 1 < blocks.size() && i + 1 == b.count() &&
                        is_conditional_jump(b.bytes.data() + b.offsets[i], length);
      if (!closes && !exit) {
        if (insn->id != X86_INS_CMP && insn->id != X86_INS_TEST && insn->id != X86_INS_MOV) return kNone;
        if (x.prefix[0] != 0) return kNone;  // REP, LOCK
        if (insn->id == X86_INS_MOV && !(x.op_count == 2 && x.operands[0].type == X86_OP_REG &&
                                         is_general_register(x.operands[0].reg)))
          return kNone;
      }
      cs_regs read, write;
      uint8_t nread = 0, nwrite = 0;
      if (cs_regs_access(detailed_, insn.get(), read, &nread, write, &nwrite) != CS_ERR_OK) return kNone;
      Access& a = accesses.emplace_back();
      // The closing LOOP's count is the clock's to follow; its flags (LOOPE, LOOPNE) are checked.
      const bool counts = closes && counted;
      for (uint8_t r = 0; r < nread; ++r) {
        if (read[r] == X86_REG_IP || read[r] == X86_REG_EIP) continue;
        if (counts && reg_bytes(read[r]).unit == kUnitCx) continue;
        a.reads.push_back(reg_bytes(read[r]));
      }
      for (uint8_t r = 0; r < x.op_count; ++r) {
        if (x.operands[r].type != X86_OP_MEM) continue;
        const x86_op_mem& m = x.operands[r].mem;
        for (unsigned reg : {unsigned(m.segment), unsigned(m.base), unsigned(m.index)})
          if (reg != X86_REG_INVALID) a.reads.push_back(reg_bytes(reg));
      }
      for (uint8_t r = 0; r < nwrite; ++r) {
        if (write[r] == X86_REG_IP || write[r] == X86_REG_EIP) continue;
        if (counts && reg_bytes(write[r]).unit == kUnitCx) continue;
        a.writes.push_back(reg_bytes(write[r]));
      }
      for (const RegBytes& r : a.reads) {
        if (r.unit < 0) return kNone;
        if (counted && r.unit == kUnitCx) return kNone;  // the count must be the LOOP's alone
      }
      for (const RegBytes& w : a.writes) {
        if (w.unit < 0 || w.unit >= kUnitSegment) return kNone;
        if (counted && w.unit == kUnitCx) return kNone;
        written_anywhere[std::size_t(w.unit)] |= w.bytes;
      }
    }
  }
  std::array<uint8_t, kUnits> written_before{};
  for (const Access& a : accesses) {
    for (const RegBytes& r : a.reads) {
      const auto u = std::size_t(r.unit);
      if ((r.bytes & written_anywhere[u]) & ~written_before[u]) return kNone;
    }
    for (const RegBytes& w : a.writes) written_before[std::size_t(w.unit)] |= w.bytes;
  }
  return counted ? SelfLoop::Kind::CountedIdle : SelfLoop::Kind::Idle;
}

std::optional<uint32_t> Decoder::faulting_instruction(const Block& b, const AddressRegisters& r,
                                                    uint32_t address) const {
  struct Candidate {
    uint32_t index;
    std::vector<int> uses;  // general registers its address is computed from
  };
  std::vector<Candidate> matches;
  std::vector<std::vector<int>> writes(b.count());
  const Insn insn(cs_malloc(detailed_));
  for (uint32_t i = 0; i < b.count(); ++i) {
    const uint8_t* code = b.bytes.data() + b.offsets[i];
    std::size_t left = (i + 1 < b.count() ? b.offsets[i + 1] : b.size) - b.offsets[i];
    uint64_t at = b.start + b.offsets[i];
    if (!cs_disasm_iter(detailed_, &code, &left, &at, insn.get())) break;
    const cs_x86& x = insn->detail->x86;
    cs_regs read, write;
    uint8_t nread = 0, nwrite = 0;
    cs_regs_access(detailed_, insn.get(), read, &nread, write, &nwrite);
    bool stack = false;
    for (uint8_t k = 0; k < nwrite; ++k) {
      if (gpr_index(write[k]) >= 0) writes[i].push_back(gpr_index(write[k]));
      stack |= gpr_index(write[k]) == 4;
    }
    Candidate c{i, {}};
    bool covers = false;
    for (uint8_t k = 0; k < x.op_count; ++k) {
      const cs_x86_op& op = x.operands[k];
      if (op.type != X86_OP_MEM) continue;
      const x86_op_mem& m = op.mem;
      const int base = gpr_index(m.base), index = gpr_index(m.index);
      uint64_t offset = uint64_t(m.disp);
      if (base >= 0) offset += r.gpr[base];
      if (index >= 0) offset += uint64_t(r.gpr[index]) * uint64_t(m.scale);
      const bool wide = is_wide(m.base) || is_wide(m.index);
      offset &= wide ? 0xFFFFFFFFu : 0xFFFFu;
      int seg = seg_index(m.segment);
      if (seg < 0) seg = base == 4 || base == 5 ? 2 : 3;  // SS for BP and SP, else DS
      const uint64_t from = uint64_t(r.seg[seg]) * 16 + offset;
      covers |= address >= from && address < from + std::max<uint8_t>(op.size, 1);
      for (int g : {base, index})
        if (g >= 0) c.uses.push_back(g);
    }
    if (stack) {
      const uint64_t sp = uint64_t(r.seg[2]) * 16 + (r.gpr[4] & 0xFFFF);
      covers |= address + kStackReach >= sp && address < sp + kStackReach;
      c.uses.push_back(4);
    }
    if (covers) matches.push_back(std::move(c));
  }
  for (const Candidate& c : matches) {
    bool changed_later = false;
    for (uint32_t k = c.index + 1; k < b.count() && !changed_later; ++k)
      for (int w : writes[k]) changed_later |= std::find(c.uses.begin(), c.uses.end(), w) != c.uses.end();
    if (!changed_later) return c.index;
  }
  if (!matches.empty()) return matches.front().index;
  return std::nullopt;
}

std::string Decoder::text(std::span<const uint8_t> bytes, uint32_t address) const {
  const Insn insn(cs_malloc(plain_));
  const uint8_t* code = bytes.data();
  std::size_t left = bytes.size();
  uint64_t at = address;
  if (!cs_disasm_iter(plain_, &code, &left, &at, insn.get())) return {};
  std::string s = insn->mnemonic;
  if (insn->op_str[0]) s += std::string(" ") + insn->op_str;
  return s;
}

}  // namespace pcsim
