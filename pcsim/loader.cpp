#include "pcsim/loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "pcsim/engine.h"
#include "pcsim/mz.h"

namespace pcsim {

namespace {

constexpr uint32_t kParagraph = 16;
constexpr std::size_t kMaxTail = 126;  // the tail's length byte, the text and a carriage return fit 128 bytes

// PSP layout.
constexpr uint16_t kPspInt20 = 0x00;       // INT 20h, for programs that return by RET to offset 0
constexpr uint16_t kPspMemoryTop = 0x02;   // first paragraph past the program's block
constexpr uint16_t kPspCpmCall = 0x05;     // far call to the CP/M-style entry
constexpr uint16_t kPspTerminate = 0x0A;   // saved INT 22h, 23h, 24h vectors
constexpr uint16_t kPspParent = 0x16;
constexpr uint16_t kPspHandles = 0x18;     // job file table, 20 handles
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspHandleCount = 0x32;
constexpr uint16_t kPspHandlePointer = 0x34;
constexpr uint16_t kPspDosCall = 0x50;     // INT 21h; RETF
constexpr uint16_t kPspFcb1 = 0x5C;
constexpr uint16_t kPspFcb2 = 0x6C;
constexpr uint16_t kPspTail = 0x80;
constexpr uint8_t kHandles = 20;
constexpr uint8_t kClosedHandle = 0xFF;
constexpr uint8_t kFirstVectorSaved = 0x22;

// Memory control blocks: 'M' for a block with more after it, 'Z' for the last.
constexpr uint8_t kMcbMore = 'M';
constexpr uint8_t kMcbLast = 'Z';

constexpr std::string_view kEnvironment = "PATH=C:\\\0COMSPEC=C:\\COMMAND.COM\0\0";
constexpr std::string_view kProgramPath = "C:\\PROGRAM.EXE";

void put16(std::span<uint8_t> m, uint32_t at, uint16_t v) {
  m[at] = uint8_t(v);
  m[at + 1] = uint8_t(v >> 8);
}

void put_mcb(std::span<uint8_t> m, uint16_t seg, uint8_t kind, uint16_t owner, uint16_t paragraphs) {
  const uint32_t at = linear(seg, 0);
  m[at] = kind;
  put16(m, at + 1, owner);
  put16(m, at + 3, paragraphs);
}

uint32_t paragraphs_for(uint32_t bytes) { return (bytes + kParagraph - 1) / kParagraph; }

std::string kib(uint32_t paragraphs) { return fmt::format("{:.1f} KiB", paragraphs * kParagraph / 1024.0); }

}  // namespace

LoadedProgram load_mz(std::span<uint8_t> memory, std::span<const uint8_t> exe, std::string_view command_tail,
                      uint16_t psp_segment, uint16_t memory_top) {
  MzHeader h;
  try {
    h = parse_mz(exe);
  } catch (const MzError& e) {
    throw LoadError(e.what());
  }
  if (command_tail.size() > kMaxTail)
    throw LoadError(fmt::format("the command tail is {} characters long; DOS passes at most {}", command_tail.size(),
                                kMaxTail));

  // The load module: what the page fields cover, less the header.
  const uint32_t module_size = h.covered_size() - h.header_bytes();
  const uint32_t module_paras = paragraphs_for(module_size);
  const uint32_t available = memory_top > psp_segment ? uint32_t(memory_top - psp_segment) : 0;
  const uint32_t needed = kPspParagraphs + module_paras + h.min_alloc;
  const uint32_t wanted = std::min<uint32_t>(kPspParagraphs + module_paras + h.max_alloc, 0xFFFF);
  if (needed > available)
    throw LoadError(fmt::format(
        "not enough memory to load the program: it needs {} paragraphs ({}: PSP, a load module of {} bytes and "
        "at least {} paragraphs more), but only {} ({}) are free from segment {:04X}h to {:04X}h",
        needed, kib(needed), module_size, h.min_alloc, available, kib(available), psp_segment, memory_top));
  // A program that asks for no memory beyond its module at all (minimum and maximum 0) gets all
  // memory and is loaded at its top, as DOS loads such programs high.
  const bool load_high = h.min_alloc == 0 && h.max_alloc == 0;
  const uint32_t block = load_high ? available : std::max(needed, std::min(available, wanted));
  const uint16_t block_end = uint16_t(psp_segment + block);
  const uint16_t load_segment =
      uint16_t(load_high ? psp_segment + block - module_paras : psp_segment + kPspParagraphs);

  for (std::size_t i = 0; i < h.relocations.size(); ++i) {
    const MzRelocation& r = h.relocations[i];
    const uint32_t at = linear(r.segment, r.offset);
    if (at + 2 > module_size)
      throw LoadError(fmt::format("relocation entry {} ({:04X}:{:04X}) points outside the load module of {} bytes",
                                  i, r.segment, r.offset, module_size));
  }

  std::span<const uint8_t> module = exe.subspan(h.header_bytes(), module_size);
  std::memcpy(memory.data() + linear(load_segment, 0), module.data(), module.size());
  for (const MzRelocation& r : h.relocations) {
    const uint32_t at = linear(load_segment, 0) + linear(r.segment, r.offset);
    put16(memory, at, uint16_t(memory[at] | memory[at + 1] << 8) + load_segment);
  }

  // The environment and its control block below the PSP; the program's block from the PSP on.
  const uint16_t env_mcb = uint16_t(psp_segment - kEnvironmentParagraphs - 2);
  const uint16_t env = uint16_t(env_mcb + 1);
  put_mcb(memory, env_mcb, kMcbMore, psp_segment, kEnvironmentParagraphs);
  put_mcb(memory, uint16_t(psp_segment - 1), kMcbLast, psp_segment, uint16_t(block));
  {
    uint32_t at = linear(env, 0);
    std::memcpy(memory.data() + at, kEnvironment.data(), kEnvironment.size());
    at += uint32_t(kEnvironment.size());
    put16(memory, at, 1);  // one string follows: the program's path
    std::memcpy(memory.data() + at + 2, kProgramPath.data(), kProgramPath.size());
    memory[at + 2 + kProgramPath.size()] = 0;
  }

  const uint32_t psp = linear(psp_segment, 0);
  std::fill_n(memory.data() + psp, kPspParagraphs * kParagraph, uint8_t(0));
  memory[psp + kPspInt20] = 0xCD;
  memory[psp + kPspInt20 + 1] = 0x20;
  put16(memory, psp + kPspMemoryTop, block_end);
  const uint8_t cpm_call[] = {0x9A, 0xF0, 0xFE, 0x1D, 0xF0};  // CALL FAR F01D:FEF0, as DOS writes it
  std::memcpy(memory.data() + psp + kPspCpmCall, cpm_call, sizeof cpm_call);
  std::memcpy(memory.data() + psp + kPspTerminate, memory.data() + 4 * kFirstVectorSaved, 12);
  put16(memory, psp + kPspParent, psp_segment);
  const uint8_t standard_handles[] = {1, 1, 1, 0, 2};  // CON in, out, err; AUX; PRN
  std::fill_n(memory.data() + psp + kPspHandles, kHandles, kClosedHandle);
  std::memcpy(memory.data() + psp + kPspHandles, standard_handles, sizeof standard_handles);
  put16(memory, psp + kPspEnvironment, env);
  put16(memory, psp + kPspHandleCount, kHandles);
  put16(memory, psp + kPspHandlePointer, kPspHandles);
  put16(memory, psp + kPspHandlePointer + 2, psp_segment);
  const uint8_t dos_call[] = {0xCD, 0x21, 0xCB};
  std::memcpy(memory.data() + psp + kPspDosCall, dos_call, sizeof dos_call);
  for (uint16_t fcb : {kPspFcb1, kPspFcb2}) std::fill_n(memory.data() + psp + fcb + 1, 11, uint8_t(' '));
  memory[psp + kPspTail] = uint8_t(command_tail.size());
  std::memcpy(memory.data() + psp + kPspTail + 1, command_tail.data(), command_tail.size());
  memory[psp + kPspTail + 1 + command_tail.size()] = '\r';

  return LoadedProgram{
      .psp = psp_segment,
      .environment = env,
      .load_segment = load_segment,
      .block_end = block_end,
      .module_size = module_size,
      .cs = uint16_t(load_segment + h.cs),
      .ip = h.ip,
      .ss = uint16_t(load_segment + h.ss),
      .sp = h.sp,
  };
}

}  // namespace pcsim
