// The LevelTable: the output level for every sample value, from the volume setting and the mean of
// bank 0. Settings up to 100 scale linearly around the middle; above 100 a three-segment contrast
// curve centred on the mean, softened by four moving-average passes.
#pragma once

#include <cstdint>
#include <span>

#include "model/player/memory.h"
#include "player/level_limits.h"
#include "player/state.h"

// The volume bounds, knees and smoothing figures are the player's, in player/level_limits.h.
namespace player::model {

// The rounded mean (halves up) of the samples; kMeanOfNothing for none.
uint16_t mean_of(std::span<const uint8_t> samples);
// The mean of bank 0 as the player takes it: kMeanOfNothing when there is no bank.
uint16_t mean_level(const PlayerState& s, const Memory& m);

// Limits the volume setting to 200, shapes the table for it and the mean, and smooths it above 100.
void build_level_table(PlayerState& s, uint16_t mean);
// Writes all 256 entries for the volume setting in s (already at most 200) and the mean: the linear
// map or the contrast curve, without smoothing.
void shape_level_table(PlayerState& s, uint16_t mean);
// The smoothing half-width k for a volume setting of 101-200.
uint16_t smoothing_half_width(uint16_t volume);
// One moving-average pass over the table with a window of k + 1 values.
void smooth_level_table(PlayerState& s, uint16_t k);

}  // namespace player::model
