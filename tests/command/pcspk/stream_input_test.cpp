// pcspk make reads audio from a pipe to its end, whatever the format: FLAC (which cannot find its
// frames again without seeking), OGG and MP3 (whose length only a seek finds), and a WAV as
// streaming writers leave it (data size 0xFFFFFFFF or 0), which a file of that name gives too. The
// image is the one the same audio makes from a file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 22'050;
constexpr double kSeconds = 1.5;
constexpr double kToneHz = 440;
constexpr double kAmplitude = 0.5;
constexpr uint32_t kStreamedSize = 0xFFFFFFFF;

struct Format {
  const char* name;
  int format;                 // libsndfile's
  std::optional<uint32_t> data_size;  // a WAV's data size written over the true one
};

// The tone in `format`, or false when this libsndfile cannot write it.
bool write_tone(const fs::path& path, int format) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> x(std::size_t(kSeconds * kRate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = float(kAmplitude * std::sin(2 * std::numbers::pi * kToneHz * double(i) / kRate));
  sf_writef_float(f, x.data(), sf_count_t(x.size()));
  sf_close(f);
  return true;
}

// The size field of the data chunk of a WAV libsndfile wrote: after the fmt chunk, at 40.
void overwrite_data_size(const fs::path& path, uint32_t size) {
  std::vector<uint8_t> b = pcspk_test::read_file(path);
  const std::string text(b.begin(), b.end());
  const std::size_t at = text.find("data");
  ASSERT_NE(at, std::string::npos);
  for (int i = 0; i < 4; ++i) b[at + 4 + std::size_t(i)] = uint8_t(size >> (8 * i));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The exit status of `command` through the shell, with what it said on stderr after it.
std::string shell(const std::string& command, const fs::path& dir) {
  const fs::path err = dir / "err.txt";
  const int raw = std::system((command + " > /dev/null 2> '" + err.string() + "'").c_str());
  std::ifstream in(err);
  return std::to_string(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1) + std::string{std::istreambuf_iterator<char>(in), {}};
}

class FromAPipe : public testing::TestWithParam<Format> {};

TEST_P(FromAPipe, GivesTheImageOfTheFile) {
  const Format& f = GetParam();
  pcspk_test::TempDir dir;
  const fs::path audio = dir.path() / (std::string("tone.") + f.name);
  if (!write_tone(audio, f.format)) GTEST_SKIP() << "this libsndfile writes no " << f.name;
  const fs::path whole = dir.path() / "WHOLE.EXE";
  ASSERT_EQ(pcspk_test::run_pcspk({"make", audio.string(), "-o", whole.string()}).status, 0);
  if (f.data_size) overwrite_data_size(audio, *f.data_size);
  const std::string pcspk = std::string("'") + PCSPK_BINARY + "'";
  const fs::path piped = dir.path() / "PIPED.EXE", named = dir.path() / "NAMED.EXE";
  const std::string from_pipe =
      shell("cat '" + audio.string() + "' | " + pcspk + " make - -o '" + piped.string() + "'", dir.path());
  EXPECT_EQ(from_pipe.substr(0, 1), "0") << from_pipe;
  const std::string from_name = shell(pcspk + " make '" + audio.string() + "' -o '" + named.string() + "'", dir.path());
  EXPECT_EQ(from_name.substr(0, 1), "0") << from_name;
  ASSERT_TRUE(fs::exists(piped) && fs::exists(named));
  EXPECT_TRUE(pcspk_test::read_file(piped) == pcspk_test::read_file(whole));
  EXPECT_TRUE(pcspk_test::read_file(named) == pcspk_test::read_file(whole));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FromAPipe,
    testing::Values(Format{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, std::nullopt},
                    Format{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, std::nullopt},
                    Format{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, std::nullopt},
                    Format{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::nullopt},
                    Format{"wav_streamed", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kStreamedSize},
                    Format{"wav_size_0", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0u}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
