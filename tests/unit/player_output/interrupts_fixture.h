// A fresh PlayerState with its start values and a fresh stand-in platform for every test, and
// scripted stand-ins for the drift arithmetic that drift_tick_handler's body calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/state.h"
#include "tests/unit/fake_dos.h"

namespace player_test {

// What the drift arithmetic stand-ins answer, and what they were asked.
struct DriftScript {
  uint16_t difference = 0;       // drift_difference's result
  bool close_enough = false;     // drift_close_enough's result
  uint16_t corrected_period = 0; // drift_corrected_period's result
  std::vector<uint16_t> offsets_seen;  // arguments of drift_difference
  int corrections = 0;           // calls of drift_corrected_period
};
DriftScript& drift_script();

class PlayerStateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  fake::Platform& platform() { return fake::platform(); }
};

}  // namespace player_test
