/*
 * Encodes audio as a 16-bit mono WAV in memory and recognises files that carry the same software
 * tag. libsndfile does the encoding through five callbacks that treat a byte vector as a file with
 * a current position. The tag written by the encoder is the one the recognition looks for, so both
 * share one constant.
 */
#include "pcspk/audio_out.h"

#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace pcspk {
namespace {

constexpr double kPcmFullScale = 32767.0;
constexpr const char* kSoftwareTag = "pcspk run";

// libsndfile's virtual I/O over a growing byte vector.
struct Buffer {
  std::vector<uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t buffer_length(void* user) { return sf_count_t(static_cast<Buffer*>(user)->bytes.size()); }

sf_count_t buffer_seek(sf_count_t offset, int whence, void* user) {
  auto* b = static_cast<Buffer*>(user);
  // Any other whence counts from the start. A result before the start is held at 0; one past the
  // end is allowed.
  const sf_count_t base = whence == SEEK_CUR ? b->position : whence == SEEK_END ? sf_count_t(b->bytes.size()) : 0;
  b->position = std::max<sf_count_t>(0, base + offset);
  return b->position;
}

sf_count_t buffer_read(void* to, sf_count_t count, void* user) {
  auto* b = static_cast<Buffer*>(user);
  // A position at or past the end yields 0 bytes, which is how libsndfile sees the end of the
  // file.
  const sf_count_t n = std::clamp<sf_count_t>(sf_count_t(b->bytes.size()) - b->position, 0, count);
  std::memcpy(to, b->bytes.data() + b->position, std::size_t(n));
  b->position += n;
  return n;
}

sf_count_t buffer_write(const void* from, sf_count_t count, void* user) {
  auto* b = static_cast<Buffer*>(user);
  const std::size_t end = std::size_t(b->position + count);
  // Only grows: libsndfile goes back to rewrite the header, and the samples behind it must
  // survive. A gap left by seeking past the end is filled with zeros.
  if (b->bytes.size() < end) b->bytes.resize(end);
  std::memcpy(b->bytes.data() + b->position, from, std::size_t(count));
  b->position += count;
  return count;
}

sf_count_t buffer_tell(void* user) { return static_cast<Buffer*>(user)->position; }

}  // namespace

std::vector<uint8_t> encode_wav(std::span<const float> audio, unsigned rate) {
  std::vector<short> pcm(audio.size());
  // Clamping first keeps the value within a short: 1.7 becomes 32767, -1 becomes -32767, and 0.5
  // gives 16383.5, rounded to 16384.
  std::transform(audio.begin(), audio.end(), pcm.begin(),
                 [](float v) { return short(std::lround(std::clamp(double(v), -1.0, 1.0) * kPcmFullScale)); });
  SF_VIRTUAL_IO io{buffer_length, buffer_seek, buffer_read, buffer_write, buffer_tell};
  Buffer buffer;
  SF_INFO info{};
  info.samplerate = int(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
  if (!f) throw std::runtime_error(fmt::format("cannot encode the WAV: {}", sf_strerror(nullptr)));
  sf_set_string(f, SF_STR_SOFTWARE, kSoftwareTag);
  const sf_count_t written = sf_write_short(f, pcm.data(), sf_count_t(pcm.size()));
  // The reason is copied before sf_close, which invalidates the handle it is asked from.
  const std::string reason = written == sf_count_t(pcm.size()) ? "" : sf_strerror(f);
  // Closing completes the header, so the bytes may be taken only afterwards.
  sf_close(f);
  if (!reason.empty()) throw std::runtime_error(fmt::format("cannot encode the WAV: {}", reason));
  return std::move(buffer.bytes);
}

bool is_pcspk_render(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // A missing file or one that is not audio simply counts as not ours.
  if (!f) return false;
  const char* software = sf_get_string(f, SF_STR_SOFTWARE);
  // libsndfile appends its own name and version to the tag.
  const bool ours = software && std::string_view(software).starts_with(kSoftwareTag);
  sf_close(f);
  return ours;
}

}  // namespace pcspk
