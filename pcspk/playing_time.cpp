/*
 * Turns a sample count, a rate and a speed setting into seconds; a zero rate or a setting past the
 * table gives nothing instead of a number.
 */
#include "pcspk/playing_time.h"

namespace pcspk {
namespace {
constexpr double kPercent = 100.0;
}  // namespace

std::optional<unsigned> speed_percent(uint16_t speed) {
  if (speed > kMaxSpeedSetting) return std::nullopt;
  return player::SpeedTable[speed / player::kSpeedSettingsPerEntry];
}

std::optional<double> nominal_seconds(uint64_t samples, uint16_t sample_rate) {
  if (sample_rate == 0) return std::nullopt;
  return double(samples) / sample_rate;
}

std::optional<double> playing_seconds(uint64_t samples, uint16_t sample_rate, uint16_t speed) {
  auto nominal = nominal_seconds(samples, sample_rate);
  auto percent = speed_percent(speed);
  if (!nominal || !percent) return std::nullopt;
  // Speed 50 picks entry 5, 150 percent: 8,000 samples at 8,000 Hz last 1.5 s.
  return *nominal * *percent / kPercent;
}

}  // namespace pcspk
