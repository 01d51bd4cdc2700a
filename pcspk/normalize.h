// Levelling the audio before it is quantised: the gain that fills the player's range, or a fixed
// gain in dB.
#pragma once

#include <span>

namespace pcspk {

// The range of audio values that quantise without clipping: -1 becomes sample 0, 127/128 sample 255.
constexpr float kLowestValue = -1.0f;
constexpr float kHighestValue = 127.0f / 128.0f;
// Half a quantisation step: a value further than this beyond the range clips.
constexpr float kHalfStep = 0.5f / 128.0f;

// The largest gain under which every value stays within [kLowestValue, kHighestValue]: the peak on
// either side reaches its end of the range. 1 for silence (nothing to fill).
double normalizing_gain(std::span<const float> audio);

double db_to_gain(double db);
double gain_to_db(double gain);

void apply_gain(std::span<float> audio, double gain);

}  // namespace pcspk
