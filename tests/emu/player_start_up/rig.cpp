/*
 * Builds a sound file from the player image, a header and test samples, runs it in the emulated PC
 * up to `calibrate`, and copies the player's state back to the host. Addresses come from the
 * symbol table, so the image and the symbols must belong to the same build. Both are loaded on
 * first use and shared by later calls.
 */
#include "tests/emu/player_start_up/rig.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace start_up_emu {
namespace {

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error(std::string("cannot open ") + path);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Turns an offset in the loaded image into an offset in the file.
constexpr uint32_t kMzHeaderBytes = 512;

}  // namespace

const std::vector<uint8_t>& player_image() {
  // If reading throws, the static stays uninitialised and the next call tries again.
  static const std::vector<uint8_t> bytes = read_file(PLAYER_BIN);
  return bytes;
}

const pcsim::SymbolTable& player_symbols() {
  static const pcsim::SymbolTable symbols = pcsim::SymbolTable::load(PLAYER_SYM);
  return symbols;
}

uint32_t sound_position() { return player_symbols().at("__sound_position"); }

// The first term alone repeats every 16 samples; the shifts change the pattern at multiples of 256
// and 8192, so misplaced blocks show up. Sample 0 is 0, sample 256 is 1, and bank 1 starts with 8.
uint8_t nibble_at(uint32_t p) { return uint8_t((p * 7 + (p >> 8) + (p >> 13) * 3) & 0x0F); }

// Packed byte 0 holds samples 0 and 1, with values 0 and 7, and is therefore 0x07.
std::vector<uint8_t> stored_samples(uint32_t stored_bytes, bool packed) {
  std::vector<uint8_t> out(stored_bytes);
  for (uint32_t i = 0; i < stored_bytes; ++i)
    out[i] = packed ? uint8_t(nibble_at(2 * i) << 4 | nibble_at(2 * i + 1)) : uint8_t(nibble_at(i) << 4);
  return out;
}

pcspk::SoundHeader header(uint32_t stored_bytes, bool packed, uint16_t rate, uint16_t speed, uint16_t volume) {
  return pcspk::make_sound_header(stored_bytes, rate, packed, speed, volume);
}

std::vector<uint8_t> image(const pcspk::SoundHeader& h, const std::vector<uint8_t>& stored) {
  return pcspk::assemble_sound_image(player_image(), player_symbols(), h, stored);
}

std::size_t notice_file_offset() {
  return kMzHeaderBytes + player_symbols().at("player_state") + offsetof(player::PlayerState, notice_text);
}

// Symbols are offsets from the load segment, so this needs a machine with the program already
// loaded.
uint32_t symbol_linear(const pcsim::Machine& m, const char* name) {
  return uint32_t(m.load_segment()) * 16 + player_symbols().at(name);
}

// A raw byte copy, which relies on PlayerState having the same layout on the host as in the
// player.
player::PlayerState read_state(const pcsim::Machine& m) {
  player::PlayerState s;
  const auto bytes = m.read(symbol_linear(m, "player_state"), sizeof s);
  std::memcpy(&s, bytes.data(), sizeof s);
  return s;
}

std::vector<uint16_t> bank_lengths(const player::PlayerState& s) {
  std::vector<uint16_t> lengths;
  for (uint16_t k = 0; k < s.bank_count; ++k) lengths.push_back(s.bank_lengths[k]);
  return lengths;
}

std::vector<uint8_t> Started::sample_area(uint32_t n) const { return machine->read(bank0_linear(), n); }

// The callback runs after loading, when segments and symbols can be resolved, and before any
// instruction. State is read even when the run ends early, so callers check at_calibrate or the
// stop reason first.
Started start_up(const std::vector<uint8_t>& exe, pcsim::Config config,
                 const std::function<void(pcsim::Machine&)>& before_run, std::string_view command_tail) {
  Started s;
  s.machine = std::make_unique<pcsim::Machine>(config);
  s.machine->load(exe, command_tail);
  if (before_run) before_run(*s.machine);
  s.result = s.machine->run_until(symbol_linear(*s.machine, "calibrate"));
  s.at_calibrate = s.result.reason == pcsim::StopReason::Breakpoint;
  s.state = read_state(*s.machine);
  return s;
}

}  // namespace start_up_emu
