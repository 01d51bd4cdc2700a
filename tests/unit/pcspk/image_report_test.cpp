/*
 * Checks the report pcspk makes of a finished image: where the sound header lies, which banks are
 * read and played, how long the sound lasts, and the notes on odd values. The tests build an image
 * in memory from a fake player and a header, pass it to inspect_sound_image with the offset where
 * the header is expected, and look at the report's fields, text or JSON. Odd header values come
 * back as notes, while input too short or of the wrong kind throws UserError.
 */
#include "pcspk/image_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pcspk/commands.h"
#include "pcspk/playing_time.h"
#include "tests/support/pcspk.h"

namespace pcspk {
namespace {

using pcspk_test::fake_player;

// The sound header takes 0x7C bytes, so from here it ends at 0x1880, a paragraph boundary, and the
// samples follow without padding.
constexpr uint32_t kPosition = 0x1804;

// The bytes really stored are set apart from the sample length in h, so a test can make the two
// disagree. Likewise the header lands at player_size, which need not be the offset the test
// inspects.
std::vector<uint8_t> image_with(const SoundHeader& h, uint32_t stored, uint32_t player_size = kPosition) {
  const auto player = fake_player(player_size);
  return assemble_sound_image(player.image, player.symbols, h, std::vector<uint8_t>(stored, 0x88));
}

bool has_note(const ImageReport& r, const std::string& part) {
  for (const auto& n : r.notes)
    if (n.find(part) != std::string::npos) return true;
  return false;
}

// Speeds share a percentage in tens: below 100 each ten takes off 10, from 100 on it takes off 5.
// So 55 gives 200 - 5 * 10 = 150, and 199 gives 100 - 9 * 5 = 55.
TEST(SpeedTable, PercentPerTenSettings) {
  struct Case {
    uint16_t speed;
    unsigned percent;
  } cases[] = {{0, 200},   {9, 200},  {10, 190}, {55, 150}, {99, 110}, {100, 100}, {106, 100},
               {109, 100}, {110, 95}, {150, 75}, {199, 55}, {200, 50}, {209, 50}};
  for (const auto& c : cases) EXPECT_EQ(speed_percent(c.speed), c.percent) << c.speed;
  EXPECT_FALSE(speed_percent(210));
  EXPECT_FALSE(speed_percent(0xFFFF));
}

// The percentage stretches time: speed 5 means 200 and turns 2 seconds into 4, speed 205 means 50
// and turns them into 1. A speed past the table or a rate of 0 gives no value.
TEST(PlayingTime, StretchesByThePercentage) {
  EXPECT_DOUBLE_EQ(*nominal_seconds(22050, 11025), 2.0);
  EXPECT_DOUBLE_EQ(*playing_seconds(22050, 11025, 5), 4.0);
  EXPECT_DOUBLE_EQ(*playing_seconds(22050, 11025, 205), 1.0);
  EXPECT_FALSE(playing_seconds(22050, 11025, 210));
  EXPECT_FALSE(nominal_seconds(22050, 0));
}

TEST(ImageReport, ReadsOurOwnImage) {
  const SoundHeader h = make_sound_header(157511, 11011, true, 106, 200);
  const auto file = image_with(h, 157511);
  const ImageReport r = inspect_sound_image(file, kPosition);
  EXPECT_TRUE(r.magic_found);
  EXPECT_TRUE(r.magic_elsewhere.empty());
  EXPECT_EQ(r.header, h);
  EXPECT_EQ(r.loaded_size, file.size() - 512);
  EXPECT_EQ(r.sample_area, 0x1880u);
  EXPECT_EQ(r.banks_read.count(), 3u);
  EXPECT_EQ(r.banks_played.lengths, (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xCE8E}));
  // The 157,511 bytes hold 315,022 nibbles, and each of the four full banks leaves one unplayed.
  EXPECT_EQ(r.samples_played, 315018u);
  EXPECT_NEAR(*r.playing_seconds, 315018.0 / 11011, 1e-9);
  EXPECT_EQ(r.speed_percent, 100u);
  EXPECT_EQ(r.min_alloc_needed, r.mz.min_alloc);
  // front() needs a note to exist; the streamed part is evaluated only when the check fails, and
  // then there is one.
  EXPECT_TRUE(r.notes.empty()) << r.notes.front();
}

TEST(ImageReport, AForeignMagicIsANoteNotAnError) {
  SoundHeader h = make_sound_header(100, 11025, true, 106, 200);
  h.magic = {'N', 'O', 'I', 'S', 0xFF};
  h.end_of_file_mark = 0;
  const ImageReport r = inspect_sound_image(image_with(h, 100), kPosition);
  EXPECT_FALSE(r.magic_found);
  EXPECT_TRUE(has_note(r, "\"NOIS\\xFF\", not \"SOUND\""));
  EXPECT_TRUE(has_note(r, "end-of-file mark at +0x05 is 0x00"));
  EXPECT_EQ(r.samples_played, 200u);  // the player reads it all the same
  // The parser rejects invalid UTF-8, so the 0xFF in the magic must not reach the JSON as a raw
  // byte.
  EXPECT_NO_THROW(nlohmann::json::parse(report_json(r)));
}

TEST(ImageReport, SaysWhereAHeaderForAnotherPlayerSizeLies) {
  const auto file = image_with(make_sound_header(100, 11025, true, 106, 200), 100, 0x1900);
  const ImageReport r = inspect_sound_image(file, kPosition);
  EXPECT_FALSE(r.magic_found);
  EXPECT_EQ(r.magic_elsewhere, (std::vector<uint32_t>{0x1900}));
  EXPECT_TRUE(has_note(r, "load-module offset 6400"));
}

TEST(ImageReport, NotesWhatThePlayerWillNotLike) {
  SoundHeader h = make_sound_header(400000, 0, false, 250, 255);
  auto file = image_with(h, 1000);  // a sample length far beyond the file
  // Size fields as the old images had them: the last 512 bytes left unloaded, no memory asked for.
  pcsim::MzHeader mz = pcsim::parse_mz(file);
  // The file keeps its length while the size fields shrink, which is what makes the two disagree.
  mz.cover(uint32_t(file.size() - 512));
  mz.min_alloc = 0x41;
  const auto head = pcsim::encode_mz(mz);
  std::copy(head.begin(), head.end(), file.begin());

  const ImageReport r = inspect_sound_image(file, kPosition);
  EXPECT_TRUE(has_note(r, "longer than the player's 6 banks"));
  EXPECT_TRUE(has_note(r, "DOS loads only"));
  EXPECT_TRUE(has_note(r, "leave the last 512 bytes"));
  EXPECT_TRUE(has_note(r, "asks for at least 65 paragraphs"));
  EXPECT_TRUE(has_note(r, "sample rate is 0"));
  EXPECT_TRUE(has_note(r, "speed setting 250 is beyond"));
  EXPECT_TRUE(has_note(r, "volume setting 255 counts as 200"));
  EXPECT_FALSE(r.playing_seconds);
  EXPECT_NE(report_text(r).find("beyond the table"), std::string::npos);
}

TEST(ImageReport, RefusesWhatIsNotASoundImage) {
  const std::string text = "RIFF, not an executable at all";
  EXPECT_THROW(inspect_sound_image(std::vector<uint8_t>(text.begin(), text.end()), kPosition), UserError);
  // An MZ program too short to hold a header at the player's offset.
  pcsim::MzHeader mz;
  mz.header_paragraphs = 32;
  mz.cover(512 + 100);
  auto file = pcsim::encode_mz(mz);
  // The header's 32 paragraphs are 512 bytes, which leaves a load module of 100 bytes, far short
  // of 0x1804.
  file.resize(512 + 100);
  try {
    inspect_sound_image(file, kPosition);
    FAIL() << "accepted a file too short for the header";
  } catch (const UserError& e) {
    EXPECT_NE(std::string(e.what()).find("holds only 100 bytes"), std::string::npos) << e.what();
  }
}

TEST(ImageReport, JsonCarriesTheSameFigures) {
  const SoundHeader h = make_sound_header(127175, 10993, true, 55, 100);
  const ImageReport r = inspect_sound_image(image_with(h, 127175), kPosition);
  const auto j = nlohmann::json::parse(report_json(r));
  EXPECT_EQ(j["header"]["magic"], "SOUND");
  EXPECT_EQ(j["header"]["sample_length"], 127175);
  EXPECT_EQ(j["header"]["length_copy"], 127175);
  EXPECT_EQ(j["header"]["sample_rate"], 10993);
  EXPECT_EQ(j["header"]["word_18"], 20);
  EXPECT_EQ(j["header"]["reserved"].size(), 91u);
  EXPECT_EQ(j["header"]["packed_flag"], 1);
  EXPECT_EQ(j["header"]["speed"], 55);
  EXPECT_EQ(j["banks_read"]["lengths"], (std::vector<int>{0xFFFF, 0xF0C7}));
  EXPECT_EQ(j["banks_played"]["count"], 4);
  EXPECT_EQ(j["samples_played"], 254347);
  EXPECT_EQ(j["speed_percent"], 150);
  // Speed 55 stretches the 23.1 seconds of 254,347 samples at 10,993 Hz by 1.5, to about 34.7.
  EXPECT_NEAR(j["playing_seconds"].get<double>(), 254347.0 / 10993 * 1.5, 1e-9);
  EXPECT_EQ(j["mz"]["min_alloc"], r.mz.min_alloc);
  EXPECT_EQ(j["sound_position"], kPosition);
  EXPECT_TRUE(j["notes"].empty());
}

}  // namespace
}  // namespace pcspk
