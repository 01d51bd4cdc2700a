// What reaches the speaker: timer channel 2's square wave, and port 0x61 bit 1 driven by hand,
// timed by the instruction count; and the same run giving the same WAV file every time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>

#include <unistd.h>

#include "rig.h"

namespace pcsim_test {
namespace {

constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr unsigned kRate = 44'100;

std::vector<double> rising_edges(const pcsim::Speaker& s) {
  std::vector<double> t;
  for (const auto& e : s.edges())
    if (e.level) t.push_back(e.time);
  return t;
}

// Upward zero crossings of the rendered audio between two times, as a frequency.
double rendered_frequency(const pcsim::Speaker& s, double end, double from, double to) {
  const std::vector<float> audio = s.render(end, kRate);
  const std::size_t a = std::size_t(from * kRate), b = std::min(audio.size(), std::size_t(to * kRate));
  std::vector<double> crossings;
  for (std::size_t i = a + 1; i < b; ++i) {
    if (audio[i - 1] < 0 && audio[i] >= 0)
      crossings.push_back(double(i - 1) + audio[i - 1] / (audio[i - 1] - audio[i]));  // interpolated
  }
  if (crossings.size() < 2) return 0;
  return double(crossings.size() - 1) * kRate / (crossings.back() - crossings.front());
}

class SquareWave : public testing::TestWithParam<uint16_t> {};

TEST_P(SquareWave, HasTheFrequencyOfItsDivisor) {
  const uint16_t divisor = GetParam();
  Rig rig(PROG(SQUARE));
  rig.write16("divisor", divisor);
  constexpr uint32_t kPeriods = 120;  // at least, for the frequency measurements
  rig.write16("ticks", uint16_t(std::max<uint32_t>(5, kPeriods * divisor / 65536 + 2)));
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  pcsim::Machine& m = rig.machine();

  const auto& w = m.port_writes();
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[0].port, kPitControl);
  EXPECT_EQ(w[0].value, 0xB6);
  EXPECT_EQ(w[1].port, kPitChannel2);
  EXPECT_EQ(w[1].value, divisor & 0xFF);
  EXPECT_EQ(w[2].port, kPitChannel2);
  EXPECT_EQ(w[2].value, divisor >> 8);

  // Every period of the output is exactly `divisor` timer clocks long.
  const double period = double(divisor) / pcsim::kPitClockHz;
  const auto rising = rising_edges(m.speaker());
  ASSERT_GT(rising.size(), 100u);
  for (std::size_t i = 2; i < rising.size(); ++i)  // the first starts with the gate, not with a period
    ASSERT_NEAR(rising[i] - rising[i - 1], period, 1e-9) << "period " << i;

  const double hz = double(pcsim::kPitClockHz) / divisor;
  const double end = m.seconds();
  EXPECT_NEAR(rendered_frequency(m.speaker(), end, 0.02, end - 0.02), hz, hz * 0.002);
  // Mode 3 keeps the output high for half of each period (the larger half of an odd count).
  const std::vector<float> levels = m.speaker().levels(end, kRate);
  const std::size_t a = std::size_t(0.02 * kRate), b = std::size_t((end - 0.02) * kRate);
  const double mean = std::accumulate(levels.begin() + a, levels.begin() + b, 0.0) / double(b - a);
  EXPECT_NEAR(mean, double((divisor + 1) / 2) / divisor, 0.01);
}

// 1 kHz, A4, a low hum, and close to the top of the hearing range.
INSTANTIATE_TEST_SUITE_P(Divisors, SquareWave, testing::Values(1193, 2712, 23864, 80),
                         [](const auto& info) { return "divisor_" + std::to_string(info.param); });

struct Duty {
  uint16_t high, low;  // loop counts
};

class HandPwm : public testing::TestWithParam<Duty> {};

TEST_P(HandPwm, EdgesFollowTheLoopCounts) {
  const Duty d = GetParam();
  Rig rig(PROG(DUTY));
  rig.write16("high_count", d.high);
  rig.write16("low_count", d.low);
  const uint16_t cycles = rig.read16("cycles");
  const auto r = rig.run();
  ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  pcsim::Machine& m = rig.machine();

  // Instructions from one OUT to the next: the loop counts plus the instructions around them.
  const uint64_t high = d.high + 3u, low = d.low + 5u;
  const auto& w = m.port_writes();
  ASSERT_EQ(w.size(), 2u * cycles);
  for (std::size_t i = 1; i < w.size(); ++i) {
    ASSERT_EQ(w[i].port, kSpeakerPort);
    ASSERT_EQ(w[i].time - w[i - 1].time, i % 2 ? high : low) << "write " << i;
  }

  // The speaker follows bit 1 at those instruction times.
  const auto& edges = m.speaker().edges();
  ASSERT_EQ(edges.size(), w.size());
  const pcsim::Clock& c = m.clock();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    ASSERT_EQ(edges[i].level, i % 2 == 0) << "edge " << i;
    ASSERT_DOUBLE_EQ(edges[i].time, c.seconds(w[i].time)) << "edge " << i;
  }

  // And what is heard averages to the duty cycle.
  const double end = c.seconds(w.back().time);
  const double start = c.seconds(w.front().time);
  const std::vector<float> levels = m.speaker().levels(end, kRate);
  const std::size_t a = std::size_t(start * kRate) + 10, b = std::size_t(end * kRate) - 10;
  const double mean = std::accumulate(levels.begin() + a, levels.begin() + b, 0.0) / double(b - a);
  EXPECT_NEAR(mean, double(high) / double(high + low), 0.005);
}

INSTANTIATE_TEST_SUITE_P(Counts, HandPwm,
                         testing::Values(Duty{300, 100}, Duty{100, 300}, Duty{45, 455}, Duty{200, 200}),
                         [](const auto& info) {
                           return "high_" + std::to_string(info.param.high) + "_low_" + std::to_string(info.param.low);
                         });

class SameRunSameSound : public testing::TestWithParam<Program> {};

TEST_P(SameRunSameSound, TwoRunsWriteByteIdenticalWavFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("pcsim_determinism_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::vector<uint8_t>> wavs;
  std::vector<std::vector<pcsim::PortWrite>> logs;
  for (int run = 0; run < 2; ++run) {
    pcsim::Config config;
    config.ips = 7'000'000;
    config.keys = {{0.1, 0x39, false}, {0.2, 0x39, true}};
    Rig rig(GetParam(), config);
    const auto r = rig.run();
    ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
    const auto path = dir / ("run" + std::to_string(run) + ".wav");
    rig.machine().speaker().write_wav(path.string(), rig.machine().seconds(), kRate);
    wavs.push_back(read_file(path.string()));
    logs.push_back(rig.machine().port_writes());
  }
  std::filesystem::remove_all(dir);
  ASSERT_GT(wavs[0].size(), 44u);
  EXPECT_TRUE(wavs[0] == wavs[1]);
  ASSERT_EQ(logs[0].size(), logs[1].size());
  for (std::size_t i = 0; i < logs[0].size(); ++i) {
    ASSERT_EQ(logs[0][i].time, logs[1][i].time) << i;
    ASSERT_EQ(logs[0][i].value, logs[1][i].value) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, SameRunSameSound, testing::Values(PROG(SQUARE), PROG(DUTY), PROG(KEYS)),
                         [](const auto& info) {
                           return std::filesystem::path(info.param.exe).stem().string();
                         });

// A machine that streams its records keeps none and hands over the same port writes and interrupts,
// in the order they happened, and its speaker renders the same sound as one that keeps them.
struct Collected final : pcsim::RecordSink {
  std::vector<pcsim::PortWrite> writes;
  std::vector<pcsim::InterruptTaken> interrupts;
  void port_write(const pcsim::PortWrite& w) override { writes.push_back(w); }
  void interrupt(const pcsim::InterruptTaken& e) override { interrupts.push_back(e); }
};

class StreamedRecords : public testing::TestWithParam<Program> {};

TEST_P(StreamedRecords, AreTheKeptOnesInOrder) {
  pcsim::Config config;
  config.keys = {{0.1, 0x39, false}, {0.2, 0x39, true}};
  Rig kept(GetParam(), config), streamed(GetParam(), config);
  Collected sink;
  streamed.machine().stream_records(sink, kRate);
  for (Rig* rig : {&kept, &streamed}) {
    const auto r = rig->run();
    ASSERT_EQ(r.reason, pcsim::StopReason::Exited) << r.message;
  }
  const pcsim::Machine& k = kept.machine();
  const pcsim::Machine& s = streamed.machine();
  EXPECT_TRUE(s.port_writes().empty());
  EXPECT_TRUE(s.interrupts().empty());
  EXPECT_TRUE(s.speaker().edges().empty());
  ASSERT_EQ(sink.writes.size(), k.port_writes().size());
  EXPECT_EQ(s.port_write_count(), k.port_writes().size());
  for (std::size_t i = 0; i < sink.writes.size(); ++i) {
    ASSERT_EQ(sink.writes[i].time, k.port_writes()[i].time) << i;
    ASSERT_EQ(sink.writes[i].port, k.port_writes()[i].port) << i;
    ASSERT_EQ(sink.writes[i].value, k.port_writes()[i].value) << i;
  }
  ASSERT_EQ(sink.interrupts.size(), k.interrupts().size());
  for (std::size_t i = 0; i < sink.interrupts.size(); ++i) {
    ASSERT_EQ(sink.interrupts[i].time, k.interrupts()[i].time) << i;
    ASSERT_EQ(sink.interrupts[i].vector, k.interrupts()[i].vector) << i;
  }
  EXPECT_EQ(s.speaker().edge_count(), k.speaker().edges().size());
  EXPECT_EQ(s.speaker().render(s.seconds(), kRate), k.speaker().render(k.seconds(), kRate));
}

INSTANTIATE_TEST_SUITE_P(Programs, StreamedRecords, testing::Values(PROG(SQUARE), PROG(DUTY), PROG(KEYS)),
                         [](const auto& info) {
                           return std::filesystem::path(info.param.exe).stem().string();
                         });

}  // namespace
}  // namespace pcsim_test
