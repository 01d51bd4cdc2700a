// The BIOS data area at 0040:0000: the one definition of its offsets, for the host (bios.cpp,
// machine.cpp) and, through bios_layout.cpp's generated header, for the ROM's assembler (bios.S).
#pragma once

#include <cstdint>

namespace pcsim::bios {

constexpr uint16_t kDataSegment = 0x0040;

// Offsets in segment 0040h.
constexpr uint16_t kEquipment = 0x10;       // word
constexpr uint16_t kMemoryKiB = 0x13;       // word: conventional memory
constexpr uint16_t kShiftFlags = 0x17;      // byte: shift, control, alt and lock states
constexpr uint16_t kKeyHead = 0x1A;         // word: offset of the oldest key
constexpr uint16_t kKeyTail = 0x1C;         // word: offset where the next key goes
constexpr uint16_t kKeyBuffer = 0x1E;       // 16 words
constexpr uint16_t kKeyBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kVideoColumns = 0x4A;
constexpr uint16_t kCursorPositions = 0x50; // 8 words, one a page: row << 8 | column
constexpr uint16_t kCursorShape = 0x60;     // word: the cursor's start << 8 | end scan line
constexpr uint16_t kVideoPort = 0x63;       // CRT controller base port
constexpr uint16_t kTicks = 0x6C;           // dword: timer ticks since midnight
constexpr uint16_t kMidnight = 0x70;        // byte: set when the tick count rolls over
constexpr uint16_t kKeyBufferStart = 0x80;  // word: buffer bounds, offsets in segment 0040h
constexpr uint16_t kKeyBufferLimit = 0x82;
constexpr uint16_t kVideoRows = 0x84;       // rows minus one

// Ticks of 65,536 timer clocks in 24 hours: where the count at kTicks rolls over.
constexpr uint32_t kTicksPerDay = 0x1800B0;

}  // namespace pcsim::bios
