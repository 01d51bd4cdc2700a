// --trim's times and the samples it keeps.
#include "pcspk/trim.h"

#include <gtest/gtest.h>

namespace pcspk {
namespace {

TEST(Trim, ReadsStartAndLengthAsSoxDoes) {
  // An empty start marks text that parse_trim must reject; an empty length beside a start means
  // that the text gives none.
  struct Case {
    const char* text;
    std::optional<double> start, length;
  };
  // Colon fields count in sixties: 1:02:03.5 is 3600 + 120 + 3.5 = 3723.5. A start of 0 is
  // accepted, a length of 0 is not.
  const Case cases[] = {
      {"10", 10, std::nullopt},
      {"2.5,30", 2.5, 30},
      {"1:30", 90, std::nullopt},
      {"1:02:03.5,0:20", 3723.5, 20},
      {"0,0.001", 0, 0.001},
      {"", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"1,0", std::nullopt, std::nullopt},
      {"1,", std::nullopt, std::nullopt},
      {"1,2,3", std::nullopt, std::nullopt},
      {"1:60", std::nullopt, std::nullopt},
      {"1:2:3:4", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto t = parse_trim(c.text);
    ASSERT_EQ(t.has_value(), c.start.has_value()) << c.text;
    if (!t) continue;
    EXPECT_DOUBLE_EQ(t->start, *c.start) << c.text;
    EXPECT_EQ(t->length, c.length) << c.text;
  }
}

TEST(Trim, KeepsTheSpansSamples) {
  // Each sample's value is its index, so the result shows which ones were kept.
  std::vector<float> s = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // At 10 samples a second, 0.2 s skips two samples and 0.3 s keeps three.
  apply_trim(s, trim_span(Trim{0.2, 0.3}, 10));
  EXPECT_EQ(s, (std::vector<float>{2, 3, 4}));
  std::vector<float> rest = {0, 1, 2, 3};
  apply_trim(rest, trim_span(Trim{0.1, std::nullopt}, 10));
  EXPECT_EQ(rest, (std::vector<float>{1, 2, 3}));
  std::vector<float> past = {0, 1};
  // A start past the end leaves nothing.
  apply_trim(past, TrimSpan{5, std::nullopt});
  EXPECT_TRUE(past.empty());
}

TEST(Trim, RoundsSuggestedLengthsDownSoThatTheyFit) {
  // Rounding to nearest would give 35.67, longer than the value itself.
  EXPECT_EQ(seconds_down(35.6653), "35.66");
  EXPECT_EQ(seconds_down(2.0), "2.00");
}

}  // namespace
}  // namespace pcspk
