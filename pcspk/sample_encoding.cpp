#include "pcspk/sample_encoding.h"

#include <algorithm>
#include <cmath>

#include "pcspk/sound_image.h"

namespace pcspk {
namespace {

constexpr float kScale = 128.0f;
constexpr int kMaxSample = 0xFF;
constexpr uint8_t kMaxNibble = 0x0F;
constexpr unsigned kNibbleStep = 16;
constexpr uint32_t kSkippedOffset = 0xFFFF;  // the byte of each full bank the player never plays
constexpr uint32_t kBankMask = BankTable::kBankBytes - 1;

}  // namespace

uint8_t quantise_sample(float x) {
  if (std::isnan(x)) return kRestLevel;
  const float v = std::round(float(kRestLevel) + kScale * x);
  return uint8_t(std::clamp(v, 0.0f, float(kMaxSample)));
}

std::vector<uint8_t> quantise(std::span<const float> mono) {
  std::vector<uint8_t> out(mono.size());
  std::transform(mono.begin(), mono.end(), out.begin(), quantise_sample);
  return out;
}

uint8_t to_nibble(uint8_t sample) {
  return uint8_t(std::min<unsigned>(kMaxNibble, (sample + kNibbleStep / 2) / kNibbleStep));
}

std::vector<uint8_t> lay_out_in_banks(std::span<const uint8_t> samples) {
  std::vector<uint8_t> out;
  out.reserve(samples.size() + samples.size() / kSkippedOffset + 1);
  for (uint8_t s : samples) {
    if ((out.size() & kBankMask) == kSkippedOffset) out.push_back(out.back());
    out.push_back(s);
  }
  return out;
}

std::vector<uint8_t> pack_nibbles(std::span<const uint8_t> laid_out, uint8_t pad) {
  const uint8_t pad_nibble = to_nibble(pad);
  const auto pad_pair = uint8_t(pad_nibble << 4 | pad_nibble);
  std::vector<uint8_t> out((laid_out.size() + 1) / 2, pad_pair);
  for (std::size_t i = 0; i < laid_out.size(); ++i) {
    const uint8_t v = to_nibble(laid_out[i]);
    uint8_t& b = out[i / 2];
    b = (i % 2 == 0) ? uint8_t((v << 4) | (b & 0x0F)) : uint8_t((b & 0xF0) | v);
  }
  if (!out.empty() && (out.size() & kBankMask) == 0) out.push_back(pad_pair);
  return out;
}

uint32_t max_samples(bool packed) {
  // Unpacked: six full banks. Packed: 196,607 stored bytes unpack into five full banks and a last one
  // of 0xFFFE; more would need a seventh bank or leave the final samples unexpanded.
  const uint32_t full_banks = BankTable::kMaxBanks * kSkippedOffset;
  return packed ? full_banks - 1 : full_banks;
}

std::vector<uint8_t> encode_samples(std::span<const uint8_t> samples, bool packed, uint8_t pad) {
  std::vector<uint8_t> laid_out = lay_out_in_banks(samples);
  return packed ? pack_nibbles(laid_out, pad) : laid_out;
}

}  // namespace pcspk
