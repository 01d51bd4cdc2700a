// The fade at both ends of a sound: from sample value 0, the speaker's off level (where it sits
// before and after play), to the sound and back. The fade follows the output level, not the sample
// value: the player's level table can be steep (volume settings above 100 raise the contrast around
// the sound's mean), and a ramp of sample values would then become a sudden jump of the speaker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pcspk {

// Fades the first and last `length` samples (at most half the sound each) of `samples`, which hold
// the values as the player plays them (for a packed sound the multiples of 16 its 4-bit samples
// expand to, and the faded values stay such multiples). Sample i of a fade gets the value whose
// level lies nearest to L(0) + w · (L(s) − L(0)), with L the level table the player will build for
// the faded sound at `volume`, s the sample's own value and w a raised cosine from 0 at the sound's
// ends. The first and the last sample become 0. Returns the length of each fade as applied.
std::size_t fade_from_and_to_off(std::span<uint8_t> samples, std::size_t length, uint16_t volume, bool packed);

}  // namespace pcspk
