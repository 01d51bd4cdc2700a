// From mono audio to the sample bytes of a sound image: quantising to unsigned 8 bits, laying the
// samples out so that the player's banks play every one of them, and packing two 4-bit samples per
// byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pcspk {

constexpr uint8_t kRestLevel = 0x80;  // the speaker's resting level; silence quantises to it

// Unsigned 8-bit sample for a value in [−1, 1]: 128 + 128·x rounded to nearest (halves up),
// clamped to 0–255, so that 0 is exactly the rest level and +1 clips by one step.
uint8_t quantise_sample(float x);
std::vector<uint8_t> quantise(std::span<const float> mono);

// The 4-bit value the player expands back to v × 16: the nearest such level (halves up), so 0x80
// stays 0x80 and 0xF8 and above become 0xF0.
uint8_t to_nibble(uint8_t sample);

// The player plays 65,535 of the 65,536 bytes of a full bank: the byte at offset 0xFFFF of each bank
// is skipped. The layout puts a copy of the sample before it there, so that the samples play without
// a gap. The result never ends on such a filler.
std::vector<uint8_t> lay_out_in_banks(std::span<const uint8_t> samples);

// Two samples per byte, the earlier in the high nibble. An odd count is completed with `pad` (the
// rest level unless told). A packed length that is a multiple of 65,536 bytes gets one more byte of
// `pad`: the player does not expand the last stored byte of such a sound, and that byte may hold a
// sample to be played.
std::vector<uint8_t> pack_nibbles(std::span<const uint8_t> laid_out, uint8_t pad = kRestLevel);

// Most samples of audio one sound image plays in full: six banks of 65,535 samples, less what the
// player's last packed bank leaves out (its length is even, and a full last bank cannot be expanded
// entirely).
uint32_t max_samples(bool packed);

// The stored sample bytes for quantised samples: laid out in banks, then packed unless `packed` is
// false, with `pad` for what completes the packed bytes.
std::vector<uint8_t> encode_samples(std::span<const uint8_t> samples, bool packed, uint8_t pad = kRestLevel);

}  // namespace pcspk
