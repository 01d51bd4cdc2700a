// Levelling the audio before it is quantised: the gain that fits the player's range (with room for
// the level table's steepening at volume settings above 100), or a fixed gain in dB.
#pragma once

#include <cstdint>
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

// The share of the range the peak is normalised to at a volume setting: 1 up to 100, where the level
// table is linear and no steeper than the identity. Above 100 the table steepens the levels around
// the sound's mean (about 3.3 times at 200) and flattens them towards its ends; the peak goes where
// that steepest slope just carries it to the ends of the output range, so the sound plays on the
// steep part of the curve instead of being squashed against its ends (1 / slope: 0.30 at 200, 0.51
// at 150). 4-bit samples keep the whole range: with 16 levels a smaller sound loses more to
// quantisation than it gains from the straighter curve.
double normalizing_share(uint16_t volume, bool packed);

double db_to_gain(double db);
double gain_to_db(double gain);

void apply_gain(std::span<float> audio, double gain);

}  // namespace pcspk
