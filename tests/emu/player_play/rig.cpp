#include "tests/emu/player_play/rig.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>

#include "dos/dos.h"
#include "model/player/output.h"
#include "pcsim/pit.h"
#include "pcspk/sound_image.h"

namespace play_rig {
namespace {

constexpr double kMid = 128;
constexpr double kLowHz = 300, kHighHz = 1100;
constexpr double kLowAmplitude = 70, kHighAmplitude = 40;

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error(std::string("cannot open ") + path);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<uint8_t> image_of(const Sound& s) {
  const pcspk::SoundHeader h = pcspk::make_sound_header(uint32_t(s.samples.size()), s.rate, false, s.speed, s.volume);
  return pcspk::assemble_sound_image(player_image(), symbols(), h, s.samples);
}

Sound constant_sound(uint32_t n, uint8_t value, uint16_t rate) {
  return Sound{.samples = std::vector<uint8_t>(n, value), .rate = rate};
}

double tones_value(double index, uint16_t rate) {
  const double t = index / rate;
  return kMid + kLowAmplitude * std::sin(2 * std::numbers::pi * kLowHz * t) +
         kHighAmplitude * std::sin(2 * std::numbers::pi * kHighHz * t);
}

Sound tones_sound(uint32_t n, uint16_t rate) {
  Sound s{.samples = {}, .rate = rate};
  s.samples.resize(n);
  for (uint32_t i = 0; i < n; ++i) s.samples[i] = uint8_t(std::lround(tones_value(i, rate)));
  return s;
}

const pcsim::SymbolTable& symbols() {
  static const pcsim::SymbolTable t = pcsim::SymbolTable::load(PLAYER_SYM);
  return t;
}

const std::vector<uint8_t>& player_image() {
  static const std::vector<uint8_t> image = read_file(PLAYER_BIN);
  return image;
}

Player::Player(const Sound& sound, pcsim::Config config) : Player(image_of(sound), std::move(config)) {}

Player::Player(std::span<const uint8_t> image, pcsim::Config config) : machine_(std::move(config)) {
  machine_.load(image);
  base_ = uint32_t(machine_.load_segment()) * 16;
  state_ = base_ + symbols().at("player_state");
}

bool Player::run_to_return() {
  const pcsim::Registers r = machine_.registers();
  const uint16_t ret = machine_.read16(uint32_t(r.ss) * 16 + uint16_t(r.esp));
  last_ = machine_.run_until(uint32_t(r.cs) * 16 + ret);
  return last_.reason == pcsim::StopReason::Breakpoint;
}

bool Player::run_to_interrupted() {
  const pcsim::Registers r = machine_.registers();
  const uint32_t frame = uint32_t(r.ss) * 16 + uint16_t(r.esp);
  const uint16_t ip = machine_.read16(frame), cs = machine_.read16(frame + 2);
  last_ = machine_.run_until(uint32_t(cs) * 16 + ip);
  return last_.reason == pcsim::StopReason::Breakpoint;
}

player::PlayerState Player::state() const {
  player::PlayerState s;
  const auto bytes = machine_.read(state_, sizeof s);
  std::memcpy(&s, bytes.data(), sizeof s);
  return s;
}

bool Player::run_to(std::string_view symbol) {
  const uint32_t target = address(symbol);
  const pcsim::Registers r = machine_.registers();
  if (uint32_t(r.cs) * 16 + r.ip == target) {
    last_ = machine_.run_for(1);  // step off the breakpoint first
    if (last_.reason == pcsim::StopReason::Error || last_.reason == pcsim::StopReason::Exited) return false;
  }
  last_ = machine_.run_until(target);
  return last_.reason == pcsim::StopReason::Breakpoint;
}

pcsim::RunResult Player::finish() {
  last_ = machine_.run();
  return last_;
}

void Player::write8(std::size_t offset, uint8_t v) { machine_.write(field(offset), std::span(&v, 1)); }
void Player::write16(std::size_t offset, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  machine_.write(field(offset), b);
}

bool Player::use_loop(bool word_count) {
  if (read8(PS_FIELD(fast_mode)) == (word_count ? 1 : 0)) return false;
  std::vector<uint8_t> levels(player::kLevels);
  for (int i = 0; i < player::kLevels; ++i) levels[i] = read8(PS_FIELD(level_table) + i);
  write8(PS_FIELD(fast_mode), word_count ? 1 : 0);
  // Every page in the other format, for the periods the player chose.
  for (int k = 0; k < player::kPulsePages; ++k) {
    const auto table = expected_pulse_table(levels, read16(PS_FIELD(page_periods) + 2 * k), word_count);
    const std::size_t page = PS_FIELD(pulse_tables) + std::size_t(k) * sizeof(player::PlayerState::pulse_tables[0]);
    for (int i = 0; i < player::kPulseEntries; ++i) write16(page + 2 * i, table[i]);
  }
  return true;
}

std::vector<pcsim::PortWrite> Player::writes_to(uint16_t port, std::size_t from, std::size_t to) const {
  std::vector<pcsim::PortWrite> out;
  const auto& log = machine_.port_writes();
  for (std::size_t i = from; i < to && i < log.size(); ++i)
    if (log[i].port == port) out.push_back(log[i]);
  return out;
}

std::vector<uint16_t> channel0_readings(const Player& p, std::size_t from) {
  std::vector<uint16_t> out;
  const pcsim::Machine& m = p.machine();
  const auto& log = m.port_writes();
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].port != PIT_CONTROL || log[i].value != PIT_LATCH_CHANNEL0) continue;
    pcsim::Pit timer;
    const uint64_t now = m.clock().pit_clocks(log[i].time);
    timer.write(PIT_CONTROL, PIT_LATCH_CHANNEL0, now);
    const uint8_t low = timer.read(PIT_CHANNEL0, now);
    out.push_back(uint16_t(timer.read(PIT_CHANNEL0, now) << 8 | low));
  }
  return out;
}

std::vector<uint16_t> expected_pulse_table(const std::vector<uint8_t>& levels, uint16_t period, bool fast) {
  player::PlayerState s{};
  for (int i = 0; i < player::kLevels; ++i) s.level_table[i] = levels.at(i);
  s.fast_mode = fast ? 1 : 0;
  player::model::build_pulse_table(s, period);
  std::vector<uint16_t> t(player::kPulseEntries);
  for (int i = 0; i < player::kPulseEntries; ++i) t[i] = s.pulse_tables[0][i];
  return t;
}

// The word-count format holds the first count whole.
uint16_t first_count(const std::vector<uint8_t>& levels, uint8_t sample, uint16_t period) {
  return expected_pulse_table(levels, period, true).at(sample / 2);
}

}  // namespace play_rig
