// The speaker never freezes during play: on the XT, the AT and a fast machine, the longest gap
// between two speaker writes from the first output cycle to the end of play is a timer tick's,
// and a tick whose drift correction switches the pulse period holds the speaker about as long as
// one that only measures (a rebuilt pulse table held it 9 ms on the XT). Through `pcspk run
// --trace`, for sounds whose correction keeps the period and whose correction changes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 300s;
constexpr int kRate = 11025;
constexpr double kSeconds = 1.0;
// A correcting or finishing tick may take this many times the cheapest tick of play (the one that
// only measures): its choice of page is a few comparisons (1.45 times on the XT, 1.3 on the AT),
// against a table rebuild's 10-20 times.
constexpr double kTickRatio = 1.6;

bad_input::Outcome pcspk(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> argv = {PCSPK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return bad_input::run_bounded(argv, kLimit, cwd);
}

struct Gaps {
  uint64_t longest = 0;         // of all
  uint64_t loop_longest = 0;    // of those without a tick: the loop's own
  std::vector<uint64_t> ticks;  // the gap that holds each tick of play
};

// From the trace: the speaker writes and timer interrupts between the play routine's hook and unhook
// of INT 08h (DOS set-vector 08h), which frame play.
Gaps gaps_of(const fs::path& trace) {
  std::ifstream in(trace);
  std::vector<uint64_t> writes, irqs;
  int hooks = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) continue;
    std::istringstream words(line);
    uint64_t at = 0;
    std::string seconds, what, a, b;
    words >> at >> seconds >> what >> a >> b;
    if (what == "int" && a == "21" && b == "ax=2508") ++hooks;
    if (hooks != 1) continue;
    if (what == "out" && a == "61") writes.push_back(at);
    if (what == "irq" && a == "0") irqs.push_back(at);
  }
  Gaps g;
  for (std::size_t k = 1; k < writes.size(); ++k) {
    const uint64_t gap = writes[k] - writes[k - 1];
    const bool tick = std::any_of(irqs.begin(), irqs.end(), [&](uint64_t t) { return writes[k - 1] <= t && t < writes[k]; });
    if (tick)
      g.ticks.push_back(gap);
    else
      g.loop_longest = std::max(g.loop_longest, gap);
    g.longest = std::max(g.longest, gap);
  }
  return g;
}

struct GapCase {
  const char* machine;
  int speed;
  bool period_changes;  // the drift correction switches to another period
};

class PlayGaps : public testing::TestWithParam<GapCase> {};

TEST_P(PlayGaps, NoFreezeBeyondATick) {
  const GapCase& c = GetParam();
  pcspk_test::TempDir dir;
  std::vector<int16_t> tone(std::size_t(kSeconds * kRate));
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i / 12) % 2 ? 8000 : -8000);
  pcspk_test::write_wav(dir / "tone.wav", kRate, 1, tone);
  ASSERT_EQ(pcspk({"make", "tone.wav", "-o", "T.EXE", "--speed", std::to_string(c.speed)}, dir.path()).status, 0);
  const auto r = pcspk({"run", "T.EXE", "--machine", c.machine, "-o", "t.wav", "--trace", "t.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.describe();
  std::smatch playback, drift;
  ASSERT_TRUE(std::regex_search(r.out, playback, std::regex("playback: .*pulse period ([0-9]+(,[0-9]{3})*)"))) << r.out;
  ASSERT_TRUE(std::regex_search(r.out, drift, std::regex("drift: .*pulse period ([0-9]+(,[0-9]{3})*)"))) << r.out;
  EXPECT_EQ(playback[1] != drift[1], c.period_changes) << r.out;

  const Gaps g = gaps_of(dir / "t.txt");
  ASSERT_FALSE(g.ticks.empty());
  // Only ticks hold the speaker beyond the loop's own phases, and none much longer than another.
  const uint64_t measuring = *std::min_element(g.ticks.begin(), g.ticks.end());
  EXPECT_LE(double(g.longest), std::max(kTickRatio * double(measuring), double(g.loop_longest)))
      << "the cheapest tick held " << measuring << ", the loop's longest phase " << g.loop_longest;
  std::printf("%s, speed %d: pulse period %s -> %s; longest gap %llu, the loop's own %llu, ticks of play", c.machine,
              c.speed, playback[1].str().c_str(), drift[1].str().c_str(), (unsigned long long)g.longest,
              (unsigned long long)g.loop_longest);
  for (uint64_t t : g.ticks) std::printf(" %llu", (unsigned long long)t);
  std::printf(" (the machine's clocks or instructions)\n");
}

INSTANTIATE_TEST_SUITE_P(Machines, PlayGaps,
                         testing::Values(GapCase{"xt", 106, false}, GapCase{"xt", 50, true},
                                         GapCase{"at", 106, false}, GapCase{"at", 50, true},
                                         GapCase{"486dx2-66", 106, false}, GapCase{"486dx2-66", 209, true}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.machine) + "_speed" + std::to_string(info.param.speed);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
