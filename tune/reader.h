// Reading TuneData item by item. Items are separated by commas and by line ends; the reader keeps
// its place in `read_state` and only ever moves forward. Once the end marker is reached it stays on
// it and every further item is empty.
#pragma once

#include <stdint.h>

namespace tune {

// The text of one item: its characters (not terminated) and their count.
struct Item {
  const char* text;
  uint16_t length;
};

struct ReadState {
  const uint8_t* data;  // the block being read
  uint16_t position;    // offset into the block
  bool new_line;        // the next read starts by stepping over a line number
};

extern ReadState read_state;

// Starts reading a block at its first record.
void start_reading(const uint8_t* block);
// The next item, advancing the read state.
Item next_item();
// The item's decimal value: optional leading blanks, an optional "-", then digits up to the first
// other character. Anything else, or nothing, gives 0.
int32_t item_to_int(Item item);
// The next item's value, kept to its low 16 bits.
void read_int(int16_t& variable);

}  // namespace tune
