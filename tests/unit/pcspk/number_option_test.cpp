// Option values read as decimal only: what is a whole number and what a number, and what is not.
#include "pcspk/number_option.h"

#include <gtest/gtest.h>

namespace pcspk {
namespace {

struct Whole {
  const char* text;
  std::optional<int64_t> value;
  // Set only when the digits overflow int64_t, which tells 99999999999999999999 apart from text
  // that is no whole number; the value is nullopt for both.
  bool too_large = false;
};

TEST(DecimalWhole, ReadsDecimalDigitsOnly) {
  const Whole cases[] = {
      {"11025", 11025},
      {"010000", 10000},  // leading zeros: still decimal
      {"+8", 8},
      {"-3", -3},
      {"9223372036854775807", INT64_MAX},
      {"99999999999999999999", std::nullopt, true},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x2000", std::nullopt},
      {"1e9", std::nullopt},
      {"1.5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
  };
  for (const Whole& c : cases) {
    // Starts false for each row, so one row's overflow can't carry into the next.
    bool too_large = false;
    EXPECT_EQ(decimal_whole(c.text, &too_large), c.value) << c.text;
    EXPECT_EQ(too_large, c.too_large) << c.text;
  }
}

TEST(DecimalNumber, ReadsFiniteDecimalNumbers) {
  // Digits on one side of the point are enough, as in "+3." and ".25", but a lone point is
  // refused. "1e999" is well formed yet beyond a double's range, so it gives nullopt rather than
  // infinity.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1.5", 1.5}, {"-6", -6.0}, {"+3.", 3.0}, {".25", 0.25}, {"2e3", 2000.0}, {"1E-2", 0.01},
      {"", std::nullopt}, {".", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"1e", std::nullopt}, {"1e999", std::nullopt}, {"1,5", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(decimal_number(text), value) << text;
}

}  // namespace
}  // namespace pcspk
