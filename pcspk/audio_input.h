// Reading an audio file as mono at a chosen sample rate: libsndfile reads it (WAV, FLAC, OGG, AIFF
// and whatever else it knows), the channels are averaged, and libsoxr resamples block by block, so
// memory stays bounded by the output however long the input is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pcspk {

struct AudioFormat {
  int64_t frames = 0;
  int sample_rate = 0;
  int channels = 0;
};

class AudioInput {
 public:
  // Throws UserError with libsndfile's reason when the file cannot be read as audio.
  explicit AudioInput(const std::string& path);
  ~AudioInput();
  AudioInput(const AudioInput&) = delete;
  AudioInput& operator=(const AudioInput&) = delete;

  const AudioFormat& format() const { return format_; }
  // Output samples at `rate` for the whole file, as the frame count predicts it.
  uint64_t expected_samples(unsigned rate) const;

  // Reads the rest of the file, mono at `rate`. Stops as soon as more than `limit` samples have come
  // out and returns what it has. `progress` gets the fraction of input frames read.
  std::vector<float> read_mono(unsigned rate, uint64_t limit, const std::function<void(double)>& progress = {});

 private:
  std::string path_;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  AudioFormat format_;
};

}  // namespace pcspk
