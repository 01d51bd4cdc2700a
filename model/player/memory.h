// The memory the player owns, as the model sees it: from its load segment (where the load module,
// the SoundHeader and the sample banks lie) to the end of the memory block DOS gave it. Addresses
// are segment:offset as the player forms them. An address outside the block throws, so a stage that
// would read or write memory the player does not own fails where it does so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace player::model {

class Memory {
 public:
  // The block [load_segment, block_end) in paragraphs, all zero.
  Memory(uint16_t load_segment, uint16_t block_end);

  uint16_t load_segment() const { return load_segment_; }
  uint16_t block_end() const { return block_end_; }

  uint8_t read(uint16_t seg, uint16_t off) const { return bytes_[index(seg, off, 1)]; }
  void write(uint16_t seg, uint16_t off, uint8_t v) { bytes_[index(seg, off, 1)] = v; }
  // `n` bytes from seg:off on, without the offset wrapping: a linear run of the block.
  std::span<const uint8_t> bytes(uint16_t seg, uint16_t off, std::size_t n) const;
  std::span<uint8_t> bytes(uint16_t seg, uint16_t off, std::size_t n);
  // The whole block from the load segment on.
  std::span<const uint8_t> contents() const { return bytes_; }
  // Copies `data` to the block from the load segment's offset `offset` on (a load module).
  void load(uint32_t offset, std::span<const uint8_t> data);

 private:
  std::size_t index(uint16_t seg, uint16_t off, std::size_t n) const;

  uint16_t load_segment_;
  uint16_t block_end_;
  std::vector<uint8_t> bytes_;
};

}  // namespace player::model
