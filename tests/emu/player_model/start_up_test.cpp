// The real player's start-up stages against the model's, from the same load module: the whole
// PlayerState when calibration is about to begin (or at the exit, for a sound with nothing to
// play) and every byte of the memory block from bank 0 on, for sounds at every bank edge, packed
// and not, more than six banks, and memory blocks that end at and around the edges.
#include <gtest/gtest.h>

#include <optional>

#include "model/player/run.h"
#include "model/player/timing.h"
#include "player/sound_header.h"
#include "tests/emu/player_model/model_rig.h"

namespace model_test {
namespace {

using play_rig::Player;

constexpr uint32_t kBank = 0x10000;
constexpr std::size_t kMzMinAlloc = 0x0A;

struct StartCase {
  uint32_t stored;
  uint8_t packed_flag;
  uint32_t claimed = 0;                // the header's sample length; 0: the bytes stored
  std::optional<uint16_t> room = {};  // paragraphs from bank 0 to the end of memory; none: all there is
};

std::string name_of(const StartCase& c) {
  std::string n = (c.packed_flag == 1 ? "Packed" : "Flag" + std::to_string(c.packed_flag) + "_") + std::to_string(c.stored);
  if (c.claimed) n += "Claimed" + std::to_string(c.claimed);
  if (c.room) n += "Room" + std::to_string(*c.room);
  return n;
}

class StartUpAgainstModel : public testing::TestWithParam<StartCase> {};

TEST_P(StartUpAgainstModel, SameStateAndSamples) {
  const StartCase& c = GetParam();
  pcsim::Config config;
  config.max_seconds = 10;
  auto exe = image_of({.stored = pattern_bytes(c.stored), .claimed = c.claimed, .packed_flag = c.packed_flag});
  const uint32_t position = play_rig::symbols().at("__sound_position");
  if (c.room) {
    const uint16_t bank0 = uint16_t(config.psp_segment + 0x10 + (position + player::kSoundHeaderSize + 15) / 16);
    config.memory_top = uint16_t(bank0 + *c.room);
    exe[kMzMinAlloc] = exe[kMzMinAlloc + 1] = 0;  // let DOS start it in whatever memory there is
  }
  Player p(exe, config);
  player::model::Memory memory = memory_of(p.machine());
  const pcsim::FarAddress keyboard = p.machine().vector(0x09);  // the BIOS's, which the start hooks

  player::PlayerState s = player::kStartState;
  player::model::probe_machine_class(s, config.model_byte);
  const player::model::StartUp outcome = player::model::start_up(s, memory, position);

  const bool calibrates = p.run_to("calibrate");
  ASSERT_EQ(calibrates, outcome == player::model::StartUp::Calibrate) << p.last().message;
  if (!calibrates) {
    ASSERT_EQ(p.last().reason, pcsim::StopReason::Exited) << p.last().message;
    EXPECT_EQ(p.machine().exit_code(), player::model::exit_code(outcome));
  }
  // The key handler is in place from the start (the early exits put the vector back).
  s.saved_keyboard_vector = {keyboard.off, keyboard.seg};
  s.keyboard_hooked = calibrates ? player::kFlagSet : 0;
  const player::PlayerState real = p.state();
  EXPECT_EQ(differences(real, s), "");

  const uint32_t from = uint32_t(s.bank_bases[0]) * 16;
  const uint32_t to = uint32_t(p.machine().block_end()) * 16;
  if (from < to) {
    const auto real_bytes = p.machine().read(from, to - from);
    const auto model_bytes = memory.bytes(s.bank_bases[0], 0, to - from);
    std::size_t i = 0;
    while (i < real_bytes.size() && real_bytes[i] == model_bytes[i]) ++i;
    EXPECT_EQ(i, real_bytes.size()) << "memory from bank 0 differs at +" << i << ": real " << int(real_bytes[i])
                                    << ", model " << int(model_bytes[i]);
  }
}

// Every bank edge of the table as read (multiples of 65,536 and one either side), the edges where
// unpacking doubles into a further bank (32,768 and its multiples), the six-bank limits, and the
// header's flag: only exactly 1 unpacks.
INSTANTIATE_TEST_SUITE_P(
    BankEdges, StartUpAgainstModel,
    testing::Values(StartCase{0, 0}, StartCase{0, 1}, StartCase{1, 0}, StartCase{1, 1}, StartCase{2, 1},
                    StartCase{3, 1}, StartCase{0x7FFF, 1}, StartCase{0x8000, 1}, StartCase{0x8001, 1},
                    StartCase{0xFFFF, 0}, StartCase{0xFFFF, 1}, StartCase{kBank, 0}, StartCase{kBank, 1},
                    StartCase{kBank + 1, 0}, StartCase{kBank + 1, 1}, StartCase{0x17FFF, 1},
                    StartCase{0x18000, 1}, StartCase{0x18001, 1}, StartCase{2 * kBank - 1, 0},
                    StartCase{2 * kBank, 0}, StartCase{2 * kBank, 1}, StartCase{2 * kBank + 1, 1},
                    StartCase{0x28000, 1}, StartCase{3 * kBank - 1, 1}, StartCase{3 * kBank, 1},
                    StartCase{3 * kBank + 1, 1}, StartCase{4 * kBank, 1}, StartCase{5 * kBank + 7, 0},
                    StartCase{6 * kBank - 1, 0}, StartCase{6 * kBank, 0}, StartCase{6 * kBank + 1, 0},
                    StartCase{7 * kBank, 0}, StartCase{40'000, 2}, StartCase{40'000, 255}),
    [](const auto& info) { return name_of(info.param); });

// Memory blocks that end inside, at and around the banks, for header lengths beyond the stored
// bytes (the image's minimum allocation set to 0, so that DOS starts it in whatever there is; the
// stored bytes themselves are always loaded).
INSTANTIATE_TEST_SUITE_P(
    MemoryEdges, StartUpAgainstModel,
    testing::Values(StartCase{0x8000, 1, kBank, 0x0900}, StartCase{0x8000, 1, kBank, 0x0FFF},
                    StartCase{0x8000, 1, kBank, 0x1000}, StartCase{0x8000, 1, kBank, 0x1001},
                    StartCase{0x8000, 1, kBank, 0x1800}, StartCase{0x8000, 1, kBank, 0x1FFF},
                    StartCase{0x8000, 1, kBank, 0x2000}, StartCase{0x8000, 0, 3 * kBank, 0x0900},
                    StartCase{0x8000, 0, 3 * kBank, 0x1000}, StartCase{0x8000, 0, 3 * kBank, 0x1001},
                    StartCase{0x8000, 0, 3 * kBank, 0x1800}, StartCase{0x8000, 0, 3 * kBank, 0x2FFF},
                    StartCase{0x8000, 0, 3 * kBank, 0x3000}, StartCase{0x8000, 1, 3 * kBank, 0x3000},
                    StartCase{0x8000, 1, 3 * kBank, 0x4001}, StartCase{0x8000, 1, 5 * kBank, 0x5FFF},
                    StartCase{0x8000, 1, 5 * kBank, 0x6000}),
    [](const auto& info) { return name_of(info.param); });

// The notice check comes before any stage: an altered notice leaves the state as loaded.
TEST(StartUpAgainstModel, AlteredNoticeEndsBeforeAnyStage) {
  auto exe = image_of({.stored = pattern_bytes(5000), .packed_flag = 1});
  const std::size_t notice = 512 + play_rig::symbols().at("player_state") + offsetof(player::PlayerState, notice_text);
  exe[notice + 8] ^= 0x01;
  Player p(exe, {});
  player::model::Memory memory = memory_of(p.machine());
  player::PlayerState s = p.state();  // the altered notice as loaded
  const player::model::StartUp outcome =
      player::model::start_up(s, memory, play_rig::symbols().at("__sound_position"));
  EXPECT_EQ(outcome, player::model::StartUp::NoticeAltered);
  ASSERT_EQ(p.finish().reason, pcsim::StopReason::Exited) << p.last().message;
  EXPECT_EQ(p.machine().exit_code(), player::model::exit_code(outcome));
  EXPECT_EQ(differences(p.state(), s), "");
}

}  // namespace
}  // namespace model_test
