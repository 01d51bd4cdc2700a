// The render of `pcspk run` as WAV bytes, and whether a file on disk is such a render. The WAV
// carries pcspk's name as its software tag (the LIST/INFO chunk), which lets `run` replace its own
// earlier render under the default name and nothing else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace pcspk {

// 16-bit PCM mono WAV of `audio` (in [-1, 1]) at `rate`.
std::vector<uint8_t> encode_wav(std::span<const float> audio, unsigned rate);

// True when `path` is a WAV that encode_wav wrote.
bool is_pcspk_render(const std::filesystem::path& path);

}  // namespace pcspk
