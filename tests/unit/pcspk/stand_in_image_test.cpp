// The stand-in image the machine table runs: the sound's header settings, bank 0 as the player plays
// it (and so the same mean, which the level table follows), long enough to play past the drift
// correction at any rate.
#include "pcspk/stand_in_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pcsim/mz.h"
#include "pcspk/level_table.h"
#include "player/speed_table.h"

namespace pcspk {
namespace {

PlayedSound sound_of(std::vector<uint8_t> bank0, uint16_t rate = 11025, uint16_t speed = 106) {
  return PlayedSound{.rate = rate, .speed = speed, .volume = 150, .bank0 = std::move(bank0)};
}

PlayedSound read_back(const PlayedSound& s) {
  const auto back = played_sound_in(stand_in_image(embedded_player(), s), embedded_player());
  EXPECT_TRUE(back.has_value());
  return back.value_or(PlayedSound{});
}

TEST(PlayedSound, ExpandsAPackedBank0AsThePlayerDoes) {
  const SoundHeader h = make_sound_header(3, 8000, true, 106, 200);
  const std::vector<uint8_t> stored = {0x12, 0xF8, 0x80};
  EXPECT_EQ(played_sound(h, stored).bank0, (std::vector<uint8_t>{0x10, 0x20, 0xF0, 0x80, 0x80, 0x00}));
}

TEST(PlayedSound, TakesBank0OnlyAndPlaysALaterSettingAsTheTablesLastEntry) {
  const SoundHeader h = make_sound_header(70000, 8000, false, 250, 200);
  const std::vector<uint8_t> stored(70000, 0x42);
  const PlayedSound s = played_sound(h, stored);
  EXPECT_EQ(s.bank0.size(), BankTable::kFullBank);
  EXPECT_EQ(s.speed_percent(), player::SpeedTable[player::kLastSpeedIndex]);
  EXPECT_DOUBLE_EQ(s.asked_rate(), 16000);
}

// Filling a short bank 0 with its rounded mean keeps that mean, also where it lies on a half (the
// player rounds halves up) or just off one.
TEST(StandInImage, KeepsTheMeanOfBank0) {
  const std::vector<std::vector<uint8_t>> banks = {
      {0, 1}, {127, 128}, {0, 0, 1}, {200, 201, 201}, {0xFF}, {0x00, 0xFF, 0x80, 0x81, 0x7F},
  };
  for (const auto& bank0 : banks) {
    const PlayedSound back = read_back(sound_of(bank0));
    EXPECT_EQ(mean_level(back.bank0), mean_level(bank0)) << int(bank0.front()) << " … (" << bank0.size() << ")";
    EXPECT_TRUE(std::equal(bank0.begin(), bank0.end(), back.bank0.begin()));
  }
}

TEST(StandInImage, KeepsTheSettingsAndLastsPastTheDriftCorrection) {
  for (const auto& [rate, speed] : {std::pair{1000, 106}, std::pair{22050, 106}, std::pair{65535, 209}}) {
    const PlayedSound s = sound_of(std::vector<uint8_t>(50, 0x90), uint16_t(rate), uint16_t(speed));
    const auto image = stand_in_image(embedded_player(), s);
    const auto back = read_back(s);
    EXPECT_EQ(back.rate, rate);
    EXPECT_EQ(back.speed, speed);
    EXPECT_EQ(back.volume, s.volume);
    const auto module = std::span(image).subspan(pcsim::parse_mz(image).header_bytes());
    const SoundHeader h = decode_sound_header(module.subspan(embedded_player().sound_position));
    EXPECT_FALSE(h.packed());
    EXPECT_GE(double(banks_played(h).samples_played()), std::ceil(s.asked_rate() * kStandInSeconds)) << rate;
  }
}

TEST(StandInImage, KeepsAFullBank0AsItIs) {
  std::vector<uint8_t> bank0(BankTable::kFullBank);
  for (std::size_t i = 0; i < bank0.size(); ++i) bank0[i] = uint8_t(i * 7);
  EXPECT_EQ(read_back(sound_of(bank0, 44100)).bank0, bank0);
}

}  // namespace
}  // namespace pcspk
