#include "tune/reader.h"

#include "tune/tune_data.h"

namespace tune {
namespace {

constexpr char kBlank = ' ';
constexpr char kComma = ',';
constexpr char kTerminator = char(kLineTerminator);
constexpr char kMinus = '-';
constexpr uint16_t kLineNumberSize = 2;
constexpr uint32_t kRadix = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char current() { return char(read_state.data[read_state.position]); }
const char* here() { return reinterpret_cast<const char*>(read_state.data + read_state.position); }

}  // namespace

ReadState read_state;

void start_reading(const uint8_t* block) { read_state = {block, 0, true}; }

Item next_item() {
  ReadState& s = read_state;
  if (s.new_line) {
    uint16_t number = uint16_t(s.data[s.position] | (s.data[s.position + 1] << 8));
    // At the end marker the flag stays set and the position stays put, so every later read
    // arrives here again.
    if (number == kEndOfBlock) return {here(), 0};
    s.new_line = false;
    s.position += kLineNumberSize;
  }
  while (current() == kBlank) ++s.position;

  const char* start = here();
  char c = current();
  if (c == kTerminator || c == kComma) {
    ++s.position;
    s.new_line = c == kTerminator;
    return {start, 0};
  }

  uint16_t length = 0;
  while (c != kComma && c != kTerminator) {
    ++length;
    ++s.position;
    c = current();
  }
  ++s.position;
  s.new_line = c == kTerminator;
  while (length > 0 && start[length - 1] == kBlank) --length;
  return {start, length};
}

int32_t item_to_int(Item item) {
  uint16_t i = 0;
  while (i < item.length && item.text[i] == kBlank) ++i;
  bool negative = false;
  if (i < item.length && item.text[i] == kMinus) {
    negative = true;
    ++i;
  }
  const uint16_t first = i;
  while (i < item.length && is_digit(item.text[i])) ++i;

  // Summed from the last digit back, in 32 bits that wrap (as the low bits of the value are all
  // that is kept).
  uint32_t sum = 0;
  uint32_t place = 1;
  while (i > first) {
    --i;
    sum += uint32_t(item.text[i] - '0') * place;
    place *= kRadix;
  }
  return int32_t(negative ? 0u - sum : sum);
}

void read_int(int16_t& variable) { variable = int16_t(uint16_t(uint32_t(item_to_int(next_item())))); }

}  // namespace tune
