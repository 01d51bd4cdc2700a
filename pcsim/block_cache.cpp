#include "pcsim/block_cache.h"

#include <cstring>

namespace pcsim {

BlockCache::Found BlockCache::find(uint32_t start, uint32_t size, const uint8_t* memory) {
  Block*& hint = recent_[slot(start)];
  Block* b = hint && hint->start == start ? hint : nullptr;
  if (!b) {
    auto [it, inserted] = blocks_.try_emplace(start);
    if (inserted) it->second = std::make_unique<Block>();
    b = it->second.get();
    hint = b;
  }
  const uint8_t* code = memory + start;
  const uint64_t writes = page_writes(start, size);
  if (b->size == size && !b->bytes.empty() && b->page_writes == writes) return {b, false, false};
  if (b->size == size && !b->bytes.empty() && std::memcmp(b->bytes.data(), code, size) == 0) {
    b->page_writes = writes;
    return {b, false, true};
  }
  const bool rewritten = !b->bytes.empty() && b->size == size;
  b->start = start;
  b->size = size;
  b->bytes.assign(code, code + size);
  decoded_bytes_ += size;
  b->page_writes = writes;
  decoder_.decode(*b, cpu_);
  b->version = ++decodings_;
  b->idle_cycle_with = 0;
  return {b, rewritten, true};
}

void BlockCache::clear() {
  blocks_.clear();
  recent_.fill(nullptr);
  decoded_bytes_ = 0;
}

}  // namespace pcsim
