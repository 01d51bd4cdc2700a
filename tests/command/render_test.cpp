// What `pcspk run` renders, through the built binary: the WAV holds the whole sound of a program,
// also of a run cut short, and made images start and end play without a thump.
#include <gtest/gtest.h>
#include <cairo.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "pcsim/machine.h"
#include "pcspk/embedded_player.h"
#include "pcspk/machines.h"
#include "pcspk/player_report.h"
#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Host time allowed for one command, unlike --max-seconds, which counts emulated time.
constexpr auto kLimit = 300s;
constexpr unsigned kWavRate = 44100;
constexpr int kSoundRate = 11025;

struct Wav {
  unsigned rate = 0;
  std::vector<float> samples;
  // Needs a nonzero rate; read_wav sets it from the file's header.
  double seconds() const { return double(samples.size()) / rate; }
};

// Throws when the file cannot be opened, which fails the calling test. The buffer holds one float
// per frame, so the file must be mono: sf_readf_float stores one value per channel for each frame.
Wav read_wav(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  Wav w{unsigned(info.samplerate), std::vector<float>(std::size_t(info.frames))};
  sf_readf_float(f, w.samples.data(), info.frames);
  sf_close(f);
  return w;
}

bad_input::Outcome pcspk(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> argv = {PCSPK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return bad_input::run_bounded(argv, kLimit, cwd);
}

// Seconds of the last write to port 0x61 in a trace of `pcspk run --trace`.
double last_speaker_write(const fs::path& trace) {
  std::ifstream in(trace);
  std::string line;
  // Stays -1 when no line of the trace matches, a missing trace included;
  // TheLastStepAndItsDecayAreInTheWav rejects that with its check against 0.1 s.
  double last = -1;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string count, seconds, what, port;
    // A trace line starts with a count, the time, the kind of access and the port, written as 61
    // without a prefix. Lines of fewer than four words fail the extraction and are skipped, and a
    // later match replaces an earlier one.
    if (words >> count >> seconds >> what >> port && what == "out" && port == "61") last = std::stod(seconds);
  }
  return last;
}

double peak(const Wav& w, double from, double to) {
  const auto a = std::size_t(std::max(0.0, from) * w.rate), b = std::min(w.samples.size(), std::size_t(to * w.rate));
  float p = 0;
  for (std::size_t i = a; i < b; ++i) p = std::max(p, std::abs(w.samples[i]));
  return p;
}

// Decibels relative to full scale: 1.0 gives 0, 0.4 about -8 and 0.25 about -12. Complete silence
// gives minus infinity, which still satisfies a "less than" check.
double db(double v) { return 20 * std::log10(v); }

// A tone of `seconds` at the sound rate, as a WAV file.
void write_tone(const fs::path& path, double seconds, double amplitude = 0.5) {
  // The length is cut to whole samples: 3.0 s gives 33,075 of them.
  std::vector<int16_t> v(std::size_t(seconds * kSoundRate));
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = int16_t(std::lround(32767 * amplitude * std::sin(2 * std::numbers::pi * 440 * double(i) / kSoundRate)));
  pcspk_test::write_wav(path, kSoundRate, 1, v);
}

TEST(PcspkRunRender, TheLastStepAndItsDecayAreInTheWav) {
  pcspk_test::TempDir dir;
  const auto o = pcspk({"run", PROG_LASTSTEP_EXE, "-o", "out.wav", "--trace", "trace.txt"}, dir.path());
  ASSERT_EQ(o.status, 0) << o.describe();
  const double off = last_speaker_write(dir / "trace.txt");
  ASSERT_GT(off, 0.1);
  const Wav w = read_wav(dir / "out.wav");
  // The speaker goes from high to low: a step down of the full level, which the DC removal lets
  // decay; the WAV holds about 100 ms past the exit.
  EXPECT_GE(w.seconds(), off + 0.095);
  EXPECT_LE(w.seconds(), off + 0.105);
  // Searching from the last write on keeps earlier swings of the sound from passing for the final
  // step. The minimum must then come within 2 ms, about 88 samples at 44,100 Hz, so a late dip
  // does not count either.
  const auto at = std::size_t(off * w.rate);
  const auto lowest = std::min_element(w.samples.begin() + std::ptrdiff_t(at), w.samples.end());
  EXPECT_LT(*lowest, -0.5f) << "no step down after the last write at " << off << " s";
  EXPECT_LT(double(lowest - w.samples.begin()) / w.rate, off + 0.002);
  // A render that ended right at the exit would fail here, its last sample still close to the full
  // step.
  EXPECT_LT(std::abs(w.samples.back()), std::abs(*lowest) / 10) << "the step has decayed by the end";
}

TEST(PcspkRunRender, ARunStoppedAtTheLimitWritesItsWavUpToTheStop) {
  pcspk_test::TempDir dir;
  // The sound must outlast the 1.5 s limit below, so that the stop falls in the middle of play.
  write_tone(dir / "in.wav", 3.0);
  ASSERT_EQ(pcspk({"make", "in.wav", "-o", "S.EXE"}, dir.path()).status, 0);
  const auto o = pcspk({"run", "S.EXE", "-o", "out.wav", "--max-seconds", "1.5"}, dir.path());
  EXPECT_EQ(o.status, 1) << o.describe();
  EXPECT_NE(o.err.find("did not run to its end"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("out.wav holds the sound up to the stop at 1.500 s"), std::string::npos) << o.err;
  const Wav w = read_wav(dir / "out.wav");
  // One sample period of tolerance, about 23 microseconds, leaves room for rounding the stop to a
  // whole sample and for nothing more.
  EXPECT_NEAR(w.seconds(), 1.5, 1.0 / kWavRate);
  EXPECT_GT(peak(w, 1.0, 1.5), 0.1) << "the tone plays up to the stop";
  // The summary of the play so far, as after a key: some 1.1 s of samples at the sound's rate.
  EXPECT_NE(o.out.find("play: cut short by the stop at 1.500 s"), std::string::npos) << o.out;
  // Only the line with the figures is cut out of the report. Its thousands separators have to go
  // before the scan, since %u would stop at the comma and read 11,025 as 11.
  const auto at = o.out.find("sample rate: ");
  ASSERT_NE(at, std::string::npos) << o.out;
  unsigned rate = 0, samples = 0;
  double seconds = 0;
  std::string line = o.out.substr(at, o.out.find('\n', at) - at);
  std::erase(line, ',');
  ASSERT_EQ(std::sscanf(line.c_str(), "sample rate: %u Hz played (%u samples in %lf s)", &rate, &samples, &seconds), 3)
      << line;
  EXPECT_NEAR(rate, kSoundRate, kSoundRate * 0.01);
  EXPECT_GT(seconds, 1.0);
  // The three printed figures must agree with one another: at 11,025 Hz, 1.1 s should come with
  // about 12,128 samples, give or take 110.
  EXPECT_NEAR(samples, seconds * rate, rate * 0.01);
}

TEST(PcspkRunRender, TuneWavEndsAfterItsLastNote) {
  pcspk_test::TempDir dir;
  const auto o = pcspk({"run", TUNE_EXE, "-o", "tune.wav", "--trace", "trace.txt"}, dir.path());
  ASSERT_EQ(o.status, 0) << o.describe();
  const Wav w = read_wav(dir / "tune.wav");
  // The end of the last note comes from the trace of this same run, not from a fixed length, so
  // the check follows the tune if its notes change.
  EXPECT_GE(w.seconds(), last_speaker_write(dir / "trace.txt") + 0.095);
}

TEST(PcspkRunRender, FlatIsTheDefaultByteForByteAndConeDiffers) {
  pcspk_test::TempDir dir;
  ASSERT_EQ(pcspk({"run", TUNE_EXE, "-o", "default.wav"}, dir.path()).status, 0);
  const auto flat = pcspk({"run", TUNE_EXE, "-o", "flat.wav", "--speaker", "flat"}, dir.path());
  ASSERT_EQ(flat.status, 0) << flat.describe();
  EXPECT_NE(flat.out.find("flat response"), std::string::npos) << flat.out;
  EXPECT_TRUE(pcspk_test::read_file(dir / "default.wav") == pcspk_test::read_file(dir / "flat.wav"));
  ASSERT_EQ(pcspk({"run", TUNE_EXE, "-o", "cone.wav", "--speaker", "cone"}, dir.path()).status, 0);
  const Wav a = read_wav(dir / "flat.wav"), b = read_wav(dir / "cone.wav");
  // The speaker model may change the shape of the sound but not its length, so the sizes must
  // match before the samples are expected to differ.
  ASSERT_EQ(a.samples.size(), b.samples.size());
  EXPECT_FALSE(a.samples == b.samples);
  // An unknown speaker is refused with status 2, where failures such as unreadable audio give 1,
  // and it leaves no WAV behind.
  const auto bad = pcspk({"run", TUNE_EXE, "-o", "x.wav", "--speaker", "horn"}, dir.path());
  EXPECT_EQ(bad.status, 2) << "a usage error";
  EXPECT_NE(bad.err.find("--speaker horn: give flat or cone"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir / "x.wav"));
}

// ---------------------------------------------------------------------------------------------
// --png: one picture of the run. The test checks the file (a PNG cairo reads back whole, of at
// least 1280 x 720), not the pixels.

struct Png {
  int width = 0, height = 0;
  bool readable = false;
};

// Takes the size from the file's header and then has cairo decode the whole picture; readable is
// set only if both agree. A short file or a wrong signature returns early with size 0 x 0 and
// readable false.
Png read_png(const fs::path& path) {
  Png p;
  const auto bytes = pcspk_test::read_file(path);
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes reach to the end of the height: 8 of signature, 8 for the first chunk's length and
  // type, then 4 each for width and height, at offsets 16 and 20.
  if (bytes.size() < 24 || !std::equal(std::begin(signature), std::end(signature), bytes.begin())) return p;
  // PNG stores integers with the high byte first: 00 00 05 00 is 5 * 256 = 1280.
  auto be32 = [&](std::size_t at) {
    return int(bytes[at]) << 24 | int(bytes[at + 1]) << 16 | int(bytes[at + 2]) << 8 | int(bytes[at + 3]);
  };
  p.width = be32(16), p.height = be32(20);
  // On failure cairo returns a surface in an error state, not a null pointer, so the status tells
  // whether decoding worked, and the surface is destroyed either way.
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  p.readable = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(s) == p.width &&
               cairo_image_surface_get_height(s) == p.height;
  cairo_surface_destroy(s);
  return p;
}

// One run of the parameterized test. The name becomes the test's suffix, so it must be unique and
// made of letters, digits and underscores. The test also looks for the name "stopped" to expect
// status 1, so renaming that row means changing the check too.
struct PngRow {
  const char* name;
  std::vector<std::string> options;  // after `run PROGRAM -o out.wav --png out.png`
  bool image;                        // a sound image, else TUNE.EXE
  int min_height;
};

class PcspkRunPng : public ::testing::TestWithParam<PngRow> {};

TEST_P(PcspkRunPng, WritesAValidPictureOfAtLeast1280By720) {
  const PngRow& row = GetParam();
  pcspk_test::TempDir dir;
  // Written for the TUNE.EXE rows as well, because tune_compare names in.wav in its options.
  write_tone(dir / "in.wav", 1.0);
  ASSERT_EQ(pcspk({"make", "in.wav", "-o", "S.EXE"}, dir.path()).status, 0);
  std::vector<std::string> args = {"run", row.image ? "S.EXE" : TUNE_EXE, "-o", "out.wav", "--png", "out.png"};
  args.insert(args.end(), row.options.begin(), row.options.end());
  const auto o = pcspk(args, dir.path());
  // The "stopped" row limits a 1 s sound to 0.6 s, so its run reports failure, yet the picture
  // must still be written. Making one side a std::string compares the text, not two pointers.
  ASSERT_EQ(o.status, row.name == std::string("stopped") ? 1 : 0) << o.describe();
  EXPECT_NE(o.out.find("picture: out.png"), std::string::npos) << o.out;
  const Png p = read_png(dir / "out.png");
  EXPECT_TRUE(p.readable);
  EXPECT_GE(p.width, 1280);
  EXPECT_GE(p.height, row.min_height);
}

INSTANTIATE_TEST_SUITE_P(Rows, PcspkRunPng,
                         ::testing::Values(PngRow{"sound_image", {}, true, 720},
                                           PngRow{"sound_image_key_cone", {"--key", "0.6", "--speaker", "cone"}, true, 720},
                                           PngRow{"sound_image_compare", {"--compare", "in.wav"}, true, 1440},
                                           PngRow{"tune", {}, false, 720},
                                           PngRow{"tune_compare", {"--compare", "in.wav"}, false, 1440},
                                           PngRow{"stopped", {"--max-seconds", "0.6"}, true, 720}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcspkRunPng, CompareNeedsAPictureAndReadableAudio) {
  pcspk_test::TempDir dir;
  // x.wav does not exist in this fresh folder, but the message must be about the missing --png.
  const auto alone = pcspk({"run", TUNE_EXE, "-o", "out.wav", "--compare", "x.wav"}, dir.path());
  EXPECT_NE(alone.status, 0);
  EXPECT_NE(alone.err.find("--compare requires --png"), std::string::npos) << alone.err;
  { std::ofstream(dir / "text.wav") << "not audio"; }
  const auto bad = pcspk({"run", TUNE_EXE, "-o", "out.wav", "--png", "out.png", "--compare", "text.wav"}, dir.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("cannot read text.wav as audio"), std::string::npos) << bad.err;
  // The comparison file has to be rejected before any output is written, so neither file may
  // exist.
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
  EXPECT_FALSE(fs::exists(dir / "out.png"));
  // Sound and picture cannot share one path; the command must refuse and create nothing.
  const auto same = pcspk({"run", TUNE_EXE, "-o", "out.wav", "--png", "out.wav"}, dir.path());
  EXPECT_EQ(same.status, 1);
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

// ---------------------------------------------------------------------------------------------
// The play-start transient of a silent sound, in the render `pcspk run` writes (flat, 44.1 kHz),
// in the 60 ms after the first output of play.

struct Transient {
  double start_db, end_db;
};

// Runs the image on an emulated machine inside the test process instead of through the binary,
// because it needs the watch's times for the start, first output and end of play. The order
// matters: the image is loaded first, the figures are read after the run, and the speaker is
// rendered last.
Transient play_transients(const fs::path& image) {
  const std::vector<uint8_t> file = pcspk_test::read_file(image);
  pcsim::Machine m;
  m.load(file);
  pcspk::PlayerWatch watch(m, pcspk::embedded_player().symbols);
  const auto r = watch.run();
  EXPECT_EQ(r.reason, pcsim::StopReason::Exited);
  const auto& f = watch.figures();
  // The extra 0.1 s leaves room for the window that reaches 60 ms past the end of play.
  const std::vector<float> audio = m.speaker().render(m.seconds() + 0.1, kWavRate);
  const Wav w{kWavRate, audio};
  EXPECT_GT(f.first_output, f.play_start);
  // The end window opens 10 ms before play_end, so a step on either side of that moment is caught.
  return {db(peak(w, f.first_output, f.first_output + 0.06)), db(peak(w, f.play_end - 0.01, f.play_end + 0.06))};
}

TEST(MadeImage, APlayStartAndEndWithoutAThump) {
  pcspk_test::TempDir dir;
  // One second of zeros: with nothing in the sound itself, whatever the windows pick up comes from
  // starting and ending play.
  pcspk_test::write_wav(dir / "silent.wav", kSoundRate, 1, std::vector<int16_t>(kSoundRate, 0));
  ASSERT_EQ(pcspk({"make", "silent.wav", "-o", "FADED.EXE"}, dir.path()).status, 0);
  ASSERT_EQ(pcspk({"make", "silent.wav", "-o", "PLAIN.EXE", "--fade", "0"}, dir.path()).status, 0);
  const Transient faded = play_transients(dir / "FADED.EXE"), plain = play_transients(dir / "PLAIN.EXE");
  EXPECT_LT(faded.start_db, -12);
  EXPECT_LT(faded.end_db, -12);
  // The unfaded image is the control. It has to exceed -8 dB, about 0.4 of full scale, which shows
  // that the measurement does see a thump when there is one.
  EXPECT_GT(plain.start_db, -8) << "without a fade play starts with a step of the mean level";
  RecordProperty("faded_start_db", std::to_string(faded.start_db));
  std::printf("play start: %.1f dBFS faded, %.1f dBFS without; play end: %.1f / %.1f dBFS\n", faded.start_db,
              plain.start_db, faded.end_db, plain.end_db);
}

// ---------------------------------------------------------------------------------------------
// Nothing is heard before the sound or after it, on any machine: the calibration probes write the
// speaker-off value, and sample value 0 (the fade's end) is the off end of every loop's range.
// From the program's start to the first output cycle the flat render stays below -60 dBFS; after
// play it only decays (the fade's ramp through the render's filter, no step at the end of play,
// where an inverted off level jumped) and is below -60 dBFS once the filter has settled.
constexpr double kSilenceDb = -60;
constexpr double kEdgeMargin = 0.002;    // seconds: the render's filter around the first edge
constexpr double kSettle = 0.15;         // seconds: the flat render's filter settles (about 10 tau)
constexpr double kDecayWindow = 0.01;    // seconds: windows of the decay after play
// A window at most this much of full scale above the one before: the off level's own pulse (a
// first count of 1, and the instructions between the cycle's two writes) ends with play, a step of
// its duty, up to about 5 % where the period is short; an inverted off level stepped by 0.5-0.9.
constexpr double kEndStep = 0.1;

struct QuietCase {
  const char* source;  // "silent" or the speech example
  const char* machine;
};

class QuietEdges : public testing::TestWithParam<QuietCase> {};

TEST_P(QuietEdges, NothingBeforePlayNorAfterIt) {
  const QuietCase& c = GetParam();
  pcspk_test::TempDir dir;
  std::string audio = EXAMPLE_WAV;
  if (std::string(c.source) == "silent") {
    pcspk_test::write_wav(dir / "silent.wav", kSoundRate, 1, std::vector<int16_t>(kSoundRate / 2, 0));
    audio = (dir / "silent.wav").string();
  }
  ASSERT_EQ(pcspk({"make", audio, "-o", "S.EXE"}, dir.path()).status, 0);
  const auto profile = std::find_if(pcspk::machines().begin(), pcspk::machines().end(),
                                     [&](const auto& m) { return std::string(m.name) == c.machine; });
  ASSERT_NE(profile, pcspk::machines().end());
  pcsim::Machine m(pcspk::config_of(*profile));
  m.load(pcspk_test::read_file(dir / "S.EXE"));
  pcspk::PlayerWatch watch(m, pcspk::embedded_player().symbols);
  ASSERT_EQ(watch.run().reason, pcsim::StopReason::Exited);
  const auto& f = watch.figures();
  ASSERT_GT(f.first_output, 0);
  const Wav w{kWavRate, m.speaker().render(m.seconds() + 2 * kSettle, kWavRate)};
  const double before = db(peak(w, 0, f.first_output - kEdgeMargin));
  const double after = db(peak(w, f.play_end + kSettle, w.seconds()));
  EXPECT_LT(before, kSilenceDb) << "before play, up to " << f.first_output << " s";
  EXPECT_LT(after, kSilenceDb) << "after play, from " << f.play_end + kSettle << " s";
  for (double t = f.play_end - kDecayWindow; t + 2 * kDecayWindow < w.seconds(); t += kDecayWindow)
    ASSERT_LE(peak(w, t + kDecayWindow, t + 2 * kDecayWindow), peak(w, t, t + kDecayWindow) + kEndStep)
        << "a step after play, " << t - f.play_end << " s after its end";
  std::printf("%s on %s: %.1f dBFS before play (%.3f s), %.1f dBFS after it\n", c.source, c.machine, before,
              f.first_output, after);
}

INSTANTIATE_TEST_SUITE_P(Machines, QuietEdges,
                         testing::Values(QuietCase{"silent", "xt"}, QuietCase{"speech", "xt"},
                                         QuietCase{"silent", "at"}, QuietCase{"speech", "at"},
                                         QuietCase{"silent", "386sx-16"}, QuietCase{"speech", "386dx-33"},
                                         QuietCase{"silent", "486dx2-66"}, QuietCase{"speech", "486dx2-66"},
                                         QuietCase{"speech", "pentium-100"}, QuietCase{"silent", "pentium2-300"}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.source) + "_" + info.param.machine;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
