// Stand-ins for what the timing calibration drives: the probe loops (scripted counts, or a model
// machine), the tick hooks, the countdown wait (a simulated tick) and the speaker port. Every call
// is logged with the state it found, so a test can check the order of the steps.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace timing_test {

// The state a probe found when it started.
struct Probe {
  bool wide;           // the word-count probe ran
  uint16_t period;
  uint16_t entry0;
  uint16_t pattern;
  uint16_t countdown;
  uint8_t stop_request;
  uint16_t patch_off, patch_seg;
  bool handler_installed;
  bool interrupts;
  uint8_t pic_mask;
};

struct Rig {
  // The count a probe returns: the model when set, else the next scripted count.
  std::function<uint16_t(const Probe&)> machine;
  std::deque<uint16_t> counts;
  std::vector<Probe> probes;
  std::vector<std::string> events;  // "hook", "unhook", "wait", "probe", "restore"
  uint16_t hooked_offset = 0;
  uint8_t pic_mask_at_restore = 0;
};

Rig& rig();
// Fresh player state (start values), fake platform (PIC mask 0xB8, port 0x61 0x30) and rig.
void reset();

// The simulated timer tick: what countdown_tick_handler does.
void tick();

}  // namespace timing_test
