// The melody's lines (tune/melody.h), laid out as line records at compile time.
#include "model/tune/tune_data.h"

#include <cstddef>

#include "tune/melody.h"

namespace model::tune {
namespace {

struct Line {
  uint16_t number;
  const char* text;
};

#define TUNE_MODEL_LINE(number, text) {number, text},
constexpr Line kLines[] = {TUNE_MELODY(TUNE_MODEL_LINE)};
#undef TUNE_MODEL_LINE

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
