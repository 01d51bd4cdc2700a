// The melody TUNE.EXE plays, note by note, as the tests expect to hear it.
#pragma once

#include <array>
#include <cstdint>

namespace tune_melody {

struct Note {
  int16_t frequency;  // Hz
  int16_t duration;   // BIOS ticks
  uint16_t divisor;   // timer channel 2 count
};

inline constexpr std::array<Note, 23> kNotes = {{
    {262, 2, 4541}, {294, 2, 4047}, {330, 2, 3606}, {262, 2, 4541}, {294, 4, 4047}, {349, 4, 3409},
    {330, 2, 3606}, {349, 2, 3409}, {392, 2, 3035}, {330, 2, 3606}, {294, 4, 4047}, {349, 4, 3409},
    {330, 2, 3606}, {349, 2, 3409}, {392, 2, 3035}, {330, 2, 3606}, {349, 2, 3409}, {392, 2, 3035},
    {440, 2, 2704}, {494, 2, 2408}, {523, 4, 2275}, {494, 4, 2408}, {523, 4, 2275},
}};

inline constexpr int kTotalTicks = 60;

}  // namespace tune_melody
