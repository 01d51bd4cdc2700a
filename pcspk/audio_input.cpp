/*
 * Opens an audio file, checks its format and turns it into mono floats at a requested rate. The
 * constructor settles whether the input or a spooled copy is read and fills in the format the
 * other calls rely on. read_mono pulls blocks from libsndfile, averages each frame's channels and
 * passes the result on directly or through soxr. The read position belongs to the open handle, so
 * a second read_mono carries on where the first stopped.
 */
#include "pcspk/audio_input.h"

#include <fmt/format.h>
#include <sndfile.h>
#include <soxr.h>

#include <cctype>
#include <filesystem>
#include <string_view>

#include "pcsim/soxr_handle.h"
#include "pcspk/audio_spool.h"
#include "pcspk/commands.h"
#include "pcspk/output_file.h"

namespace pcspk {
namespace {

constexpr sf_count_t kBlockFrames = 1 << 15;

using Resampler = pcsim::SoxrHandle;

// One channel is enough, since read_mono mixes down before it resamples.
Resampler make_resampler(double from, double to) {
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  Resampler r(soxr_create(from, to, 1, &error, &io, &quality, nullptr));
  if (error) throw std::runtime_error(fmt::format("cannot resample {} Hz to {} Hz: {}", from, to, error));
  return r;
}

// libsndfile's reason, made plain where it speaks of its own internals.
std::string why_not_audio() {
  // A null handle asks for the reason of the latest failed open, so this has to run right after
  // sf_open fails.
  std::string reason = sf_strerror(nullptr);
  // What libsndfile says when a header it recognised gives a sample rate of 0 (or no sample format).
  if (reason.find("SF_INFO struct incomplete") != std::string::npos)
    return "its header gives a sample rate of 0 Hz (or names no sample format), so the file is damaged or was "
           "written wrongly; export the audio again";
  // The system's reason for a file that could not be opened, without libsndfile's wrapping.
  constexpr std::string_view kSystemError = "System error : ";
  // "System error : No such file or directory." becomes "no such file or directory", which reads
  // on after the colon of the caller's message.
  if (reason.starts_with(kSystemError)) {
    reason.erase(0, kSystemError.size());
    if (reason.ends_with('.')) reason.pop_back();
    if (!reason.empty()) reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return reason;
}

}  // namespace

// The destructor's body runs before the members are destroyed, so libsndfile lets go of the file
// before the spool removes it.
struct AudioInput::Handle {
  SpooledAudio spool;  // the copy read instead of the input, when it needs one (audio_spool.h)
  SNDFILE* file = nullptr;
  ~Handle() {
    if (file) sf_close(file);
  }
};

AudioInput::AudioInput(const std::string& path) : path_(path), handle_(std::make_unique<Handle>()) {
  if (path.empty()) throw UserError("cannot read the audio: its file name is empty");
  std::error_code ec;
  const auto type = std::filesystem::status(path, ec).type();
  // The name that stands for standard input needs no file on disk, so it passes here and
  // spool_audio reads stdin.
  if (type == std::filesystem::file_type::not_found && path != kStandardStream)
    throw UserError(fmt::format("cannot read {}: no such file", path));
  if (type == std::filesystem::file_type::directory)
    throw UserError(fmt::format("cannot read {} as audio: it is a folder; give an audio file", path));
  SF_INFO info{};
  handle_->spool = spool_audio(path);
  handle_->file = sf_open(handle_->spool ? handle_->spool.path().c_str() : path.c_str(), SFM_READ, &info);
  if (!handle_->file) throw UserError(fmt::format("cannot read {} as audio: {}", path, why_not_audio()));
  // Both numbers are divisors later: the rate in expected_samples and read_mono, the channel count
  // in the average.
  if (info.samplerate <= 0 || info.channels <= 0)
    throw UserError(
        fmt::format("cannot read {} as audio: it gives {} Hz and {} channels", path, info.samplerate, info.channels));
  format_ = {info.frames, info.samplerate, info.channels};
}

AudioInput::~AudioInput() = default;

uint64_t AudioInput::expected_samples(unsigned rate) const {
  // Adding 0.5 rounds to the nearest sample: 1000 frames at 44100 Hz, wanted at 16000 Hz, come to
  // 362.8 and give 363.
  return uint64_t(double(format_.frames) * rate / format_.sample_rate + 0.5);
}

std::vector<float> AudioInput::read_mono(unsigned rate, uint64_t limit, const std::function<void(double)>& progress) {
  const bool resample = unsigned(format_.sample_rate) != rate;
  Resampler resampler = resample ? make_resampler(format_.sample_rate, rate) : Resampler{};
  const double ratio = double(rate) / format_.sample_rate;
  const int channels = format_.channels;

  std::vector<float> frames(std::size_t(kBlockFrames) * channels);
  std::vector<float> mono(kBlockFrames);
  std::vector<float> resampled(std::size_t(kBlockFrames * ratio) + 64);
  std::vector<float> out;
  int64_t read_so_far = 0;

  auto append = [&](const float* in, std::size_t n) {
    if (!resample) {
      out.insert(out.end(), in, in + n);
      return;
    }
    // With no input left (in == nullptr) soxr gives out what its filter still holds.
    for (;;) {
      std::size_t used = 0, made = 0;
      // One call may take only part of the input or fill the output buffer, so the rest is offered
      // again until n is 0. When draining, the loop ends once a call makes nothing.
      if (soxr_error_t e = soxr_process(resampler.get(), in, n, &used, resampled.data(), resampled.size(), &made))
        throw std::runtime_error(fmt::format("resampling {}: {}", path_, e));
      out.insert(out.end(), resampled.begin(), resampled.begin() + std::ptrdiff_t(made));
      if (in) {
        in += used;
        n -= used;
        if (n == 0) return;
      } else if (made == 0) {
        return;
      }
    }
  };

  for (;;) {
    const sf_count_t got = sf_readf_float(handle_->file, frames.data(), kBlockFrames);
    // The error is checked even when frames came back, so a read that broke off is not taken for
    // the end of the file.
    if (got < 0 || sf_error(handle_->file) != SF_ERR_NO_ERROR)
      throw UserError(fmt::format("cannot read {}: {}", path_, sf_strerror(handle_->file)));
    if (got == 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += frames[std::size_t(f * channels + c)];
      mono[std::size_t(f)] = sum / float(channels);
    }
    append(mono.data(), std::size_t(got));
    read_so_far += got;
    if (progress && format_.frames > 0) progress(double(read_so_far) / double(format_.frames));
    // The limit is checked after a whole block, so the result can exceed it by more than one
    // sample. A size above the limit tells the caller that the audio was cut off.
    if (out.size() > limit) return out;
  }
  // Without this last call the tail held in the resampler's filter would be lost. Without
  // resampling it adds nothing.
  append(nullptr, 0);
  return out;
}

}  // namespace pcspk
