// The runner behind the bad-input table tells a crash and a hang from an exit.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/command/bad_input/process.h"

namespace {

using bad_input::run_bounded;
using namespace std::chrono_literals;

TEST(BoundedRun, KillsWhatOutlivesItsLimit) {
  const auto start = std::chrono::steady_clock::now();
  const auto o = run_bounded({"/bin/sh", "-c", "sleep 30 & wait"}, 200ms);
  EXPECT_TRUE(o.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(BoundedRun, NamesTheSignalThatEndedIt) {
  const auto o = run_bounded({"/bin/sh", "-c", "kill -SEGV $$"}, 10s);
  EXPECT_FALSE(o.timed_out);
  EXPECT_EQ(o.signal, SIGSEGV);
}

TEST(BoundedRun, KeepsStatusAndOutput) {
  const auto o = run_bounded({"/bin/sh", "-c", "echo said; echo wrong >&2; exit 3"}, 10s);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.out, "said\n");
  EXPECT_EQ(o.err, "wrong\n");
}

}  // namespace
