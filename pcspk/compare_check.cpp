/*
 * Judges from two measurements, length and loudness over time, whether a given audio can be the
 * source of the sound a run played, and words the warning if not. The two checks are independent
 * and share no state. Both return nothing when the figures cannot decide, so a missing warning
 * does not prove a match.
 */
#include "pcspk/compare_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pcspk {

std::optional<std::string> compare_mismatch(const std::string& name, double source_seconds,
                                            const PlayerFigures* player) {
  // A cut or disturbed play has no full length to compare with, and a rate of 0 would be divided
  // by below.
  if (!player || !player->played || player->play_cut || player->key_in_play || player->sample_rate == 0)
    return std::nullopt;
  const double sound = player->samples_played / player->sample_rate;
  // The larger allowance counts: a 1 s sound may differ by 0.1 s, a 10 s sound by 0.5 s; the share
  // takes over from 2 s.
  if (std::abs(source_seconds - sound) <= std::max(kCompareSlackSeconds, kCompareShare * sound)) return std::nullopt;
  return fmt::format("--compare {}: it lasts {:.2f} s, but the sound the run played lasts {:.2f} s: it is not the "
                     "image's source, or only part of it went into the image; the picture lines up their starts",
                     name, source_seconds, sound);
}

namespace {

constexpr std::size_t kFewestWindows = 8;
constexpr double kFlat = 1e-9;  // an envelope's variance below this: it does not change

// Root mean square of v[from, to); an empty range gives 0 instead of a division by zero.
double rms(std::span<const float> v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

}  // namespace

std::optional<std::string> compare_content_mismatch(const std::string& name, std::span<const float> render,
                                                    std::span<const float> source, unsigned rate, double offset,
                                                    double stretch) {
  const auto window = std::size_t(kEnvelopeWindowSeconds * rate);
  // A rate below 20 gives a window of 0 samples, with which the loop below would not advance.
  if (window == 0 || stretch <= 0) return std::nullopt;
  std::vector<double> a, b;  // the source's windows, and the render's where they played
  for (std::size_t from = 0; from + window <= source.size(); from += window) {
    // Both ends are computed from the source position, so rounding does not add up. With rate
    // 1000, offset 0.1 and stretch 2, source samples 50 to 100 lie at 200 to 300 in the render.
    const auto r_from = std::size_t(std::lround(offset * rate + double(from) * stretch));
    const auto r_to = std::size_t(std::lround(offset * rate + double(from + window) * stretch));
    if (r_to > render.size()) break;
    a.push_back(rms(source, from, from + window));
    b.push_back(rms(render, r_from, r_to));
  }
  if (a.size() < kFewestWindows) return std::nullopt;
  const double n = double(a.size());
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i] / n, mb += b[i] / n;
  double saa = 0, sbb = 0, sab = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    saa += (a[i] - ma) * (a[i] - ma), sbb += (b[i] - mb) * (b[i] - mb), sab += (a[i] - ma) * (b[i] - mb);
  const bool flat_a = saa / n < kFlat, flat_b = sbb / n < kFlat;
  if (flat_a && flat_b) return std::nullopt;
  // A correlation ignores overall gain, so a quieter render still matches. With one side flat the
  // quotient would have a divisor near 0; change against no change counts as 0, a mismatch.
  const double r = flat_a || flat_b ? 0 : sab / std::sqrt(saa * sbb);
  if (r >= kLeastEnvelopeCorrelation) return std::nullopt;
  return fmt::format("--compare {}: its loudness over time does not follow the sound the run played (envelopes "
                     "correlate {:.2f}): it is not the image's source",
                     name, r);
}

}  // namespace pcspk
