// The blocks the processor has run, decoded once and looked up at every block start. An entry
// is kept per start address; when the pages it lies on have been written since it was last
// checked, it is checked against the bytes in memory again, and code that was rewritten since is
// decoded again.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "pcsim/block.h"
#include "pcsim/decoder.h"

namespace pcsim {

class BlockCache {
 public:
  // More entries than this, or more bytes decoded since it was last emptied, and the cache is
  // emptied at the next safe point (full() tells): a program whose blocks start anywhere (IP
  // running on through a segment of NOPs) would otherwise fill the host's memory with them.
  static constexpr std::size_t kMaxBlocks = std::size_t(1) << 16;
  static constexpr std::size_t kMaxDecodedBytes = std::size_t(1) << 22;

  explicit BlockCache(Processor cpu) : cpu_(cpu) {}

  struct Found {
    Block* block;
    bool rewritten;  // an entry for this start existed with other bytes
    bool checked;    // new, or its pages were written: the engine has likely translated it again
  };
  // The block Unicorn translated at `start`, `size` bytes of `memory` long. The pointer stays valid
  // until clear().
  Found find(uint32_t start, uint32_t size, const uint8_t* memory);
  bool full() const { return blocks_.size() > kMaxBlocks || decoded_bytes_ > kMaxDecodedBytes; }
  void clear();
  // Memory from `from` to `to` is written (or was, unseen: then call it for all of memory).
  void written(uint32_t from, uint32_t to) {
    if (from >= to) return;
    const uint32_t last = std::min(to - 1, kLastAddress) >> kPageBits;
    for (uint32_t page = from >> kPageBits; page <= last; ++page) ++page_writes_[page];
  }
  const Decoder& decoder() const { return decoder_; }

 private:
  static constexpr std::size_t kRecent = 4096;  // direct-mapped front of the map
  static std::size_t slot(uint32_t start) { return (start ^ (start >> 12)) & (kRecent - 1); }
  static constexpr uint32_t kPageBits = 12;
  static constexpr uint32_t kLastAddress = 0xFFFFF;  // of the 1 MiB the processor addresses
  // The sum of the write counts of the pages a block lies on: it changes with every write to them.
  uint64_t page_writes(uint32_t start, uint32_t size) const {
    const uint32_t first = std::min(start, kLastAddress) >> kPageBits;
    const uint32_t last = std::min(start + size - 1, kLastAddress) >> kPageBits;
    return page_writes_[first] + (last != first ? page_writes_[last] : 0);
  }

  Processor cpu_;
  Decoder decoder_;
  std::unordered_map<uint32_t, std::unique_ptr<Block>> blocks_;
  std::array<Block*, kRecent> recent_{};
  std::array<uint64_t, (kLastAddress >> kPageBits) + 1> page_writes_{};
  uint64_t decodings_ = 0;
  std::size_t decoded_bytes_ = 0;  // code bytes decoded since the cache was last emptied
};

}  // namespace pcsim
