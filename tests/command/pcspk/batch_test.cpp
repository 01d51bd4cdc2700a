// pcspk make A B ... -d DIR: one image per input under a DOS name from the input, on past a bad
// input, the failures listed at the end with status 1; one progress line for the batch on a
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/support/pcspk.h"

namespace {

using namespace pcspk_test;
namespace fs = std::filesystem;

std::vector<int16_t> tone(std::size_t n) {
  std::vector<int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = int16_t(8000 * std::sin(0.3 * double(i)));
  return v;
}

void write_flac(const fs::path& path, const std::vector<int16_t>& frames) {
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_write_short(f, frames.data(), sf_count_t(frames.size()));
  sf_close(f);
}

std::map<std::string, uint64_t> samples_of_images(const fs::path& dir) {
  std::map<std::string, uint64_t> images;
  for (const auto& e : fs::directory_iterator(dir)) {
    const Result r = run_pcspk({"info", "--json", e.path().string()});
    EXPECT_EQ(r.status, 0) << e.path() << ": " << r.err;
    images[e.path().filename().string()] = r.status == 0 ? nlohmann::json::parse(r.out)["samples_played"].get<uint64_t>() : 0;
  }
  return images;
}

class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    write_wav(dir_ / "speech demo.wav", 11025, 1, tone(1000));
    write_flac(dir_ / "jingle.flac", tone(4400));  // 2200 samples at 11,025 Hz
    { std::ofstream(dir_ / "broken.wav") << "not a sound"; }
    write_wav(dir_ / "a.wav", 11025, 1, tone(300));
    write_wav(dir_ / "A.wav", 11025, 1, tone(400));  // the same DOS name as a.wav
  }
  Result make_all(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"make", "speech demo.wav", "jingle.flac", "broken.wav", "a.wav", "A.wav", "-d",
                                     "out"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_pcspk_in(dir_.path(), args);
  }
  TempDir dir_;
};

TEST_F(Batch, MakesEveryGoodInputAndListsTheBadOne) {
  const Result r = make_all();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("pcspk: 1 of 5 inputs failed (4 images made):\n  broken.wav: cannot read broken.wav as audio: "
                       "Format not recognised"),
            std::string::npos)
      << r.err;
  // The folder was made; each image holds its own input, named as DOS names go.
  const auto images = samples_of_images(dir_ / "out");
  EXPECT_EQ(images, (std::map<std::string, uint64_t>{
                        {"SPEECHDE.EXE", 1000}, {"JINGLE.EXE", 2200}, {"A.EXE", 300}, {"A~1.EXE", 400}}));
  // Each line names the input with its image, and so does the closing list.
  for (const char* line : {"speech demo.wav -> out/SPEECHDE.EXE: 1000 samples", "jingle.flac -> out/JINGLE.EXE: 2200 samples",
                           "a.wav -> out/A.EXE: 300 samples", "A.wav -> out/A~1.EXE: 400 samples"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_NE(r.err.find("\nmade:\n  speech demo.wav -> out/SPEECHDE.EXE\n  jingle.flac -> out/JINGLE.EXE\n  a.wav -> "
                       "out/A.EXE\n  A.wav -> out/A~1.EXE"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress line when stderr is no terminal";
  EXPECT_EQ(without_xt_widths_warnings(r.err).find("warning"), std::string::npos)
      << "the names chosen are DOS names: " << r.err;
}

TEST_F(Batch, ReplacesItsEarlierImagesButNoOtherFile) {
  ASSERT_EQ(make_all().status, 1);
  { std::ofstream(dir_ / "out" / "JINGLE.EXE") << "someone else's file"; }
  const Result again = make_all({"--rate", "8000"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("2 of 5 inputs failed (3 images made):"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("jingle.flac: out/JINGLE.EXE is in the way: pcspk make -d writes an image only as a new "
                           "file or over an earlier sound image"),
            std::string::npos)
      << again.err;
  std::ifstream kept(dir_ / "out" / "JINGLE.EXE");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "someone else's file");
  fs::remove(dir_ / "out" / "JINGLE.EXE");
  const auto images = samples_of_images(dir_ / "out");
  EXPECT_EQ(images, (std::map<std::string, uint64_t>{{"SPEECHDE.EXE", 726}, {"A.EXE", 218}, {"A~1.EXE", 290}}))
      << "the earlier images are replaced by the ones at 8,000 Hz";
}

TEST_F(Batch, AllGoodGivesStatusZero) {
  const Result r = run_pcspk_in(dir_.path(), {"make", "a.wav", "jingle.flac", "-d", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(without_xt_widths_warnings(r.err), "");
  EXPECT_EQ(samples_of_images(dir_ / "out").size(), 2u);
}

// Every warning says which input it is about; a value out of range is a usage error for the whole
// batch, found before anything is made.
TEST_F(Batch, WarningsNameTheirInputAndBadValuesStopItAll) {
  const Result r = run_pcspk_in(dir_.path(), {"make", "a.wav", "jingle.flac", "-d", "out", "--rate", "5000"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* input : {"a.wav", "jingle.flac"})
    EXPECT_NE(r.err.find(std::string("pcspk: warning: ") + input + ": at 5000 Hz the player's carrier is 20000 Hz"),
              std::string::npos)
        << input << "\n" << r.err;
  const Result bad = run_pcspk_in(dir_.path(), {"make", "a.wav", "jingle.flac", "-d", "again", "--fade", "nan"});
  EXPECT_EQ(bad.status, 2) << bad.err;
  EXPECT_NE(bad.err.find("pcspk: --fade nan: give a number of milliseconds"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir_ / "again"));
}

// On a terminal the batch keeps one line, redrawn in place: no line of its own per input.
TEST_F(Batch, OneProgressLineOnATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const std::string command = "cd '" + dir_.path().string() + "' && '" + PCSPK_BINARY +
                              "' make a.wav A.wav jingle.flac -d out >/dev/null 2>" + terminal;
  ASSERT_EQ(std::system(command.c_str()), 0);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  char block[4096];
  for (ssize_t n; (n = ::read(master, block, sizeof block)) > 0;) shown.append(block, std::size_t(n));
  ::close(master);
  for (const char* step : {"making 1 of 3: a.wav -> A.EXE", "making 2 of 3: A.wav -> A~1.EXE",
                           "making 3 of 3: jingle.flac -> JINGLE.EXE"})
    EXPECT_NE(shown.find(step), std::string::npos) << step << " in " << shown;
  shown = without_xt_widths_warnings(shown);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 0) << "one line, redrawn: " << shown;
  EXPECT_EQ(shown.back(), '\r') << "cleared at the end: " << shown;
}

}  // namespace
