// Reading TuneData: items, their values, the end of the block, and the shipped block itself.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/tune/reader.h"
#include "model/tune/tune_data.h"
#include "tests/unit/tune_block.h"
#include "tests/unit/tune_melody.h"

namespace {

namespace tune = model::tune;

// Checks the model's reader from single items up to the shipped melody. Blocks built from numbered
// text lines go through a fresh Reader, which hands out items as text or as 16-bit integers while
// its state tracks the position and whether a new line record comes next. Most expectations
// deliberately read beyond the last item, because the end of a block is not reported: it shows
// only as empty items, or zeros, that repeat for ever. The last tests compare the embedded data
// with its lines, byte for byte, and then read it through.
std::vector<std::string> items(const std::vector<uint8_t>& block, int n) {
  tune::Reader reader(block);
  std::vector<std::string> out;
  // The caller gives the count because an empty item cannot serve as a stop sign: "1,,2" has one
  // in the middle.
  for (int i = 0; i < n; ++i) out.emplace_back(reader.next_item());
  return out;
}

std::vector<int16_t> values(const std::vector<uint8_t>& block, int n) {
  tune::Reader reader(block);
  std::vector<int16_t> out;
  for (int i = 0; i < n; ++i) out.push_back(reader.read_int());
  return out;
}

struct ItemsCase {
  const char* name;
  tune_block::Lines lines;
  // Each list ends with at least one empty string, which is the read at the end marker.
  std::vector<std::string> items;  // read one after another, past the end of the block
};

class ItemsTest : public testing::TestWithParam<ItemsCase> {};

TEST_P(ItemsTest, SplitsAtCommasAndLineEnds) {
  const ItemsCase& c = GetParam();
  auto block = tune_block::make(c.lines);
  EXPECT_EQ(items(block, int(c.items.size())), c.items);
}

// A line end closes an item just as a comma does. So "1," gives "1" and then an empty item before
// the next line starts, and a line that is empty or all blanks gives exactly one empty item.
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

// The value is worked out in 32 bits and then cut to 16: 70000 - 65536 = 4464, and 32768 becomes
// -32768.
TEST_P(ValuesTest, KeepsTheLow16Bits) {
  const ValueCase& c = GetParam();
  auto block = tune_block::make({{10, c.text}});
  EXPECT_EQ(values(block, int(c.values.size())), c.values);
}

// 99999999999 leaves 1,215,752,191 in 32 bits, whose low 16 bits are 59,391, or -6145 when signed.
// Digits must follow the minus directly, so "- 5" gives 0, while "4 5" stops at the blank and
// gives 4.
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

// Called directly, since the reader strips outer blanks and keeps only 16 bits, which would hide
// these results. Values wrap modulo 2^32: 4294967297 is 2^32 + 1 and gives 1.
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
    EXPECT_EQ(tune::item_to_int(c.text), c.value) << '"' << c.text << '"';
  }
}

// An item is not terminated, so its length alone must stop the conversion; running on to the third
// character would give 129.
TEST(ItemToInt, ReadsOnlyTheItemsCharacters) {
  const char text[] = "129";  // the item is the first two characters
  EXPECT_EQ(tune::item_to_int(std::string_view(text, 2)), 12);
}

TEST(Reader, StaysOnTheEndMarker) {
  auto block = tune_block::make({{1, "7"}});
  // The end marker is the last two bytes. Here the block has 6 bytes: line number 2, "7" 1,
  // terminator 1, marker 2; so the marker is at offset 4.
  const uint16_t marker = uint16_t(block.size() - 2);
  tune::Reader reader(block);
  EXPECT_EQ(reader.read_int(), 7);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.read_int(), 0);
    EXPECT_EQ(reader.state().position, marker);
    // The flag has to stay set, as it is what makes the next read look for the marker again
    // instead of taking its bytes for text.
    EXPECT_TRUE(reader.state().new_line);
  }
}

TEST(Reader, RefusesToReadPastABlockWithoutItsEndMarker) {
  // Line number 1, low byte first, then the text. The first read consumes "7" and its comma; the
  // second skips the blank at offset 4 and needs offset 5, which is past the end.
  const std::vector<uint8_t> block = {1, 0, '7', ',', ' '};  // no terminator, no end marker
  tune::Reader reader(block);
  EXPECT_EQ(reader.read_int(), 7);
  EXPECT_THROW(reader.next_item(), std::out_of_range);
}

// The lines are written out here rather than taken from the melody's own list, so a change to the
// melody must be made in this test too.
TEST(TuneData, IsTheLineRecordsOfTheMelody) {
  const auto expected = tune_block::make({
      {122, " 23"},
      {123, " 262, 2, 294, 2, 330, 2, 262, 2, 294, 4, 349, 4"},
      {124, " 330, 2, 349, 2, 392, 2, 330, 2, 294, 4, 349, 4"},
      {125, " 330, 2, 349, 2, 392, 2, 330, 2"},
      {126, " 349, 2, 392, 2, 440, 2, 494, 2"},
      {127, " 523, 4, 494, 4, 523, 4"},
  });
  const auto data = tune::tune_data();
  // `tune_data_end()` is the offset of the end marker, so its two bytes must be added to get the
  // size of the block.
  ASSERT_EQ(tune::tune_data_end() + 2u, expected.size());
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), expected);
}

TEST(TuneData, HoldsTheNoteCountThenEveryPair) {
  tune::Reader reader(tune::tune_data());
  ASSERT_EQ(reader.read_int(), 23);
  for (const auto& note : tune_melody::kNotes) {
    const int16_t frequency = reader.read_int();
    const int16_t duration = reader.read_int();
    EXPECT_EQ(frequency, note.frequency);
    EXPECT_EQ(duration, note.duration);
  }
}

TEST(TuneData, FortySeventhItemIsTheLastOfTheLastLine) {
  tune::Reader reader(tune::tune_data());
  std::string_view item;
  // 47 items are the note count plus 23 pairs: 1 + 2 * 23.
  for (int i = 0; i < 47; ++i) item = reader.next_item();
  EXPECT_EQ(item, "4");  // the last duration
  // It ended its line, and the next record is the end marker: nothing is left over.
  EXPECT_TRUE(reader.state().new_line);
  EXPECT_EQ(reader.state().position, tune::tune_data_end());
  EXPECT_EQ(reader.next_item(), "");
  // Reading at the marker must not move the position.
  EXPECT_EQ(reader.state().position, tune::tune_data_end());
}

}  // namespace
