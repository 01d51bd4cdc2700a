// Hostile programs through `pcspk run`: code that rewrites itself as fast as it can (byte and word
// writes), fills all of memory (with zeros, with NOPs), patches its loop, or writes an instruction
// the emulator cannot translate and jumps to it. Each must end with status 1 and a message that
// names the cause, never a signal, within bounded host time and memory, under both clocks. And the
// programs that only run for ever (a jump to itself, IP wrapping through NOPs, a loop rewriting one
// byte of itself per pass, memory writes, pushes, the speaker port or the timer at full speed):
// each runs to the time limit and leaves the sound up to there. (bench/hostile measures their
// host time and memory at the default limits.)
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bounds against a hang or a runaway, not speed goals (bench/ has those): the programs stop in
// about 2 s of host time each, sanitizer builds run several times slower.
constexpr auto kHostLimit = 120s;
// Unicorn 2.0.1 reserves a 1 GiB translation buffer; the engine is opened anew long before a
// program rewriting its code fills it. A bound against a runaway, well above what a run takes
// (about 60 MB; under AddressSanitizer, whose shadow and quarantine come on top, about 530 MB).
#ifdef __SANITIZE_ADDRESS__
constexpr long kPeakRssKib = 1024L * 1024;
#else
constexpr long kPeakRssKib = 256L * 1024;
#endif
constexpr const char* kLimitSeconds = "2";
constexpr std::size_t kWavBytesPerSecond = 44'100 * 2;  // the render: 44.1 kHz, 16-bit mono
constexpr std::size_t kFillOffset = 0x22;     // `fill` in fillmem's load module (prog_fillmem.sym)
constexpr uint16_t kNops = 0x9090;
constexpr std::size_t kHeaderParagraphsAt = 8;  // the MZ header field

const char* const kRewrites = "rewrites the code it is running faster than";

struct Hostile {
  const char* name;
  const char* exe;
  const char* says;   // the cause, on stderr
  bool nop_fill = false;  // fillmem with NOPs in place of zeros
};

class HostileProgram : public testing::TestWithParam<Hostile> {};

// A copy of fillmem that fills memory with NOPs.
fs::path nop_fill(const fs::path& dir) {
  std::vector<uint8_t> bytes = pcspk_test::read_file(PROG_FILLMEM_EXE);
  const std::size_t at = std::size_t(bytes[kHeaderParagraphsAt] | bytes[kHeaderParagraphsAt + 1] << 8) * 16 + kFillOffset;
  bytes.at(at) = uint8_t(kNops);
  bytes.at(at + 1) = uint8_t(kNops >> 8);
  const fs::path out = dir / "NOPFILL.EXE";
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return out;
}

TEST_P(HostileProgram, EndsWithStatusOneAndItsCause) {
  const Hostile& h = GetParam();
  pcspk_test::TempDir dir;
  const fs::path exe = h.nop_fill ? nop_fill(dir.path()) : fs::path(h.exe);
  for (const char* clock : {"", "--reference-clock"}) {
    std::vector<std::string> argv = {PCSPK_BINARY, "run", exe.string(), "-o", (dir.path() / "out.wav").string(),
                                     "--max-seconds", "2"};
    if (*clock) argv.push_back(clock);
    const bad_input::Outcome o = bad_input::run_bounded(argv, kHostLimit, dir.path());
    SCOPED_TRACE(std::string(h.name) + " " + clock + ": " + o.describe());
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(h.says), std::string::npos) << o.err;
    EXPECT_LT(o.host_time, kHostLimit);
    EXPECT_LT(o.peak_rss_kib, kPeakRssKib);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HostileProgram,
    testing::Values(Hostile{"selfmod_byte", PROG_SELFMOD_EXE, kRewrites},
                    Hostile{"selfmod_word", PROG_SELFMODW_EXE, kRewrites},
                    Hostile{"fill_with_zeros", PROG_FILLMEM_EXE, kRewrites},
                    Hostile{"fill_with_nops", nullptr, kRewrites, true},
                    // A rewrite every thousand instructions is within the limit: it runs to the end.
                    Hostile{"patcher", PROG_PATCHER_EXE, "was still running after 2 s of emulated time, the limit"},
                    Hostile{"writes_far_call_through_register", PROG_FARWRITE_EXE, "invalid opcode FF D8 00 at 0810:1EFF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Endless {
  const char* name;
  const char* exe;
};

class EndlessProgram : public testing::TestWithParam<Endless> {};

TEST_P(EndlessProgram, RunsToTheLimitAndLeavesItsSound) {
  const Endless& e = GetParam();
  pcspk_test::TempDir dir;
  const fs::path wav = dir.path() / "out.wav";
  const bad_input::Outcome o = bad_input::run_bounded(
      {PCSPK_BINARY, "run", e.exe, "-o", wav.string(), "--max-seconds", kLimitSeconds}, kHostLimit, dir.path());
  SCOPED_TRACE(o.describe());
  EXPECT_FALSE(o.timed_out);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find(std::string("was still running after ") + kLimitSeconds + " s of emulated time, the limit"),
            std::string::npos);
  EXPECT_NE(o.err.find("holds the sound up to the stop at 2.000 s"), std::string::npos);
  ASSERT_TRUE(fs::exists(wav));
  EXPECT_GE(fs::file_size(wav), 2 * kWavBytesPerSecond);
  EXPECT_LT(o.peak_rss_kib, kPeakRssKib);
}

INSTANTIATE_TEST_SUITE_P(Programs, EndlessProgram,
                         testing::Values(Endless{"jump_to_itself", PROG_SPINSELF_EXE},
                                         Endless{"ip_wrapping_through_nops", PROG_WRAPNOPS_EXE},
                                         Endless{"one_rewrite_per_pass", PROG_CODEWRITE_EXE},
                                         Endless{"fills_the_vectors", PROG_FILLIVT_EXE},
                                         Endless{"pushes", PROG_PUSHLOOP_EXE},
                                         Endless{"speaker_port_at_full_speed", PROG_TOGGLE61_EXE},
                                         Endless{"timer_at_divisor_one", PROG_PITSTORM_EXE}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
