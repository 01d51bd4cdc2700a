#include "model/tune/reader.h"

#include <stdexcept>

#include "model/tune/tune_data.h"

namespace model::tune {
namespace {

constexpr char kBlank = TUNE_BLANK;
constexpr char kComma = TUNE_COMMA;
constexpr char kTerminator = char(kLineTerminator);
constexpr char kMinus = TUNE_MINUS;
constexpr char kDigit0 = TUNE_DIGIT_0;
constexpr uint32_t kRadix = TUNE_RADIX;

bool is_digit(char c) { return c >= kDigit0 && c < kDigit0 + char(kRadix); }

}  // namespace

uint8_t Reader::at(uint16_t offset) const {
  if (offset >= block_.size()) throw std::out_of_range("the reader ran past the end of the block");
  return block_[offset];
}

std::string_view Reader::next_item() {
  ReadState& s = state_;
  auto text = [&](uint16_t from, uint16_t length) {
    return std::string_view(reinterpret_cast<const char*>(block_.data()) + from, length);
  };
  if (s.new_line) {
    const uint16_t number = uint16_t(at(s.position) | at(uint16_t(s.position + 1)) << 8);
    // At the end marker the flag stays set and the position stays put, so every later read
    // arrives here again.
    if (number == kEndOfBlock) return text(s.position, 0);
    s.new_line = false;
    s.position += kLineNumberSize;
  }
  while (char(at(s.position)) == kBlank) ++s.position;

  const uint16_t start = s.position;
  char c = char(at(s.position));
  if (c == kTerminator || c == kComma) {
    ++s.position;
    s.new_line = c == kTerminator;
    return text(start, 0);
  }

  uint16_t length = 0;
  while (c != kComma && c != kTerminator) {
    ++length;
    ++s.position;
    c = char(at(s.position));
  }
  ++s.position;
  s.new_line = c == kTerminator;
  while (length > 0 && char(at(uint16_t(start + length - 1))) == kBlank) --length;
  return text(start, length);
}

int16_t Reader::read_int() { return int16_t(uint16_t(uint32_t(item_to_int(next_item())))); }

int32_t item_to_int(std::string_view item) {
  size_t i = 0;
  while (i < item.size() && item[i] == kBlank) ++i;
  bool negative = false;
  if (i < item.size() && item[i] == kMinus) {
    negative = true;
    ++i;
  }
  const size_t first = i;
  while (i < item.size() && is_digit(item[i])) ++i;

  // Summed from the last digit back, in 32 bits that wrap (as the low bits of the value are all
  // that is kept).
  uint32_t sum = 0;
  uint32_t place = 1;
  while (i > first) {
    --i;
    sum += uint32_t(item[i] - kDigit0) * place;
    place *= kRadix;
  }
  return int32_t(negative ? 0u - sum : sum);
}

}  // namespace model::tune
