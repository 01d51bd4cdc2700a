// Timing calibration. The BIOS timer tick (18.2 per second) is the only clock: probes count output
// cycles between two ticks, and the pulse period is rescaled until one tick advances the sample
// rate / 18.2 samples. Figures per second and per tick convert by 182 / 10 and 10 / 182.
#include "player/timing.h"

#include "dos/dos.h"
#include "player/interrupts.h"
#include "player/output.h"
#include "player/state.h"

namespace player {


namespace {

constexpr uint16_t kTicksPerTenSeconds = 182;  // 18.2 ticks per second
constexpr uint16_t kTenths = 10;

constexpr uint8_t kSystemConfigurationFunction = 0xC0;  // INT 15h AH: table pointer in ES:BX
constexpr uint16_t kModelByteOffset = 2;
constexpr uint8_t kModelAt = 0xFC;     // the AT family
constexpr uint8_t kModelPs2_80 = 0xF8;  // PS/2 models 70 and 80

constexpr uint16_t kSpeedProbePeriod = 6;
constexpr uint16_t kSpeedProbeEntry = 3;        // 3 counts, then 6 - 3
constexpr uint16_t kLoopSpeedCountLimit = 3600;  // from here on nearest(N × 182 / 10) > 65535
constexpr uint16_t kSaturated = 0xFFFF;
constexpr uint16_t kNoAdvance = 0xFFFF;          // a probe count of 0 stands for this

constexpr uint16_t kSlowStartPeriod = 99;
constexpr uint16_t kFastStartPeriod = 1000;
constexpr uint16_t kNormalStartPeriod = 255;
constexpr uint16_t kCalibrationFirstCount = 2;  // entry 0's first spin during calibration

constexpr uint16_t kLongestNormalPeriod = 255;
constexpr uint16_t kShortestPeriod = 2;
constexpr uint16_t kPercent = 100;
constexpr uint16_t kDriftTolerance = 3;

// The fields the tick handlers write behind the compiler's back.
volatile PlayerState& shared() { return player_state; }

uint16_t distance(uint16_t a, uint16_t b) { return a > b ? a - b : b - a; }

void mask_keyboard() { dos::outb(dos::kPicMask, dos::inb(dos::kPicMask) | dos::kPicIrq1); }
void unmask_keyboard() {
  dos::outb(dos::kPicMask, dos::inb(dos::kPicMask) & static_cast<uint8_t>(~dos::kPicIrq1));
}

uint16_t handler_offset(void (*handler)()) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
}

// Installs countdown_tick_handler and returns right after the next tick.
void start_at_tick() {
  hook_tick(handler_offset(countdown_tick_handler));
  shared().tick_countdown = 1;
  wait_for_countdown(0);
}

// Arms the countdown handler for the next tick and clears the stop request it raised at the last.
void arm_probe() {
  shared().tick_countdown = 1;
  shared().stop_request = 0;
}

uint16_t probe_count(uint16_t steps) { return steps == 0 ? kNoAdvance : steps; }

// The period a calibration probe may run: entry 0 spins 2 and then the period − 2, which is exact
// only from 3 on, and in normal mode (8-bit counts, 0 spinning 256) only up to 258. Outside that a
// probe would time a different cycle than it stands for, so the probe runs at the nearest period
// the loop can time. The period kept for playback is not held here (apply_speed_factor holds it).
uint16_t hold_probe_period(uint16_t period) {
  if (period < kShortestProbePeriod) return kShortestProbePeriod;
  if (!player_state.fast_mode && period > kLongestNormalProbePeriod) return kLongestNormalProbePeriod;
  return period;
}

uint16_t calibration_entry(uint16_t period) {
  if (player_state.fast_mode) return kCalibrationFirstCount;
  const uint16_t second = (period - kCalibrationFirstCount) & 0xFF;
  return static_cast<uint16_t>(second << 8 | kCalibrationFirstCount);
}

// The playback target drives the drift correction's divisions; never let it be 0.
uint16_t drift_target() { return player_state.playback_target ? player_state.playback_target : 1; }

}  // namespace

uint16_t nearest(uint32_t n, uint16_t d) {
  if (d == 0 || (n >> 16) >= d) return kSaturated;  // where a 16-bit DIV would fault
  const uint16_t q = static_cast<uint16_t>(n / d);
  const uint32_t r = n % d;
  if (2 * r >= d) return q == kSaturated ? kSaturated : static_cast<uint16_t>(q + 1);
  return q;
}

uint16_t mul_div(uint16_t a, uint16_t b, uint16_t d) {
  const uint32_t n = static_cast<uint32_t>(a) * b;
  if (d == 0 || (n >> 16) >= d) return kSaturated;
  return static_cast<uint16_t>(n / d);
}

uint16_t hold_playback_period(uint16_t period) {
  if (period < kShortestPeriod) return kShortestPeriod;
  if (!player_state.fast_mode && period > kLongestNormalPeriod) return kLongestNormalPeriod;
  return period;
}

uint16_t drift_difference(uint16_t current_offset) {
  const uint16_t last = player_state.last_tick_offset;
  // Below the last offset the loop has moved into the next bank, a full bank playing 65535.
  const uint16_t d = current_offset >= last ? current_offset - last
                                            : current_offset + (kSaturated - last);
  player_state.last_tick_offset = current_offset;
  return d;
}

bool drift_close_enough(uint16_t difference) {
  return distance(difference, player_state.playback_target) <= kDriftTolerance;
}

uint16_t drift_corrected_period(uint16_t difference) {
  return hold_playback_period(mul_div(difference, player_state.pulse_period, drift_target()));
}

}  // namespace player

using namespace player;

void probe_machine_class() {
  dos::Regs in{};
  in.ax = static_cast<uint16_t>(kSystemConfigurationFunction << 8);
  in.ds = dos::ds();
  in.es = 0;  // the table pointer stays 0000:0000 where the service is missing
  in.bx = 0;
  dos::Regs out{};
  dos::intcall(dos::kIntSystem, &in, &out);  // the carry flag is not trusted: some BIOSes lie
  if (out.es == 0 && out.bx == 0) {
    player_state.slow_machine = 1;
    return;
  }
  const uint8_t model = dos::peekb(out.es, static_cast<uint16_t>(out.bx + kModelByteOffset));
  player_state.slow_machine = (model == kModelAt || model == kModelPs2_80) ? 0 : 1;
}

void probe_loop_speed() {
  mask_keyboard();
  player_state.pulse_period = kSpeedProbePeriod;
  player_state.pulse_table[0] = kSpeedProbeEntry;
  dos::sti();
  player_state.step_pattern = kPatternEvery;
  shared().loop_patch.off = 0;
  shared().loop_patch.seg = 0;

  start_at_tick();
  arm_probe();
  const uint16_t n = probe_count(probe_loop_wide());  // the word-count probe in either mode
  unhook_tick();
  restore_speaker_port();
  shared().stop_request = 0;

  if (n > kFastModeCountLimit) player_state.fast_mode = 1;
  player_state.loop_speed =
      n < kLoopSpeedCountLimit ? nearest(static_cast<uint32_t>(n) * kTicksPerTenSeconds, kTenths)
                               : kSaturated;
  unmask_keyboard();
}

// Left open by the design and decided here, so that no machine and no sound makes it hang or fault:
// - at most kCalibrationPassLimit probes (one tick each, under 2 s); a run that reaches the limit
//   without settling keeps the period of its best pair, nearest(best count × best period / T);
// - a probe runs at a period the loop times exactly (hold_probe_period); the period kept for
//   playback is the arithmetic's, which apply_speed_factor then holds to the playable bounds;
// - a sample rate below 10 Hz (a target of 0) is calibrated as 10 Hz, a target of 1;
// - a quotient beyond 16 bits saturates at 65535.
void calibrate_period(uint16_t rate) {
  const uint16_t pattern = step_pattern_for(rate_class_for(rate));
  mask_keyboard();

  uint16_t target = nearest(static_cast<uint32_t>(rate) * kTenths, kTicksPerTenSeconds);
  if (target == 0) target = 1;
  player_state.target_per_tick = target;

  uint16_t best_count = nearest(static_cast<uint32_t>(player_state.loop_speed) * kTenths,
                                kTicksPerTenSeconds);
  uint16_t best_period = kSpeedProbePeriod;
  uint16_t period = player_state.slow_machine ? kSlowStartPeriod
                    : player_state.fast_mode  ? kFastStartPeriod
                                              : kNormalStartPeriod;
  player_state.pulse_period = period;

  start_at_tick();
  for (uint16_t pass = 1;; ++pass) {
    period = hold_probe_period(period);
    player_state.pulse_period = period;
    player_state.pulse_table[0] = calibration_entry(period);
    arm_probe();
    player_state.step_pattern = pattern;
    uint16_t count = probe_count(probe_loop());
    shared().stop_request = 0;

    const uint16_t best_error = distance(best_count, target);
    const uint16_t error = distance(count, target);
    const uint16_t step = distance(period, best_period);
    bool last = false;
    if (error > best_error && step < 2) {
      count = best_count;  // the probe is dropped in favour of the best pair
      period = best_period;
    }
    if (step < 2) last = true;
    if (error <= best_error) {
      best_count = count;
      best_period = period;
    }
    if (distance(count, target) < 2) last = true;
    if (!last && pass >= kCalibrationPassLimit) {
      count = best_count;
      period = best_period;
      last = true;
    }
    period = nearest(static_cast<uint32_t>(count) * period, target);
    if (period == 0) period = 1;
    player_state.pulse_period = period;
    if (last) break;
  }

  unhook_tick();
  unmask_keyboard();
  restore_speaker_port();
}

// Speed settings of 210 and more play as the last entry, at 50 percent of the period.
void apply_speed_factor() {
  const uint16_t old = player_state.pulse_period;
  uint16_t index = player_state.speed_setting / kTenths;
  if (index > kLastSpeedIndex) index = kLastSpeedIndex;
  const uint16_t period = hold_playback_period(mul_div(SpeedTable[index], old, kPercent));
  player_state.pulse_period = period;
  const uint16_t target = mul_div(player_state.target_per_tick, old, period);
  player_state.playback_target = target ? target : 1;  // the drift correction divides by it
}
