#include "model/player/memory.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace player::model {
namespace {
constexpr uint32_t kParagraph = 16;
}

Memory::Memory(uint16_t load_segment, uint16_t block_end)
    : load_segment_(load_segment),
      block_end_(block_end),
      bytes_(block_end > load_segment ? std::size_t(block_end - load_segment) * kParagraph : 0, 0) {}

std::size_t Memory::index(uint16_t seg, uint16_t off, std::size_t n) const {
  const uint64_t linear = uint64_t(seg) * kParagraph + off;
  const uint64_t first = uint64_t(load_segment_) * kParagraph;
  if (linear < first || linear - first + n > bytes_.size())
    throw std::out_of_range("the player would reach " + std::to_string(n) + " byte(s) at linear address " +
                            std::to_string(linear) + ", outside its memory block");
  return std::size_t(linear - first);
}

std::span<const uint8_t> Memory::bytes(uint16_t seg, uint16_t off, std::size_t n) const {
  return std::span(bytes_).subspan(index(seg, off, n), n);
}

std::span<uint8_t> Memory::bytes(uint16_t seg, uint16_t off, std::size_t n) {
  return std::span(bytes_).subspan(index(seg, off, n), n);
}

void Memory::load(uint32_t offset, std::span<const uint8_t> data) {
  if (offset > bytes_.size() || data.size() > bytes_.size() - offset)
    throw std::out_of_range("a load module of " + std::to_string(data.size()) + " bytes at offset " +
                            std::to_string(offset) + " does not fit the memory block");
  std::copy(data.begin(), data.end(), bytes_.begin() + offset);
}

}  // namespace player::model
