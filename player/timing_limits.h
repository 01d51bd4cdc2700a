// The timing stages' fixed values and limits: the tick as the player counts it, the machine class,
// the loop-speed probe, the period calibration and how it ended, and the bounds of a playable
// period. The assembler player takes them from the generated layout header, the host model from
// here.
#pragma once

#include <stdint.h>

namespace player {

constexpr uint16_t kTicksPerTenSeconds = 182;  // 18.2 BIOS ticks per second
constexpr uint16_t kTenths = 10;
constexpr uint16_t kSaturated = 0xFFFF;        // what a guarded division gives where DIV would fault

// The BIOS system-configuration table (INT 15h C0h): only these models are not slow machines.
constexpr uint16_t kModelByteOffset = 2;
constexpr uint8_t kModelAt = 0xFC;      // the AT family
constexpr uint8_t kModelPs2_80 = 0xF8;  // PS/2 models 70 and 80

constexpr uint16_t kSpeedProbePeriod = 6;
constexpr uint16_t kSpeedProbeEntry = 3;         // 3 counts, then 6 - 3
constexpr uint16_t kFastModeCountLimit = 6000;   // a speed probe above this count selects fast mode
constexpr uint16_t kLoopSpeedCountLimit = 3600;  // from here on nearest(N × 182 / 10) > 65535

constexpr uint16_t kSlowStartPeriod = 99;
constexpr uint16_t kFastStartPeriod = 1000;
constexpr uint16_t kNormalStartPeriod = 255;
constexpr uint16_t kCalibrationFirstCount = 2;         // entry 0's first spin during calibration
constexpr uint16_t kCalibrationPassLimit = 32;
constexpr uint16_t kShortestProbePeriod = 3;           // entry 0 spins 2, then at least 1
constexpr uint16_t kLongestNormalProbePeriod = 258;    // 2 + a byte count of 0, which spins 256
constexpr uint16_t kCloseEnoughStep = 2;               // a count this close to the target ends calibration

// A cycle costs its spin steps plus a fixed part, which the probes at two periods measure. In
// normal mode (periods up to 258, where the fixed part is a large share) it is kept in 16ths of a
// step; in fast mode in whole steps, so that periods up to 65535 stay 16-bit.
constexpr uint16_t kFixedCostShift = 4;
constexpr uint16_t kLongestShiftedPeriod = 0x0FFF;  // the longest period that keeps 16 bits shifted

// How the period calibration ended (the player's calibration_outcome).
constexpr uint8_t kCalibrationConverged = 0;
constexpr uint8_t kCalibrationPassLimitReached = 1;
constexpr uint8_t kCalibrationOutOfReach = 2;  // plays at the shortest period, slower than asked

// A playback period the output loops play exactly and audibly.
constexpr uint16_t kShortestPeriod = 3;        // at 2 every level has the same pulse: silence
constexpr uint16_t kLongestNormalPeriod = 255;  // 8-bit spin counts
constexpr uint16_t kPercent = 100;             // the speed table's unit

}  // namespace player
