/*
 * Models what a listener hears of the speaker as two filters in series, a high-pass followed by a
 * low-pass, designed anew for the audio rate on each call. The same pair serves both for filtering
 * samples and for computing the gain at one frequency, so the two agree. The flat response
 * bypasses the filters altogether.
 */
#include "pcsim/speaker_response.h"

#include <complex>
// liquid-dsp's C header, with std::complex for its complex type.
#include <liquid/liquid.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace pcsim {
namespace {

// Butterworth design: no pass-band ripple, no stop-band figure (both unused for it).
constexpr float kRippleDb = 1.0f;
constexpr float kStopDb = 60.0f;

struct IirDeleter {
  void operator()(iirfilt_rrrf_s* q) const { iirfilt_rrrf_destroy(q); }
};
using Iir = std::unique_ptr<iirfilt_rrrf_s, IirDeleter>;

Iir butterworth(liquid_iirdes_bandtype band, unsigned order, double hz, unsigned rate) {
  // The design takes the corner as a fraction of the rate, which must stay below one half: 4300 Hz
  // at 11025 Hz gives 0.39 and passes, at 8000 Hz 0.54 and throws. A rate of 0 gives infinity and
  // throws too.
  const double fc = hz / double(rate);
  if (!(fc > 0 && fc < 0.5)) throw std::invalid_argument("the cone's corner lies beyond half the audio rate");
  Iir q(iirfilt_rrrf_create_prototype(LIQUID_IIRDES_BUTTER, band, LIQUID_IIRDES_SOS, order, float(fc), 0.0f,
                                      kRippleDb, kStopDb));
  if (!q) throw std::runtime_error("cannot design the cone's filter");
  return q;
}

std::vector<Iir> cone_filters(unsigned rate) {
  std::vector<Iir> f;
  f.push_back(butterworth(LIQUID_IIRDES_HIGHPASS, ConeModel::kHighPassOrder, ConeModel::kHighPassHz, rate));
  f.push_back(butterworth(LIQUID_IIRDES_LOWPASS, ConeModel::kLowPassOrder, ConeModel::kLowPassHz, rate));
  return f;
}

}  // namespace

std::optional<SpeakerResponse> parse_speaker_response(std::string_view name) {
  if (name == "flat") return SpeakerResponse::Flat;
  if (name == "cone") return SpeakerResponse::Cone;
  return std::nullopt;
}

const char* speaker_response_name(SpeakerResponse r) { return r == SpeakerResponse::Cone ? "cone" : "flat"; }

void apply_speaker_response(std::span<float> audio, unsigned rate, SpeakerResponse r) {
  if (r == SpeakerResponse::Flat || audio.empty()) return;
  // The filters start with no history on each call, so a recording must be passed whole; split
  // into blocks, it would get a start-up transient at every seam.
  for (const Iir& q : cone_filters(rate)) iirfilt_rrrf_execute_block(q.get(), audio.data(), unsigned(audio.size()), audio.data());
}

double speaker_response_gain(SpeakerResponse r, unsigned rate, double hz) {
  if (r == SpeakerResponse::Flat) return 1.0;
  double gain = 1.0;
  for (const Iir& q : cone_filters(rate)) {
    std::complex<float> h;
    iirfilt_rrrf_freqresponse(q.get(), float(hz / double(rate)), &h);
    gain *= std::abs(h);
  }
  return gain;
}

}  // namespace pcsim
