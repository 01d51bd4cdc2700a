#include "pcspk/make_warnings.h"

#include <fmt/format.h>

#include <algorithm>

#include "pcspk/carrier.h"
#include "pcspk/gain_cap.h"
#include "pcspk/machine_outlook.h"
#include "pcspk/sample_encoding.h"

namespace pcspk {
namespace {

// Spin steps per output cycle that the 16 MHz 386SX of `pcspk run --machine 386sx-16` keeps at a
// rate of one cycle per sample, times the rate: about 60 at 22,050 Hz, 43 at 30,000 Hz, 27 at
// 44,100 Hz (measured in the emulated PC).
constexpr double kSlowMachineStepsTimesRate = 1.3e6;

std::string hz(double f) { return fmt::format("{} Hz", uint64_t(f + 0.5)); }

std::string quiet_rates(const SoundFacts& f) {
  const QuietRates q = nearest_quiet_rates(f.rate, f.speed_percent);
  auto rate = [&](uint16_t r) { return fmt::format("{} (carrier {})", hz(r), hz(carrier_hz(r, f.speed_percent))); };
  if (q.below && q.above) return fmt::format("the nearest rates that avoid it are {} and {}", rate(*q.below), rate(*q.above));
  if (q.above) return fmt::format("the nearest rate that avoids it is {}", rate(*q.above));
  if (q.below) return fmt::format("the nearest rate that avoids it is {}", rate(*q.below));
  return "no rate avoids it at this speed setting";
}

std::string widths_advice(const SoundFacts& f, const FewWidths& w) {
  auto at = [&](const RateWidths& r) {
    return fmt::format("{} gives {} width{} ({}{})", hz(r.rate), r.widths, r.widths == 1 ? "" : "s",
                       bits_text(r.widths), carrier_inaudible(r.rate, f.speed_percent) ? "" : "; its carrier within hearing");
  };
  const RateAdvice& a = w.advice;
  if (a.below && a.above) return fmt::format("{}, and {}", at(*a.below), at(*a.above));
  if (a.below) return at(*a.below);
  if (a.above) return at(*a.above);
  return fmt::format("no rate gives it {} at these settings", kFewWidths);
}

}  // namespace

std::vector<std::string> make_warnings(const SoundFacts& f) {
  std::vector<std::string> out;
  const std::size_t n = f.unfaded.size();
  const auto at_rest = std::size_t(std::count(f.unfaded.begin(), f.unfaded.end(), kRestLevel));
  // The held gain is why the sound is near silence, if it is: that warning says all.
  if (f.capped_gain_db)
    out.push_back(fmt::format(
        "the audio is near silence: normalising it would take a gain of {:+.1f} dB, which turns its noise floor "
        "into full-scale sound, so the gain is held at {:+.1f} dB; give --gain {:.1f} to normalise it all the same",
        *f.capped_gain_db, kMaxNormalizingGainDb, *f.capped_gain_db));
  else if (n > 0 && at_rest == n)
    out.push_back(fmt::format(
        "the stored sound is silent: every sample is at the rest level {:#04x}, so the speaker plays nothing but "
        "its carrier; check the input (if it is only very quiet, leave normalising on or give a larger --gain)",
        kRestLevel));
  else if (n > 0 && double(at_rest) >= kAlmostAllAtRest * double(n))
    out.push_back(fmt::format(
        "{:.1f} % of the stored samples are at the rest level {:#04x}: the sound is almost silent on the speaker{}",
        100.0 * double(at_rest) / double(n), kRestLevel,
        f.packed ? "; drop --packed (16 levels) or raise the level with --gain" : "; raise the level with --gain"));
  if (f.volume == 0)
    out.push_back(
        "--volume 0 flattens every level to the middle one: the image plays as near silence; give --volume 1 to "
        "200 for sound (100 keeps the levels as recorded)");
  if (f.clipped > kFewClipped)
    out.push_back(fmt::format(
        "{} samples ({:.2f} %) clip at the ends of the player's range; lower --gain, or leave out --gain and "
        "--no-normalize so that the peak fits the range",
        f.clipped, n ? 100.0 * double(f.clipped) / double(n) : 0.0));
  if (!carrier_inaudible(f.rate, f.speed_percent))
    out.push_back(fmt::format(
        "at {} the player's carrier is {} ({:g} output cycle{} per sample{}), within hearing: the speaker whines "
        "through the whole sound; {}",
        hz(f.rate), hz(carrier_hz(f.rate, f.speed_percent)), cycles_per_sample(f.rate),
        cycles_per_sample(f.rate) == 1 ? "" : "s",
        f.speed_percent == 100 ? "" : fmt::format(", at {} % of the period", f.speed_percent), quiet_rates(f)));
  if (f.rate > kHighestSteadyRate)
    out.push_back(fmt::format(
        "{} is above {}: the player gives every sample a single output cycle of {:.1f} µs, and on slower machines "
        "few spin steps fit into it, so the speaker tells fewer levels apart (about {} on a 16 MHz 386SX, against "
        "some 60 at {}), and the slowest cannot reach the rate at all and play it slower (the table of machines says "
        "how much slower); choose {} or less for such machines",
        hz(f.rate), hz(kHighestSteadyRate), 1e6 / f.rate, unsigned(kSlowMachineStepsTimesRate / f.rate + 0.5),
        hz(kHighestSteadyRate), hz(kHighestSteadyRate)));
  if (f.few_widths) {
    const unsigned w = f.few_widths->widths;
    out.push_back(fmt::format(
        "{} plays {} with {} pulse width{} ({}), fewer than {}: the sound comes out little better than 1-bit there; "
        "{}",
        f.few_widths->machine, hz(f.rate), w, w == 1 ? "" : "s", bits_text(w), kFewWidths,
        widths_advice(f, *f.few_widths)));
  }
  return out;
}

}  // namespace pcspk
