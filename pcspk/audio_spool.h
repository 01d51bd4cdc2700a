// Audio that libsndfile cannot take as it is: a stream (standard input, a FIFO), which it cannot
// seek (FLAC loses sync, OGG and MP3 give no length), and a WAV whose header gives its data size as
// 0 or 0xFFFFFFFF, as streaming writers leave it (libsndfile 1.2.0 reads 0 frames from such a file).
// Either is copied to a temporary file, read to its end, and a WAV header there is mended to the
// length actually there; the audio's length is then what was read, never what a header claimed.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace pcspk {

// A temporary file, removed when it goes. Its name keeps the input's extension (for standard input,
// .mp3 when it begins as MPEG audio does), by which libsndfile tells MP3 without a tag.
class SpooledAudio {
 public:
  SpooledAudio() = default;
  explicit SpooledAudio(const std::string& extension);  // throws UserError
  SpooledAudio(SpooledAudio&& o) noexcept : file_(o.file_), path_(std::move(o.path_)) { o.file_ = nullptr; }
  SpooledAudio& operator=(SpooledAudio&& o) noexcept {
    std::swap(file_, o.file_);
    std::swap(path_, o.path_);
    return *this;
  }
  ~SpooledAudio();
  explicit operator bool() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  const std::string& path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

// The copy to read instead of `path` (- is standard input), or an empty one when the file may be
// read as it is. Throws UserError when the input cannot be read or copied.
SpooledAudio spool_audio(const std::string& path);

}  // namespace pcspk
