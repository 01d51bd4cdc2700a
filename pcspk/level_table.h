// The output level the player gives each sample value, as its level table works it out from the
// volume setting and the mean of bank 0: 100 keeps the values, lower settings flatten them towards
// the middle, higher ones steepen them around the mean through a curve of three straight segments
// softened by four moving averages. pcspk make shapes its fades with it, so that the speaker's level
// (not the sample value) follows the fade whatever the setting. Both are the player model's.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pcspk {

using LevelTable = std::array<uint8_t, 256>;

// The rounded mean (halves up) of the samples of bank 0; 128, as the player takes it, for none.
uint8_t mean_level(std::span<const uint8_t> bank0);

// The table for a volume setting (above 200 counts as 200) and a mean level.
LevelTable level_table(uint16_t volume, uint8_t mean);

// The level a sample value plays at: the player looks up the even entry at or below the value.
inline uint8_t played_level(const LevelTable& t, uint8_t sample) { return t[sample & 0xFE]; }

}  // namespace pcspk
