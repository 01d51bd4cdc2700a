// What the player decided while it ran in the emulated PC: its calibration figures, read from
// PlayerState at the stage boundaries (found through the player's symbol table), the pulse table
// play went on with, and the sample rate it achieved, measured from the port-write log. This is
// where pcspk reads the player's own state: what else it reports of the player is measured from
// the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pcsim/machine.h"
#include "pcsim/symbols.h"

namespace pcspk {

struct PlayerFigures {
  // Calibration, as it left PlayerState.
  bool calibrated = false;
  uint8_t slow_machine = 0;
  uint8_t fast_mode = 0;
  uint64_t speed_probe_cycles = 0;  // output cycles of the speed probe, from the port writes
  uint16_t loop_speed = 0;
  uint16_t target_per_tick = 0;
  uint16_t first_probe_period = 0;  // the period calibration started from
  uint16_t calibrated_period = 0;
  // How calibration ended, as the player records it (absent from players that do not).
  enum class Outcome { Unknown, Converged, PassLimit, OutOfReach };
  Outcome calibration_outcome = Outcome::Unknown;
  uint16_t calibration_passes = 0;  // probes run
  uint16_t calibration_count = 0;   // samples a tick of the pair the period came from

  // Playback.
  bool played = false;
  uint16_t sample_rate = 0;
  uint16_t speed_setting = 0;
  uint16_t speed_percent = 0;     // SpeedTable entry applied to the period
  uint16_t playback_period = 0;   // after the speed factor
  uint16_t final_period = 0;      // after the drift correction
  uint16_t playback_target = 0;
  uint16_t step_pattern = 0;
  unsigned drift_corrections = 0;
  bool drift_finished = false;    // the drift handler masked the timer
  uint64_t ticks_during_play = 0;  // IRQ0s delivered while the play routine ran
  double play_start = 0;          // seconds: the play routine's start
  double timer_masked_at = 0;     // seconds; 0 if the timer was never masked
  double play_end = 0;            // seconds: the play routine's return, or the stop of a run cut short
  bool play_cut = false;          // the run stopped (a time limit, an error) while the sound played
  double calibration_start = 0;   // seconds: the speed probe's start
  uint64_t output_cycles = 0;
  double output_seconds = 0;      // from the first output cycle to the last
  double first_output = 0;        // seconds: the first output cycle of play
  double samples_played = 0;      // output cycles / cycles per sample of the step pattern
  double achieved_rate = 0;       // samples per second from the first to the last output cycle
  double asked_rate = 0;          // the sound's rate at the speed setting's factor
  // Play once the drift correction is over (from the timer's masking on, or, where the timer was
  // never masked, over the last kSettledTicks ticks of play): the rate the rest of the sound plays at.
  double settled_rate = 0;
  double settled_seconds = 0;     // the span it was measured over
  unsigned table_widths = 0;      // distinct first spin counts in the pulse table play ended with

  // How a run ended that did not play its sound.
  bool key_before_play = false;  // a key came before play: the sound never started
  bool key_in_play = false;      // a key stopped the sound during play
  bool no_tick = false;             // a wait for a tick gave up: the player ended with kExitNoTick

  // The BIOS clock over the whole run.
  uint32_t bios_ticks_before = 0;
  uint32_t bios_ticks_after = 0;
  double run_seconds = 0;

  double rate_error() const { return asked_rate > 0 ? achieved_rate / asked_rate - 1 : 0; }
  // Pulse widths the final period leaves: the first spin count of a cycle runs from 1 to period - 1.
  unsigned pulse_widths() const { return final_period > 1 ? final_period - 1u : 0u; }
  // Samples a second at the shortest period calibration measured (what an out-of-reach machine plays).
  double out_of_reach_rate() const;
  double masked_seconds() const { return timer_masked_at > 0 ? play_end - timer_masked_at : 0; }
  // Ticks the BIOS clock is behind the emulated time.
  double clock_lag_ticks() const;
};

// The BIOS ticks over which play after the drift correction is measured when the run stops
// during play (PlayerWatch::run_past_drift): long enough that a cycle's jitter is well under 0.1 %
// of the span, short enough to cost little host time on the slowest machines.
inline constexpr unsigned kSettledTicks = 2;

// Runs a loaded sound image to its end, stopping at the player's stage boundaries to read its
// figures. The symbol table is the player's (offsets within the load module).
class PlayerWatch {
 public:
  PlayerWatch(pcsim::Machine& machine, const pcsim::SymbolTable& symbols);
  pcsim::RunResult run();
  // Runs it into play only: until the drift correction is over whatever the ticks do (the timer
  // is masked at the latest kArmedTick ticks into play) and kSettledTicks ticks more, or to the end
  // of the program if that comes first. The figures describe play up to the stop (play_cut).
  pcsim::RunResult run_past_drift();
  const PlayerFigures& figures() const { return figures_; }
  // The port writes to read the figures from when the machine streams its records (it keeps none):
  // those of the speaker port and the PIC's mask (kept_port()), in order. Kept by the caller.
  void read_port_writes_from(const std::vector<pcsim::PortWrite>& kept) { kept_writes_ = &kept; }
  static bool kept_port(uint16_t port);

 private:
  const std::vector<pcsim::PortWrite>& port_writes() const {
    return kept_writes_ ? *kept_writes_ : machine_.port_writes();
  }
  uint32_t address(const char* symbol) const;
  uint32_t field(std::size_t offset) const { return state_ + uint32_t(offset); }
  uint16_t read16(std::size_t offset) const;
  uint8_t read8(std::size_t offset) const;
  std::optional<pcsim::RunResult> stop_at(const char* symbol);
  std::optional<pcsim::RunResult> run_to_play();  // a result when the run stopped before play
  pcsim::RunResult finish(pcsim::RunResult r);
  void read_play();
  void read_calibration();
  unsigned read_table_widths() const;
  void read_playback_start();
  void read_playback_end(uint64_t start, uint64_t end);

  pcsim::Machine& machine_;
  const pcsim::SymbolTable& symbols_;
  uint32_t base_;
  uint32_t state_;
  PlayerFigures figures_;
  uint64_t play_start_ = 0;  // the count at the play routine's start
  uint64_t irq0_at_play_ = 0;
  const std::vector<pcsim::PortWrite>* kept_writes_ = nullptr;
};

// The figures as lines of text for the terminal.
std::string format_player_report(const PlayerFigures& f);

}  // namespace pcspk
