// What the speaker plays: the rendered recording of a known two-tone sound, over two banks,
// against the sound itself placed on the output cycles the loop actually ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/emu/player_play/rig.h"

namespace {

using play_rig::Player;

enum class Mode { Normal, Fast };

constexpr uint16_t kRate = 22050;   // one sample per cycle (0xFFFF)
constexpr uint32_t kSamples = 70000;  // a full bank and 4,465 samples of a second
constexpr unsigned kRenderRate = 11025;  // below the carrier: the render's low-pass removes it
constexpr uint32_t kFullBankPlayed = 0xFFFF;  // the last byte of a full bank is not played
constexpr int kMaxLag = 40;

double pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = a.size();
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= double(n), mb /= double(n);
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

class Sound : public testing::TestWithParam<Mode> {};

// Both loops send a high level as a long 1 phase: the recording follows the sound upright.
TEST_P(Sound, RecordingFollowsTheSource) {
  const Mode mode = GetParam();
  pcsim::Config c;
  c.ips = mode == Mode::Fast ? play_rig::kFastIps : play_rig::kNormalIps;
  c.max_seconds = 30;
  Player p(play_rig::tones_sound(kSamples, kRate), c);
  ASSERT_TRUE(p.run_to("play_banks"));
  p.use_loop(mode == Mode::Fast);  // what calibration chooses at this machine speed
  ASSERT_EQ(p.read16(PS_FIELD(step_pattern)), 0xFFFF);
  const std::size_t from = p.port_writes();
  ASSERT_TRUE(p.run_to("unhook_keyboard"));
  auto w = p.writes_to(play_rig::kSpeakerPort, from, p.port_writes());
  ASSERT_EQ(p.finish().reason, pcsim::StopReason::Exited);
  const uint32_t played = kFullBankPlayed + (kSamples - 0x10000);
  if (mode == Mode::Fast) {
    ASSERT_EQ(w.back().value, p.read8(PS_FIELD(off_value))) << "the speaker left on after the last cycle";
    w.pop_back();  // that closing write is not a cycle's
  }
  ASSERT_EQ(w.size(), 2 * std::size_t(played));

  // Cycle k plays sample k of the banks, which is source sample k, or k + 1 past the first bank.
  // The cycles are placed by the write that does not move with the sample: the byte-count loop's
  // first, which starts cycle k, and the word-count loop's second, which ends it.
  const pcsim::Clock& clock = p.machine().clock();
  const std::size_t fixed = mode == Mode::Fast ? 1 : 0;
  std::vector<double> marks;
  for (std::size_t k = fixed; k < w.size(); k += 2) marks.push_back(clock.seconds(w[k].time));
  auto source_at = [&](double t) {
    const auto it = std::upper_bound(marks.begin(), marks.end(), t);
    const std::size_t j = std::size_t(it - marks.begin()) - 1;
    const double index = double(j + fixed) + (t - marks[j]) / (marks[j + 1] - marks[j]);
    return play_rig::tones_value(index >= kFullBankPlayed ? index + 1 : index, kRate);
  };

  const auto audio = p.machine().speaker().render(p.machine().seconds(), kRenderRate);
  const auto first = std::size_t(std::ceil(marks.front() * kRenderRate)) + kMaxLag;
  const auto last = std::size_t(marks[marks.size() - 2] * kRenderRate) - kMaxLag;
  ASSERT_LT(first, last);
  ASSERT_LE(last + kMaxLag, audio.size());
  std::vector<double> expected;
  for (std::size_t i = first; i < last; ++i) expected.push_back(source_at(double(i) / kRenderRate));
  double best = 0;
  int best_lag = 0;
  for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
    std::vector<double> got;
    for (std::size_t i = first; i < last; ++i) got.push_back(audio[i + lag]);
    const double r = pearson(got, expected);
    if (std::abs(r) > std::abs(best)) best = r, best_lag = lag;
  }
  std::printf("%s loop: correlation %.4f at a lag of %d samples of %u Hz\n",
              mode == Mode::Fast ? "word-count" : "byte-count", best, best_lag, kRenderRate);
  EXPECT_GT(best, 0.95);
  EXPECT_LE(std::abs(best_lag), 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, Sound, testing::Values(Mode::Normal, Mode::Fast),
                         [](const testing::TestParamInfo<Mode>& i) {
                           return i.param == Mode::Fast ? "WordCount" : "ByteCount";
                         });

}  // namespace
