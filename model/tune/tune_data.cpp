// The melody's lines, laid out as line records at compile time.
#include "model/tune/tune_data.h"

#include <cstddef>

namespace model::tune {
namespace {

struct Line {
  uint16_t number;
  const char* text;
};

constexpr Line kLines[] = {
    {122, " 23"},
    {123, " 262, 2, 294, 2, 330, 2, 262, 2, 294, 4, 349, 4"},
    {124, " 330, 2, 349, 2, 392, 2, 330, 2, 294, 4, 349, 4"},
    {125, " 330, 2, 349, 2, 392, 2, 330, 2"},
    {126, " 349, 2, 392, 2, 440, 2, 494, 2"},
    {127, " 523, 4, 494, 4, 523, 4"},
};

constexpr size_t text_length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

constexpr size_t block_size() {
  size_t n = kLineNumberSize;  // end marker
  for (const Line& line : kLines) n += kLineNumberSize + text_length(line.text) + 1;
  return n;
}

struct Block {
  uint8_t bytes[block_size()];
};

constexpr Block build_block() {
  Block b{};
  size_t p = 0;
  auto put_number = [&](uint16_t n) {
    b.bytes[p++] = uint8_t(n & 0xFF);
    b.bytes[p++] = uint8_t(n >> 8);
  };
  for (const Line& line : kLines) {
    put_number(line.number);
    for (const char* c = line.text; *c; ++c) b.bytes[p++] = uint8_t(*c);
    b.bytes[p++] = kLineTerminator;
  }
  put_number(kEndOfBlock);
  return b;
}

constexpr Block kBlock = build_block();

}  // namespace

std::span<const uint8_t> tune_data() { return kBlock.bytes; }
uint16_t tune_data_end() { return uint16_t(sizeof(kBlock.bytes) - kLineNumberSize); }

}  // namespace model::tune
