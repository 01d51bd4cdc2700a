// TUNE.EXE in the emulated PC: every note on timer channel 2 and the speaker gate, timed by the BIOS
// tick, and the tones that come out of the speaker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "pcsim/machine.h"
#include "pcsim/symbols.h"
#include "tests/support/tune_melody.h"

namespace {

constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kSpeakerBits = 0x03;  // timer 2 gate, speaker data
constexpr uint8_t kPort61AtStart = 0x30;
// What the AT's port 0x61 reads back of a write, and so what a read-modify-write keeps of it: bits
// 4 and 5 read as the refresh toggle and timer 2's output at the moment of the read.
constexpr uint8_t kAtLatchBits = 0x0F;
constexpr double kTickSeconds = 65536.0 / pcsim::kPitClockHz;
constexpr size_t kNotes = tune_melody::kNotes.size();
const uint64_t kDefaultIps = pcsim::Config{}.ips;

std::vector<uint8_t> read_exe() {
  std::ifstream f(TUNE_EXE, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " TUNE_EXE);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// One finished run of the program, shared by the tests that look at it.
struct TuneRunResult {
  std::unique_ptr<pcsim::Machine> machine;
  pcsim::RunResult result;
  uint32_t ticks_before = 0;
  std::vector<pcsim::PortWrite> tone_writes;  // to the timer's channel 2 and port 0x61 only
};

const TuneRunResult& run_at(uint64_t ips) {
  static std::map<uint64_t, TuneRunResult> runs;
  if (auto it = runs.find(ips); it != runs.end()) return it->second;
  TuneRunResult r;
  pcsim::Config config;
  config.ips = ips;
  config.port61 = kPort61AtStart;
  config.max_seconds = 10;
  r.machine = std::make_unique<pcsim::Machine>(config);
  r.machine->load(read_exe());
  r.ticks_before = r.machine->bios_ticks();
  r.result = r.machine->run();
  for (const auto& w : r.machine->port_writes()) {
    if (w.port == kPitChannel2 || w.port == kPitControl || w.port == kSpeakerPort) r.tone_writes.push_back(w);
  }
  return runs.emplace(ips, std::move(r)).first->second;
}

// When the speaker went on and off for each note, in instructions.
struct Sounded {
  uint64_t on, off;
};
std::vector<Sounded> notes_of(const TuneRunResult& r) {
  std::vector<Sounded> out;
  for (size_t i = 0; i + 4 < r.tone_writes.size(); i += 5) out.push_back({r.tone_writes[i + 3].time, r.tone_writes[i + 4].time});
  return out;
}

class TuneRun : public testing::TestWithParam<uint64_t> {
 protected:
  const TuneRunResult& run() { return run_at(GetParam()); }
  double seconds(uint64_t instructions) { return run().machine->clock().seconds(instructions); }
};

TEST_P(TuneRun, ExitsWithZeroAndTheSpeakerOff) {
  const TuneRunResult& r = run();
  ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
  EXPECT_EQ(r.machine->exit_code(), 0);
  EXPECT_EQ(r.machine->port61() & kSpeakerBits, 0);
  EXPECT_EQ(r.machine->port61() & kAtLatchBits, kPort61AtStart & kAtLatchBits) << "port 0x61 is left as found";
}

TEST_P(TuneRun, ProgramsChannel2AndGatesTheSpeakerForEveryNote) {
  const auto& w = run().tone_writes;
  ASSERT_EQ(w.size(), 5 * kNotes);
  for (size_t i = 0; i < kNotes; ++i) {
    SCOPED_TRACE(testing::Message() << "note " << i + 1);
    const uint16_t divisor = tune_melody::kNotes[i].divisor;
    const auto* n = &w[5 * i];
    EXPECT_EQ(n[0].port, kPitControl);
    EXPECT_EQ(n[0].value, 0xB6);
    EXPECT_EQ(n[1].port, kPitChannel2);
    EXPECT_EQ(n[1].value, divisor & 0xFF) << "low byte first";
    EXPECT_EQ(n[2].port, kPitChannel2);
    EXPECT_EQ(n[2].value, divisor >> 8);
    EXPECT_EQ(n[3].port, kSpeakerPort);
    EXPECT_EQ(n[3].value & kAtLatchBits, (kPort61AtStart | kSpeakerBits) & kAtLatchBits);
    EXPECT_EQ(n[4].port, kSpeakerPort);
    EXPECT_EQ(n[4].value & kAtLatchBits, kPort61AtStart & kAtLatchBits);
  }
}

TEST_P(TuneRun, NotesLastTheirTicks) {
  const TuneRunResult& r = run();
  const auto notes = notes_of(r);
  ASSERT_EQ(notes.size(), kNotes);
  for (size_t i = 0; i < kNotes; ++i) {
    SCOPED_TRACE(testing::Message() << "note " << i + 1);
    const double ticks = seconds(notes[i].off - notes[i].on) / kTickSeconds;
    const int listed = tune_melody::kNotes[i].duration;
    if (i == 0) {
      // Starts somewhere inside a tick.
      EXPECT_GT(ticks, listed - 1);
      EXPECT_LE(ticks, listed + 0.01);
    } else {
      // Starts just after a tick boundary, once its pair has been read; ends just after one.
      EXPECT_NEAR(ticks, listed, 0.02);
      EXPECT_LT(seconds(notes[i].on - notes[i - 1].off), 0.002) << "the gap while the pair is read";
    }
  }
  EXPECT_EQ(r.machine->bios_ticks() - r.ticks_before, uint32_t(tune_melody::kTotalTicks));
}

TEST_P(TuneRun, LeavesItsVariablesAtTheEndOfTheList) {
  const TuneRunResult& r = run();
  const auto symbols = pcsim::SymbolTable::load(TUNE_SYM);
  const uint32_t at = uint32_t(r.machine->load_segment()) * 16 + symbols.at("tune_variables");
  // note count, loop limit, frequency, duration, note index
  EXPECT_EQ(r.machine->read16(at + 0), 23);
  EXPECT_EQ(r.machine->read16(at + 2), 23);
  EXPECT_EQ(r.machine->read16(at + 4), 523);
  EXPECT_EQ(r.machine->read16(at + 6), 4);
  EXPECT_EQ(r.machine->read16(at + 8), 24);
}

INSTANTIATE_TEST_SUITE_P(Speeds, TuneRun, testing::Values(uint64_t{1'000'000}, uint64_t{25'000'000}),
                         [](const auto& info) { return std::to_string(info.param / 1000) + "k_ips"; });

// Frequency from the times of successive rising events: (count - 1) periods between the first and
// the last.
double frequency_of(const std::vector<double>& rising) {
  if (rising.size() < 3) return 0;
  return double(rising.size() - 1) / (rising.back() - rising.front());
}

double expected_hz(size_t i) { return double(pcsim::kPitClockHz) / tune_melody::kNotes[i].divisor; }

TEST(TuneSound, SpeakerEdgesHaveEachNotesFrequency) {
  const TuneRunResult& r = run_at(kDefaultIps);
  const auto notes = notes_of(r);
  ASSERT_EQ(notes.size(), kNotes);
  const auto& edges = r.machine->speaker().edges();
  for (size_t i = 0; i < kNotes; ++i) {
    const double on = r.machine->clock().seconds(notes[i].on);
    const double off = r.machine->clock().seconds(notes[i].off);
    std::vector<double> rising;
    for (const auto& e : edges) {
      if (e.level && e.time >= on && e.time <= off) rising.push_back(e.time);
    }
    EXPECT_NEAR(frequency_of(rising), expected_hz(i), expected_hz(i) * 0.01) << "note " << i + 1;
  }
}

TEST(TuneSound, RenderedAudioHasTheTwentyThreeTonesInOrder) {
  constexpr unsigned kRate = 44100;
  constexpr double kMargin = 0.005;   // keeps the switching edges out of each window
  constexpr double kSilence = 0.2;    // rendered past the end
  const TuneRunResult& r = run_at(kDefaultIps);
  const auto notes = notes_of(r);
  ASSERT_EQ(notes.size(), kNotes);
  const double end = r.machine->seconds();
  const auto audio = r.machine->speaker().render(end + kSilence, kRate);
  ASSERT_EQ(audio.size(), size_t(std::llround((end + kSilence) * kRate)));

  for (size_t i = 0; i < kNotes; ++i) {
    const size_t from = size_t((r.machine->clock().seconds(notes[i].on) + kMargin) * kRate);
    const size_t to = size_t((r.machine->clock().seconds(notes[i].off) - kMargin) * kRate);
    std::vector<double> rising;  // upward zero crossings, interpolated between samples
    for (size_t k = from; k + 1 < to; ++k) {
      if (audio[k] < 0 && audio[k + 1] >= 0) rising.push_back((k + audio[k] / (audio[k] - audio[k + 1])) / kRate);
    }
    EXPECT_NEAR(frequency_of(rising), expected_hz(i), expected_hz(i) * 0.01) << "note " << i + 1;
  }

  // Quiet once the last note has ended: what is left is the DC filter settling, which moves far
  // less from one sample to the next than any tone.
  float largest_step = 0;
  for (size_t k = size_t((end + kMargin) * kRate); k + 1 < audio.size(); ++k) {
    largest_step = std::max(largest_step, std::abs(audio[k + 1] - audio[k]));
  }
  EXPECT_LT(largest_step, 0.001f);
}

}  // namespace
