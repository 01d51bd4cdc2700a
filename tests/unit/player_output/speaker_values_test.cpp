// The first value of port 0x61 in a run is kept; the two written values clear the gate and carry
// the data bit, and keep the other bits. (That the port is read once and written back only when
// kept is checked on the real program.)
#include <cstdint>

#include "model/player/output.h"
#include "tests/unit/player_output/fixture.h"

namespace {

using output_test::OutputTest;

struct SpeakerCase {
  uint8_t port;
  uint8_t off;
  uint8_t on;
};

class SpeakerValuesTest : public OutputTest, public ::testing::WithParamInterface<SpeakerCase> {};

TEST_P(SpeakerValuesTest, OffClearsGateAndDataOnSetsData) {
  const SpeakerCase c = GetParam();
  state.output_port = 0;
  player::model::keep_speaker_port(state, c.port);
  player::model::set_speaker_values(state);
  EXPECT_EQ(state.kept_speaker_port, c.port);
  EXPECT_EQ(state.off_value, c.off);
  EXPECT_EQ(state.on_value, c.on);
  EXPECT_EQ(state.output_port, 0x61);
}

INSTANTIATE_TEST_SUITE_P(Values, SpeakerValuesTest,
                         ::testing::Values(SpeakerCase{0x4F, 0x4C, 0x4E}, SpeakerCase{0x4C, 0x4C, 0x4E},
                                           SpeakerCase{0x00, 0x00, 0x02}, SpeakerCase{0xFF, 0xFC, 0xFE}));

TEST_F(OutputTest, OnlyTheFirstValueIsKept) {
  player::model::keep_speaker_port(state, 0x4F);
  player::model::keep_speaker_port(state, 0x30);
  EXPECT_EQ(state.kept_speaker_port, 0x4F);
  EXPECT_EQ(state.speaker_port_kept, 1);
  player::model::set_speaker_values(state);
  EXPECT_EQ(state.off_value, 0x4C);
}

}  // namespace
