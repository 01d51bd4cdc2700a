// SoundHeader: the 124 bytes between the player image and the samples of a sound image,
// little-endian. The player reads only the fields named here; nothing in it is checked.
#pragma once

#include <stdint.h>

namespace player {

constexpr uint16_t kSoundHeaderSize = 124;
constexpr uint16_t kHeaderLengthLow = 0x08;   // sample length in bytes as stored, low word
constexpr uint16_t kHeaderLengthHigh = 0x0A;  // ... high word: the number of full 64 KiB banks
constexpr uint16_t kHeaderSampleRate = 0x14;
constexpr uint16_t kHeaderPackedFlag = 0x77;
constexpr uint16_t kHeaderSpeed = 0x78;
constexpr uint16_t kHeaderVolume = 0x7A;

constexpr uint8_t kPackedFlag = 1;            // exactly 1: two 4-bit samples per byte

}  // namespace player
