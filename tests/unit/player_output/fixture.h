// A PlayerState for the output stage's tests: zero but for a pulse period of 16 and the speaker
// port and on value of the start state.
#pragma once

#include <gtest/gtest.h>

#include "player/state.h"

namespace output_test {

class OutputTest : public ::testing::Test {
 protected:
  OutputTest() {
    state.pulse_period = 16;
    state.output_port = player::kSpeakerPortNumber;
    state.on_value = player::kSpeakerDataBit;
  }
  player::PlayerState state{};
};

}  // namespace output_test
