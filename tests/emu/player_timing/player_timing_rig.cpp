/*
 * Generates a sine tone as an unpacked sound, plays it with the real player in an emulated PC of a
 * given speed, and returns the figures a PlayerWatch gathers. The machine goes back with the
 * result, so a test can still inspect it after the run.
 */
#include "tests/emu/player_timing/player_timing_rig.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>

#include "pcsim/symbols.h"
#include "pcspk/sound_image.h"

namespace timing_rig {
namespace {

constexpr double kToneHz = 440;
// Around the middle level 128 this spans 28 to 228, so the samples fit in a byte without clamping.
constexpr double kAmplitude = 100;
constexpr uint8_t kMidLevel = 128;
constexpr uint16_t kVolume = 200;

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error(std::string("cannot open ") + path);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

const pcsim::SymbolTable& player_symbols() {
  static const pcsim::SymbolTable symbols = pcsim::SymbolTable::load(PLAYER_SYM);
  return symbols;
}

}  // namespace

std::vector<uint8_t> sound_image(const Sound& s) {
  static const std::vector<uint8_t> player = read_file(PLAYER_BIN);
  // Rounded, so that a product just below a whole number doesn't lose a sample.
  const auto n = uint32_t(std::lround(s.seconds * s.rate));
  std::vector<uint8_t> samples(n);
  for (uint32_t i = 0; i < n; ++i)
    samples[i] = uint8_t(kMidLevel + std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kToneHz * i / s.rate)));
  const pcspk::SoundHeader h = pcspk::make_sound_header(n, s.rate, false, s.speed, kVolume);
  return pcspk::assemble_sound_image(player, player_symbols(), h, samples);
}

PlayerRun run(const Sound& s, uint64_t ips, std::optional<uint8_t> model_byte) {
  PlayerRun r;
  pcsim::Config config;
  config.ips = ips;
  config.model_byte = model_byte;
  config.max_seconds = 30;
  // Held by pointer, so the machine stays at the same address when the result is returned.
  r.machine = std::make_unique<pcsim::Machine>(config);
  r.machine->load(sound_image(s));
  // Must be read before the run, as the reference for the mask found afterwards.
  r.pic_mask_before = r.machine->pic_mask();
  pcspk::PlayerWatch watch(*r.machine, player_symbols());
  r.result = watch.run();
  r.figures = watch.figures();
  return r;
}

}  // namespace timing_rig
