// Reading TuneData: items, their values, the end of the block, and the shipped block itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/tune_block.h"
#include "tests/unit/tune_melody.h"
#include "tune/reader.h"
#include "tune/tune_data.h"

namespace {

std::string text_of(tune::Item item) { return std::string(item.text, item.length); }

std::vector<std::string> items(const std::vector<uint8_t>& block, int n) {
  tune::start_reading(block.data());
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(text_of(tune::next_item()));
  return out;
}

std::vector<int16_t> values(const std::vector<uint8_t>& block, int n) {
  tune::start_reading(block.data());
  std::vector<int16_t> out;
  for (int i = 0; i < n; ++i) {
    int16_t v = 12345;  // must be overwritten by every read
    tune::read_int(v);
    out.push_back(v);
  }
  return out;
}

struct ItemsCase {
  const char* name;
  tune_block::Lines lines;
  std::vector<std::string> items;  // read one after another, past the end of the block
};

class ItemsTest : public testing::TestWithParam<ItemsCase> {};

TEST_P(ItemsTest, SplitsAtCommasAndLineEnds) {
  const ItemsCase& c = GetParam();
  auto block = tune_block::make(c.lines);
  EXPECT_EQ(items(block, int(c.items.size())), c.items);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ItemsTest,
    testing::Values(
        ItemsCase{"one_line", {{123, " 262, 2, 294"}}, {"262", "2", "294", "", ""}},
        ItemsCase{"next_line_follows", {{1, " 5"}, {2, " 6, 7"}}, {"5", "6", "7", ""}},
        ItemsCase{"blanks_around_items_dropped", {{1, "  7 ,  8  "}}, {"7", "8", ""}},
        ItemsCase{"inner_blanks_kept", {{1, " 1 2,3"}}, {"1 2", "3", ""}},
        ItemsCase{"two_commas", {{1, "1,,2"}}, {"1", "", "2", ""}},
        ItemsCase{"trailing_comma", {{1, "1,"}, {2, "2"}}, {"1", "", "2", ""}},
        ItemsCase{"empty_line", {{1, ""}, {2, "   "}, {3, "4"}}, {"", "", "4", ""}},
        ItemsCase{"any_text", {{1, " abc, -"}}, {"abc", "-", ""}},
        ItemsCase{"nothing_but_the_end", {}, {"", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ValueCase {
  const char* name;
  const char* text;
  std::vector<int16_t> values;
};

class ValuesTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ValuesTest, KeepsTheLow16Bits) {
  const ValueCase& c = GetParam();
  auto block = tune_block::make({{10, c.text}});
  EXPECT_EQ(values(block, int(c.values.size())), c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ValuesTest,
    testing::Values(ValueCase{"pairs", " 262, 2, 294", {262, 2, 294, 0}},
                    ValueCase{"wraps_to_16_bits", "70000", {4464, 0}},
                    ValueCase{"negative_wraps", "-70000", {-4464}},
                    ValueCase{"minus_one", "-1", {-1}},
                    ValueCase{"unsigned_max_is_minus_one", "65535", {-1}},
                    ValueCase{"half_way", "32768", {-32768}},
                    ValueCase{"more_digits_than_32_bits", "99999999999, -99999999999", {-6145, 6145}},
                    ValueCase{"empty_item", "5,,6", {5, 0, 6}},
                    ValueCase{"minus_alone", "-, 3", {0, 3}},
                    ValueCase{"no_digits", "abc, x1", {0, 0}},
                    ValueCase{"digits_then_text", "12ab3, 4 5", {12, 4}},
                    ValueCase{"minus_then_blank", "- 5", {0}},
                    ValueCase{"plus_is_not_a_sign", "+5", {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemToInt, GivesThe32BitValue) {
  struct Case {
    std::string text;
    int32_t value;
  };
  const Case cases[] = {{"", 0},
                        {"   ", 0},
                        {"  42", 42},
                        {"123456", 123456},
                        {"-123456", -123456},
                        {"-", 0},
                        {"--5", 0},
                        {"-12x", -12},
                        {"2147483648", INT32_MIN},
                        {"4294967297", 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(tune::item_to_int({c.text.data(), uint16_t(c.text.size())}), c.value) << '"' << c.text << '"';
  }
}

TEST(ItemToInt, ReadsOnlyTheItemsCharacters) {
  const char text[] = "129";  // the item is the first two characters
  EXPECT_EQ(tune::item_to_int({text, 2}), 12);
}

TEST(Reader, StaysOnTheEndMarker) {
  auto block = tune_block::make({{1, "7"}});
  const uint16_t marker = uint16_t(block.size() - 2);
  tune::start_reading(block.data());
  int16_t v = 0;
  tune::read_int(v);
  EXPECT_EQ(v, 7);
  for (int i = 0; i < 3; ++i) {
    v = 99;
    tune::read_int(v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(tune::read_state.position, marker);
    EXPECT_TRUE(tune::read_state.new_line);
  }
}

TEST(TuneData, IsTheLineRecordsOfTheMelody) {
  const auto expected = tune_block::make({
      {122, " 23"},
      {123, " 262, 2, 294, 2, 330, 2, 262, 2, 294, 4, 349, 4"},
      {124, " 330, 2, 349, 2, 392, 2, 330, 2, 294, 4, 349, 4"},
      {125, " 330, 2, 349, 2, 392, 2, 330, 2"},
      {126, " 349, 2, 392, 2, 440, 2, 494, 2"},
      {127, " 523, 4, 494, 4, 523, 4"},
  });
  const uint8_t* data = tune::tune_data();
  ASSERT_EQ(tune::tune_data_end() + 2u, expected.size());
  EXPECT_EQ(std::vector<uint8_t>(data, data + expected.size()), expected);
}

TEST(TuneData, HoldsTheNoteCountThenEveryPair) {
  tune::start_reading(tune::tune_data());
  int16_t count = 0;
  tune::read_int(count);
  ASSERT_EQ(count, 23);
  for (const auto& note : tune_melody::kNotes) {
    int16_t frequency = 0, duration = 0;
    tune::read_int(frequency);
    tune::read_int(duration);
    EXPECT_EQ(frequency, note.frequency);
    EXPECT_EQ(duration, note.duration);
  }
}

TEST(TuneData, FortySeventhItemIsTheLastOfTheLastLine) {
  tune::start_reading(tune::tune_data());
  tune::Item item{};
  for (int i = 0; i < 47; ++i) item = tune::next_item();
  EXPECT_EQ(text_of(item), "4");  // the last duration
  // It ended its line, and the next record is the end marker: nothing is left over.
  EXPECT_TRUE(tune::read_state.new_line);
  EXPECT_EQ(tune::read_state.position, tune::tune_data_end());
  EXPECT_EQ(text_of(tune::next_item()), "");
  EXPECT_EQ(tune::read_state.position, tune::tune_data_end());
}

}  // namespace
