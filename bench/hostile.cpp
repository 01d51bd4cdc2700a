// Hostile programs and a sound image through the built pcspk: the host time and peak resident
// memory of each run, with how it ended. Programs that only run for ever (a jump to itself, IP
// wrapping through NOPs, a loop rewriting a byte of itself per pass, memory writes over the
// vectors, pushes, the speaker port and the timer at full speed), our sound image on the
// reference clock, and the speaker toggle for 20 emulated seconds. Prints a table; decides nothing.
//   hostile_bench [MAX_SECONDS]   (default: pcspk run's own limit)
#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_args.h"
#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kHostLimit = 900s;
constexpr double kMaxLimit = 3600;
constexpr const char* kToggleSeconds = "20";

struct Row {
  const char* what;
  std::string program;
  std::vector<std::string> options;
  bool own_limit = false;  // a limit of its own, whatever MAX_SECONDS says
};

// The first line of what it said on stderr: how it ended.
std::string ending(const bad_input::Outcome& o) {
  if (o.timed_out) return "killed at the bench's limit";
  std::string line = o.err.substr(0, o.err.find('\n'));
  if (line.empty()) return "ran to its end";
  constexpr std::string_view kCut = "did not run to its end: ";
  if (const auto at = line.find(kCut); at != std::string::npos) line = line.substr(at + kCut.size());
  return line.substr(0, line.find(';'));
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<double> limit;
  if (argc > 1 && !(limit = bench::number_in(argv[1], 0.001, kMaxLimit))) {
    fmt::print(stderr, "usage: hostile_bench [MAX_SECONDS]\n");
    return 2;
  }
  pcspk_test::TempDir dir;
  const fs::path image = dir.path() / "DEMO.EXE";
  const auto made = bad_input::run_bounded({PCSPK_BINARY, "make", DEMO_WAV, "-o", image.string()}, 60s, dir.path());
  if (made.status != 0) {
    fmt::print(stderr, "pcspk make failed: {}\n", made.describe());
    return 1;
  }
  const std::vector<Row> rows = {
      {"sound image, --reference-clock", image.string(), {"--reference-clock"}},
      {"one code write per 1 KiB loop", PROG_CODEWRITE_EXE, {}},
      {"jmp $", PROG_SPINSELF_EXE, {}},
      {"jmp $ on pentium2-300", PROG_SPINSELF_EXE, {"--machine", "pentium2-300"}},
      {"IP wrapping FFFFh to 0000h in NOPs", PROG_WRAPNOPS_EXE, {}},
      {"IP wrapping on pentium2-300", PROG_WRAPNOPS_EXE, {"--machine", "pentium2-300"}},
      {"memory fill over the vectors and BIOS data", PROG_FILLIVT_EXE, {}},
      {"push forever", PROG_PUSHLOOP_EXE, {}},
      {"port 61h toggled at full speed", PROG_TOGGLE61_EXE, {}},
      {"port 61h toggled, 20 emulated s", PROG_TOGGLE61_EXE, {"--max-seconds", kToggleSeconds}, true},
      {"PIT channel 0 divisor 1", PROG_PITSTORM_EXE, {}},
  };
  fmt::print("{:<45} {:>10} {:>10}  {}\n", "program", "host s", "peak MB", "outcome");
  for (const Row& r : rows) {
    std::vector<std::string> args = {PCSPK_BINARY, "run", r.program, "-o", (dir.path() / "out.wav").string()};
    args.insert(args.end(), r.options.begin(), r.options.end());
    if (limit && !r.own_limit) {
      args.push_back("--max-seconds");
      args.push_back(fmt::format("{:g}", *limit));
    }
    const bad_input::Outcome o = bad_input::run_bounded(args, kHostLimit, dir.path());
    fmt::print("{:<45} {:>10.2f} {:>10.1f}  {}\n", r.what, double(o.host_time.count()) / 1000,
               double(o.peak_rss_kib) / 1024, ending(o));
    std::fflush(stdout);
  }
  return 0;
}
