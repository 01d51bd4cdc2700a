// TuneData: the melody as text lines, as TUNE.EXE carries it (tune/tune_data.S; the emulator tests
// compare the two). Each line record is a 16-bit little-endian line number, the line's characters
// and a 0x00 terminator; the line number 0xFFFF ends the block and carries no text. The first item
// is the note count, then (frequency in Hz, duration in BIOS ticks) pairs.
#pragma once

#include <cstdint>
#include <span>

#include "tune/tune.h"

namespace model::tune {

constexpr uint16_t kEndOfBlock = TUNE_END_OF_BLOCK;  // line number of the end marker
constexpr uint8_t kLineTerminator = TUNE_LINE_TERMINATOR;
constexpr uint16_t kLineNumberSize = TUNE_LINE_NUMBER_SIZE;

// The whole block, end marker included.
std::span<const uint8_t> tune_data();
// Offset of the end marker within the block.
uint16_t tune_data_end();

}  // namespace model::tune
