// Reading a block in TuneData's format item by item, as TUNE.EXE does. Items are separated by
// commas and by line ends; the reader only ever moves forward. Once the end marker is reached it
// stays on it and every further item is empty.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace model::tune {

struct ReadState {
  uint16_t position = 0;  // offset into the block
  bool new_line = true;   // the next read starts by stepping over a line number
  bool operator==(const ReadState&) const = default;
};

class Reader {
 public:
  // Starts at the first record of `block`, which ends with the end marker as TuneData does (reading
  // on past the block throws std::out_of_range: the program would read whatever lies behind it).
  explicit Reader(std::span<const uint8_t> block) : block_(block) {}

  // The next item (its characters within the block), advancing the read state.
  std::string_view next_item();
  // The next item's value, kept to its low 16 bits.
  int16_t read_int();
  const ReadState& state() const { return state_; }

 private:
  uint8_t at(uint16_t offset) const;

  std::span<const uint8_t> block_;
  ReadState state_;
};

// The item's decimal value: optional leading blanks, an optional "-", then digits up to the first
// other character, summed in 32 bits that wrap. Anything else, or nothing, gives 0.
int32_t item_to_int(std::string_view item);

}  // namespace model::tune
