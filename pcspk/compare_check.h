// Whether the audio given to pcspk run --compare can be the source of the sound the run played: its
// length against the length of the sound, for a sound image that played to its end; and its
// loudness over time against the render's, laid where the sound played.
#pragma once

#include <optional>
#include <span>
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

// Windows of the loudness envelopes, and the least correlation of the two that counts as the same
// sound: the speaker's own noise and filter leave a render's envelope well above it.
constexpr double kEnvelopeWindowSeconds = 0.05;
constexpr double kLeastEnvelopeCorrelation = 0.5;

// The warning for `name` whose samples (at `rate`, like the render) play from `offset` seconds of
// the render, `stretch` times as long; none when their envelopes follow each other, or neither
// changes (silence against silence), or there are too few windows to tell.
std::optional<std::string> compare_content_mismatch(const std::string& name, std::span<const float> render,
                                                    std::span<const float> source, unsigned rate, double offset,
                                                    double stretch);

}  // namespace pcspk
