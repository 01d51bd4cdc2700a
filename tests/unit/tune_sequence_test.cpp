// The tune's note sequence on the host model: what each (frequency, duration) pair becomes, how the
// note count decides how many pairs are read, and the shipped melody.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "model/tune/sequence.h"
#include "model/tune/tone.h"
#include "model/tune/tune_data.h"
#include "tests/unit/tune_block.h"
#include "tests/unit/tune_melody.h"

namespace {

namespace tune = model::tune;

// Checks the host model of the tune, where `note_sequence` reads a block and returns the notes,
// the final variables and the reader's final state as plain values, so no ports or clock have to
// be faked. The tests start with the divisor formula, go on to one-note blocks at the edges of
// frequency and duration, then to the shipped melody and to note counts that disagree with the
// pairs present. The edge and count cases use the same inputs as the tests of the player on the
// fake platform, so both sides are held to the same behaviour.
TEST(ToneDivisor, DividesTheToneClock) {
  EXPECT_EQ(tune::kPitChannel2SquareWave, 0xB6);
  EXPECT_EQ(tune::tone_divisor(37), 32162);
  // 1,190,000 / 36 is 33,055, which would still fit in 16 unsigned bits; the empty result
  // therefore comes from a lower limit on the frequency, which 37 just meets.
  EXPECT_EQ(tune::tone_divisor(36), std::nullopt);
  EXPECT_EQ(tune::tone_divisor(0), std::nullopt);
  EXPECT_EQ(tune::tone_divisor(1000), 1190);
  EXPECT_EQ(tune::tone_divisor(65535), 18);
  for (const auto& note : tune_melody::kNotes) EXPECT_EQ(tune::tone_divisor(uint16_t(note.frequency)), note.divisor);
}

struct ToneCase {
  int16_t frequency;
  int16_t duration;
  std::optional<uint16_t> divisor;  // none: the note is skipped
  // Kept apart from the duration because they differ at the edges: a skipped note of duration 3
  // and a sounding note of duration -1 both have 0 ticks.
  int ticks;                        // with the speaker on
};

class OneNote : public testing::TestWithParam<ToneCase> {};

TEST_P(OneNote, SoundsForItsTicksOrIsSkipped) {
  const ToneCase& c = GetParam();
  // The leading 1 is the note count, so exactly one pair is read; 440 and -1 give the text " 1,
  // 440, -1".
  const auto block = tune_block::make({{1, " 1, " + std::to_string(c.frequency) + ", " + std::to_string(c.duration)}});
  const tune::Sequence s = tune::note_sequence(block);
  ASSERT_EQ(s.notes.size(), 1u);
  // The note keeps the duration as it was read, even when negative. The parentheses are needed
  // because the macro would otherwise split the braced list at its commas.
  EXPECT_EQ(s.notes[0], (tune::Note{c.frequency, c.duration, c.divisor, c.ticks}));
}

// Frequencies are unsigned (-32768 is 32,768 Hz, -1 is 65,535 Hz); durations are signed.
INSTANTIATE_TEST_SUITE_P(Edges, OneNote,
                         testing::Values(ToneCase{36, 3, std::nullopt, 0}, ToneCase{0, 3, std::nullopt, 0},
                                         ToneCase{1, 3, std::nullopt, 0}, ToneCase{37, 0, 32162, 0},
                                         ToneCase{-32768, 0, 36, 0}, ToneCase{1000, 0, 1190, 0},
                                         ToneCase{-1, 0, 18, 0}, ToneCase{262, 0, 4541, 0},
                                         ToneCase{440, -1, 2704, 0}, ToneCase{440, -32768, 2704, 0},
                                         ToneCase{440, 1, 2704, 1}, ToneCase{523, 4, 2275, 4}),
                         [](const auto& info) {
                           // gtest rejects a "-" in a test name, and the names must differ from
                           // each other: -1 Hz for 0 ticks becomes "hz_minus1_ticks_0".
                           auto name = [](int16_t v) { return (v < 0 ? "minus" : "") + std::to_string(std::abs(v)); };
                           return "hz_" + name(info.param.frequency) + "_ticks_" + name(info.param.duration);
                         });

TEST(Sequence, ShippedTunePlaysTwentyThreeNotesInSixtyTicks) {
  const tune::Sequence s = tune::note_sequence(tune::tune_data());
  ASSERT_EQ(s.notes.size(), tune_melody::kNotes.size());
  int ticks = 0;
  for (size_t i = 0; i < s.notes.size(); ++i) {
    const auto& want = tune_melody::kNotes[i];
    // The duration serves as the tick count too, since every note of the melody is audible and has
    // a positive duration.
    EXPECT_EQ(s.notes[i], (tune::Note{want.frequency, want.duration, want.divisor, want.duration})) << "note " << i + 1;
    ticks += s.notes[i].ticks;
  }
  EXPECT_EQ(ticks, tune_melody::kTotalTicks);
  // In order: note count, loop limit, last frequency, last duration, and the index, which ends one
  // past the limit.
  EXPECT_EQ(s.variables, (tune::Variables{23, 23, 523, 4, 24}));
  EXPECT_EQ(s.read_state, (tune::ReadState{tune::tune_data_end(), true})) << "every item read, none left over";
}

struct CountCase {
  const char* name;
  const char* text;
  std::vector<tune::Note> notes;
  int16_t last_index;
};

class NoteCount : public testing::TestWithParam<CountCase> {};

TEST_P(NoteCount, DecidesHowManyPairsAreRead) {
  const CountCase& c = GetParam();
  // The block is a temporary that is gone after this statement; the results checked below are
  // numbers, not views into it.
  const tune::Sequence s = tune::note_sequence(tune_block::make({{1, c.text}}));
  EXPECT_EQ(s.notes, c.notes);
  EXPECT_EQ(s.variables.note_index, c.last_index);
  // The limit is a plain copy of the count, also when that is zero or negative; the loop then
  // simply does not run.
  EXPECT_EQ(s.variables.loop_limit, s.variables.note_count);
}

// Frequency 0 is below the lowest that sounds, so there is no divisor and no time passes.
const tune::Note kSilent = {0, 0, std::nullopt, 0};  // what every read past the end gives

// With a count of 3 and one pair, the first note sounds and two silent ones follow, leaving the
// index at 4. With a count of 1 and two pairs, the second pair is never read and the index ends at
// 2.
INSTANTIATE_TEST_SUITE_P(
    Sequence, NoteCount,
    testing::Values(CountCase{"zero", " 0, 262, 2", {}, 1}, CountCase{"negative", " -3, 262, 2", {}, 1},
                    CountCase{"fewer_than_the_pairs", " 1, 262, 0, 294, 0", {{262, 0, 4541, 0}}, 2},
                    // Past the pairs every read gives 0: frequency 0 skips without a sound.
                    CountCase{"more_than_the_pairs", " 3, 262, 0", {{262, 0, 4541, 0}, kSilent, kSilent}, 4},
                    CountCase{"skipped_then_lowest", " 2, 36, 5, 37, 0", {{36, 5, std::nullopt, 0}, {37, 0, 32162, 0}}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sequence, LargestNoteCountStillEnds) {
  const tune::Sequence s = tune::note_sequence(tune_block::make({{1, "32767"}}));
  EXPECT_EQ(s.notes.size(), 32767u);
  // The block holds only the count, so even the last of the 32,767 notes comes from reads at the
  // end marker.
  EXPECT_EQ(s.notes.back(), kSilent);
  EXPECT_EQ(s.variables.note_index, 32767) << "ends after the last index instead of stepping past it";
}

}  // namespace
