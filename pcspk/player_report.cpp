/*
 * Runs the emulated program from one of the player's symbols to the next and copies PlayerState at
 * each stop, because later stages overwrite fields such as pulse_period. The stages must be passed
 * in order: calibration, playback start, then the end of play, where the port-write log between
 * two instruction counts is turned into cycles and rates. Every route out of a run goes through
 * finish(), which adds the clock and exit figures. The formatter works from the collected figures
 * alone and never touches the machine.
 */
#include "pcspk/player_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <vector>

#include "dos/dos.h"
#include "pcspk/grouped.h"
#include "player/notice.h"
#include "player/rate_class.h"
#include "player/speed_table.h"
#include "player/tick_wait.h"
#include "player/state.h"
#include "player/drift_ticks.h"
#include "player/timing_limits.h"

namespace pcspk {
namespace {

constexpr uint16_t kSpeakerPort = SPEAKER_PORT;
constexpr uint16_t kPicMask = PIC_MASK;
constexpr uint8_t kPicIrq0 = PIC_IRQ0;
// Timer ticks a second when channel 0 divides by the full 65536: about 18.2 on a PC.
constexpr double kTicksPerSecond = double(pcsim::kPitClockHz) / 65536;

// The player's SpeedTable, read from the emulated memory (the program may not be ours).
constexpr const char* kSpeedTableSymbol = "SpeedTable";
constexpr uint16_t kFullSpeed = 100;

// What the player records of its calibration (data of its own, beside PlayerState).
constexpr const char* kOutcomeSymbol = "calibration_outcome";
constexpr const char* kPassesSymbol = "calibration_passes";
constexpr const char* kCountSymbol = "calibration_count";

}  // namespace

// The count is in samples a tick, so it is scaled by the ticks in ten seconds and then brought
// back to one second.
double PlayerFigures::out_of_reach_rate() const {
  return calibration_count * double(player::kTicksPerTenSeconds) / player::kTenths;
}

// Ticks the emulated time should have produced less those the BIOS counted. Ten seconds should
// give about 182; if the count moved by 150, the lag is about 32.
double PlayerFigures::clock_lag_ticks() const {
  return run_seconds * kTicksPerSecond - double(bios_ticks_after - bios_ticks_before);
}

// Symbol offsets are relative to the load module, so base_ is its linear address: segment 0x1000
// gives 0x10000. state_ is computed from base_, which must therefore stay declared before it. The
// machine and the symbol table are held by reference and must outlive the watch.
PlayerWatch::PlayerWatch(pcsim::Machine& machine, const pcsim::SymbolTable& symbols)
    : machine_(machine),
      symbols_(symbols),
      base_(uint32_t(machine.load_segment()) * 16),
      state_(base_ + symbols.at("player_state")) {}

uint32_t PlayerWatch::address(const char* symbol) const { return base_ + symbols_.at(symbol); }
uint16_t PlayerWatch::read16(std::size_t offset) const { return machine_.read16(field(offset)); }
uint8_t PlayerWatch::read8(std::size_t offset) const { return machine_.read8(field(offset)); }

// Empty means the symbol was reached and the caller may go on; a result means the run ended for
// another reason, and callers pass it straight to finish().
std::optional<pcsim::RunResult> PlayerWatch::stop_at(const char* symbol) {
  pcsim::RunResult r = machine_.run_until(address(symbol));
  if (r.reason == pcsim::StopReason::Breakpoint) return std::nullopt;
  return r;
}

// Offsets come from the PlayerState compiled in here, so they hold only while its layout matches
// the one the emulated player uses.
#define FIELD(name) offsetof(player::PlayerState, name)

// Called at the stop on apply_speed_factor, so pulse_period is still the calibrated one;
// read_playback_start() reads the same field again once the factor has been applied.
void PlayerWatch::read_calibration() {
  figures_.calibrated = true;
  figures_.slow_machine = read8(FIELD(slow_machine));
  figures_.fast_mode = read8(FIELD(fast_mode));
  figures_.loop_speed = read16(FIELD(loop_speed));
  figures_.target_per_tick = read16(FIELD(target_per_tick));
  figures_.calibrated_period = read16(FIELD(pulse_period));
  const auto outcome = symbols_.find(kOutcomeSymbol);
  const auto passes = symbols_.find(kPassesSymbol);
  const auto count = symbols_.find(kCountSymbol);
  // The three symbols are used together or not at all. Without them the outcome stays Unknown and
  // the report adds nothing about how calibration ended.
  if (outcome && passes && count) {
    switch (machine_.read8(base_ + *outcome)) {
      case player::kCalibrationConverged: figures_.calibration_outcome = PlayerFigures::Outcome::Converged; break;
      case player::kCalibrationPassLimitReached: figures_.calibration_outcome = PlayerFigures::Outcome::PassLimit; break;
      case player::kCalibrationOutOfReach: figures_.calibration_outcome = PlayerFigures::Outcome::OutOfReach; break;
      default: break;
    }
    figures_.calibration_passes = machine_.read16(base_ + *passes);
    figures_.calibration_count = machine_.read16(base_ + *count);
  }
}

void PlayerWatch::read_playback_start() {
  figures_.played = true;
  figures_.sample_rate = read16(FIELD(sample_rate));
  figures_.speed_setting = read16(FIELD(speed_setting));
  figures_.playback_period = read16(FIELD(pulse_period));
  figures_.playback_target = read16(FIELD(playback_target));
  figures_.step_pattern = read16(FIELD(step_pattern));
  figures_.speed_percent = kFullSpeed;
  if (auto table = symbols_.find(kSpeedTableSymbol)) {
    // Settings past the table take its last entry, as in the player. With ten settings an entry,
    // 115 gives index 11, which is 95 % in the standard table.
    uint16_t index = figures_.speed_setting / player::kSpeedSettingsPerEntry;
    if (index > player::kLastSpeedIndex) index = player::kLastSpeedIndex;
    figures_.speed_percent = machine_.read8(base_ + *table + index);
  }
  // The percentage stretches the output period, so the rate moves the other way: 8000 Hz at 200 %
  // is asked to play at 4000 Hz.
  figures_.asked_rate = double(figures_.sample_rate) * kFullSpeed / figures_.speed_percent;
}

// The one reading of the pulse table's layout: the page of PlayerState::pulse_tables that
// pulse_page selects, kPulseEntries entries, each a word whose first spin count is the whole word in
// fast mode (the word-count loops) and its low byte otherwise (the byte-count loops keep the second
// count in the high byte).
unsigned PlayerWatch::read_table_widths() const {
  // A table word of 0x1234 counts as 0x1234 in fast mode and as 0x34 otherwise, so fast_mode must
  // have been read by read_calibration() before this runs.
  constexpr uint16_t kWholeWord = 0xFFFF;
  constexpr uint16_t kLowByte = 0x00FF;
  const uint16_t first_count = figures_.fast_mode ? kWholeWord : kLowByte;
  const std::size_t page = FIELD(pulse_tables) + read8(FIELD(pulse_page)) * sizeof(player::PlayerState::pulse_tables[0]);
  std::set<uint16_t> firsts;
  // The set merges equal counts, so entries that share a first count add only one width.
  for (std::size_t i = 0; i < player::kPulseEntries; ++i)
    firsts.insert(uint16_t(read16(page + i * sizeof(uint16_t)) & first_count));
  return unsigned(firsts.size());
}

// start and end are instruction counts, the unit of the logged write times, and clock.seconds()
// converts them. The period, table and mask flag are read from memory as it stands, so the machine
// must still be stopped where play ended.
void PlayerWatch::read_playback_end(uint64_t start, uint64_t end) {
  const pcsim::Clock& clock = machine_.clock();
  figures_.final_period = read16(FIELD(pulse_period));
  figures_.table_widths = read_table_widths();
  figures_.drift_finished = read8(FIELD(saved_pic_mask_stored)) != 0;
  figures_.play_start = clock.seconds(start);
  figures_.play_end = clock.seconds(end);

  // A write counts if it touches either byte of the period word: a word written one byte below it
  // does, a byte written at period_at + 2 does not. The log has these writes because run_to_play()
  // set the watch.
  const uint32_t period_at = field(FIELD(pulse_period));
  for (const auto& w : machine_.writes_seen())
    if (w.time > start && w.time <= end && w.address < period_at + 2 && w.address + w.size > period_at)
      ++figures_.drift_corrections;

  // Two writes per output cycle. The one whose place in the cycle does not depend on the sample
  // times it: the first in the byte-count loop, the second in the word-count loop.
  std::vector<uint64_t> cycle_times;
  std::size_t speaker_writes = 0;
  // Which write of each pair is timed: numbers 0, 2, 4 and so on in normal mode, 1, 3, 5 and so on
  // in fast mode, counted from the start of play.
  const std::size_t timed = figures_.fast_mode ? 1 : 0;
  uint64_t masked_at = 0;
  for (const auto& w : port_writes()) {
    if (w.time <= start || w.time > end) continue;
    if (w.port == kSpeakerPort) {
      if (speaker_writes++ % 2 == timed) cycle_times.push_back(w.time);
    } else if (w.port == kPicMask && (w.value & kPicIrq0) && masked_at == 0) {
      // Only the first write that masks IRQ0 is kept; masked_at stays 0 when there is none, which
      // the settled rate below relies on.
      masked_at = w.time;
      figures_.timer_masked_at = clock.seconds(w.time);
    }
  }
  // Whole cycles only: 7 writes make 3, the unpaired last one being dropped.
  figures_.output_cycles = speaker_writes / 2;
  const double per_sample = player::cycles_per_sample(figures_.step_pattern);
  figures_.samples_played = double(figures_.output_cycles) / per_sample;
  if (!cycle_times.empty()) figures_.first_output = clock.seconds(cycle_times.front());
  // Samples a second over the cycles timed from `from` on, and the span they cover.
  auto rate_from = [&](uint64_t from, double& span) {
    // The binary search needs the times in ascending order, which they have because the log is in
    // order.
    const auto first = std::lower_bound(cycle_times.begin(), cycle_times.end(), from);
    // One time bounds no cycle, so the rate is 0 and the span keeps its initial 0, which also
    // avoids a division by zero.
    if (cycle_times.end() - first < 2) return 0.0;
    span = clock.seconds(cycle_times.back() - *first);
    // The times mark cycle boundaries, so 5 of them over 0.001 s are 4 cycles, or 4000 a second;
    // at 2 cycles a sample that is 2000 samples a second.
    return double(cycle_times.end() - first - 1) / span / per_sample;
  };
  figures_.achieved_rate = rate_from(0, figures_.output_seconds);
  const auto settled_span = uint64_t(kSettledTicks / kTicksPerSecond * double(clock.ips));
  // Without a masking the window is the last kSettledTicks ticks before the end. The comparison
  // keeps the unsigned subtraction from wrapping when the whole run is shorter than that.
  const uint64_t settled_from = masked_at ? masked_at : end > settled_span ? end - settled_span : 0;
  figures_.settled_rate = rate_from(settled_from, figures_.settled_seconds);
}

// A caller that filters streamed writes relies on this test, so it must accept each port that the
// figures are read from.
bool PlayerWatch::kept_port(uint16_t port) { return port == kSpeakerPort || port == kPicMask; }

// output_cycles decides whether a key came before or during play, so read_play() has to run first
// wherever play is to be measured. The key flag and the exit code count only when the program
// really exited.
pcsim::RunResult PlayerWatch::finish(pcsim::RunResult r) {
  figures_.bios_ticks_after = machine_.bios_ticks();
  figures_.run_seconds = machine_.seconds();
  const bool exited = r.reason == pcsim::StopReason::Exited;
  const bool keyed = exited && read8(FIELD(key_stopped)) != 0;
  figures_.key_before_play = keyed && figures_.output_cycles == 0;
  figures_.key_in_play = keyed && figures_.output_cycles > 0;
  figures_.no_tick = exited && machine_.exit_code() == player::kExitNoTick;
  return r;
}

void PlayerWatch::read_play() {
  figures_.ticks_during_play = machine_.irq_count(0) - irq0_at_play_;
  read_playback_end(play_start_, machine_.instructions());
}

// The BIOS count and the write watch are set up before anything runs, so that the clock figures
// cover the whole run and no change of the period is missed.
std::optional<pcsim::RunResult> PlayerWatch::run_to_play() {
  figures_.bios_ticks_before = machine_.bios_ticks();
  const uint32_t period_at = field(FIELD(pulse_period));
  machine_.watch_writes(period_at, period_at + 2);

  if (auto r = stop_at("probe_loop_speed")) return r;
  const uint64_t speed_probe_start = machine_.instructions();
  figures_.calibration_start = machine_.seconds();
  if (auto r = stop_at("calibrate_period")) return r;
  std::size_t writes = 0;
  for (const auto& w : port_writes())
    if (w.time > speed_probe_start && w.port == kSpeakerPort) ++writes;
  // The write that restores the port is taken off before pairing: 201 writes make 100 cycles. Zero
  // is handled apart because the unsigned subtraction would wrap.
  figures_.speed_probe_cycles = writes ? (writes - 1) / 2 : 0;  // and one restore of the port
  if (auto r = stop_at("probe_loop")) return r;
  // Read on the first arrival at the probe loop, while the field still holds the starting period.
  figures_.first_probe_period = read16(FIELD(pulse_period));
  if (auto r = stop_at("apply_speed_factor")) return r;
  read_calibration();
  if (auto r = stop_at("play_banks")) return r;
  read_playback_start();
  play_start_ = machine_.instructions();
  irq0_at_play_ = machine_.irq_count(0);
  return std::nullopt;
}

pcsim::RunResult PlayerWatch::run() {
  if (auto r = run_to_play()) return finish(*r);
  if (auto r = stop_at("unhook_keyboard")) {  // the run stopped during play: what it played so far
    read_play();
    figures_.play_cut = true;
    return finish(*r);
  }
  // Play is measured at this stop, before the program runs on, so that play_end is the end of the
  // sound and not of the program.
  read_play();
  return finish(machine_.run());
}

pcsim::RunResult PlayerWatch::run_past_drift() {
  if (auto r = run_to_play()) return finish(*r);
  // Counted from the start of play: the latest tick at which the timer is masked, plus the ticks
  // over which the settled rate is measured.
  const double stop = machine_.seconds() + (player::kArmedTick + kSettledTicks) / kTicksPerSecond;
  const pcsim::RunResult r = machine_.run_until_time(stop);
  if (r.reason == pcsim::StopReason::TimeLimit) {
    read_play();
    figures_.play_cut = true;
  }
  return finish(r);
}

#undef FIELD

// The early returns are ordered: a missing tick or a key can end the run before calibration, so
// both are tested before the plain "ended before it calibrated", which would hide the cause.
std::string format_player_report(const PlayerFigures& f) {
  // Channel 0 wraps twice a tick (player/tick_wait.h).
  const std::string kNoTick = fmt::format("no timer tick came in the {:.2f} s it waited for one: it put the machine "
                                          "back and ended with code {}",
                                          player::kTickWaitWrapLimit / 2.0 / kTicksPerSecond, player::kExitNoTick);
  if (f.no_tick && !f.played) return fmt::format("  player: {}\n", kNoTick);
  if (f.key_before_play) return "  player: a key stopped it before play: the sound never started\n";
  if (!f.calibrated) return "  player: ended before it calibrated\n";
  std::string out;
  out += fmt::format("  player: {} machine (BIOS model byte), {} mode; speed probe {} cycles a tick, loop speed {}\n",
                     f.slow_machine ? "slow" : "not a slow", f.fast_mode ? "fast" : "normal",
                     grouped(f.speed_probe_cycles), grouped(f.loop_speed));
  std::string outcome;
  const std::string probes = fmt::format("{} probe{}", f.calibration_passes, f.calibration_passes == 1 ? "" : "s");
  switch (f.calibration_outcome) {
    case PlayerFigures::Outcome::Converged:
      outcome = fmt::format(", converged in {}", probes);
      break;
    case PlayerFigures::Outcome::PassLimit:
      outcome = fmt::format(", the best measured after {} (the limit)", probes);
      break;
    case PlayerFigures::Outcome::OutOfReach:
      outcome = fmt::format("; the machine cannot reach the rate: plays at the shortest measured period, {} Hz",
                            grouped(uint64_t(f.out_of_reach_rate() + 0.5)));
      break;
    case PlayerFigures::Outcome::Unknown:
      break;
  }
  out += fmt::format("  calibration: {} samples a tick; pulse period {} (started from {}){}\n",
                     grouped(f.target_per_tick), grouped(f.calibrated_period), grouped(f.first_probe_period), outcome);
  if (!f.played) return out + "  playback: not reached\n";
  out += fmt::format("  playback: speed setting {} ({} %), pulse period {}, {} samples a tick\n", f.speed_setting,
                     f.speed_percent, grouped(f.playback_period), grouped(f.playback_target));
  const std::string corrections =
      f.drift_corrections == 0 ? "no correction" : fmt::format("{} correction{}", f.drift_corrections,
                                                               f.drift_corrections == 1 ? "" : "s");
  if (f.drift_finished)
    out += fmt::format("  drift: {}, pulse period {}; timer masked {:.2f} s into play, for {:.2f} s\n", corrections,
                       grouped(f.final_period), f.timer_masked_at - f.play_start, f.masked_seconds());
  else
    out += fmt::format("  drift: {}; play ended before the timer was masked\n", corrections);
  if (f.play_cut)
    out += fmt::format("  play: cut short by the stop at {:.3f} s, {:.3f} s after it began\n", f.play_end,
                       f.play_end - f.play_start);
  if (f.key_in_play)
    out += fmt::format("  play: a key stopped the sound at {:.3f} s, {:.3f} s after it began\n", f.play_end,
                       f.play_end - f.play_start);
  if (f.no_tick) out += fmt::format("  play: never started: {}\n", kNoTick);
  // Adding 0.5 before the cast rounds to the nearest whole number. The error is signed: 7960 Hz
  // played for 8000 asked prints as -0.50 %.
  out += fmt::format("  sample rate: {} Hz played ({} samples in {:.3f} s) for {} Hz asked ({:+.2f} %)\n",
                     grouped(uint64_t(f.achieved_rate + 0.5)), grouped(uint64_t(f.samples_played + 0.5)),
                     f.output_seconds, grouped(uint64_t(f.asked_rate + 0.5)), f.rate_error() * 100);
  return out;
}

}  // namespace pcspk
