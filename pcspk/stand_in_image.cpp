#include "pcspk/stand_in_image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pcspk/level_table.h"
#include "pcspk/playing_time.h"
#include "pcspk/sample_encoding.h"
#include "player/bank_layout.h"

namespace pcspk {
namespace {

constexpr double kFullSpeed = 100;
constexpr uint8_t kHighNibble = player::kHighNibble;
constexpr unsigned kNibbleShift = player::kNibbleShift;
constexpr uint32_t kMaxSamples = BankTable::kMaxBanks * BankTable::kFullBank;

}  // namespace

unsigned PlayedSound::speed_percent() const {
  return pcspk::speed_percent(speed).value_or(player::SpeedTable[player::kLastSpeedIndex]);
}

double PlayedSound::asked_rate() const { return rate * kFullSpeed / speed_percent(); }

PlayedSound played_sound(const SoundHeader& h, std::span<const uint8_t> stored) {
  PlayedSound s{.rate = h.sample_rate, .speed = h.speed, .volume = h.volume, .bank0 = {}};
  const BankTable played = banks_played(h);
  if (played.count() == 0) return s;
  const std::size_t n = played.lengths.front();
  auto byte = [&](std::size_t i) { return i < stored.size() ? stored[i] : uint8_t{0}; };
  s.bank0.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!h.packed()) {
      s.bank0[i] = byte(i);
    } else {  // the earlier sample in the high nibble, each expanded to v × 16
      const uint8_t b = byte(i / 2);
      s.bank0[i] = i % 2 == 0 ? uint8_t(b & kHighNibble) : uint8_t(b << kNibbleShift);
    }
  }
  return s;
}

std::optional<PlayedSound> played_sound_in(std::span<const uint8_t> file, const EmbeddedPlayer& player) {
  pcsim::MzHeader mz;
  try {
    mz = pcsim::parse_mz(file);
  } catch (const pcsim::MzError&) {
    return std::nullopt;
  }
  const auto module = file.subspan(std::min<std::size_t>(file.size(), mz.header_bytes()));
  const uint32_t area = sample_area_offset(player.sound_position);
  if (!player.begins(module) || module.size() < uint64_t(player.sound_position) + SoundHeader::kSize)
    return std::nullopt;
  const SoundHeader h = decode_sound_header(module.subspan(player.sound_position));
  return played_sound(h, module.subspan(std::min<std::size_t>(area, module.size())));
}

std::vector<uint8_t> stand_in_image(const EmbeddedPlayer& player, const PlayedSound& sound) {
  if (sound.bank0.empty()) throw std::invalid_argument("a stand-in image needs samples in bank 0");
  const double rate = std::max(sound.asked_rate(), kStandInFloorRate);
  const auto wanted = std::min<uint32_t>(kMaxSamples, uint32_t(std::ceil(rate * kStandInSeconds)));
  // Filling with the rounded mean keeps it: the mean of the whole moves from bank 0's own towards
  // that rounded value, and so rounds to it again.
  std::vector<uint8_t> bank0 = sound.bank0;
  if (bank0.size() < std::min<uint32_t>(wanted, BankTable::kFullBank))
    bank0.resize(std::min<uint32_t>(wanted, BankTable::kFullBank), mean_level(sound.bank0));
  std::vector<uint8_t> samples = bank0;
  while (samples.size() < wanted) samples.insert(samples.end(), bank0.begin(), bank0.end());
  samples.resize(std::max<std::size_t>(bank0.size(), wanted));  // all of bank 0, no more than wanted after it
  const std::vector<uint8_t> stored = encode_samples(samples, false);
  const SoundHeader header = make_sound_header(uint32_t(stored.size()), sound.rate, false, sound.speed, sound.volume);
  return assemble_sound_image(player.image, player.symbols, header, stored);
}

}  // namespace pcspk
