// Helpers of the tests of the real player's use of the machine: its vectors, handlers, ports and
// interrupt mask, each stopped at the routine concerned.
#pragma once

#include <cstdint>
#include <vector>

#include "pcsim/machine.h"
#include "tests/emu/player_play/rig.h"

namespace platform_test {

enum class Mode { Normal, Fast };

constexpr uint8_t kIntKeyboard = 0x09;
constexpr uint8_t kIntSystem = 0x15;
constexpr uint8_t kIntUserTick = 0x1C;
constexpr uint8_t kIntDos = 0x21;
constexpr uint8_t kPicIrq0 = 0x01;
constexpr uint8_t kPicIrq1 = 0x02;
constexpr uint8_t kNop = 0x90;
constexpr uint8_t kSpace = 0x39;

// A machine whose speed makes calibration choose the loop of `mode`.
pcsim::Config config_for(Mode mode);
const char* mode_name(Mode mode);

// 1.5 s of two tones at 5,000 Hz (one sample every four cycles), unpacked.
play_rig::Sound test_sound();

// The player's code (from its first byte to __code_end) as the machine holds it now, and as built.
std::vector<uint8_t> code_now(const play_rig::Player& p);
std::vector<uint8_t> code_as_built();

// The far address a symbol of the player has in the loaded program.
pcsim::FarAddress far_symbol(const play_rig::Player& p, const char* symbol);

// Replacements for the BIOS's INT 15h, installed in free low memory before the program runs. Each
// first notes the ES, BX and AX it was called with (see int15_call()).
enum class Int15 {
  ChainMasking,    // sets the `mask` bits at the PIC, then goes on to the BIOS's own service
  TableWithCarry,  // a configuration table (model byte `value`) but the carry flag set
  NoTableNoCarry,  // AH = 0 and carry clear, ES:BX as they came
};
void install_int15(pcsim::Machine& m, Int15 kind, uint8_t value = 0);
// Interrupts of no device of the emulated PC, masked as a BIOS may leave them: the player keeps
// these bits wherever it writes the mask.
constexpr uint8_t kOtherIrqs = 0xB8;
struct Int15Call {
  uint16_t es, bx, ax;
};
Int15Call int15_call(const pcsim::Machine& m);

// Runs to the next entry of `routine` and on to its return (or, for an interrupt handler's body,
// the same), calling `at_entry` in between. False if the program never got there.
template <typename F>
bool through(play_rig::Player& p, const char* routine, F at_entry) {
  if (!p.run_to(routine)) return false;
  at_entry();
  return p.run_to_return();
}

}  // namespace platform_test
