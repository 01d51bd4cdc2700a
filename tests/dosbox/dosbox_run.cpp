// dosbox_run: the harness by hand. Runs a DOS program in DOSBox, prints the capture's path, the
// program's exit code and the tones found in the capture, or with --pwm the stretch of PWM and its
// carrier.
//   dosbox_run PROGRAM.EXE [--key ROUND:NAME[:up]]... [--timeout S] [--realtime] [--work DIR]
//              [--cycles N] [--rate HZ] [--pwm]
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/dosbox/capture.h"
#include "tests/dosbox/harness.h"
#include "tests/dosbox/pwm.h"

namespace {

dosbox::GuestKey parse_key(const std::string& s) {
  dosbox::GuestKey k;
  size_t colon = s.find(':');
  if (colon == std::string::npos) throw std::runtime_error(fmt::format("--key {}: expected ROUND:NAME[:up]", s));
  k.round = std::stol(s.substr(0, colon));
  k.name = s.substr(colon + 1);
  if (k.name.size() > 3 && k.name.ends_with(":up")) {
    k.name.resize(k.name.size() - 3);
    k.down = false;
  }
  return k;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs a DOS program in DOSBox 0.74 headless and measures the speaker capture"};
  dosbox::RunOptions o;
  std::vector<std::string> keys;
  bool realtime = false, pwm = false;
  app.add_option("program", o.exe, "the DOS program (8.3 name)")->required();
  app.add_option("--key", keys, "ROUND:NAME[:up]: a guest key down (or up) at a poll round");
  app.add_option("--timeout", o.timeout_seconds, "wall-clock limit in seconds")->capture_default_str();
  app.add_flag("--realtime", realtime, "no fast-forward (key rounds then follow the wall clock)");
  app.add_option("--work", o.work_dir, "scratch folder (new, empty or a previous run's)");
  app.add_option("--cycles", o.cycles, "DOSBox's fixed cycles: about instructions per emulated ms")->capture_default_str();
  app.add_option("--rate", o.capture_rate, "capture rate in Hz (49716 shows carriers up to 24.8 kHz)")->capture_default_str();
  app.add_flag("--pwm", pwm, "measure PWM (a sound image) instead of tones");
  CLI11_PARSE(app, argc, argv);
  o.fast_forward = !realtime;
  try {
    for (const std::string& k : keys) o.keys.push_back(parse_key(k));
    dosbox::RunResult r = dosbox::run(o);
    dosbox::Capture c = dosbox::read_capture(r.capture);
    fmt::print("{}\n{:.4f} s at {} Hz, exit code {}\n", r.capture, c.seconds(), c.rate, r.exit_code);
    if (!pwm) {
      for (const dosbox::Tone& t : dosbox::find_tones(c))
        fmt::print("tone {:9.4f} .. {:9.4f} s  {:9.3f} Hz  {} periods\n", t.start, t.end, t.frequency, t.periods);
    } else if (auto span = dosbox::find_pwm(c)) {
      fmt::print("pwm  {:9.4f} .. {:9.4f} s  ({:.4f} s, {} edges)\n", span->start, span->end, span->length(), span->edges);
      constexpr double kSettled = 0.3;  // s: past the drift correction of the first ticks
      constexpr double kCarrierLowHz = 5000;
      if (span->length() > 2 * kSettled)
        fmt::print("strongest line above {} Hz: {:.1f} Hz, the carrier unless the sound is loud there (a carrier "
                   "above {} Hz shows folded)\n",
                   kCarrierLowHz, dosbox::dominant_frequency(c, span->start + kSettled, span->end, kCarrierLowHz, c.rate / 2.0),
                   c.rate / 2);
    } else {
      fmt::print("no PWM\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dosbox_run: %s\n", e.what());
    return 1;
  }
  return 0;
}
