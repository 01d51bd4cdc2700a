// Ending play: keys at every stage of play, in both loops, and what the machine looks like after
// every stop and after a complete play. Each keyed run is planned from an unkeyed run of the same
// image: the emulated PC is deterministic, so instruction counts found in one run hold in the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "model/player/interrupts.h"
#include "tests/emu/player_play/rig.h"

namespace {

using play_rig::Player;
using play_rig::Sound;

enum class Mode { Normal, Fast };

constexpr uint8_t kSpace = 0x39;
constexpr uint16_t kRate = 5000;            // one sample every four cycles (0x8888)
constexpr uint32_t kSamples = 7500;         // 1.5 s: the drift handler finishes long before the end
constexpr std::size_t kCyclesPerSample = 4;
constexpr uint32_t kInterruptFlag = 0x0200;
constexpr uint8_t kPort61Latch = 0x0F;  // what an AT's port 0x61 reads back of a write

pcsim::Config config_for(Mode mode, std::vector<pcsim::KeyEvent> keys = {}, uint8_t pic_mask = pcsim::Config{}.pic_mask) {
  pcsim::Config c;
  c.pic_mask = pic_mask;
  c.ips = mode == Mode::Fast ? play_rig::kFastIps : play_rig::kNormalIps;
  c.max_seconds = 30;
  c.keys = std::move(keys);
  return c;
}

pcsim::KeyEvent key_at(const Player& p, uint64_t instructions, bool release = false) {
  const double ips = double(p.machine().clock().ips);
  return pcsim::KeyEvent{.time = double(instructions) / ips, .scancode = kSpace, .release = release};
}

const char* bank_label(Mode m) { return m == Mode::Fast ? "wide_bank" : "play_bank"; }

// Two banks of `length` samples from the same window, set at the start of play.
struct TwoBanks {
  uint16_t length;
};

// One run, stopped at the start of play and at its end, with what the machine held before.
struct PlayRun {
  std::unique_ptr<Player> player;
  pcsim::FarAddress keyboard_vector, tick_vector, timer_vector;  // at load
  uint8_t pic_before_play = 0;
  uint8_t kept_port = 0;
  uint64_t play_start = 0;     // instructions at the entry of the play routine
  uint64_t first_bank = 0;     // ... at the first bank's set-up, right after the synchronising tick
  uint64_t second_bank = 0;    // ... at the second bank's set-up (runs without keys only)
  std::size_t play_from = 0;   // port-write index at the entry of the play routine
  std::size_t play_to = 0;     // ... at the play routine's return
  uint8_t mask_stored = 0;     // the drift handler stored the mask during this play
  uint16_t final_period = 0;   // the pulse period when play ended
  pcsim::RunResult end;

  // The output cycles' writes (two each). The word-count loop's cycle ends on the on value, and
  // the play routine then writes the off value once more: that closing write is not a cycle's.
  std::vector<pcsim::PortWrite> speaker_writes() const {
    auto w = player->writes_to(play_rig::kSpeakerPort, play_from, play_to);
    if (w.size() % 2 == 1 && w.back().value == player->read8(PS_FIELD(off_value))) w.pop_back();
    return w;
  }
  std::size_t speaker_writes_after(uint64_t t) const {
    auto w = speaker_writes();
    return std::size_t(std::count_if(w.begin(), w.end(), [&](auto& x) { return x.time > t; }));
  }
};

// Called with the machine stopped in the play routine's start-up wait.
using AtWait = std::function<void(Player&)>;

PlayRun play(Mode mode, std::vector<pcsim::KeyEvent> keys = {}, std::optional<TwoBanks> banks = {},
        uint32_t samples = kSamples, AtWait at_wait = {}, uint8_t pic_mask = pcsim::Config{}.pic_mask) {
  PlayRun r;
  r.player = std::make_unique<Player>(play_rig::tones_sound(samples, kRate), config_for(mode, keys, pic_mask));
  Player& p = *r.player;
  r.keyboard_vector = p.machine().vector(0x09);
  r.tick_vector = p.machine().vector(0x1C);
  r.timer_vector = p.machine().vector(0x08);
  EXPECT_TRUE(p.run_to("play_banks")) << p.last().message;
  p.use_loop(mode == Mode::Fast);  // what calibration chooses at this machine speed
  r.pic_before_play = p.machine().pic_mask();
  r.kept_port = p.read8(PS_FIELD(kept_speaker_port));
  r.play_start = p.machine().instructions();
  r.play_from = p.port_writes();
  if (banks) {
    const uint16_t base0 = p.read16(PS_FIELD(bank_bases));
    p.write16(PS_FIELD(bank_count), 2);
    for (int k = 0; k < 2; ++k) {
      p.write16(PS_FIELD(bank_lengths) + 2 * k, banks->length);
      p.write16(PS_FIELD(bank_bases) + 2 * k, base0);
    }
  }
  if (at_wait) {
    EXPECT_TRUE(p.run_to("play_wait")) << p.last().message;
    at_wait(p);
  }
  if (p.run_to(bank_label(mode))) r.first_bank = p.machine().instructions();
  if (banks && keys.empty() && p.run_to(bank_label(mode))) r.second_bank = p.machine().instructions();
  EXPECT_TRUE(p.run_to("unhook_keyboard")) << p.last().message;
  r.play_to = p.port_writes();
  r.mask_stored = p.read8(PS_FIELD(saved_pic_mask_stored));
  r.final_period = p.read16(PS_FIELD(pulse_period));
  r.end = p.finish();
  return r;
}

// After every stop and every complete play: exit, vectors, port 0x61, the interrupt mask and the
// closing branches as they were.
void expect_put_back(const PlayRun& r) {
  Player& p = *r.player;
  EXPECT_EQ(r.end.reason, pcsim::StopReason::Exited) << r.end.message;
  EXPECT_EQ(p.machine().vector(0x09), r.keyboard_vector);
  EXPECT_EQ(p.machine().vector(0x1C), r.tick_vector);
  EXPECT_EQ(p.machine().vector(0x08), r.timer_vector);
  EXPECT_EQ(p.machine().port61(), r.kept_port);
  EXPECT_EQ(p.machine().pic_mask(), r.pic_before_play);
  EXPECT_EQ(p.machine().pic_mask(), p.machine().config().pic_mask) << "as the BIOS left it";
  const auto& image = play_rig::player_image();
  for (const char* close : {"play_close", "probe_close"}) {
    const uint32_t at = play_rig::symbols().at(close);
    EXPECT_EQ(p.machine().read(p.address(close), 4), std::vector<uint8_t>(image.begin() + at, image.begin() + at + 4))
        << close;
  }
}

bool key_in_bios_buffer(const PlayRun& r) {
  const auto keys = r.player->machine().key_buffer();
  return std::any_of(keys.begin(), keys.end(), [](uint16_t k) { return (k >> 8) == kSpace; });
}

class StopPlay : public testing::TestWithParam<Mode> {};

TEST_P(StopPlay, CompletePlayPutsEverythingBack) {
  const PlayRun r = play(GetParam());
  EXPECT_EQ(r.speaker_writes().size(), 2 * kCyclesPerSample * kSamples);
  EXPECT_EQ(r.mask_stored, 1) << "the drift handler never masked the timer";
  expect_put_back(r);
  // As the machine had it, in the bits its board keeps of a write: bits 4 and 5 carry the refresh
  // toggle and timer 2's output of the moment the player read the port.
  EXPECT_EQ(r.player->machine().port61() & kPort61Latch, pcsim::Config{}.port61 & kPort61Latch);
}

TEST_P(StopPlay, KeyDuringTheStartUpWaitPlaysNothing) {
  const PlayRun plan = play(GetParam());
  ASSERT_GT(plan.first_bank, plan.play_start);
  const PlayRun r = play(GetParam(), {key_at(*plan.player, (plan.play_start + plan.first_bank) / 2)});
  EXPECT_TRUE(r.speaker_writes().empty()) << r.speaker_writes().size() << " writes";
  EXPECT_EQ(r.mask_stored, 0);
  expect_put_back(r);
  EXPECT_TRUE(key_in_bios_buffer(r));
}

// Byte-count: the cycle in progress is finished and no other (at most its two writes follow the
// key). Word-count: the loop ends at its next advance, at most four cycles later, so it stops on a
// whole sample (a multiple of four cycles with 0x8888). Keys land at four places within a cycle.
TEST_P(StopPlay, KeyMidBankEndsAfterTheCycleInProgressOrTheNextAdvance) {
  const bool word_count = GetParam() == Mode::Fast;
  const PlayRun plan = play(GetParam());
  const auto w = plan.speaker_writes();
  const uint64_t cycle = w.at(1002).time - w.at(1000).time;
  const uint64_t key0 = plan.first_bank + uint64_t(0.6 * double(plan.player->machine().clock().ips));
  std::size_t most_after = 0;
  for (uint64_t quarter = 0; quarter < 4; ++quarter) {
    const uint64_t key = key0 + quarter * cycle / 4;
    const PlayRun r = play(GetParam(), {key_at(*plan.player, key)});
    const std::size_t after = r.speaker_writes_after(key);
    most_after = std::max(most_after, after);
    const std::size_t cycles = r.speaker_writes().size() / 2;
    EXPECT_LE(after, word_count ? 2 * kCyclesPerSample : 2u) << "key at +" << quarter << "/4 cycle";
    EXPECT_EQ(r.speaker_writes().size() % 2, 0u) << "play ended inside a cycle";
    if (word_count) {
      EXPECT_EQ(cycles % kCyclesPerSample, 0u) << "play ended between two advances";
    }
    EXPECT_LT(r.speaker_writes().size(), w.size() / 2);
    EXPECT_EQ(r.mask_stored, 1);  // the drift handler had finished
    expect_put_back(r);
    EXPECT_TRUE(key_in_bios_buffer(r));
  }
  EXPECT_GT(most_after, 0u) << "no key landed inside a cycle";
  std::printf("%s loop: at most %zu speaker writes after the key\n", word_count ? "word-count" : "byte-count",
              most_after);
}

TEST_P(StopPlay, KeyReleaseAloneStops) {
  const PlayRun plan = play(GetParam());
  const uint64_t key = plan.first_bank + uint64_t(0.6 * double(plan.player->machine().clock().ips));
  const PlayRun r = play(GetParam(), {key_at(*plan.player, key, /*release=*/true)});
  EXPECT_LE(r.speaker_writes_after(key), GetParam() == Mode::Fast ? 2 * kCyclesPerSample : 2u);
  EXPECT_LT(r.speaker_writes().size(), plan.speaker_writes().size() / 2);
  expect_put_back(r);
  EXPECT_TRUE(r.player->machine().key_buffer().empty()) << "a release files no key";
}

// A key that arrives while the second bank is being set up: the first bank was played whole and
// the second never starts.
TEST_P(StopPlay, KeyBetweenBanksStartsNoFurtherBank) {
  constexpr TwoBanks banks{500};
  const PlayRun plan = play(GetParam(), {}, banks);
  ASSERT_EQ(plan.speaker_writes().size(), 2 * 2 * kCyclesPerSample * banks.length);
  ASSERT_GT(plan.second_bank, plan.first_bank);
  const PlayRun r = play(GetParam(), {key_at(*plan.player, plan.second_bank)}, banks);
  EXPECT_EQ(r.speaker_writes().size(), 2 * kCyclesPerSample * banks.length);
  expect_put_back(r);
  EXPECT_TRUE(key_in_bios_buffer(r));
}

// Keys are masked during calibration's probes: a key pressed in one is taken at the stage's unmask
// and ends the run there. After the speed probe the period calibration is left out; after a
// calibration probe the rest of calibration. The sound never starts (no play cycle reaches the
// speaker, only the restores of port 0x61 as kept), and the run ends as after a key in play.
TEST_P(StopPlay, KeyDuringCalibrationEndsTheRunBeforePlay) {
  struct Stage {
    const char* routine;
    const char* probe;
    bool period_calibrated;
  };
  for (const Stage stage : {Stage{"probe_loop_speed", "probe_loop_wide", false},
                            Stage{"calibrate_period", "probe_loop", true}}) {
    SCOPED_TRACE(stage.routine);
    Player plan(play_rig::tones_sound(kSamples, kRate), config_for(GetParam()));
    ASSERT_TRUE(plan.run_to(stage.routine)) << plan.last().message;
    ASSERT_TRUE(plan.run_to(stage.probe)) << plan.last().message;  // the keyboard is masked here
    const uint64_t key = plan.machine().instructions() + 1000;

    PlayRun r;
    r.player = std::make_unique<Player>(play_rig::tones_sound(kSamples, kRate),
                                        config_for(GetParam(), {key_at(plan, key)}));
    Player& p = *r.player;
    r.keyboard_vector = p.machine().vector(0x09);
    r.tick_vector = p.machine().vector(0x1C);
    r.timer_vector = p.machine().vector(0x08);
    r.pic_before_play = p.machine().pic_mask();
    EXPECT_FALSE(p.run_to("play_banks")) << "play began";
    r.end = p.last();
    r.kept_port = p.read8(PS_FIELD(kept_speaker_port));
    EXPECT_EQ(p.machine().exit_code(), player::model::exit_code(player::model::RunEnd::Key));
    EXPECT_EQ(p.read8(PS_FIELD(key_stopped)), 1);
    EXPECT_EQ(p.machine().read16(p.address("calibration_passes")) != 0, stage.period_calibrated);
    const auto& ints = p.machine().interrupts();
    const auto taken = std::find_if(ints.begin(), ints.end(), [](const auto& i) { return i.irq == 1; });
    ASSERT_NE(taken, ints.end());
    for (const auto& w : p.machine().port_writes()) {
      if (w.port == play_rig::kSpeakerPort && w.time > taken->time) {
        EXPECT_EQ(w.value, r.kept_port) << "a speaker write after the key other than a restore";
      }
    }
    expect_put_back(r);
    EXPECT_TRUE(key_in_bios_buffer(r));
  }
}

// A release alone while calibration runs is that of the key that started the program: it stops
// nothing, and reaches the BIOS as usual.
TEST_P(StopPlay, KeyReleaseDuringCalibrationStopsNothing) {
  Player plan(play_rig::tones_sound(kSamples, kRate), config_for(GetParam()));
  ASSERT_TRUE(plan.run_to("calibrate_period")) << plan.last().message;
  ASSERT_TRUE(plan.run_to("probe_loop")) << plan.last().message;
  const PlayRun r = play(GetParam(), {key_at(plan, plan.machine().instructions() + 1000, /*release=*/true)});
  EXPECT_EQ(r.player->machine().irq_count(1), 1u);
  EXPECT_EQ(r.speaker_writes().size(), 2 * kCyclesPerSample * kSamples);
  EXPECT_EQ(r.player->read8(PS_FIELD(key_stopped)), 0);
  expect_put_back(r);
}

// A key within the first tick of output: the drift handler never finished, the timer was never
// masked, and the mask register is left as it was: from play on, the one write to it is the run's
// end putting back the mask the run found.
TEST_P(StopPlay, PlayEndingBeforeTheDriftHandlerFinishesLeavesTheMask) {
  const PlayRun plan = play(GetParam());
  const uint64_t key = plan.first_bank + 5000;
  const PlayRun r = play(GetParam(), {key_at(*plan.player, key)});
  EXPECT_EQ(r.mask_stored, 0);
  const auto writes = r.player->writes_to(play_rig::kPicMaskPort, r.play_from, r.player->port_writes());
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].value, r.pic_before_play);
  expect_put_back(r);
}

// A sound shorter than the drift handler's four ticks ends play with the handler still installed:
// the play routine removes it.
TEST_P(StopPlay, ShortSoundRemovesTheDriftHandler) {
  const PlayRun r = play(GetParam(), {}, {}, 200);
  EXPECT_EQ(r.speaker_writes().size(), 2 * kCyclesPerSample * 200);
  EXPECT_EQ(r.mask_stored, 0);
  expect_put_back(r);
}

// The interrupt mask comes back as the BIOS left it, whatever that was (with the timer and the
// keyboard enabled, as play needs them), after a complete play and after a key.
TEST_P(StopPlay, MaskOfOtherBiosesComesBack) {
  for (uint8_t mask : {0xBC, 0x98, 0xFC}) {
    const PlayRun whole = play(GetParam(), {}, {}, kSamples, {}, mask);
    EXPECT_EQ(whole.mask_stored, 1);
    EXPECT_EQ(whole.player->machine().pic_mask(), mask) << "complete play";
    expect_put_back(whole);
    const uint64_t key = whole.first_bank + uint64_t(0.6 * double(whole.player->machine().clock().ips));
    const PlayRun keyed = play(GetParam(), {key_at(*whole.player, key)}, {}, kSamples, {}, mask);
    EXPECT_LT(keyed.speaker_writes().size(), whole.speaker_writes().size() / 2);
    EXPECT_EQ(keyed.player->machine().pic_mask(), mask) << "key stop";
    expect_put_back(keyed);
    EXPECT_TRUE(key_in_bios_buffer(keyed));
  }
}

// The start-up wait when the foreground never sees the synchronising countdown of 3 (ticks that
// came back to back, or inside a long BIOS routine): play starts all the same, and the first tick
// of output, which does not follow a tick, only measures.
TEST_P(StopPlay, CountdownPastThreeInTheStartUpWaitStillPlaysWhole) {
  const PlayRun plan = play(GetParam());
  for (uint16_t countdown : {2, 1, 0}) {
    const PlayRun r = play(GetParam(), {}, {}, kSamples,
                           [&](Player& p) { p.write16(PS_FIELD(tick_countdown), countdown); });
    ASSERT_EQ(r.end.reason, pcsim::StopReason::Exited) << "countdown " << countdown << ": " << r.end.message;
    EXPECT_EQ(r.speaker_writes().size(), 2 * kCyclesPerSample * kSamples) << "countdown " << countdown;
    EXPECT_EQ(r.mask_stored, 1) << "countdown " << countdown << ": the drift handler never finished";
    EXPECT_NEAR(r.final_period, plan.final_period, 1) << "countdown " << countdown << ": corrected from a part tick";
    expect_put_back(r);
  }
}

// Where the wait begins, in instructions, and where the first bank is set up without a key.
struct WaitPlan {
  PlayRun run;
  uint64_t wait = 0;
};

WaitPlan plan_wait(Mode mode) {
  WaitPlan w;
  w.run = play(mode, {}, {}, kSamples, [&](Player& p) { w.wait = p.machine().instructions(); });
  return w;
}

// A key ends the wait at once: the first bank's set-up finds the stop request long before the
// synchronising tick.
TEST_P(StopPlay, KeyEndsTheStartUpWaitAtOnce) {
  const WaitPlan plan = plan_wait(GetParam());
  ASSERT_GT(plan.run.first_bank, plan.wait + 20'000) << "the wait is too short to key into";
  const uint64_t key = plan.wait + 1000;
  const PlayRun r = play(GetParam(), {key_at(*plan.run.player, key)});
  EXPECT_LT(r.first_bank, key + 1000) << "the wait went on after the key";
  EXPECT_TRUE(r.speaker_writes().empty());
  expect_put_back(r);
  EXPECT_TRUE(key_in_bios_buffer(r));
}

// A key whose BIOS routine runs several ticks with interrupts enabled (as Pause or Print Screen
// do): the ticks arrive inside it while the foreground waits, and the wait still ends.
TEST_P(StopPlay, TicksInsideAKeysBiosRoutineDoNotHangTheStartUpWait) {
  const WaitPlan plan = plan_wait(GetParam());
  ASSERT_GT(plan.run.first_bank, plan.wait + 20'000) << "the wait is too short to key into";
  const PlayRun r = play(GetParam(), {key_at(*plan.run.player, plan.wait + 1000)}, {}, kSamples, [](Player& p) {
    pcsim::Machine& m = p.machine();
    const pcsim::FarAddress bios{p.read16(PS_FIELD(saved_keyboard_vector)),
                                 p.read16(PS_FIELD(saved_keyboard_vector) + 2)};
    ASSERT_EQ(m.run_until(bios.linear()).reason, pcsim::StopReason::Breakpoint) << "the key never came";
    while (!(m.registers().eflags & kInterruptFlag)) ASSERT_EQ(m.run_for(1).reason, pcsim::StopReason::TimeLimit);
    const pcsim::Registers inside = m.registers();
    for (int tick = 0; tick < 5; ++tick) {
      m.raise_irq(0);
      ASSERT_EQ(m.run_until(inside.cs * 16u + inside.ip).reason, pcsim::StopReason::Breakpoint) << "tick " << tick;
    }
  });
  EXPECT_EQ(r.end.reason, pcsim::StopReason::Exited) << r.end.message;
  EXPECT_TRUE(r.speaker_writes().empty());
  expect_put_back(r);
  EXPECT_TRUE(key_in_bios_buffer(r));
}

INSTANTIATE_TEST_SUITE_P(Modes, StopPlay, testing::Values(Mode::Normal, Mode::Fast),
                         [](const testing::TestParamInfo<Mode>& i) {
                           return i.param == Mode::Fast ? "WordCount" : "ByteCount";
                         });

}  // namespace
