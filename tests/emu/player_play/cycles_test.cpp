// The output cycles of the real loops, from the port-write log: cycles per bank for each step
// pattern, the speaker polarity of each loop, odd samples, the pulse table before play, and the
// cost per cycle of every probe against its play twin.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "tests/emu/player_play/rig.h"

namespace {

using play_rig::Player;
using play_rig::Sound;

enum class Mode { Normal, Fast };

std::string mode_name(const testing::TestParamInfo<Mode>& info) {
  return info.param == Mode::Fast ? "WordCount" : "ByteCount";
}

pcsim::Config config_for(Mode mode) {
  pcsim::Config c;
  c.ips = mode == Mode::Fast ? play_rig::kFastIps : play_rig::kNormalIps;
  c.max_seconds = 30;
  return c;
}

const char* bank_label(Mode m) { return m == Mode::Fast ? "wide_bank" : "play_bank"; }
const char* end_label(Mode m) { return m == Mode::Fast ? "wide_end" : "play_end"; }

// Runs to the play routine. The machine speeds are chosen so that calibration picks the loop the
// test is about; where it did not (calibration absent), the loop is set here.
void start_play(Player& p, Mode mode) {
  ASSERT_TRUE(p.run_to("play_banks")) << p.last().message;
  if (p.use_loop(mode == Mode::Fast)) std::printf("note: loop chosen by the test, not by calibration\n");
}

std::vector<uint8_t> level_table(const Player& p) {
  std::vector<uint8_t> levels(player::kLevels);
  for (int i = 0; i < player::kLevels; ++i) levels[i] = p.read8(PS_FIELD(level_table) + i);
  return levels;
}

// The most frequent length of one output cycle and the share of cycles that have it; cycles that
// an interrupt lengthened are the exceptions. Cycles are timed by the write whose place in the cycle
// does not depend on the sample: the first in the byte-count loop (before both spins), the second
// in the word-count loop (after both).
std::pair<uint64_t, double> usual_cycle(const std::vector<pcsim::PortWrite>& w, Mode mode) {
  std::map<uint64_t, int> lengths;
  for (std::size_t k = mode == Mode::Fast ? 1 : 0; k + 2 < w.size(); k += 2) ++lengths[w[k + 2].time - w[k].time];
  auto best = std::max_element(lengths.begin(), lengths.end(),
                               [](auto& a, auto& b) { return a.second < b.second; });
  if (best == lengths.end()) return {0, 0};
  return {best->first, double(best->second) / double((w.size() - 1) / 2)};
}

// ---------------------------------------------------------------------------------------------
struct BankCase {
  uint16_t pattern;
  std::vector<uint16_t> lengths;
  std::vector<std::size_t> cycles;
};

class CyclesPerBank : public testing::TestWithParam<std::tuple<Mode, BankCase>> {};

TEST_P(CyclesPerBank, PatternDecidesTheCyclesAndStartsAfreshInEachBank) {
  const auto& [mode, c] = GetParam();
  Player p(play_rig::constant_sound(64, 128), config_for(mode));
  start_play(p, mode);
  // Every bank plays the same 64 KiB window; only the table of lengths differs.
  const uint16_t base0 = p.read16(PS_FIELD(bank_bases));
  p.write16(PS_FIELD(step_pattern), c.pattern);
  p.write16(PS_FIELD(bank_count), uint16_t(c.lengths.size()));
  for (std::size_t k = 0; k < c.lengths.size(); ++k) {
    p.write16(PS_FIELD(bank_lengths) + 2 * k, c.lengths[k]);
    p.write16(PS_FIELD(bank_bases) + 2 * k, base0);
  }
  std::vector<std::size_t> marks;
  for (std::size_t k = 0; k < c.lengths.size(); ++k) {
    ASSERT_TRUE(p.run_to(bank_label(mode))) << "bank " << k << ": " << p.last().message;
    marks.push_back(p.port_writes());
  }
  ASSERT_TRUE(p.run_to(end_label(mode))) << p.last().message;
  marks.push_back(p.port_writes());
  std::vector<std::size_t> cycles;
  for (std::size_t k = 0; k < c.lengths.size(); ++k) {
    const std::size_t writes = p.writes_to(play_rig::kSpeakerPort, marks[k], marks[k + 1]).size();
    EXPECT_EQ(writes % 2, 0u) << "bank " << k << " ended inside a cycle";
    cycles.push_back(writes / 2);
  }
  EXPECT_EQ(cycles, c.cycles);
  EXPECT_EQ(p.finish().reason, pcsim::StopReason::Exited) << p.last().message;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, CyclesPerBank,
    testing::Combine(testing::Values(Mode::Normal, Mode::Fast),
                     testing::Values(BankCase{0xFFFF, {1, 7, 3}, {1, 7, 3}}, BankCase{0xAAAA, {3, 1}, {6, 2}},
                                     // 1 sample each: the fourth cycle every time, not 4, 7, 10.
                                     BankCase{0x9248, {5, 1, 1, 2}, {16, 4, 4, 7}},
                                     BankCase{0x8888, {1, 2}, {4, 8}})),
    // A stable name from the mode and the pattern (the default prints the case's bytes, pointers
    // included, which differ from run to run).
    [](const auto& info) {
      const Mode mode = std::get<0>(info.param);
      return fmt::format("{}_{:04X}", mode == Mode::Fast ? "WordCount" : "ByteCount", std::get<1>(info.param).pattern);
    });

// ---------------------------------------------------------------------------------------------
class Loop : public testing::TestWithParam<Mode> {};

// Both loops: data bit 1 during the first count b, 0 during period - b, so that sample value 0 is
// the off end of the range. Byte-count: the on write, then the off write. Word-count: the on value
// of the previous cycle holds during b, the off value during period - b, and after the last cycle
// the off value is written once more. Phases are measured in instructions between writes: 2 per
// spin step plus a fixed number.
TEST_P(Loop, SpeakerPolarityAndOddSamples) {
  const Mode mode = GetParam();
  const std::vector<uint8_t> samples = {0, 255, 128, 33, 32, 200, 17, 16, 254, 1, 100, 101};
  Player p(Sound{.samples = samples, .rate = 22050}, config_for(mode));
  start_play(p, mode);
  p.write16(PS_FIELD(step_pattern), 0xFFFF);
  const uint16_t period = p.read16(PS_FIELD(pulse_period));
  const auto levels = level_table(p);
  const std::size_t from = p.port_writes();
  ASSERT_TRUE(p.run_to("unhook_keyboard")) << p.last().message;
  const auto w = p.writes_to(play_rig::kSpeakerPort, from, p.port_writes());
  const uint8_t on = p.read8(PS_FIELD(on_value)), off = p.read8(PS_FIELD(off_value));
  const bool wide = mode == Mode::Fast;
  ASSERT_EQ(w.size(), 2 * samples.size() + (wide ? 1 : 0));
  for (std::size_t k = 0; k < 2 * samples.size(); ++k) EXPECT_EQ(w[k].value, (k % 2 == 0) == wide ? off : on) << k;
  if (wide) {
    EXPECT_EQ(w.back().value, off) << "the speaker is left off";
  }

  std::vector<int64_t> first_phase, second_phase;  // minus twice their spin counts
  for (std::size_t k = 1; k + 1 < samples.size(); ++k) {
    const int64_t b = play_rig::first_count(levels, samples[k], period);
    if (mode == Mode::Normal) {
      const auto on = int64_t(w[2 * k].time), off = int64_t(w[2 * k + 1].time);
      first_phase.push_back(off - on - 2 * b);                                      // data 1
      second_phase.push_back(int64_t(w[2 * k + 2].time) - off - 2 * (period - b));  // data 0
    } else {
      const auto off = int64_t(w[2 * k].time), on = int64_t(w[2 * k + 1].time);
      first_phase.push_back(off - int64_t(w[2 * k - 1].time) - 2 * b);  // data 1 (previous on)
      second_phase.push_back(on - off - 2 * (period - b));               // data 0
    }
  }
  for (std::size_t k = 1; k < first_phase.size(); ++k) {
    EXPECT_EQ(first_phase[k], first_phase[0]) << "sample " << int(samples[k + 1]);
    EXPECT_EQ(second_phase[k], second_phase[0]) << "sample " << int(samples[k + 1]);
  }
  // 33 plays like 32, 17 like 16, 101 like 100.
  for (std::size_t k : {3u, 6u, 10u})
    EXPECT_EQ(w[2 * k + 1].time - w[2 * k].time, w[2 * k + 3].time - w[2 * k + 2].time) << int(samples[k]);
  EXPECT_EQ(p.finish().reason, pcsim::StopReason::Exited);
}

TEST_P(Loop, PulseTableBeforePlayIsTheOneComputedHere) {
  const Mode mode = GetParam();
  Sound s = play_rig::tones_sound(20000, 11025);
  s.volume = 170;  // a level table that is not the identity
  Player p(s, config_for(mode));
  start_play(p, mode);
  const auto expected =
      play_rig::expected_pulse_table(level_table(p), p.read16(PS_FIELD(pulse_period)), mode == Mode::Fast);
  const std::size_t page = PS_FIELD(pulse_tables) + p.read8(PS_FIELD(pulse_page)) * sizeof(player::PlayerState::pulse_tables[0]);
  for (int i = 0; i < player::kPulseEntries; ++i) EXPECT_EQ(p.read16(page + 2 * i), expected[i]) << "entry " << i;
}

// Instructions per output cycle beyond the 2 per spin step: the same in every probe and its play
// twin. Play is measured before the drift correction can change the period, on a sound whose
// samples all differ, so the cost is also shown not to depend on the sample.
TEST_P(Loop, ProbeCostsWhatPlayCostsPerCycle) {
  const Mode mode = GetParam();
  Player p(play_rig::tones_sound(22050, 22050), config_for(mode));
  const char* done = mode == Mode::Fast ? "probe_wide_done" : "probe_done";

  auto probe_overhead = [&](const char* entry, const char* exit) -> int64_t {
    EXPECT_TRUE(p.run_to(entry)) << p.last().message;
    const uint16_t period = p.read16(PS_FIELD(pulse_period));
    const std::size_t from = p.port_writes();
    EXPECT_TRUE(p.run_to(exit)) << p.last().message;
    const auto [cycle, share] = usual_cycle(p.writes_to(play_rig::kSpeakerPort, from, p.port_writes()), mode);
    EXPECT_GT(share, 0.99) << entry;
    return int64_t(cycle) - 2 * int64_t(period);
  };
  // The speed probe is the word-count probe in either mode.
  const int64_t speed_probe = probe_overhead("probe_loop_wide", "probe_wide_done");
  const int64_t probe = probe_overhead("probe_loop", done);

  start_play(p, mode);
  const uint16_t period = p.read16(PS_FIELD(pulse_period));
  const std::size_t from = p.port_writes();
  ASSERT_TRUE(p.run_to("unhook_keyboard")) << p.last().message;
  auto w = p.writes_to(play_rig::kSpeakerPort, from, p.port_writes());
  // Up to the second tick of play, where the drift correction may first change the period.
  const uint64_t tick = p.machine().clock().instructions_for_pit_clocks(65536);
  const uint64_t until = w.at(0).time + tick * 9 / 10;
  w.erase(std::find_if(w.begin(), w.end(), [&](auto& x) { return x.time > until; }), w.end());
  const auto [cycle, share] = usual_cycle(w, mode);
  EXPECT_GT(share, 0.99);
  const int64_t play = int64_t(cycle) - 2 * int64_t(period);

  EXPECT_EQ(probe, play);
  if (mode == Mode::Fast) {
    EXPECT_EQ(speed_probe, play);
  }
  std::printf("%s: instructions per cycle = %lld + 2 x period (probe %lld, speed probe %lld)\n",
              mode == Mode::Fast ? "word-count" : "byte-count", (long long)play, (long long)probe,
              (long long)speed_probe);
  EXPECT_EQ(p.finish().reason, pcsim::StopReason::Exited);
}

// Each probe is its play twin's code, byte for byte but for the mask that picks entry 0, and every
// branch target of the four cycles lies on an even address (DOS loads the image on a paragraph).
TEST(Loops, ProbesAreTheirTwinsCodeWithEvenBranchTargets) {
  const auto& image = play_rig::player_image();
  const auto& sym = play_rig::symbols();
  struct Twin {
    const char *play, *play_close, *probe, *probe_close;
  };
  for (const Twin& t : {Twin{"play_cycle", "play_close", "probe_cycle", "probe_close"},
                        Twin{"wide_cycle", "wide_close", "probe_wide_cycle", "probe_wide_close"}}) {
    const uint32_t play = sym.at(t.play), probe = sym.at(t.probe);
    const uint32_t length = sym.at(t.play_close) + 2 - play;  // with the closing branch
    ASSERT_EQ(sym.at(t.probe_close) + 2 - probe, length) << t.probe;
    std::vector<uint32_t> differ;
    for (uint32_t k = 0; k < length; ++k)
      if (image.at(play + k) != image.at(probe + k)) differ.push_back(k);
    EXPECT_LE(differ.size(), 2u) << t.probe << ": more than the mask differs";
    for (uint32_t k : differ) EXPECT_LT(k, 8u) << t.probe << ": byte " << k << " differs";
  }
  for (const char* head : {"play_cycle", "play_spin1", "play_spin2", "probe_cycle", "probe_spin1", "probe_spin2",
                           "wide_cycle", "wide_spin1", "wide_spin2", "probe_wide_cycle", "probe_wide_spin1",
                           "probe_wide_spin2"})
    EXPECT_EQ(sym.at(head) % 2, 0u) << head;
}

// Each byte-count probe of the calibration is ended by the loop patch at a tick; the next one
// finds the closing branch as it was built and again runs until the next tick.
TEST(ByteCountProbe, EveryProbeAfterAPatchedOneRunsNormally) {
  Player p(play_rig::tones_sound(11025, 11025), config_for(Mode::Normal));
  const auto& image = play_rig::player_image();
  const uint32_t close = play_rig::symbols().at("probe_close");
  const std::vector<uint8_t> built(image.begin() + close, image.begin() + close + 4);
  const std::vector<uint8_t> patched(4, 0x90);
  const uint64_t tick = p.machine().clock().instructions_for_pit_clocks(65536);
  ASSERT_TRUE(p.run_to("calibrate_period")) << p.last().message;
  int probes = 0;
  while (p.run_to("probe_loop")) {
    ASSERT_EQ(p.read8(PS_FIELD(fast_mode)), 0);
    EXPECT_EQ(p.machine().read(p.address("probe_close"), 4), built) << "probe " << probes;
    const uint64_t start = p.machine().instructions();
    ASSERT_TRUE(p.run_to("probe_done")) << p.last().message;
    EXPECT_EQ(p.machine().read(p.address("probe_close"), 4), patched) << "probe " << probes;
    const uint64_t length = p.machine().instructions() - start;
    // Each probe starts right after a tick and ends at the next (and its handler).
    EXPECT_GT(length, tick * 9 / 10) << "probe " << probes;
    EXPECT_LT(length, tick * 11 / 10) << "probe " << probes;
    ++probes;
  }
  EXPECT_EQ(p.last().reason, pcsim::StopReason::Exited) << p.last().message;
  EXPECT_GE(probes, 2);
  EXPECT_EQ(p.machine().read(p.address("probe_close"), 4), built);
}

INSTANTIATE_TEST_SUITE_P(Modes, Loop, testing::Values(Mode::Normal, Mode::Fast), mode_name);

}  // namespace
