// The LevelTable's fixed values: the linear map of settings up to 100, the knees of the contrast
// curve above 100, and its smoothing. The assembler player takes them from the generated layout
// header, the host model from here.
#pragma once

#include <stdint.h>

namespace player {

constexpr uint16_t kVolumeIdentity = 100;   // leaves the levels as recorded
constexpr uint16_t kVolumeMax = 200;        // larger settings count as 200
constexpr uint16_t kMiddleLevel = 127;      // the linear map's fixed point
constexpr uint16_t kLinearMidScale = 255;   // offset = 127 - 255 v / 200
constexpr uint16_t kMeanOfNothing = 128;    // mean taken for a bank 0 without samples
constexpr uint16_t kCurveCentre = 128;      // the mean at which the contrast curve is not shifted
constexpr uint16_t kTopLevel = 255;

constexpr uint16_t kLowKnee = 24;
constexpr uint16_t kHighKnee = 231;                  // 255 - 24
constexpr uint16_t kKneeSpread = 103;                // 127 - 24
constexpr uint16_t kCurveRise = kHighKnee - kLowKnee;  // 207, across the middle segment
constexpr uint16_t kLowKneeMin = 1, kLowKneeMax = 253;
constexpr uint16_t kHighKneeMin = 2, kHighKneeMax = 254;

constexpr uint16_t kMinHalfWidth = 10;     // of the smoothing window, at setting 101
constexpr uint16_t kHalfWidthRange = 30;   // added across settings 101-200
constexpr uint16_t kSmoothingPasses = 4;

}  // namespace player
