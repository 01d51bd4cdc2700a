// Test sound images around the built player image, run in the emulated PC up to the start of
// calibration (the start-up stages done), with PlayerState and the sample area read back.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <memory>
#include <vector>

#include "pcsim/machine.h"
#include "pcsim/symbols.h"
#include "pcspk/sound_image.h"
#include "player/state.h"

namespace spine_emu {

const std::vector<uint8_t>& player_image();
const pcsim::SymbolTable& player_symbols();
uint32_t sound_position();  // the player image's size

// The 4-bit value of sample p of a test sound, and the stored bytes holding `samples` of them
// (packed: two per byte, the earlier in the high nibble; unpacked: the 8-bit sample v × 16).
uint8_t nibble_at(uint32_t p);
std::vector<uint8_t> stored_samples(uint32_t stored_bytes, bool packed);

pcspk::SoundHeader header(uint32_t stored_bytes, bool packed, uint16_t rate = 11011, uint16_t speed = 106,
                          uint16_t volume = 200);
std::vector<uint8_t> image(const pcspk::SoundHeader& h, const std::vector<uint8_t>& stored);

// Offset of the MZ header's minimum-allocation word, and of the notice within the file.
constexpr std::size_t kMzMinAlloc = 0x0A;
std::size_t notice_file_offset();

struct Started {
  std::unique_ptr<pcsim::Machine> machine;
  pcsim::RunResult result;
  player::PlayerState state{};  // as the start-up stages left it (valid when stopped at calibrate)
  bool at_calibrate = false;

  uint32_t bank0_linear() const { return uint32_t(state.bank_bases[0]) * 16; }
  // Bytes of the sample area from bank base 0.
  std::vector<uint8_t> sample_area(uint32_t n) const;
};

// Loads the image and runs it until it reaches `calibrate` (or ends first); `before_run` sees the
// loaded machine first.
Started start_up(const std::vector<uint8_t>& exe, pcsim::Config config = {},
                 const std::function<void(pcsim::Machine&)>& before_run = {}, std::string_view command_tail = "");
player::PlayerState read_state(const pcsim::Machine& m);
std::vector<uint16_t> bank_lengths(const player::PlayerState& s);  // the entries in use
uint32_t symbol_linear(const pcsim::Machine& m, const char* name);

// The LevelTable the host model builds for these bank-0 samples and volume setting.
std::vector<uint8_t> model_level_table(const std::vector<uint8_t>& bank0, uint16_t volume);

}  // namespace spine_emu
