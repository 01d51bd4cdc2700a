// The picture module (pcspk-picture.so): the picture of a run, drawn with cairo, the spectra
// computed with FFTW.
#include "pcspk/modules/picture.h"

#include <cairo.h>
#include <fftw3.h>
#include <fontconfig/fontconfig.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace pcspk {
namespace {

constexpr int kPictureWidth = 1600;
constexpr int kLeft = 100;  // room for the value axis
constexpr int kRight = 30;
constexpr int kTop = 64;    // the title
constexpr int kGap = 62;    // below a panel: its time ticks and axis name
constexpr int kBottom = 16;
constexpr int kWaveHeight = 300;
constexpr int kSpectrumHeight = 400;
constexpr int kFrame = 2048;      // spectrogram window (Hann), samples
constexpr double kFloorDb = -96;  // the darkest colour; 0 dB is a full-scale sine
constexpr double kFontSize = 15;
constexpr double kTitleSize = 19;
constexpr const char* kFont = "DejaVu Sans";

struct Rgb {
  double r, g, b;
};
constexpr Rgb kBackground{1, 1, 1}, kInk{0.1, 0.1, 0.1}, kGrid{0.85, 0.85, 0.85}, kWave{0.12, 0.32, 0.62},
    kSourceWave{0.15, 0.5, 0.25}, kCalibration{0.95, 0.85, 0.55};
// One colour per kind of mark, the same in every picture, in the legend's order; a label of no kind
// here is drawn in kInk.
struct MarkKind {
  const char* label;
  Rgb colour;
};
constexpr std::array<MarkKind, 8> kMarkKinds = {{{"calibration", {0.9, 0.45, 0}},
                                                 {"play start", {0.1, 0.55, 0.1}},
                                                 {"timer masked", {0, 0.5, 0.6}},
                                                 {"key", {0.8, 0.1, 0.1}},
                                                 {"key release", {0.95, 0.4, 0.6}},
                                                 {"play end", {0.55, 0.1, 0.7}},
                                                 {"exit", {0.4, 0.4, 0.4}},
                                                 {"stop", {0.2, 0.2, 0.2}}}};
constexpr double kLegendY = 50;  // below the title, right of the first panel's name
// Dark to light for quiet to loud.
constexpr std::array<Rgb, 5> kHeat = {{{0, 0, 0.02}, {0.28, 0.04, 0.45}, {0.78, 0.18, 0.3}, {0.99, 0.6, 0.1},
                                      {1, 1, 0.8}}};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PlanDeleter {
  void operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }
};

Rgb heat(double x) {
  x = std::clamp(x, 0.0, 1.0) * double(kHeat.size() - 1);
  const auto i = std::min(std::size_t(x), kHeat.size() - 2);
  const double f = x - double(i);
  const Rgb &a = kHeat[i], &b = kHeat[i + 1];
  return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b)};
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `parts`.
double nice_step(double span, int parts) {
  const double raw = span / parts, p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw) return m * p;
  return 10 * p;
}

std::string seconds_label(double t, double step) {
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
  return fmt::format("{:.{}f}", t, decimals);
}

class Painter {
 public:
  Painter(cairo_t* cr, const RunPicture& p) : cr_(cr), p_(p) {
    duration_ = std::max(1e-3, double(p.audio.size()) / p.rate);
    plot_width_ = kPictureWidth - kLeft - kRight;
  }

  double x_of(double t) const { return kLeft + t / duration_ * plot_width_; }

  void colour(const Rgb& c, double alpha = 1) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, alpha); }

  void text(double x, double y, const std::string& s, double size = kFontSize, double align = 0) {
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    cairo_move_to(cr_, x - align * e.x_advance, y);
    cairo_show_text(cr_, s.c_str());
  }

  double text_width(const std::string& s, double size = kFontSize) {
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    return e.x_advance;
  }

  void vertical_text(double x, double y, const std::string& s) {
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    cairo_rotate(cr_, -std::numbers::pi / 2);
    text(0, 0, s, kFontSize, 0.5);
    cairo_restore(cr_);
  }

  void frame(int top, int height) {
    colour(kInk);
    cairo_set_line_width(cr_, 1);
    cairo_rectangle(cr_, kLeft + 0.5, top + 0.5, plot_width_, height);
    cairo_stroke(cr_);
  }

  // Time ticks and their labels under a panel, with grid lines through it.
  void time_axis(int top, int height, bool grid = true) {
    const double step = nice_step(duration_, 16);
    for (double t = 0; t <= duration_ + 1e-9; t += step) {
      const double x = std::round(x_of(t)) + 0.5;
      if (grid) {
        colour(kGrid);
        cairo_move_to(cr_, x, top);
        cairo_line_to(cr_, x, top + height);
        cairo_stroke(cr_);
      }
      colour(kInk);
      cairo_move_to(cr_, x, top + height);
      cairo_line_to(cr_, x, top + height + 6);
      cairo_stroke(cr_);
      text(x, top + height + 22, seconds_label(t, step), kFontSize, 0.5);
    }
    text(kLeft + plot_width_ / 2.0, top + height + 44, "time (s)", kFontSize, 0.5);
  }

  void panel_title(int top, const std::string& s) { colour(kInk), text(kLeft + 6, top - 8, s); }

  // Min and max per pixel column of `audio` mapped onto the render's time axis.
  void waveform(int top, int height, std::span<const float> audio, unsigned rate, double offset, double stretch,
                const Rgb& ink, const std::string& title) {
    panel_title(top, title);
    const double mid = top + height / 2.0, half = height / 2.0 - 4;
    for (double v : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
      const double y = std::round(mid - v * half) + 0.5;
      colour(kGrid);
      cairo_move_to(cr_, kLeft, y);
      cairo_line_to(cr_, kLeft + plot_width_, y);
      cairo_stroke(cr_);
      colour(kInk);
      text(kLeft - 10, y + 5, fmt::format("{:g}", v), kFontSize, 1);
    }
    vertical_text(kLeft - 52, mid, "level (full scale 1)");
    colour(ink);
    for (int px = 0; px < plot_width_; ++px) {
      const double t0 = double(px) / plot_width_ * duration_, t1 = double(px + 1) / plot_width_ * duration_;
      const double s0 = (t0 - offset) / stretch * rate, s1 = (t1 - offset) / stretch * rate;
      if (s1 <= 0 || s0 >= double(audio.size())) continue;
      const auto a = std::size_t(std::max(0.0, s0)), b = std::min(audio.size(), std::size_t(std::ceil(s1)) + 1);
      if (a >= b) continue;
      const auto [lo, hi] = std::minmax_element(audio.begin() + std::ptrdiff_t(a), audio.begin() + std::ptrdiff_t(b));
      const double y0 = mid - std::clamp(double(*hi), -1.0, 1.0) * half;
      const double y1 = mid - std::clamp(double(*lo), -1.0, 1.0) * half;
      cairo_rectangle(cr_, kLeft + px, y0, 1, std::max(1.0, y1 - y0));
    }
    cairo_fill(cr_);
    time_axis(top, height);
    frame(top, height);
  }

  // Short-time spectra (Hann window) at the time of each pixel column, 0 to `top_hz` upwards.
  void spectrogram(int top, int height, std::span<const float> audio, unsigned rate, double offset, double stretch,
                   double top_hz, const std::string& title) {
    panel_title(top, title);
    std::vector<float> in(kFrame);
    std::vector<std::complex<float>> out(kFrame / 2 + 1);
    std::unique_ptr<fftwf_plan_s, PlanDeleter> plan(
        fftwf_plan_dft_r2c_1d(kFrame, in.data(), reinterpret_cast<fftwf_complex*>(out.data()), FFTW_ESTIMATE));
    if (!plan) throw std::runtime_error("cannot plan the FFT");
    std::vector<float> window(kFrame);
    double window_sum = 0;
    for (int i = 0; i < kFrame; ++i) {
      window[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (kFrame - 1)));
      window_sum += window[std::size_t(i)];
    }
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> image(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, plot_width_, height));
    cairo_surface_flush(image.get());
    unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    std::vector<double> db(out.size());
    for (int px = 0; px < plot_width_; ++px) {
      const double t = (px + 0.5) / plot_width_ * duration_;
      const double centre = (t - offset) / stretch * rate;
      const bool inside = centre >= 0 && centre < double(audio.size());
      if (inside) {
        const long first = long(centre) - kFrame / 2;
        for (int i = 0; i < kFrame; ++i) {
          const long at = first + i;
          in[std::size_t(i)] = at >= 0 && at < long(audio.size()) ? audio[std::size_t(at)] * window[std::size_t(i)] : 0;
        }
        fftwf_execute(plan.get());
        for (std::size_t k = 0; k < out.size(); ++k)
          db[k] = 20 * std::log10(std::max(1e-12, 2.0 * std::abs(out[k]) / window_sum));
      }
      for (int row = 0; row < height; ++row) {
        // Row 0 is the top: the highest frequency. A row covers a band of bins; its loudest counts.
        const double f_hi = top_hz * (height - row) / height, f_lo = top_hz * (height - row - 1) / height;
        Rgb c = kHeat[0];
        if (inside && f_lo < rate / 2.0) {
          auto k0 = std::size_t(f_lo / rate * kFrame), k1 = std::size_t(std::ceil(f_hi / rate * kFrame));
          k1 = std::min(std::max(k1, k0 + 1), db.size());
          const double loudest = *std::max_element(db.begin() + std::ptrdiff_t(std::min(k0, db.size() - 1)),
                                                   db.begin() + std::ptrdiff_t(k1));
          c = heat((loudest - kFloorDb) / -kFloorDb);
        } else if (!inside || f_lo >= rate / 2.0) {
          c = {0.93, 0.93, 0.93};  // nothing there: outside the source, or above its half rate
        }
        auto* pixel = reinterpret_cast<uint32_t*>(data + row * stride) + px;
        *pixel = uint32_t(c.r * 255) << 16 | uint32_t(c.g * 255) << 8 | uint32_t(c.b * 255);
      }
    }
    cairo_surface_mark_dirty(image.get());
    cairo_set_source_surface(cr_, image.get(), kLeft, top);
    cairo_paint(cr_);
    const double step = nice_step(top_hz, 8);
    for (double f = 0; f <= top_hz + 1e-9; f += step) {
      const double y = std::round(top + height - f / top_hz * height) + 0.5;
      colour(kInk);
      cairo_move_to(cr_, kLeft - 6, y);
      cairo_line_to(cr_, kLeft, y);
      cairo_stroke(cr_);
      text(kLeft - 10, y + 5, fmt::format("{:.0f}", f), kFontSize, 1);
    }
    vertical_text(kLeft - 66, top + height / 2.0, "frequency (Hz)");
    time_axis(top, height, false);
    frame(top, height);
  }

  // Phase lines through every panel, labelled above the first; the calibration shaded in it.
  void marks(int top, int bottom) {
    if (p_.calibration) {
      colour(kCalibration, 0.45);
      const double a = x_of(p_.calibration->first), b = x_of(p_.calibration->second);
      cairo_rectangle(cr_, a, top, std::max(1.0, b - a), kWaveHeight);
      cairo_fill(cr_);
    }
    const double dashes[] = {6, 4};
    for (std::size_t i = 0; i < p_.marks.size(); ++i) {
      const PhaseMark& m = p_.marks[i];
      const double x = std::round(x_of(m.seconds)) + 0.5;
      colour(mark_colour(m.label));
      cairo_set_line_width(cr_, 1.5);
      cairo_set_dash(cr_, dashes, 2, 0);
      cairo_move_to(cr_, x, top);
      cairo_line_to(cr_, x, bottom);
      cairo_stroke(cr_);
      cairo_set_dash(cr_, nullptr, 0, 0);
      cairo_set_line_width(cr_, 1);
      // Staggered so that labels of nearby phases stay apart; left of the line near the right edge.
      const bool near_end = x > kLeft + plot_width_ * 0.85;
      text(near_end ? x - 4 : x + 4, top + 18 + 18 * double(i % 4), fmt::format("{} {:.3f} s", m.label, m.seconds),
           kFontSize, near_end ? 1 : 0);
    }
    legend();
  }

 private:
  static Rgb mark_colour(const std::string& label) {
    for (const MarkKind& k : kMarkKinds)
      if (label == k.label) return k.colour;
    return kInk;
  }

  // The kinds of mark this picture has, each a dashed stroke in its colour and its name, right-aligned
  // below the title.
  void legend() {
    constexpr double kStroke = 22, kAfterStroke = 6, kBetween = 18;
    const double dashes[] = {6, 4};
    double x = kPictureWidth - kRight;
    for (auto k = kMarkKinds.rbegin(); k != kMarkKinds.rend(); ++k) {
      const bool present = std::any_of(p_.marks.begin(), p_.marks.end(),
                                       [&](const PhaseMark& m) { return m.label == k->label; });
      if (!present) continue;
      x -= text_width(k->label);
      colour(kInk);
      text(x, kLegendY, k->label);
      x -= kAfterStroke + kStroke;
      colour(k->colour);
      cairo_set_line_width(cr_, 2);
      cairo_set_dash(cr_, dashes, 2, 0);
      cairo_move_to(cr_, x, kLegendY - kFontSize / 3);
      cairo_line_to(cr_, x + kStroke, kLegendY - kFontSize / 3);
      cairo_stroke(cr_);
      cairo_set_dash(cr_, nullptr, 0, 0);
      cairo_set_line_width(cr_, 1);
      x -= kBetween;
    }
  }

  cairo_t* cr_;
  const RunPicture& p_;
  double duration_;
  int plot_width_;
};

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// The height: the render's two panels, or four with a source.
int picture_height(bool with_source) {
  const int render = kWaveHeight + kSpectrumHeight + 2 * kGap;
  return kTop + render + (with_source ? render : 0) + kBottom;
}

std::vector<uint8_t> draw(const RunPicture& p) {
  if (p.rate == 0) throw std::invalid_argument("the render has no rate");
  const int height = picture_height(p.source.has_value());
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, height));
  std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
  cairo_t* cr = context.get();
  Painter paint(cr, p);
  paint.colour(kBackground);
  cairo_paint(cr);
  paint.colour(kInk);
  paint.text(kLeft, 30, p.title, kTitleSize);

  int top = kTop;
  const double top_hz = p.rate / 2.0;
  const int wave_top = top;
  paint.waveform(top, kWaveHeight, p.audio, p.rate, 0, 1, kWave, "speaker output");
  top += kWaveHeight + kGap;
  paint.spectrogram(top, kSpectrumHeight, p.audio, p.rate, 0, 1, top_hz, "speaker output: spectrogram (dB of full scale, -96 to 0)");
  top += kSpectrumHeight + kGap;
  if (p.source) {
    const PictureSource& s = *p.source;
    paint.spectrogram(top, kSpectrumHeight, s.audio, s.rate, s.offset, s.stretch, top_hz,
                      fmt::format("source {}: spectrogram, aligned to the render", s.name));
    top += kSpectrumHeight + kGap;
    paint.waveform(top, kWaveHeight, s.audio, s.rate, s.offset, s.stretch, kSourceWave,
                   fmt::format("source {}, aligned to the render", s.name));
    top += kWaveHeight + kGap;
  }
  paint.marks(wave_top, top - kGap);

  cairo_surface_flush(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(cairo_status_to_string(cairo_surface_status(surface.get())));
  std::vector<uint8_t> png;
  const cairo_status_t st = cairo_surface_write_to_png_stream(surface.get(), append_bytes, &png);
  context.reset();
  surface.reset();
  // The fonts' caches would live to the end of the process: give them back now (cairo's, then
  // fontconfig's, which cairo held), so that a leak checker sees nothing left. The next picture
  // sets them up again.
  cairo_debug_reset_static_data();
  FcFini();
  if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(st));
  return png;
}

}  // namespace
}  // namespace pcspk

extern "C" __attribute__((visibility("default"))) const pcspk::PictureModule pcspk_picture_module = {
    .head = {pcspk::PictureModule::kInterface}, .draw = pcspk::draw};
