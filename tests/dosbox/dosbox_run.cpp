// dosbox_run: the harness by hand. Runs a DOS program in DOSBox, prints the capture's path and the
// tones found in it.
//   dosbox_run PROGRAM.EXE [--key ROUND:NAME[:up]]... [--timeout S] [--realtime] [--work DIR]
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/dosbox/capture.h"
#include "tests/dosbox/harness.h"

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
  bool realtime = false;
  app.add_option("program", o.exe, "the DOS program (8.3 name)")->required();
  app.add_option("--key", keys, "ROUND:NAME[:up]: a guest key down (or up) at a poll round");
  app.add_option("--timeout", o.timeout_seconds, "wall-clock limit in seconds")->capture_default_str();
  app.add_flag("--realtime", realtime, "no fast-forward (key rounds then follow the wall clock)");
  app.add_option("--work", o.work_dir, "scratch folder (new, empty or a previous run's)");
  CLI11_PARSE(app, argc, argv);
  o.fast_forward = !realtime;
  try {
    for (const std::string& k : keys) o.keys.push_back(parse_key(k));
    dosbox::RunResult r = dosbox::run(o);
    dosbox::Capture c = dosbox::read_capture(r.capture);
    fmt::print("{}\n{:.4f} s at {} Hz\n", r.capture, c.seconds(), c.rate);
    for (const dosbox::Tone& t : dosbox::find_tones(c))
      fmt::print("tone {:9.4f} .. {:9.4f} s  {:9.3f} Hz  {} periods\n", t.start, t.end, t.frequency, t.periods);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dosbox_run: %s\n", e.what());
    return 1;
  }
  return 0;
}
