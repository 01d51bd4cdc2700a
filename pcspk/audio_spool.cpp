/*
 * Decides whether an audio input can be read in place or needs a temporary copy, and makes that
 * copy. spool_audio sends standard input, FIFOs and WAVs with an unusable data size to copy_of,
 * which writes the bytes out, has mend_wav correct the two RIFF size fields and rewinds. The
 * SpooledAudio returned owns both the open file and its name on disk; an empty one tells the
 * caller to use the original path.
 */
#include "pcspk/audio_spool.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <optional>
#include <vector>

#include "pcspk/commands.h"
#include "pcspk/output_file.h"

namespace pcspk {
namespace {

constexpr std::size_t kCopyChunk = std::size_t(1) << 16;
constexpr long kRiffSizeAt = 4;        // after "RIFF"
constexpr long kFirstChunkAt = 12;     // after "RIFF", its size and "WAVE"
constexpr std::size_t kChunkHeader = 8;  // id and size
constexpr uint32_t kStreamedSize = 0xFFFFFFFF;
constexpr uint32_t kMaxChunks = 1024;  // a bound on the walk through a damaged header

struct DataChunk {
  long size_at;     // where its size field lies
  uint32_t size;    // as the header gives it
  long data_start;  // its first byte
};

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put_le32(std::FILE* f, long at, uint32_t v) {
  const std::array<uint8_t, 4> bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  // The seek is also what C requires between reading and writing on one stream, as wav_data_chunk
  // has just read from it.
  if (std::fseek(f, at, SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    throw UserError(fmt::format("cannot mend the copy of the audio: {}", std::strerror(errno)));
}

// The data chunk of a RIFF WAVE file, or nothing for any other file.
std::optional<DataChunk> wav_data_chunk(std::FILE* f) {
  std::array<uint8_t, kFirstChunkAt> head{};
  std::rewind(f);
  if (std::fread(head.data(), 1, head.size(), f) != head.size()) return std::nullopt;
  if (std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0) return std::nullopt;
  long at = kFirstChunkAt;
  for (uint32_t n = 0; n < kMaxChunks; ++n) {
    std::array<uint8_t, kChunkHeader> chunk{};
    // A chunk size that points past the end makes this read fall short, which ends the walk with
    // no data chunk.
    if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(chunk.data(), 1, chunk.size(), f) != chunk.size())
      return std::nullopt;
    const uint32_t size = le32(chunk.data() + 4);
    if (std::memcmp(chunk.data(), "data", 4) == 0) return DataChunk{at + 4, size, at + long(kChunkHeader)};
    // A 25-byte chunk at offset 12 puts the next one at 12 + 8 + 25 + 1 = 46.
    at += long(kChunkHeader) + long(size) + long(size & 1);  // chunks are padded to an even length
  }
  return std::nullopt;
}

// Leaves the position at the end of the file, so the next access has to seek first.
long file_size(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  return std::ftell(f);
}

// Whether the data size cannot be what is there: none given, a streaming writer's, or past the end.
bool needs_mending(const DataChunk& d, long size) {
  // A header that claims 1000 bytes from offset 44 in a 544-byte file needs mending, as 1044 >
  // 544.
  return d.size == 0 || d.size == kStreamedSize || d.data_start + long(d.size) > size;
}

void mend_wav(std::FILE* f) {
  const auto data = wav_data_chunk(f);
  const long size = file_size(f);
  if (!data || size < 0 || !needs_mending(*data, size)) return;
  // In a 1044-byte file with data from offset 44 this writes 1000, and the RIFF field gets 1036,
  // which leaves out its own first 8 bytes. The cap stays one below kStreamedSize so that a mended
  // size never reads as a streamed one.
  put_le32(f, data->size_at, uint32_t(std::min<long>(size - data->data_start, kStreamedSize - 1)));
  put_le32(f, kRiffSizeAt, uint32_t(std::min<long>(size - 8, kStreamedSize - 1)));
  if (std::fflush(f) != 0) throw UserError(fmt::format("cannot mend the copy of the audio: {}", std::strerror(errno)));
}

// MPEG audio begins with an ID3 tag or a frame's sync bits.
bool looks_like_mpeg(const std::vector<char>& head, std::size_t n) {
  constexpr uint8_t kSync = 0xFF, kSyncHigh = 0xE0;
  if (n >= 3 && std::memcmp(head.data(), "ID3", 3) == 0) return true;
  return n >= 2 && uint8_t(head[0]) == kSync && (uint8_t(head[1]) & kSyncHigh) == kSyncHigh;
}

SpooledAudio copy_of(std::FILE* in, const std::string& what, std::string extension) {
  std::vector<char> chunk(kCopyChunk);
  // The first chunk is read before the copy exists, because its bytes may decide the extension and
  // the name is fixed on creation.
  std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
  if (extension.empty() && looks_like_mpeg(chunk, n)) extension = ".mp3";
  SpooledAudio copy(extension);
  // The first pass writes the chunk already read, and later passes read a new one. Empty input
  // gives an empty copy.
  for (bool first = true; first || (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0; first = false)
    if (n > 0 && std::fwrite(chunk.data(), 1, n, copy.get()) != n)
      throw UserError(fmt::format("cannot make a temporary copy of {}: {}", what, std::strerror(errno)));
  if (std::ferror(in)) throw UserError(fmt::format("cannot read {}: {}", what, std::strerror(errno)));
  // libsndfile opens the copy by its path, so the buffered bytes must have reached the file. The
  // flush also lets mend_wav go from writing to reading.
  if (std::fflush(copy.get()) != 0)
    throw UserError(fmt::format("cannot make a temporary copy of {}: {}", what, std::strerror(errno)));
  mend_wav(copy.get());
  std::rewind(copy.get());
  return copy;
}

}  // namespace

SpooledAudio::SpooledAudio(const std::string& extension) {
  std::string name = (std::filesystem::temp_directory_path() / "pcspk-audio-XXXXXX").string() + extension;
  // mkstemps replaces the six X's in place, so name then holds the real path. Its second argument
  // is the length of what follows them.
  const int fd = ::mkstemps(name.data(), int(extension.size()));
  if (fd < 0) throw UserError(fmt::format("cannot make a temporary copy of the audio: {}", std::strerror(errno)));
  file_ = ::fdopen(fd, "w+b");
  if (!file_) {
    ::close(fd);
    ::unlink(name.c_str());
    throw UserError(fmt::format("cannot make a temporary copy of the audio: {}", std::strerror(errno)));
  }
  path_ = name;
}

SpooledAudio::~SpooledAudio() {
  // A moved-from object has a null file_, so only the current owner closes and removes the file.
  if (!file_) return;
  std::fclose(file_);
  ::unlink(path_.c_str());
}

SpooledAudio spool_audio(const std::string& path) {
  if (is_standard_stream(path)) return copy_of(stdin, "standard input", "");
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};  // libsndfile says why
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!in) return {};
  const std::string extension = std::filesystem::path(path).extension().string();
  // A FIFO is copied before anything looks for a WAV header, since bytes read from it cannot be
  // put back.
  if (S_ISFIFO(st.st_mode)) return copy_of(in.get(), path, extension);
  if (!S_ISREG(st.st_mode)) return {};  // a device: libsndfile says what it makes of it
  const auto data = wav_data_chunk(in.get());
  if (!data || !needs_mending(*data, long(st.st_size))) return {};
  // The header walk left the position inside the file; without the rewind the copy would lack its
  // beginning.
  std::rewind(in.get());
  return copy_of(in.get(), path, extension);
}

}  // namespace pcspk
