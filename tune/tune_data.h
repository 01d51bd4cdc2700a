// TuneData: the melody as text lines built into the program. Each line record is a 16-bit
// little-endian line number, the line's characters and a 0x00 terminator; the line number 0xFFFF
// ends the block and carries no text. The first item is the note count, then (frequency in Hz,
// duration in BIOS ticks) pairs.
#pragma once

#include <stdint.h>

namespace tune {

constexpr uint16_t kEndOfBlock = 0xFFFF;  // line number of the end marker
constexpr uint8_t kLineTerminator = 0x00;

// The start of the block (in the program's data segment on DOS).
const uint8_t* tune_data();
// Offset of the end marker within the block.
uint16_t tune_data_end();

}  // namespace tune
