// The real player in the emulated PC, stopped at its own routines and labels (from player.sym) so
// that a test can read and set PlayerState, override the bank table or step pattern before play,
// and read the port-write log of one stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pcsim/machine.h"
#include "pcsim/symbols.h"
#include "player/state.h"

#define PS_FIELD(name) offsetof(player::PlayerState, name)

namespace play_rig {

constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint64_t kNormalIps = 2'000'000;   // the speed probe stays below its fast-mode count
constexpr uint64_t kFastIps = 25'000'000;    // well above it

struct Sound {
  std::vector<uint8_t> samples;
  uint16_t rate = 11025;
  uint16_t volume = 100;  // levels as recorded
  uint16_t speed = 106;   // 100 %
};

// n samples of a constant value, and two tones (300 Hz and 1,100 Hz) around the middle level.
Sound constant_sound(uint32_t n, uint8_t value, uint16_t rate = 11025);
double tones_value(double index, uint16_t rate);
Sound tones_sound(uint32_t n, uint16_t rate);

const pcsim::SymbolTable& symbols();
const std::vector<uint8_t>& player_image();

// The sound image of a Sound (unpacked) around the built player image.
std::vector<uint8_t> image_of(const Sound& s);

class Player {
 public:
  Player(const Sound& sound, pcsim::Config config);
  // Any sound image.
  Player(std::span<const uint8_t> image, pcsim::Config config);

  pcsim::Machine& machine() { return machine_; }
  const pcsim::Machine& machine() const { return machine_; }
  uint32_t address(std::string_view symbol) const { return base_ + symbols().at(symbol); }
  uint32_t field(std::size_t offset) const { return state_ + uint32_t(offset); }

  // Runs until the machine is about to execute the symbol (also when it stands there already);
  // false (with the result kept in last()) if it stopped for another reason.
  bool run_to(std::string_view symbol);
  pcsim::RunResult finish();  // to the program's exit
  const pcsim::RunResult& last() const { return last_; }
  // Standing at the entry of a routine (a near call): runs until its caller goes on after it.
  bool run_to_return();
  // Standing at the entry of an interrupt handler: runs until the interrupted code goes on.
  bool run_to_interrupted();

  pcsim::Registers registers() const { return machine_.registers(); }
  uint16_t ax() const { return uint16_t(machine_.registers().eax); }
  player::PlayerState state() const;

  uint8_t read8(std::size_t offset) const { return machine_.read8(field(offset)); }
  uint16_t read16(std::size_t offset) const { return machine_.read16(field(offset)); }
  void write8(std::size_t offset, uint8_t v);
  void write16(std::size_t offset, uint16_t v);

  // At the play routine's entry: makes the run use the byte-count or the word-count loop, whatever
  // calibration chose, with the pulse table rebuilt in that loop's format. True if it had to.
  bool use_loop(bool word_count);

  std::size_t port_writes() const { return machine_.port_writes().size(); }
  // Writes to port `port` with log index in [from, to).
  std::vector<pcsim::PortWrite> writes_to(uint16_t port, std::size_t from, std::size_t to) const;

 private:
  pcsim::Machine machine_;
  uint32_t base_;
  uint32_t state_;
  pcsim::RunResult last_{pcsim::StopReason::Breakpoint, ""};
};

// What the player's readings of timer channel 0 (a latch command, then the two bytes) in the
// port-write log from index `from` on gave: the channel as the BIOS left it (mode 3, 65,536), which
// the player never reprograms, latched at each command's time.
std::vector<uint16_t> channel0_readings(const Player& p, std::size_t from = 0);

// The pulse entries the player model builds for a level table, a period and a mode.
std::vector<uint16_t> expected_pulse_table(const std::vector<uint8_t>& levels, uint16_t period, bool fast);
// The first spin count of a sample value, from the model's table.
uint16_t first_count(const std::vector<uint8_t>& levels, uint8_t sample, uint16_t period);

}  // namespace play_rig
