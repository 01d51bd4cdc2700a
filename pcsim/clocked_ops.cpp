// The clocked engine's instructions: the 8086 set (as the 8088 runs it) and, on a 286, the real-mode
// additions of the 80186 and 80286. Each instruction takes its bytes from the queue as it decodes
// them, its memory and ports through the bus, and between them the execution unit's clocks: Intel's
// figure for the form, less what the bus unit counts itself (a transfer's cycle, and on the 8086 the
// effective address's cost, taken where the operand is decoded).
#include <fmt/format.h>

#include <array>
#include <bit>

#include "pcsim/clocked_cpu.h"
#include "pcsim/decoder.h"

namespace pcsim {

namespace {

constexpr uint32_t kAddressMask = kMemorySize - 1;
constexpr unsigned kMaxInstruction = 15;

// FLAGS bits.
constexpr uint16_t kCf = 0x0001, kPf = 0x0004, kAf = 0x0010, kZf = 0x0040, kSf = 0x0080, kTf = 0x0100,
                   kIf = 0x0200, kDf = 0x0400, kOf = 0x0800;
constexpr uint16_t kFlagsAlwaysSet = 0x0002;
constexpr uint16_t kFlags8086High = 0xF000;  // IOPL, NT and bit 15: read as 1 on the 8086 and 8088

// ALU operations in encoding order.
enum : unsigned { kAdd, kOr, kAdc, kSbb, kAnd, kSub, kXor, kCmp };
// Shift and rotate kinds in encoding order (6 is SHL again on the 8086).
enum : unsigned { kRol, kRor, kRcl, kRcr, kShl, kShr, kSal, kSar };

constexpr uint8_t kRepNe = 0xF2, kRep = 0xF3;

int16_t sext8(uint8_t v) { return int16_t(int8_t(v)); }

}  // namespace

// ---- Bytes, operands, memory -------------------------------------------------------------------

uint8_t ClockedCpu::code8() {
  biu_.code_byte();
  return mem_[linear(sreg_[kCs], ip_++) & kAddressMask];
}

uint16_t ClockedCpu::code16() {
  const uint8_t lo = code8();
  return uint16_t(lo | code8() << 8);
}

ClockedCpu::Operand ClockedCpu::modrm_operand(uint8_t modrm) {
  const unsigned mod = modrm >> 6, rm = modrm & 7;
  if (mod == 3) return {true, uint8_t(rm), 0, 0};
  // The 8086's effective-address clocks: base or index 5, both 7 or 8, a displacement alone 6, a
  // displacement with a base or an index 9, with both 11 or 12.
  static constexpr uint8_t kBaseClocks[8] = {7, 8, 8, 7, 5, 5, 5, 5};
  uint16_t off = 0;
  unsigned seg = kDs, clocks = kBaseClocks[rm];
  switch (rm) {
    case 0: off = uint16_t(reg_[kBx] + reg_[kSi]); break;
    case 1: off = uint16_t(reg_[kBx] + reg_[kDi]); break;
    case 2: off = uint16_t(reg_[kBp] + reg_[kSi]); seg = kSs; break;
    case 3: off = uint16_t(reg_[kBp] + reg_[kDi]); seg = kSs; break;
    case 4: off = reg_[kSi]; break;
    case 5: off = reg_[kDi]; break;
    case 6:
      if (mod == 0) {
        off = code16();
        clocks = 6;
      } else {
        off = reg_[kBp];
        seg = kSs;
      }
      break;
    case 7: off = reg_[kBx]; break;
  }
  if (mod == 1) {
    off = uint16_t(off + sext8(code8()));
    clocks += 4;
  } else if (mod == 2) {
    off = uint16_t(off + code16());
    clocks += 4;
  }
  if (seg_override_ >= 0) seg = unsigned(seg_override_);
  eu(clocks, 0);
  return {false, 0, uint8_t(seg), off};
}

uint8_t ClockedCpu::read8(uint8_t seg, uint16_t off) {
  const uint32_t lin = linear(sreg_[seg], off) & kAddressMask;
  biu_.memory(lin, 1);
  return mem_[lin];
}

uint16_t ClockedCpu::read16(uint8_t seg, uint16_t off) {
  // The second byte of a word at offset FFFFh is at offset 0 of the segment.
  const uint32_t lo = linear(sreg_[seg], off) & kAddressMask;
  const uint32_t hi = linear(sreg_[seg], uint16_t(off + 1)) & kAddressMask;
  biu_.memory(lo, 2);
  return uint16_t(mem_[lo] | mem_[hi] << 8);
}

void ClockedCpu::write8(uint8_t seg, uint16_t off, uint8_t v) {
  const uint32_t lin = linear(sreg_[seg], off) & kAddressMask;
  biu_.memory(lin, 1);
  store(lin, v);
  if (!watches_.empty()) written(lin, 1);
}

void ClockedCpu::write16(uint8_t seg, uint16_t off, uint16_t v) {
  const uint32_t lo = linear(sreg_[seg], off) & kAddressMask;
  const uint32_t hi = linear(sreg_[seg], uint16_t(off + 1)) & kAddressMask;
  biu_.memory(lo, 2);
  store(lo, uint8_t(v));
  store(hi, uint8_t(v >> 8));
  if (!watches_.empty()) {
    if (hi == lo + 1) {
      written(lo, 2);
    } else {
      written(lo, 1);
      written(hi, 1);
    }
  }
}

uint8_t ClockedCpu::get8(const Operand& o) { return o.is_reg ? r8(o.rm) : read8(o.seg, o.off); }
uint16_t ClockedCpu::get16(const Operand& o) { return o.is_reg ? reg_[o.rm] : read16(o.seg, o.off); }
void ClockedCpu::put8(const Operand& o, uint8_t v) {
  if (o.is_reg)
    r8(o.rm) = v;
  else
    write8(o.seg, o.off, v);
}
void ClockedCpu::put16(const Operand& o, uint16_t v) {
  if (o.is_reg)
    reg_[o.rm] = v;
  else
    write16(o.seg, o.off, v);
}

void ClockedCpu::push(uint16_t v) {
  reg_[kSp] = uint16_t(reg_[kSp] - 2);
  write16(kSs, reg_[kSp], v);
}

uint16_t ClockedCpu::pop() {
  const uint16_t v = read16(kSs, reg_[kSp]);
  reg_[kSp] = uint16_t(reg_[kSp] + 2);
  return v;
}

uint8_t ClockedCpu::in8(uint16_t port) {
  biu_.io(1);
  return bus_.in(port);
}

void ClockedCpu::out8(uint16_t port, uint8_t v) {
  biu_.io(1);
  bus_.out(port, v);
}

void ClockedCpu::jump(unsigned c86, unsigned c286) {
  biu_.suspend();
  eu(c86, c286);
  biu_.flush(linear(sreg_[kCs], ip_) & kAddressMask);
}

// ---- Flags ------------------------------------------------------------------------------------

uint16_t ClockedCpu::flags_get() const {
  uint16_t f = kFlagsAlwaysSet;
  if (cf_) f |= kCf;
  if (pf_) f |= kPf;
  if (af_) f |= kAf;
  if (zf_) f |= kZf;
  if (sf_) f |= kSf;
  if (tf_) f |= kTf;
  if (if_) f |= kIf;
  if (df_) f |= kDf;
  if (of_) f |= kOf;
  // The 286 in real mode keeps IOPL, NT and bit 15 clear: the usual test that tells it from an 8086.
  if (!is286_) f |= kFlags8086High;
  return f;
}

void ClockedCpu::flags_set(uint16_t f) {
  cf_ = f & kCf;
  pf_ = f & kPf;
  af_ = f & kAf;
  zf_ = f & kZf;
  sf_ = f & kSf;
  tf_ = f & kTf;
  if_ = f & kIf;
  df_ = f & kDf;
  of_ = f & kOf;
}

template <typename T>
void ClockedCpu::set_szp(T v) {
  zf_ = v == 0;
  sf_ = (v >> (sizeof(T) * 8 - 1)) & 1;
  pf_ = (std::popcount(unsigned(uint8_t(v))) & 1) == 0;
}

template <typename T>
T ClockedCpu::alu(unsigned op, T a, T b) {
  constexpr unsigned kBits = sizeof(T) * 8;
  const uint32_t x = a, y = b;
  uint32_t r = 0;
  switch (op) {
    case kAdd:
    case kAdc:
      r = x + y + (op == kAdc && cf_ ? 1 : 0);
      cf_ = (r >> kBits) & 1;
      of_ = (((x ^ r) & (y ^ r)) >> (kBits - 1)) & 1;
      af_ = ((x ^ y ^ r) & 0x10) != 0;
      break;
    case kSub:
    case kSbb:
    case kCmp:
      r = x - y - (op == kSbb && cf_ ? 1 : 0);
      cf_ = (r >> kBits) & 1;
      of_ = (((x ^ y) & (x ^ r)) >> (kBits - 1)) & 1;
      af_ = ((x ^ y ^ r) & 0x10) != 0;
      break;
    case kOr: r = x | y; cf_ = of_ = af_ = false; break;
    case kAnd: r = x & y; cf_ = of_ = af_ = false; break;
    case kXor: r = x ^ y; cf_ = of_ = af_ = false; break;
  }
  set_szp(T(r));
  return T(r);
}

template <typename T>
T ClockedCpu::inc_dec(T v, bool dec) {
  constexpr T kTop = T(1) << (sizeof(T) * 8 - 1);
  const T r = T(dec ? v - 1 : v + 1);
  of_ = dec ? v == kTop : r == kTop;
  af_ = ((v ^ r) & 0x10) != 0;
  set_szp(r);
  return r;
}

// Shifts and rotates by `count`, which the 8086 does not mask: a count past the width gives what
// that many single steps give (the steps past a full turn or an emptied value change nothing more).
template <typename T>
T ClockedCpu::shift(unsigned kind, T v, unsigned count) {
  constexpr unsigned kBits = sizeof(T) * 8;
  constexpr T kTop = T(1) << (kBits - 1);
  if (count == 0) return v;
  unsigned n = count;
  switch (kind) {
    case kRol:
    case kRor: n = (count - 1) % kBits + 1; break;
    case kRcl:
    case kRcr: n = (count - 1) % (kBits + 1) + 1; break;
    default: n = std::min(count, kBits + 1); break;
  }
  for (unsigned i = 0; i < n; ++i) {
    switch (kind) {
      case kRol: cf_ = v & kTop; v = T(v << 1 | (cf_ ? 1 : 0)); of_ = bool(v & kTop) != cf_; break;
      case kRor: cf_ = v & 1; v = T(v >> 1 | (cf_ ? kTop : 0)); of_ = bool(v & kTop) != bool(v & (kTop >> 1)); break;
      case kRcl: {
        const bool out = v & kTop;
        v = T(v << 1 | (cf_ ? 1 : 0));
        cf_ = out;
        of_ = bool(v & kTop) != cf_;
        break;
      }
      case kRcr: {
        of_ = bool(v & kTop) != cf_;
        const bool out = v & 1;
        v = T(v >> 1 | (cf_ ? kTop : 0));
        cf_ = out;
        break;
      }
      case kShl:
      case kSal: cf_ = v & kTop; v = T(v << 1); of_ = bool(v & kTop) != cf_; break;
      case kShr: of_ = v & kTop; cf_ = v & 1; v = T(v >> 1); break;
      case kSar: of_ = false; cf_ = v & 1; v = T(v >> 1 | (v & kTop)); break;
    }
  }
  if (kind >= kShl) {
    set_szp(v);
    af_ = false;
  }
  return v;
}

bool ClockedCpu::condition(unsigned cc) const {
  bool r = false;
  switch (cc >> 1) {
    case 0: r = of_; break;
    case 1: r = cf_; break;
    case 2: r = zf_; break;
    case 3: r = cf_ || zf_; break;
    case 4: r = sf_; break;
    case 5: r = pf_; break;
    case 6: r = sf_ != of_; break;
    case 7: r = zf_ || sf_ != of_; break;
  }
  return (cc & 1) ? !r : r;
}

// ---- Stops ------------------------------------------------------------------------------------

void ClockedCpu::lacking() {
  std::vector<uint8_t> bytes;
  for (unsigned i = 0; i < kMaxInstruction; ++i)
    bytes.push_back(mem_[linear(sreg_[kCs], uint16_t(start_ip_ + i)) & kAddressMask]);
  Exit e;
  e.stop = Stop::Lacking;
  e.needs = required_processor(bytes).value_or(Processor::i80386);
  const std::string text = decoder_->text(bytes, linear(sreg_[kCs], start_ip_));
  // The instruction's own bytes: as far as the next instruction, or up to 6.
  std::size_t length = std::min<std::size_t>(std::max<std::size_t>(ip_ - start_ip_, 1), 6);
  std::string hex;
  for (std::size_t i = 0; i < length; ++i) hex += fmt::format("{}{:02X}", hex.empty() ? "" : " ", bytes[i]);
  e.detail = text.empty() ? hex : fmt::format("{} ({})", hex, text);
  throw Fault{e};
}

void ClockedCpu::invalid() {
  Exit e;
  e.stop = Stop::InvalidOpcode;
  throw Fault{e};
}

// An INT instruction or a fault: the processor's time for the whole entry (the frame's three words
// and the vector's two the bus counts); the machine writes the frame and loads CS:IP, which empties
// the queue again.
void ClockedCpu::interrupt(uint8_t vector, unsigned c86, unsigned c286) {
  biu_.suspend();
  eu(c86, c286);
  biu_.memory_words(5);
  Exit e;
  e.stop = Stop::Interrupt;
  e.vector = vector;
  exit_ = e;
}

// The 8086 returns from a divide error past the instruction, the 286 to it.
void ClockedCpu::divide_error() {
  if (is286_) ip_ = start_ip_;
  interrupt(0, 25, 11);
}

// ---- The instructions ---------------------------------------------------------------------------

void ClockedCpu::step() {
  start_ip_ = ip_;
  seg_override_ = -1;
  rep_ = 0;
  inhibit_ = false;
  uint8_t op = code8();
  for (unsigned prefixes = 0;; ++prefixes) {
    // The processor would take prefixes for ever; a segment full of them ends the run instead.
    if (prefixes >= kMaxInstruction) invalid();
    switch (op) {
      case 0x26: case 0x2E: case 0x36: case 0x3E:
        seg_override_ = (op >> 3) & 3;
        eu(2, 0);
        op = code8();
        continue;
      case 0xF0:  // LOCK
        eu(2, 0);
        op = code8();
        continue;
      case kRepNe:
      case kRep:
        rep_ = op;
        op = code8();
        continue;
      default:
        break;
    }
    break;
  }
  execute(op);
}

void ClockedCpu::execute(uint8_t op) {
  switch (op) {
    // ALU r/m and register, accumulator and immediate.
    case 0x00: case 0x08: case 0x10: case 0x18: case 0x20: case 0x28: case 0x30: case 0x38: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const unsigned kind = op >> 3;
      const uint8_t r = alu<uint8_t>(kind, get8(o), r8((m >> 3) & 7));
      if (o.is_reg) eu(3, 2); else eu(kind == kCmp ? 5 : 8, kind == kCmp ? 5 : 3);
      if (kind != kCmp) put8(o, r);
      return;
    }
    case 0x01: case 0x09: case 0x11: case 0x19: case 0x21: case 0x29: case 0x31: case 0x39: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const unsigned kind = op >> 3;
      const uint16_t r = alu<uint16_t>(kind, get16(o), reg_[(m >> 3) & 7]);
      if (o.is_reg) eu(3, 2); else eu(kind == kCmp ? 5 : 8, kind == kCmp ? 5 : 3);
      if (kind != kCmp) put16(o, r);
      return;
    }
    case 0x02: case 0x0A: case 0x12: case 0x1A: case 0x22: case 0x2A: case 0x32: case 0x3A: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const unsigned kind = op >> 3;
      const uint8_t r = alu<uint8_t>(kind, r8((m >> 3) & 7), get8(o));
      if (o.is_reg) eu(3, 2); else eu(5, 5);
      if (kind != kCmp) r8((m >> 3) & 7) = r;
      return;
    }
    case 0x03: case 0x0B: case 0x13: case 0x1B: case 0x23: case 0x2B: case 0x33: case 0x3B: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const unsigned kind = op >> 3;
      const uint16_t r = alu<uint16_t>(kind, reg_[(m >> 3) & 7], get16(o));
      if (o.is_reg) eu(3, 2); else eu(5, 5);
      if (kind != kCmp) reg_[(m >> 3) & 7] = r;
      return;
    }
    case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x34: case 0x3C: {
      const uint8_t r = alu<uint8_t>(op >> 3, r8(0), code8());
      eu(4, 3);
      if ((op >> 3) != kCmp) r8(0) = r;
      return;
    }
    case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x35: case 0x3D: {
      const uint16_t r = alu<uint16_t>(op >> 3, reg_[kAx], code16());
      eu(4, 3);
      if ((op >> 3) != kCmp) reg_[kAx] = r;
      return;
    }
    case 0x06: case 0x0E: case 0x16: case 0x1E:  // PUSH segment
      eu(6, 1);
      push(sreg_[(op >> 3) & 3]);
      return;
    case 0x07: case 0x17: case 0x1F:  // POP segment
      sreg_[(op >> 3) & 3] = pop();
      eu(4, 3);
      // No interrupt before the next instruction: after any segment load on the 8086, SS on the 286.
      inhibit_ = !is286_ || ((op >> 3) & 3) == kSs;
      return;
    case 0x0F:
      if (is286_) return two_byte();
      lacking();
    case 0x27: {  // DAA
      const uint8_t al = r8(0);
      const bool cf = cf_;
      if ((al & 0x0F) > 9 || af_) {
        r8(0) = uint8_t(al + 6);
        af_ = true;
      } else {
        af_ = false;
      }
      if (al > 0x99 || cf) {
        r8(0) = uint8_t(r8(0) + 0x60);
        cf_ = true;
      } else {
        cf_ = false;
      }
      set_szp(r8(0));
      eu(4, 3);
      return;
    }
    case 0x2F: {  // DAS
      const uint8_t al = r8(0);
      const bool cf = cf_;
      cf_ = false;
      if ((al & 0x0F) > 9 || af_) {
        r8(0) = uint8_t(al - 6);
        cf_ = cf || al < 6;
        af_ = true;
      } else {
        af_ = false;
      }
      if (al > 0x99 || cf) {
        r8(0) = uint8_t(r8(0) - 0x60);
        cf_ = true;
      }
      set_szp(r8(0));
      eu(4, 3);
      return;
    }
    case 0x37:    // AAA
    case 0x3F: {  // AAS
      if ((r8(0) & 0x0F) > 9 || af_) {
        // The 8086 adjusts AL and AH apart; the 286 carries from AL into AH.
        if (op == 0x37) {
          if (is286_) {
            reg_[kAx] = uint16_t(reg_[kAx] + 0x106);
          } else {
            r8(0) = uint8_t(r8(0) + 6);
            r8(4) = uint8_t(r8(4) + 1);
          }
        } else {
          if (is286_) reg_[kAx] = uint16_t(reg_[kAx] - 6); else r8(0) = uint8_t(r8(0) - 6);
          r8(4) = uint8_t(r8(4) - 1);
        }
        af_ = cf_ = true;
      } else {
        af_ = cf_ = false;
      }
      r8(0) &= 0x0F;
      eu(4, 3);
      return;
    }
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
      reg_[op & 7] = inc_dec<uint16_t>(reg_[op & 7], false);
      eu(2, 2);
      return;
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
      reg_[op & 7] = inc_dec<uint16_t>(reg_[op & 7], true);
      eu(2, 2);
      return;
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57: {
      eu(7, 1);
      // PUSH SP: the 8086 pushes SP as it is after the decrement, the 286 as it was before.
      const uint16_t v = (op == 0x54 && !is286_) ? uint16_t(reg_[kSp] - 2) : reg_[op & 7];
      push(v);
      return;
    }
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F:
      reg_[op & 7] = pop();
      eu(4, 3);
      return;
    case 0x60: {  // PUSHA
      if (!is286_) lacking();
      const uint16_t sp = reg_[kSp];
      for (unsigned i = 0; i < 8; ++i) push(i == kSp ? sp : reg_[i]);
      eu(0, 1);
      return;
    }
    case 0x61: {  // POPA
      if (!is286_) lacking();
      for (int i = 7; i >= 0; --i) {
        const uint16_t v = pop();
        if (unsigned(i) != kSp) reg_[i] = v;
      }
      eu(0, 3);
      return;
    }
    case 0x62: {  // BOUND
      if (!is286_) lacking();
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      if (o.is_reg) invalid();
      const int16_t lo = int16_t(read16(o.seg, o.off)), hi = int16_t(read16(o.seg, uint16_t(o.off + 2)));
      const int16_t v = int16_t(reg_[(m >> 3) & 7]);
      eu(0, 9);
      if (v < lo || v > hi) {
        ip_ = start_ip_;
        interrupt(5, 0, 11);
      }
      return;
    }
    case 0x63:
      if (!is286_) lacking();
      invalid();  // ARPL: protected mode only
    case 0x64: case 0x65: case 0x66: case 0x67:
      lacking();
    case 0x68:  // PUSH imm16
      if (!is286_) lacking();
      {
        const uint16_t v = code16();
        eu(0, 1);
        push(v);
      }
      return;
    case 0x6A:  // PUSH imm8, sign-extended
      if (!is286_) lacking();
      {
        const uint16_t v = uint16_t(sext8(code8()));
        eu(0, 1);
        push(v);
      }
      return;
    case 0x69:    // IMUL r16, r/m16, imm16
    case 0x6B: {  // IMUL r16, r/m16, imm8
      if (!is286_) lacking();
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const int32_t a = int16_t(get16(o));
      const int32_t b = op == 0x69 ? int16_t(code16()) : sext8(code8());
      const int32_t r = a * b;
      reg_[(m >> 3) & 7] = uint16_t(r);
      cf_ = of_ = r != int16_t(r);
      eu(0, o.is_reg ? 21 : 22);
      return;
    }
    case 0x6C: case 0x6D: case 0x6E: case 0x6F:
      if (!is286_) lacking();
      return string_op(op);
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
      const int16_t d = sext8(code8());
      if (condition(op & 15))
        near_jump(uint16_t(ip_ + d), 10, 5);
      else
        eu(4, 3);
      return;
    }
    case 0x80: case 0x81: case 0x82: case 0x83: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const unsigned kind = (m >> 3) & 7;
      if (op == 0x81 || op == 0x83) {
        const uint16_t imm = op == 0x81 ? code16() : uint16_t(sext8(code8()));
        const uint16_t r = alu<uint16_t>(kind, get16(o), imm);
        if (o.is_reg) eu(4, 3); else eu(kind == kCmp ? 6 : 9, kind == kCmp ? 4 : 3);
        if (kind != kCmp) put16(o, r);
      } else {
        const uint8_t imm = code8();
        const uint8_t r = alu<uint8_t>(kind, get8(o), imm);
        if (o.is_reg) eu(4, 3); else eu(kind == kCmp ? 6 : 9, kind == kCmp ? 4 : 3);
        if (kind != kCmp) put8(o, r);
      }
      return;
    }
    case 0x84: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      alu<uint8_t>(kAnd, get8(o), r8((m >> 3) & 7));
      if (o.is_reg) eu(3, 2); else eu(5, 4);
      return;
    }
    case 0x85: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      alu<uint16_t>(kAnd, get16(o), reg_[(m >> 3) & 7]);
      if (o.is_reg) eu(3, 2); else eu(5, 4);
      return;
    }
    case 0x86: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const uint8_t a = get8(o);
      if (o.is_reg) eu(4, 3); else eu(9, 1);
      put8(o, r8((m >> 3) & 7));
      r8((m >> 3) & 7) = a;
      return;
    }
    case 0x87: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const uint16_t a = get16(o);
      if (o.is_reg) eu(4, 3); else eu(9, 1);
      put16(o, reg_[(m >> 3) & 7]);
      reg_[(m >> 3) & 7] = a;
      return;
    }
    case 0x88: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      if (o.is_reg) eu(2, 2); else eu(5, 1);
      put8(o, r8((m >> 3) & 7));
      return;
    }
    case 0x89: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      if (o.is_reg) eu(2, 2); else eu(5, 1);
      put16(o, reg_[(m >> 3) & 7]);
      return;
    }
    case 0x8A: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      r8((m >> 3) & 7) = get8(o);
      if (o.is_reg) eu(2, 2); else eu(4, 3);
      return;
    }
    case 0x8B: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      reg_[(m >> 3) & 7] = get16(o);
      if (o.is_reg) eu(2, 2); else eu(4, 3);
      return;
    }
    case 0x8C: {  // MOV r/m16, segment
      const uint8_t m = code8();
      const unsigned sreg = (m >> 3) & 7;
      if (sreg == 4 || sreg == 5) lacking();  // FS and GS
      if (sreg > 5 && is286_) invalid();      // the 8086 takes them as ES..DS again
      const Operand o = modrm_operand(m);
      if (o.is_reg) eu(2, 2); else eu(5, 1);
      put16(o, sreg_[(m >> 3) & 3]);
      return;
    }
    case 0x8D: {  // LEA
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      if (o.is_reg) invalid();
      reg_[(m >> 3) & 7] = o.off;
      eu(2, 3);
      return;
    }
    case 0x8E: {  // MOV segment, r/m16
      const uint8_t m = code8();
      const unsigned s = (m >> 3) & 7;
      if (s == 4 || s == 5) lacking();
      if (is286_ && (s == kCs || s > 5)) invalid();
      const Operand o = modrm_operand(m);
      const uint16_t v = get16(o);
      if (o.is_reg) eu(2, 2); else eu(4, 3);
      sreg_[s & 3] = v;
      if ((s & 3) == kCs) jump(0, 0);  // the 8086 takes a new CS and runs on from there
      inhibit_ = !is286_ || (s & 3) == kSs;
      return;
    }
    case 0x8F: {  // POP r/m16
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const uint16_t v = pop();
      if (o.is_reg) eu(4, 3); else eu(9, 1);
      put16(o, v);
      return;
    }
    case 0x90:
      eu(3, 3);
      return;
    case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97:
      std::swap(reg_[kAx], reg_[op & 7]);
      eu(3, 3);
      return;
    case 0x98:  // CBW
      reg_[kAx] = uint16_t(sext8(r8(0)));
      eu(2, 2);
      return;
    case 0x99:  // CWD
      reg_[kDx] = (reg_[kAx] & 0x8000) ? 0xFFFF : 0;
      eu(5, 2);
      return;
    case 0x9A: {  // CALL far
      const uint16_t off = code16(), seg = code16();
      biu_.suspend();
      push(sreg_[kCs]);
      push(ip_);
      sreg_[kCs] = seg;
      ip_ = off;
      jump(14, 7);
      return;
    }
    case 0x9B:  // WAIT: no coprocessor holds TEST
      eu(3, 3);
      return;
    case 0x9C:
      eu(6, 1);
      push(flags_get());
      return;
    case 0x9D:
      flags_set(pop());
      eu(4, 3);
      return;
    case 0x9E: {  // SAHF
      const uint8_t ah = r8(4);
      cf_ = ah & kCf;
      pf_ = ah & kPf;
      af_ = ah & kAf;
      zf_ = ah & kZf;
      sf_ = ah & kSf;
      eu(4, 2);
      return;
    }
    case 0x9F:  // LAHF
      r8(4) = uint8_t(flags_get());
      eu(4, 2);
      return;
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: {
      const uint16_t off = code16();
      const uint8_t seg = uint8_t(seg_override_ >= 0 ? seg_override_ : kDs);
      switch (op) {
        case 0xA0: r8(0) = read8(seg, off); eu(6, 3); break;
        case 0xA1: reg_[kAx] = read16(seg, off); eu(6, 3); break;
        case 0xA2: eu(6, 1); write8(seg, off, r8(0)); break;
        case 0xA3: eu(6, 1); write16(seg, off, reg_[kAx]); break;
      }
      return;
    }
    case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF:
      return string_op(op);
    case 0xA8:
      alu<uint8_t>(kAnd, r8(0), code8());
      eu(4, 3);
      return;
    case 0xA9:
      alu<uint16_t>(kAnd, reg_[kAx], code16());
      eu(4, 3);
      return;
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
      r8(op & 7) = code8();
      eu(4, 2);
      return;
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
      reg_[op & 7] = code16();
      eu(4, 2);
      return;
    case 0xC0: case 0xC1:
      if (!is286_) lacking();
      return group_shift(op, code8());
    case 0xC2: {  // RET imm16
      const uint16_t n = code16();
      biu_.suspend();
      ip_ = pop();
      reg_[kSp] = uint16_t(reg_[kSp] + n);
      jump(2, 7);
      return;
    }
    case 0xC3:
      biu_.suspend();
      ip_ = pop();
      jump(1, 7);
      return;
    case 0xC4: case 0xC5: {  // LES, LDS
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      if (o.is_reg) invalid();
      reg_[(m >> 3) & 7] = read16(o.seg, o.off);
      sreg_[op == 0xC4 ? kEs : kDs] = read16(o.seg, uint16_t(o.off + 2));
      eu(8, 3);
      return;
    }
    case 0xC6: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const uint8_t v = code8();
      if (o.is_reg) eu(4, 2); else eu(6, 1);
      put8(o, v);
      return;
    }
    case 0xC7: {
      const uint8_t m = code8();
      const Operand o = modrm_operand(m);
      const uint16_t v = code16();
      if (o.is_reg) eu(4, 2); else eu(6, 1);
      put16(o, v);
      return;
    }
    case 0xC8: {  // ENTER
      if (!is286_) lacking();
      const uint16_t size = code16();
      const uint8_t level = code8() & 31;
      push(reg_[kBp]);
      const uint16_t frame = reg_[kSp];
      for (unsigned i = 1; i < level; ++i) {
        reg_[kBp] = uint16_t(reg_[kBp] - 2);
        push(read16(kSs, reg_[kBp]));
      }
      if (level > 0) push(frame);
      reg_[kBp] = frame;
      reg_[kSp] = uint16_t(reg_[kSp] - size);
      eu(0, 9);
      return;
    }
    case 0xC9:  // LEAVE
      if (!is286_) lacking();
      reg_[kSp] = reg_[kBp];
      reg_[kBp] = pop();
      eu(0, 3);
      return;
    case 0xCA: case 0xCB: {  // RETF
      const uint16_t n = op == 0xCA ? code16() : 0;
      biu_.suspend();
      ip_ = pop();
      sreg_[kCs] = pop();
      reg_[kSp] = uint16_t(reg_[kSp] + n);
      jump(op == 0xCA ? 3 : 4, 9);
      return;
    }
    case 0xCC:
      return interrupt(3, 26, 12);
    case 0xCD:
      return interrupt(code8(), 25, 11);
    case 0xCE:
      if (of_) return interrupt(4, 27, 12);
      eu(4, 3);
      return;
    case 0xCF:  // IRET
      biu_.suspend();
      ip_ = pop();
      sreg_[kCs] = pop();
      flags_set(pop());
      jump(6, 9);
      return;
    case 0xD0: case 0xD1: case 0xD2: case 0xD3:
      return group_shift(op, code8());
    case 0xD4: {  // AAM
      const uint8_t base = code8();
      if (base == 0) return divide_error();
      const uint8_t al = r8(0);
      r8(4) = uint8_t(al / base);
      r8(0) = uint8_t(al % base);
      set_szp(r8(0));
      eu(83, 16);
      return;
    }
    case 0xD5: {  // AAD
      const uint8_t base = code8();
      reg_[kAx] = uint8_t(r8(0) + r8(4) * base);
      set_szp(r8(0));
      eu(60, 14);
      return;
    }
    case 0xD6:  // SALC
      r8(0) = cf_ ? 0xFF : 0;
      eu(3, 3);
      return;
    case 0xD7: {  // XLAT
      const uint8_t seg = uint8_t(seg_override_ >= 0 ? seg_override_ : kDs);
      r8(0) = read8(seg, uint16_t(reg_[kBx] + r8(0)));
      eu(7, 3);
      return;
    }
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: {
      // ESC with no coprocessor: the operand is read for it, and nothing else happens.
      const Operand o = modrm_operand(code8());
      if (!o.is_reg) read16(o.seg, o.off);
      eu(2, 2);
      return;
    }
    case 0xE0: case 0xE1: case 0xE2: {  // LOOPNE, LOOPE, LOOP
      const int16_t d = sext8(code8());
      reg_[kCx] = uint16_t(reg_[kCx] - 1);
      const bool go = reg_[kCx] != 0 && (op == 0xE2 || (op == 0xE1) == zf_);
      if (go)
        near_jump(uint16_t(ip_ + d), op == 0xE2 ? 10 : 11, 6);
      else
        eu(op == 0xE2 ? 5 : 6, 4);
      return;
    }
    case 0xE3: {  // JCXZ
      const int16_t d = sext8(code8());
      if (reg_[kCx] == 0)
        near_jump(uint16_t(ip_ + d), 12, 6);
      else
        eu(6, 4);
      return;
    }
    case 0xE4: {
      const uint8_t port = code8();
      eu(6, 3);
      r8(0) = in8(port);
      return;
    }
    case 0xE5: {
      const uint8_t port = code8();
      eu(6, 3);
      r8(0) = in8(port);
      r8(4) = in8(uint16_t(port + 1));
      return;
    }
    case 0xE6: {
      const uint8_t port = code8();
      eu(6, 1);
      out8(port, r8(0));
      return;
    }
    case 0xE7: {
      const uint8_t port = code8();
      eu(6, 1);
      out8(port, r8(0));
      out8(uint16_t(port + 1), r8(4));
      return;
    }
    case 0xE8: {  // CALL near
      const uint16_t d = code16();
      biu_.suspend();
      push(ip_);
      ip_ = uint16_t(ip_ + d);
      jump(9, 3);
      return;
    }
    case 0xE9: {
      const uint16_t d = code16();
      near_jump(uint16_t(ip_ + d), 9, 5);
      return;
    }
    case 0xEA: {  // JMP far
      const uint16_t off = code16(), seg = code16();
      sreg_[kCs] = seg;
      ip_ = off;
      jump(9, 9);
      return;
    }
    case 0xEB: {
      const int16_t d = sext8(code8());
      near_jump(uint16_t(ip_ + d), 9, 5);
      return;
    }
    case 0xEC:
      eu(4, 3);
      r8(0) = in8(reg_[kDx]);
      return;
    case 0xED:
      eu(4, 3);
      r8(0) = in8(reg_[kDx]);
      r8(4) = in8(uint16_t(reg_[kDx] + 1));
      return;
    case 0xEE:
      eu(4, 1);
      out8(reg_[kDx], r8(0));
      return;
    case 0xEF:
      eu(4, 1);
      out8(reg_[kDx], r8(0));
      out8(uint16_t(reg_[kDx] + 1), r8(4));
      return;
    case 0xF1:
      lacking();
    case 0xF4: {  // HLT
      eu(2, 2);
      Exit e;
      e.stop = Stop::Halt;
      exit_ = e;
      return;
    }
    case 0xF5: cf_ = !cf_; eu(2, 2); return;
    case 0xF6: return group_f6(code8(), false);
    case 0xF7: return group_f6(code8(), true);
    case 0xF8: cf_ = false; eu(2, 2); return;
    case 0xF9: cf_ = true; eu(2, 2); return;
    case 0xFA: if_ = false; eu(2, 3); return;
    case 0xFB: if_ = true; eu(2, 2); return;
    case 0xFC: df_ = false; eu(2, 2); return;
    case 0xFD: df_ = true; eu(2, 2); return;
    case 0xFE: return group_fe(code8());
    case 0xFF: return group_ff(code8());
    default:
      invalid();
  }
}

void ClockedCpu::group_fe(uint8_t m) {
  const unsigned kind = (m >> 3) & 7;
  if (kind > 1) invalid();
  const Operand o = modrm_operand(m);
  const uint8_t r = inc_dec<uint8_t>(get8(o), kind == 1);
  if (o.is_reg) eu(3, 2); else eu(7, 3);
  put8(o, r);
}

void ClockedCpu::group_ff(uint8_t m) {
  const unsigned kind = (m >> 3) & 7;
  const Operand o = modrm_operand(m);
  switch (kind) {
    case 0:
    case 1: {
      const uint16_t r = inc_dec<uint16_t>(get16(o), kind == 1);
      if (o.is_reg) eu(3, 2); else eu(7, 3);
      put16(o, r);
      return;
    }
    case 2: {  // CALL near r/m16
      const uint16_t target = get16(o);
      biu_.suspend();
      push(ip_);
      ip_ = target;
      if (o.is_reg) jump(6, 3); else jump(7, 5);
      return;
    }
    case 3: {  // CALL far m32
      if (o.is_reg) invalid();
      const uint16_t off = read16(o.seg, o.off), seg = read16(o.seg, uint16_t(o.off + 2));
      biu_.suspend();
      push(sreg_[kCs]);
      push(ip_);
      sreg_[kCs] = seg;
      ip_ = off;
      jump(15, 6);
      return;
    }
    case 4: {  // JMP near r/m16
      const uint16_t target = get16(o);
      ip_ = target;
      if (o.is_reg) jump(5, 5); else jump(8, 7);
      return;
    }
    case 5: {  // JMP far m32
      if (o.is_reg) invalid();
      const uint16_t off = read16(o.seg, o.off), seg = read16(o.seg, uint16_t(o.off + 2));
      sreg_[kCs] = seg;
      ip_ = off;
      jump(10, 9);
      return;
    }
    case 6:
    case 7: {  // PUSH r/m16 (7 is PUSH again on the 8086)
      if (kind == 7 && is286_) invalid();
      const uint16_t v = (o.is_reg && o.rm == kSp && !is286_) ? uint16_t(reg_[kSp] - 2) : get16(o);
      if (o.is_reg) eu(7, 1); else eu(8, 1);
      push(v);
      return;
    }
  }
}

void ClockedCpu::group_f6(uint8_t m, bool word) {
  const unsigned kind = (m >> 3) & 7;
  const Operand o = modrm_operand(m);
  const unsigned mem = o.is_reg ? 0 : 1;
  switch (kind) {
    case 0:
    case 1: {  // TEST r/m, imm (1 is TEST again on the 8086)
      if (kind == 1 && is286_) invalid();
      if (word) {
        const uint16_t v = get16(o);
        alu<uint16_t>(kAnd, v, code16());
      } else {
        const uint8_t v = get8(o);
        alu<uint8_t>(kAnd, v, code8());
      }
      if (o.is_reg) eu(5, 3); else eu(7, 4);
      return;
    }
    case 2:  // NOT
      if (word) {
        const uint16_t v = get16(o);
        if (o.is_reg) eu(3, 2); else eu(8, 3);
        put16(o, uint16_t(~v));
      } else {
        const uint8_t v = get8(o);
        if (o.is_reg) eu(3, 2); else eu(8, 3);
        put8(o, uint8_t(~v));
      }
      return;
    case 3:  // NEG
      if (word) {
        const uint16_t r = alu<uint16_t>(kSub, 0, get16(o));
        if (o.is_reg) eu(3, 2); else eu(8, 3);
        put16(o, r);
      } else {
        const uint8_t r = alu<uint8_t>(kSub, 0, get8(o));
        if (o.is_reg) eu(3, 2); else eu(8, 3);
        put8(o, r);
      }
      return;
    case 4:    // MUL
    case 5: {  // IMUL
      const bool sign = kind == 5;
      if (word) {
        const uint16_t src = get16(o);
        uint32_t r;
        if (sign) {
          const int32_t p = int32_t(int16_t(reg_[kAx])) * int16_t(src);
          r = uint32_t(p);
          cf_ = of_ = p != int16_t(p);
        } else {
          r = uint32_t(reg_[kAx]) * src;
          cf_ = of_ = (r >> 16) != 0;
        }
        reg_[kAx] = uint16_t(r);
        reg_[kDx] = uint16_t(r >> 16);
        // The 8086's microcode adds once per 1 bit of the multiplier: 118-133 clocks (IMUL 128-154).
        const unsigned ones = unsigned(std::popcount(sign ? uint16_t(int16_t(src) < 0 ? -src : src) : src));
        eu(sign ? 128 + std::min(26u, 2 * ones) + 2 * mem : 118 + std::min(15u, ones) + 2 * mem, 21 + mem);
      } else {
        const uint8_t src = get8(o);
        if (sign) {
          const int16_t p = int16_t(int8_t(r8(0)) * int8_t(src));
          reg_[kAx] = uint16_t(p);
          cf_ = of_ = p != int8_t(p);
        } else {
          reg_[kAx] = uint16_t(r8(0) * src);
          cf_ = of_ = r8(4) != 0;
        }
        const unsigned ones = unsigned(std::popcount(sign ? uint8_t(int8_t(src) < 0 ? -src : src) : src));
        eu(sign ? 80 + std::min(18u, 2 * ones) + 2 * mem : 70 + std::min(7u, ones) + 2 * mem, 13 + mem);
      }
      zf_ = false;
      return;
    }
    case 6:    // DIV
    case 7: {  // IDIV
      const bool sign = kind == 7;
      if (word) {
        const uint16_t src = get16(o);
        if (src == 0) return divide_error();
        const uint32_t n = uint32_t(reg_[kDx]) << 16 | reg_[kAx];
        uint16_t q, r;
        if (sign) {
          const int64_t a = int32_t(n), b = int16_t(src);
          const int64_t qq = a / b;
          // The 8086 refuses -32768 as a quotient; the 286 takes it.
          if (qq > 32767 || qq < (is286_ ? -32768 : -32767)) return divide_error();
          q = uint16_t(qq);
          r = uint16_t(a % b);
        } else {
          const uint32_t qq = n / src;
          if (qq > 0xFFFF) return divide_error();
          q = uint16_t(qq);
          r = uint16_t(n % src);
        }
        reg_[kAx] = q;
        reg_[kDx] = r;
        const unsigned ones = unsigned(std::popcount(q));
        eu(sign ? 165 + std::min(19u, ones) + 2 * mem : 144 + std::min(18u, ones) + 2 * mem, (sign ? 25 : 22) + mem);
      } else {
        const uint8_t src = get8(o);
        if (src == 0) return divide_error();
        const uint16_t n = reg_[kAx];
        uint8_t q, r;
        if (sign) {
          const int32_t a = int16_t(n), b = int8_t(src);
          const int32_t qq = a / b;
          if (qq > 127 || qq < (is286_ ? -128 : -127)) return divide_error();
          q = uint8_t(qq);
          r = uint8_t(a % b);
        } else {
          const unsigned qq = n / src;
          if (qq > 0xFF) return divide_error();
          q = uint8_t(qq);
          r = uint8_t(n % src);
        }
        r8(0) = q;
        r8(4) = r;
        const unsigned ones = unsigned(std::popcount(q));
        eu(sign ? 101 + std::min(11u, ones) + 2 * mem : 80 + std::min(10u, ones) + 2 * mem, (sign ? 17 : 14) + mem);
      }
      return;
    }
  }
}

void ClockedCpu::group_shift(uint8_t op, uint8_t m) {
  const unsigned kind = (m >> 3) & 7;
  if (kind == kSal && is286_) invalid();
  const Operand o = modrm_operand(m);
  const bool word = op & 1;
  unsigned count = 1;
  const bool by_one = op == 0xD0 || op == 0xD1;
  if (op == 0xD2 || op == 0xD3) count = r8(kCx);
  if (op == 0xC0 || op == 0xC1) count = code8();
  // The 286 masks the count to 5 bits; the 8086 shifts as often as it says.
  if (is286_) count &= 31;
  if (kind == kSal && count != 0) {
    // The 8086's /6 sets every bit of the operand (the flags as OR with all ones).
    if (o.is_reg) eu(2, 0); else eu(7, 0);
    if (word) {
      get16(o);
      put16(o, alu<uint16_t>(kOr, 0, 0xFFFF));
    } else {
      get8(o);
      put8(o, alu<uint8_t>(kOr, 0, 0xFF));
    }
    return;
  }
  if (word) {
    const uint16_t v = get16(o);
    const uint16_t r = shift<uint16_t>(kind, v, count);
    if (by_one) {
      if (o.is_reg) eu(2, 2); else eu(7, 3);
    } else {
      if (o.is_reg) eu(8 + 4 * count, 5 + count); else eu(12 + 4 * count, 4 + count);
    }
    put16(o, r);
  } else {
    const uint8_t v = get8(o);
    const uint8_t r = shift<uint8_t>(kind, v, count);
    if (by_one) {
      if (o.is_reg) eu(2, 2); else eu(7, 3);
    } else {
      if (o.is_reg) eu(8 + 4 * count, 5 + count); else eu(12 + 4 * count, 4 + count);
    }
    put8(o, r);
  }
}

// MOVS, CMPS, STOS, LODS, SCAS and the 286's INS and OUTS, once or repeated. A repeat that has
// reached the run's deadline stops between two elements with CS:IP at the instruction's first
// prefix, as the processor leaves it for an interrupt, and starts again from there.
void ClockedCpu::string_op(uint8_t op) {
  const bool word = op & 1;
  const int step = (df_ ? -1 : 1) * (word ? 2 : 1);
  const uint8_t src = uint8_t(seg_override_ >= 0 ? seg_override_ : kDs);
  struct Cost {
    uint8_t once86, once286, each86, each286;
  };
  Cost cost{};
  switch (op & 0xFE) {
    case 0xA4: cost = {10, 1, 9, 0}; break;   // MOVS
    case 0xA6: cost = {14, 4, 14, 5}; break;  // CMPS
    case 0xAA: cost = {7, 1, 6, 1}; break;    // STOS
    case 0xAC: cost = {8, 3, 9, 2}; break;    // LODS
    case 0xAE: cost = {11, 5, 11, 6}; break;  // SCAS
    default: cost = {0, 3, 0, 3}; break;      // INS, OUTS
  }
  auto element = [&] {
    switch (op) {
      case 0xA4: write8(kEs, reg_[kDi], read8(src, reg_[kSi])); break;
      case 0xA5: write16(kEs, reg_[kDi], read16(src, reg_[kSi])); break;
      case 0xA6: alu<uint8_t>(kCmp, read8(src, reg_[kSi]), read8(kEs, reg_[kDi])); break;
      case 0xA7: alu<uint16_t>(kCmp, read16(src, reg_[kSi]), read16(kEs, reg_[kDi])); break;
      case 0xAA: write8(kEs, reg_[kDi], r8(0)); break;
      case 0xAB: write16(kEs, reg_[kDi], reg_[kAx]); break;
      case 0xAC: r8(0) = read8(src, reg_[kSi]); break;
      case 0xAD: reg_[kAx] = read16(src, reg_[kSi]); break;
      case 0xAE: alu<uint8_t>(kCmp, r8(0), read8(kEs, reg_[kDi])); break;
      case 0xAF: alu<uint16_t>(kCmp, reg_[kAx], read16(kEs, reg_[kDi])); break;
      case 0x6C: write8(kEs, reg_[kDi], in8(reg_[kDx])); break;
      case 0x6D: {
        const uint8_t lo = in8(reg_[kDx]);
        write16(kEs, reg_[kDi], uint16_t(lo | in8(uint16_t(reg_[kDx] + 1)) << 8));
        break;
      }
      case 0x6E: out8(reg_[kDx], read8(src, reg_[kSi])); break;
      case 0x6F: {
        const uint16_t v = read16(src, reg_[kSi]);
        out8(reg_[kDx], uint8_t(v));
        out8(uint16_t(reg_[kDx] + 1), uint8_t(v >> 8));
        break;
      }
    }
    const bool uses_si = op == 0xA4 || op == 0xA5 || op == 0xA6 || op == 0xA7 || op == 0xAC || op == 0xAD ||
                         op == 0x6E || op == 0x6F;
    const bool uses_di = !(op == 0xAC || op == 0xAD || op == 0x6E || op == 0x6F);
    if (uses_si) reg_[kSi] = uint16_t(reg_[kSi] + step);
    if (uses_di) reg_[kDi] = uint16_t(reg_[kDi] + step);
  };
  if (!rep_) {
    element();
    eu(cost.once86, cost.once286);
    return;
  }
  const bool compares = (op & 0xF6) == 0xA6;  // CMPS and SCAS end on the flag as well
  eu(9, 5);
  bool first = true;
  while (reg_[kCx] != 0) {
    if (!first && (biu_.now() >= hard_deadline_ || rechecked_)) {
      ip_ = start_ip_;
      biu_.flush(linear(sreg_[kCs], ip_) & kAddressMask);
      return;
    }
    first = false;
    element();
    reg_[kCx] = uint16_t(reg_[kCx] - 1);
    eu(cost.each86, cost.each286);
    if (compares && ((rep_ == kRep && !zf_) || (rep_ == kRepNe && zf_))) break;
  }
}

// 0F on the 286: of the system instructions, real mode has SMSW (the machine status word, which a
// 286 in real mode reads as FFF0h) and LMSW; the rest protected mode only.
void ClockedCpu::two_byte() {
  const uint8_t second = code8();
  if (second != 0x01) {
    // A 386 instruction is refused as lacking; the 286's own protected-mode ones are invalid here.
    if (required_processor(std::array<uint8_t, 2>{0x0F, second}) != Processor::i80286) lacking();
    invalid();
  }
  const uint8_t m = code8();
  const Operand o = modrm_operand(m);
  constexpr uint16_t kRealModeMsw = 0xFFF0;
  switch ((m >> 3) & 7) {
    case 4:
      eu(0, o.is_reg ? 2 : 1);
      put16(o, kRealModeMsw);
      return;
    case 6:
      get16(o);
      eu(0, 3);
      return;
    default:
      invalid();
  }
}

}  // namespace pcsim
