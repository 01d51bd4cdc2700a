/*
 * Fakes the probe loops and tick hooks around one shared Rig and the global player_state.
 * Simulated time moves when tick() runs: a probe snapshots the state, takes its count from the
 * rig, then runs one tick, which raises the stop request. Setups in which a real probe or wait
 * would hang throw std::logic_error instead. The state outlives a single test, so reset() has to
 * run before each.
 */
#include "tests/unit/player_timing_doubles.h"

#include <stdexcept>

#include "dos/dos.h"
#include "player/interrupts.h"
#include "player/output.h"
#include "player/state.h"
#include "player/timing.h"
#include "tests/unit/fake_dos.h"

player::PlayerState player_state;

namespace timing_test {
namespace {
Rig* current = nullptr;
constexpr uint8_t kInitialPicMask = 0xB8;
constexpr uint8_t kInitialSpeakerPort = 0x30;
}  // namespace

Rig& rig() {
  if (!current) current = new Rig;
  return *current;
}

void reset() {
  // References kept from an earlier rig() call dangle after this.
  delete current;
  current = new Rig;
  fake::reset();
  fake::platform().port_values[dos::kPicMask] = kInitialPicMask;
  fake::platform().port_values[dos::kSpeakerPort] = kInitialSpeakerPort;
  player_state = player::PlayerState{};
  player_state.pulse_period = 16;
  player_state.output_port = dos::kSpeakerPort;
  player_state.on_value = 2;
  player_state.bank_count = 1;
}

void tick() {
  if (!player_state.tick_handler_installed) return;  // the BIOS's own INT 1Ch does nothing
  // The guard keeps the countdown from wrapping below 0; ticks after it has run out raise the stop
  // request again.
  if (player_state.tick_countdown > 0) --player_state.tick_countdown;
  if (player_state.tick_countdown == 0) {
    player_state.stop_request = 1;
    player_state.remaining_count = 1;
  }
}

}  // namespace timing_test

using timing_test::rig;


namespace {
uint16_t run_probe(bool wide) {
  const auto& s = player_state;
  timing_test::Probe p{wide,
                       s.pulse_period,
                       s.pulse_table[0],
                       s.step_pattern,
                       s.tick_countdown,
                       s.stop_request,
                       s.loop_patch.off,
                       s.loop_patch.seg,
                       s.tick_handler_installed != 0,
                       fake::platform().interrupts,
                       dos::inb(dos::kPicMask)};
  // A machine model never runs out of counts as a script does, so this cap ends a calibration that
  // fails to settle.
  if (rig().probes.size() >= 1000) throw std::logic_error("calibration never ends");
  rig().probes.push_back(p);
  rig().events.push_back("probe");
  if (!p.handler_installed || p.countdown != 1)
    throw std::logic_error("probe started without a tick to end it: it would never return");
  uint16_t count;
  if (rig().machine) {
    count = rig().machine(p);
  } else {
    if (rig().counts.empty()) throw std::logic_error("more probes than scripted counts");
    count = rig().counts.front();
    rig().counts.pop_front();
  }
  // Leaves the countdown at 0: the caller must set it back to 1 before another probe, or the check
  // above throws.
  timing_test::tick();  // the tick that ends the probe
  return count;  // as the loops return it: 0 stands for "no advance" and is mapped by the caller
}
}  // namespace

extern "C" {
uint16_t probe_loop() { return run_probe(player_state.fast_mode != 0); }
uint16_t probe_loop_wide() { return run_probe(true); }

void hook_tick(uint16_t offset) {
  rig().events.push_back("hook");
  // A repeated hook is logged but keeps the first offset.
  if (player_state.tick_handler_installed) return;
  player_state.tick_handler_installed = 1;
  rig().hooked_offset = offset;
}
void unhook_tick() {
  rig().events.push_back("unhook");
  player_state.tick_handler_installed = 0;
}
void countdown_tick_handler() {}
void drift_tick_handler() {}

void wait_for_countdown(uint16_t value) {
  rig().events.push_back("wait");
  // Ticks only lower the countdown: from 3, waiting for 1 takes two ticks, while waiting for 4
  // ends in the throw.
  for (int ticks = 0; player_state.tick_countdown != value; ++ticks) {
    if (ticks > 8 || !player_state.tick_handler_installed)
      throw std::logic_error("waiting for a countdown that no tick brings");
    timing_test::tick();
  }
}

void restore_speaker_port() {
  rig().events.push_back("restore");
  rig().pic_mask_at_restore = dos::inb(dos::kPicMask);
}
}
