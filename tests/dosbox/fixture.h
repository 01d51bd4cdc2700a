// The base of every DOSBox test: skipped where DOSBox is not installed, and a work folder per test
// in the build tree (DOSBOX_TEST_WORK), kept for a look after a failure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/dosbox/harness.h"

namespace dosbox_test {

class Fixture : public testing::Test {
 protected:
  void SetUp() override {
    if (!dosbox::find_dosbox()) GTEST_SKIP() << "dosbox is not installed";
  }
  // Named after the test (a parameterised test's "/" made "_"), plus a suffix.
  static std::string work_dir(const std::string& suffix = "") {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return (std::filesystem::path(DOSBOX_TEST_WORK) / (name + suffix)).string();
  }
  static dosbox::RunOptions options(const std::string& exe, const std::string& suffix = "") {
    dosbox::RunOptions o;
    o.exe = exe;
    o.work_dir = work_dir(suffix);
    return o;
  }
};

}  // namespace dosbox_test
