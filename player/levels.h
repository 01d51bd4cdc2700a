// The LevelTable: the output level for every sample value, from the volume setting and the mean of
// bank 0. Settings up to 100 scale linearly around the middle; above 100 a three-segment contrast
// curve centred on the mean, softened by four moving-average passes.
#pragma once

#include <stdint.h>

namespace player {

constexpr uint16_t kVolumeIdentity = 100;
constexpr uint16_t kVolumeMax = 200;          // larger settings count as 200
constexpr uint16_t kMiddleLevel = 127;        // the linear map's fixed point
constexpr uint16_t kMeanOfNothing = 128;      // mean taken for a bank 0 without samples
constexpr uint16_t kLowKnee = 24;
constexpr uint16_t kHighKnee = 231;           // 255 - 24
constexpr uint16_t kKneeSpread = 103;         // 127 - 24
constexpr uint16_t kSmoothingPasses = 4;
constexpr uint16_t kWorkExtension = 100;      // copies of entry 255 behind the work array

// Writes all 256 LevelTable entries for the volume setting in player_state (already at most 200)
// and the given mean: the linear map or the contrast curve, without smoothing.
void shape_level_table(uint16_t mean);
// The smoothing half-width k for a volume setting of 101-200.
uint16_t smoothing_half_width(uint16_t volume);

}  // namespace player

extern "C" {
uint16_t mean_level();
void build_level_table();
void smooth_level_table(uint16_t k);
}
