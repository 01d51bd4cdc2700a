#include "pcsim/translation_guard.h"

#include <algorithm>
#include <cstring>

namespace pcsim {
namespace {

constexpr uint8_t kGroup5 = 0xFF;  // INC, DEC, CALL, CALL FAR, JMP, JMP FAR, PUSH with a ModRM byte
constexpr uint8_t kModMask = 0xC0;
constexpr uint8_t kModRegister = 0xC0;  // mod = 3: the operand is a register
constexpr uint8_t kRegMask = 0x38;
constexpr uint8_t kRegCallFar = 3 << 3;
constexpr uint8_t kRegJmpFar = 5 << 3;
constexpr std::size_t kMaxPrefixes = 14;  // an instruction is at most 15 bytes

bool is_prefix(uint8_t b) {
  switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:  // segment overrides
    case 0x66: case 0x67:                                              // operand and address size
    case 0xF0: case 0xF2: case 0xF3:                                   // LOCK, REPNE, REP
      return true;
    default:
      return false;
  }
}

bool far_branch_through_register(uint8_t opcode, uint8_t modrm) {
  const uint8_t reg = modrm & kRegMask;
  return opcode == kGroup5 && (modrm & kModMask) == kModRegister && (reg == kRegCallFar || reg == kRegJmpFar);
}

}  // namespace

void untranslatable_starts(std::span<const uint8_t> memory, std::size_t from, std::size_t to,
                           std::vector<uint64_t>& starts) {
  if (memory.size() < 2) return;
  const uint8_t* const begin = memory.data();
  // An opcode at the last byte has no ModRM byte.
  const uint8_t* const last = begin + std::min(to, memory.size() - 1);
  for (const uint8_t* p = begin + std::min(from, memory.size() - 1);
       p < last && (p = static_cast<const uint8_t*>(std::memchr(p, kGroup5, std::size_t(last - p)))); ++p) {
    if (!far_branch_through_register(p[0], p[1])) continue;
    const std::size_t at = std::size_t(p - begin);
    // Each prefix right before the opcode may be where the instruction begins.
    for (std::size_t back = 1; back <= kMaxPrefixes && back <= at && is_prefix(begin[at - back]); ++back)
      starts.push_back(at - back);
    starts.push_back(at);
  }
}

void untranslatable_starts_written(std::span<const uint8_t> memory, uint32_t address, std::span<const uint8_t> bytes,
                                   std::vector<uint64_t>& starts) {
  constexpr std::size_t kMaxWrite = 16;
  if (address >= memory.size() || bytes.empty()) return;
  const std::size_t n = std::min({bytes.size(), kMaxWrite, memory.size() - address});
  // Most writes hold neither the opcode nor a prefix, nor follow the opcode: nothing to look at.
  bool may_add = address > 0 && memory[address - 1] == kGroup5;
  for (std::size_t i = 0; i < n && !may_add; ++i) may_add = bytes[i] == kGroup5 || is_prefix(bytes[i]);
  if (!may_add) return;
  // Opcode bytes that may change what they begin: the byte before the write (its ModRM byte is
  // written), the written ones, and those up to a prefix run after them (a written prefix).
  const std::size_t first = address > 0 ? address - 1 : 0;
  const std::size_t last = std::min(memory.size(), address + n + kMaxPrefixes + 1);
  // A copy with the write in place, reaching back over the prefixes of the first opcode.
  const std::size_t lo = first >= kMaxPrefixes ? first - kMaxPrefixes : 0;
  uint8_t window[kMaxWrite + 3 * kMaxPrefixes + 4];
  const std::size_t size = last - lo;
  std::memcpy(window, memory.data() + lo, size);
  std::memcpy(window + (address - lo), bytes.data(), n);
  const std::size_t before = starts.size();
  untranslatable_starts({window, size}, first - lo, size, starts);
  for (std::size_t i = before; i < starts.size(); ++i) starts[i] += lo;
}

std::vector<uint64_t> untranslatable_starts(std::span<const uint8_t> memory) {
  std::vector<uint64_t> starts;
  untranslatable_starts(memory, 0, memory.size(), starts);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

bool untranslatable_at(std::span<const uint8_t> memory, uint32_t at) {
  std::size_t i = at;
  for (std::size_t n = 0; n < kMaxPrefixes && i < memory.size() && is_prefix(memory[i]); ++n) ++i;
  return i + 1 < memory.size() && far_branch_through_register(memory[i], memory[i + 1]);
}

}  // namespace pcsim
