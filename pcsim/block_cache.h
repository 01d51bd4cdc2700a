// The blocks the processor has run, decoded once and looked up at every block start. An entry
// is kept per start address and checked against the bytes in memory each time: code that was
// rewritten since is decoded again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "pcsim/block.h"
#include "pcsim/decoder.h"

namespace pcsim {

class BlockCache {
 public:
  // More entries than this and the cache is emptied at the next safe point (full() tells).
  static constexpr std::size_t kMaxBlocks = std::size_t(1) << 16;

  explicit BlockCache(Processor cpu) : cpu_(cpu) {}

  struct Found {
    Block* block;
    bool rewritten;  // an entry for this start existed with other bytes
  };
  // The block Unicorn translated at `start`, `size` bytes of `memory` long. The pointer stays valid
  // until clear().
  Found find(uint32_t start, uint32_t size, const uint8_t* memory);
  bool full() const { return blocks_.size() > kMaxBlocks; }
  void clear();
  const Decoder& decoder() const { return decoder_; }

 private:
  static constexpr std::size_t kRecent = 4096;  // direct-mapped front of the map
  static std::size_t slot(uint32_t start) { return (start ^ (start >> 12)) & (kRecent - 1); }

  Processor cpu_;
  Decoder decoder_;
  std::unordered_map<uint32_t, std::unique_ptr<Block>> blocks_;
  std::array<Block*, kRecent> recent_{};
  uint64_t decodings_ = 0;
};

}  // namespace pcsim
