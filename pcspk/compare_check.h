// Whether the audio given to pcspk run --compare can be the source of the sound the run played: its
// length against the length of the sound, for a sound image that played to its end.
#pragma once

#include <optional>
#include <string>

#include "pcspk/player_report.h"

namespace pcspk {

// Lengths closer than this (or than kCompareShare of the sound) count as the same.
constexpr double kCompareSlackSeconds = 0.1;
constexpr double kCompareShare = 0.05;

// The warning for `name`, `source_seconds` long, against what the player played; none when they
// agree or the run tells nothing (no sound image, or play stopped before the end).
std::optional<std::string> compare_mismatch(const std::string& name, double source_seconds,
                                            const PlayerFigures* player);

}  // namespace pcspk
