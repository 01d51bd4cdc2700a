// The real player's drift handler tick by tick: at each tick its body is stopped at entry (with
// the loop's sample offset as the player's INT 08h stub kept it), steered where a test needs a
// path (close enough, far off, the countdown put back), and what it leaves is held to the model's
// correct_drift plus the handler's own platform work when it finishes (timer masked, the mask found
// kept; it stays installed until the play routine removes it). A correction switches the play
// loops to another pulse page: their entry reads address the new page.
#include <gtest/gtest.h>

#include <cstring>

#include "model/player/drift.h"
#include "tests/emu/player_platform/platform.h"

namespace platform_test {
namespace {

using play_rig::Player;
using player::model::DriftTick;

enum class Steer { None, Close, Fast, Slow, Resynchronise };

constexpr uint16_t kFarOff = 50;  // samples a tick off the target: far beyond the tolerance

struct Tick {
  uint16_t countdown_after;
  DriftTick did;  // as the model has it
};

// What the play routine and its INT 08h stub left for the drift handler at this tick.
player::model::PlayTick play_tick(const Player& p) {
  const pcsim::Machine& m = p.machine();
  return {m.read8(p.address("play_output_started")), m.read16(p.address("play_tick_offset")),
          m.read8(p.address("play_tick_offset_known"))};
}

// The page the play loops read their entries from: the displacement of their entry reads.
uint16_t entry_page_address(const Player& p, const char* loop) { return p.machine().read16(p.address(loop)); }

uint8_t after_page(const Player& p) { return p.read8(PS_FIELD(pulse_page)); }

// Runs to the handler's next tick, steers it, runs it and holds the result to the model.
// Nothing when play ended first.
std::optional<Tick> drift_tick(Player& p, Steer steer) {
  if (!p.run_to("correct_drift")) return std::nullopt;
  // Steered through the offset the stub kept: the difference this tick measures.
  const player::PlayerState now = p.state();
  const uint16_t last = now.last_tick_offset, target = now.playback_target;
  auto measure = [&](uint16_t difference) {
    const uint16_t offset = uint16_t(last + difference);
    const uint8_t b[2] = {uint8_t(offset), uint8_t(offset >> 8)};
    p.machine().write(p.address("play_tick_offset"), b);
  };
  switch (steer) {
    case Steer::None: break;
    case Steer::Close: measure(target); break;
    case Steer::Fast: measure(uint16_t(target + kFarOff)); break;
    case Steer::Slow: measure(uint16_t(target - kFarOff)); break;
    case Steer::Resynchronise: p.write16(PS_FIELD(tick_countdown), player::kArmedTick); break;
  }
  const player::model::PlayTick found = play_tick(p);
  const player::PlayerState before = p.state();
  const uint8_t mask_before = p.machine().pic_mask();
  const pcsim::FarAddress vector_before = p.machine().vector(kIntUserTick);
  const std::size_t writes_from = p.port_writes();
  EXPECT_TRUE(p.run_to_return()) << p.last().message;

  player::PlayerState expected = before;
  const DriftTick did = player::model::correct_drift(expected, found);
  const auto writes = p.machine().port_writes();
  const uint16_t page = uint16_t(play_rig::symbols().at("player_state") + PS_FIELD(pulse_tables) +
                                 after_page(p) * sizeof(before.pulse_tables[0]));
  for (const char* loop : {"play_page", "wide_page"}) EXPECT_EQ(entry_page_address(p, loop), page) << loop;
  EXPECT_EQ(p.read16(PS_FIELD(pulse_period)), p.read16(PS_FIELD(page_periods) + 2 * after_page(p)));
  EXPECT_EQ(p.machine().vector(kIntUserTick), vector_before) << "the handler stays installed";
  if (did.finished) {
    expected.saved_pic_mask = mask_before;
    expected.saved_pic_mask_stored = 1;
    EXPECT_EQ(p.machine().pic_mask(), mask_before | kPicIrq0);
    EXPECT_EQ(writes.size() - writes_from, 1u);
    if (writes.size() > writes_from) {
      EXPECT_EQ(writes.back().port, play_rig::kPicMaskPort);
    }
  } else {
    EXPECT_EQ(p.machine().pic_mask(), mask_before);
    EXPECT_EQ(writes.size(), writes_from) << "a port write from a tick that did not finish";
  }
  const player::PlayerState after = p.state();
  if (std::memcmp(&after, &expected, sizeof after) != 0) {
    ADD_FAILURE() << "offset " << found.offset << ", countdown " << before.tick_countdown << " -> "
                  << after.tick_countdown << " (model " << expected.tick_countdown << "), period "
                  << before.pulse_period << " -> " << after.pulse_period << " (model " << expected.pulse_period
                  << "), last offset " << after.last_tick_offset << " (model " << expected.last_tick_offset << ")";
  }
  return Tick{after.tick_countdown, did};
}

class DriftHandler : public testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    player = std::make_unique<Player>(test_sound(), config_for(GetParam()));
    // Other bits of the mask set, which the handler keeps when it masks the timer.
    install_int15(player->machine(), Int15::ChainMasking, kOtherIrqs);
    ASSERT_TRUE(player->run_to("play_banks")) << player->last().message;
    ASSERT_EQ(player->read8(PS_FIELD(fast_mode)), GetParam() == Mode::Fast ? 1 : 0)
        << "calibration chose the other loop";
  }
  // The ticks of one play with the steering given for each, the first the synchronising one.
  std::vector<Tick> ticks(std::vector<Steer> steering) {
    std::vector<Tick> out;
    for (Steer s : steering) {
      auto t = drift_tick(*player, s);
      if (!t) break;
      out.push_back(*t);
    }
    return out;
  }
  // After the handler finished, it is never called again (the timer is masked), and play ends
  // normally, the play routine removing it.
  void expect_no_further_tick() {
    EXPECT_FALSE(player->run_to("correct_drift"));
    EXPECT_EQ(player->read8(PS_FIELD(tick_handler_installed)), 0);
    EXPECT_EQ(player->last().reason, pcsim::StopReason::Exited) << player->last().message;
  }
  std::unique_ptr<Player> player;
};

TEST_P(DriftHandler, UnsteeredTicksAreTheModelsUntilItFinishes) {
  ASSERT_EQ(player->machine().pic_mask() & kOtherIrqs, kOtherIrqs);
  const auto t = ticks({Steer::None, Steer::None, Steer::None, Steer::None});
  ASSERT_GE(t.size(), 2u);
  EXPECT_FALSE(t[0].did.measured) << "the first tick only synchronises";
  EXPECT_EQ(t[0].countdown_after, 3);
  EXPECT_TRUE(t.back().did.finished);
  expect_no_further_tick();
}

TEST_P(DriftHandler, CloseAtTheSecondTickFinishesWithThePeriodUnchanged) {
  const uint16_t period = player->read16(PS_FIELD(pulse_period));
  const auto t = ticks({Steer::None, Steer::Close});
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(t[1].did.measured);
  EXPECT_FALSE(t[1].did.corrected);
  EXPECT_TRUE(t[1].did.finished);
  EXPECT_EQ(player->read16(PS_FIELD(pulse_period)), period);
  expect_no_further_tick();
}

// Far too fast at the second tick: a page at the window's long edge; far too slow at the last: a
// shorter one.
TEST_P(DriftHandler, TwoCorrectionsThenFinishAtZero) {
  const auto t = ticks({Steer::None, Steer::Fast, Steer::None, Steer::Slow});
  ASSERT_EQ(t.size(), 4u);
  EXPECT_TRUE(t[1].did.corrected);
  EXPECT_FALSE(t[1].did.finished);
  EXPECT_TRUE(t[2].did.measured);
  EXPECT_FALSE(t[2].did.corrected) << "the third tick only measures";
  EXPECT_TRUE(t[3].did.corrected);
  EXPECT_TRUE(t[3].did.finished);
  expect_no_further_tick();
}

TEST_P(DriftHandler, CloseAtTheLastTickFinishesWithoutCorrection) {
  const auto t = ticks({Steer::None, Steer::Fast, Steer::None, Steer::Close});
  ASSERT_EQ(t.size(), 4u);
  EXPECT_TRUE(t[1].did.corrected);
  EXPECT_FALSE(t[3].did.corrected);
  EXPECT_TRUE(t[3].did.finished);
  expect_no_further_tick();
}

// The play routine puts the countdown back to 4 before it removes the handler: a tick then only
// synchronises, measures nothing and leaves the mask alone.
TEST_P(DriftHandler, TickAfterTheCountdownWasPutBackOnlySynchronises) {
  const auto t = ticks({Steer::None, Steer::Fast, Steer::Resynchronise});
  ASSERT_EQ(t.size(), 3u);
  EXPECT_FALSE(t[2].did.measured);
  EXPECT_EQ(t[2].countdown_after, 3);
  EXPECT_EQ(player->read8(PS_FIELD(saved_pic_mask_stored)), 0);
  EXPECT_EQ(player->read8(PS_FIELD(tick_handler_installed)), 1);
}

// The play routine's start of output against the model's: from the countdown the start-up wait
// ended at (the synchronising 3, or a value below it that a late foreground found) and from a stop
// request with the countdown still armed. Each case is set at the wait's head, where the wait
// ends at once; the play routine is then followed to the set-up of the first bank.
TEST_P(DriftHandler, OutputStartsAsTheModelHasIt) {
  struct Case {
    uint16_t countdown;
    uint8_t stop;
  };
  const char* first_bank = GetParam() == Mode::Fast ? "wide_bank" : "play_bank";
  for (const Case c : {Case{3, 0}, Case{2, 0}, Case{1, 0}, Case{0, 0}, Case{4, 1}}) {
    Player p(test_sound(), config_for(GetParam()));
    ASSERT_TRUE(p.run_to("play_wait")) << p.last().message;
    ASSERT_EQ(p.read8(PS_FIELD(fast_mode)), GetParam() == Mode::Fast ? 1 : 0);
    p.write16(PS_FIELD(tick_countdown), c.countdown);
    p.write8(PS_FIELD(stop_request), c.stop);
    p.write16(PS_FIELD(last_tick_offset), 1234);  // left from a play before: output starts afresh
    p.write16(PS_FIELD(current_bank), 1);
    player::PlayerState expected = p.state();
    player::model::PlayTick tick = play_tick(p);
    EXPECT_EQ(tick.output_started, 0) << "output started before the wait";
    ASSERT_TRUE(player::model::start_up_wait_over(expected));
    const uint64_t ticks = p.machine().irq_count(0);
    ASSERT_TRUE(p.run_to(first_bank)) << p.last().message;
    ASSERT_EQ(p.machine().irq_count(0), ticks) << "a tick between the wait and the first bank";
    player::model::start_output(expected, tick);
    const player::PlayerState after = p.state();
    EXPECT_EQ(after.tick_countdown, expected.tick_countdown) << "countdown " << c.countdown;
    EXPECT_EQ(std::memcmp(&after, &expected, sizeof after), 0) << "countdown " << c.countdown;
    EXPECT_EQ(play_tick(p).output_started, tick.output_started) << "countdown " << c.countdown;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DriftHandler, testing::Values(Mode::Normal, Mode::Fast),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

}  // namespace
}  // namespace platform_test
