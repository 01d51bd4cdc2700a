// Tones and the main sequence against the stand-in platform: the port writes they make and the BIOS
// ticks they wait for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <optional>
#include <vector>

#include "dos/dos.h"
#include "tests/unit/fake_dos.h"
#include "tests/unit/tune_block.h"
#include "tests/unit/tune_melody.h"
#include "tune/sequence.h"
#include "tune/tone.h"
#include "tune/tune_data.h"

namespace {

// Runs the tune code against the fake platform and checks the exact order of port writes and how
// many BIOS ticks pass between them. Time moves only when the code under test reads the tick byte:
// the fixture's read callback counts those reads, advances the byte on a fixed share of them and
// notes how many writes preceded each tick. Tests then place ticks by write number, so a note's
// length is the ticks seen between its fourth and fifth write. Expected logs are built from the
// same five-write pattern for single tones, small blocks and the whole melody.
constexpr uint8_t kPort61AtStart = 0x3C;  // bits beside the speaker's two, which must survive
constexpr uint8_t kSpeakerBits = dos::kSpeakerGate | dos::kSpeakerData;
constexpr uint8_t kPort61On = kPort61AtStart | kSpeakerBits;
// Linear address, segment times 16 plus offset, because the read callback receives linear
// addresses.
constexpr uint32_t kTickByte = uint32_t(dos::kBiosDataSeg) * 16 + dos::kBiosTickCount;
constexpr int kPollsPerTick = 5;

// A BIOS tick count that advances on every kPollsPerTick-th read of it, remembering how many port
// writes had been made at each tick.
class TuneOnFake : public testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    auto& p = fake::platform();
    p.port_values[dos::kSpeakerPort] = kPort61AtStart;
    // From 0xFE the second tick takes the byte to 0, so a wait that compared with "greater than"
    // instead of looking for a change would fail.
    p.memory[kTickByte] = 0xFE;  // rolls over within the first notes
    // The callback captures `this` while the platform outlives the test, so it must not be left in
    // place once the fixture is gone. It runs before the read returns its value: the read that
    // makes the tick already sees the new count.
    p.on_read = [this](uint32_t linear) {
      if (linear != kTickByte) return;
      auto& p = fake::platform();
      if (++polls_ % kPollsPerTick == 0) {
        ++p.memory[kTickByte];
        tick_at_write_.push_back(p.writes.size());
      }
    };
  }
  void TearDown() override { fake::reset(); }

  const std::vector<fake::PortWrite>& writes() { return fake::platform().writes; }
  // Ticks that passed while the first `a` writes but not yet `b` writes had been made.
  int ticks_between(size_t a, size_t b) const {
    int n = 0;
    // The range is half open: a tick recorded at exactly `a` writes counts, one at `b` does not.
    // With a = 4 and b = 5 only ticks after the fourth write and before the fifth are counted.
    for (size_t w : tick_at_write_) n += w >= a && w < b;
    return n;
  }

  int polls_ = 0;
  // One entry per tick, holding the number of port writes made by then; its size is therefore the
  // total of elapsed ticks.
  std::vector<size_t> tick_at_write_;
};

struct Written {
  uint16_t port;
  uint8_t value;
  bool operator==(const Written&) const = default;
};

std::vector<Written> log_of(const std::vector<fake::PortWrite>& w) {
  std::vector<Written> out;
  for (auto& x : w) out.push_back({x.port, x.value});
  return out;
}

// The five writes of one audible note, in order: timer control, divisor low byte, divisor high
// byte, speaker on, speaker off. Divisor 4541 is 0x11BD, so 0xBD goes out before 0x11. The last
// write must put back the starting value of the port, with its other bits intact.
std::vector<Written> sounded(uint16_t divisor) {
  return {{dos::kPitControl, 0xB6},
          {dos::kPitChannel2, uint8_t(divisor & 0xFF)},
          {dos::kPitChannel2, uint8_t(divisor >> 8)},
          {dos::kSpeakerPort, kPort61On},
          {dos::kSpeakerPort, kPort61AtStart}};
}
// The control byte goes out before the frequency is judged, so even a skipped note leaves this one
// write.
const std::vector<Written> kSkipped = {{dos::kPitControl, 0xB6}};

// The expected divisors match 1,190,000 divided by the frequency and rounded down: 37 Hz gives
// 32162.2, kept as 32162, and 65,535 Hz gives 18.2, kept as 18.
TEST(ToneDivisor, DividesTheToneClock) {
  EXPECT_EQ(tune::kPitChannel2SquareWave, 0xB6);
  EXPECT_EQ(tune::tone_divisor(37), 32162);
  EXPECT_EQ(tune::tone_divisor(1000), 1190);
  EXPECT_EQ(tune::tone_divisor(65535), 18);
  for (const auto& note : tune_melody::kNotes) EXPECT_EQ(tune::tone_divisor(uint16_t(note.frequency)), note.divisor);
}

struct ToneCase {
  int16_t frequency;
  int16_t duration;
  std::optional<uint16_t> divisor;  // none: the note is skipped
};

class PlayTone : public TuneOnFake, public testing::WithParamInterface<ToneCase> {};

TEST_P(PlayTone, WritesTheTimerAndTheSpeakerAndWaitsNoLongerThanAsked) {
  const ToneCase& c = GetParam();
  tune::play_tone(c.frequency, c.duration);
  if (!c.divisor) {
    EXPECT_EQ(log_of(writes()), kSkipped);
    EXPECT_EQ(polls_, 0) << "a skipped note takes no time";
    return;
  }
  EXPECT_EQ(log_of(writes()), sounded(*c.divisor));
  // Durations are signed, and a negative one waits no more than zero does: 440 Hz for -1 ticks
  // still makes all five writes.
  const int waited = c.duration > 0 ? c.duration : 0;
  EXPECT_EQ(ticks_between(4, 5), waited) << "ticks with the speaker on";
  // Together with the check above, this proves that no tick passes before the speaker goes on or
  // after it goes off.
  EXPECT_EQ(int(tick_at_write_.size()), waited) << "ticks in all";
  if (waited == 0) {
    // Counting ticks alone would miss a short wait, since up to four reads pass without a tick;
    // zero polls shows the clock is not read at all.
    EXPECT_EQ(polls_, 0) << "the speaker goes straight off";
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, PlayTone,
                         testing::Values(ToneCase{36, 3, std::nullopt}, ToneCase{0, 3, std::nullopt},
                                         ToneCase{1, 3, std::nullopt}, ToneCase{37, 0, 32162},
                                         // Frequencies are unsigned: -32768 is 32,768 Hz.
                                         ToneCase{-32768, 0, 36},
                                         ToneCase{1000, 0, 1190}, ToneCase{-1, 0, 18},
                                         ToneCase{262, 0, 4541}, ToneCase{440, -1, 2704},
                                         ToneCase{440, -32768, 2704}, ToneCase{440, 1, 2704},
                                         ToneCase{523, 4, 2275}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the sign
                           // is spelled out. `std::abs` works on the promoted int, so -32768 gives
                           // 32768 without overflow.
                           auto name = [](int16_t v) { return (v < 0 ? "minus" : "") + std::to_string(std::abs(v)); };
                           return "hz_" + name(info.param.frequency) + "_ticks_" + name(info.param.duration);
                         });

// Reads one to four return the old count and the fifth returns the new one, so one tick costs five
// polls. Zero and negative waits add no reads, which leaves the total at five.
TEST_F(TuneOnFake, WaitTicksEndsAtTheNextChange) {
  tune::wait_ticks(1);
  EXPECT_EQ(polls_, kPollsPerTick) << "returns on the first read that sees the change";
  tune::wait_ticks(0);
  tune::wait_ticks(-5);
  EXPECT_EQ(polls_, kPollsPerTick);
}

TEST_F(TuneOnFake, ShippedTunePlaysTwentyThreeNotesInSixtyTicks) {
  tune::play_tune(tune::tune_data());
  std::vector<Written> expected;
  for (const auto& note : tune_melody::kNotes) {
    auto w = sounded(note.divisor);
    expected.insert(expected.end(), w.begin(), w.end());
  }
  // Must hold before the loop below, which finds each note by its place in the log: note i owns
  // writes 5i + 1 to 5i + 5.
  ASSERT_EQ(log_of(writes()), expected);
  for (size_t i = 0; i < tune_melody::kNotes.size(); ++i) {
    EXPECT_EQ(ticks_between(5 * i + 4, 5 * i + 5), tune_melody::kNotes[i].duration) << "note " << i + 1;
  }
  // The sum of the durations is also the total of ticks, so no time passes between notes.
  EXPECT_EQ(int(tick_at_write_.size()), tune_melody::kTotalTicks);

  const auto& v = tune_variables;
  EXPECT_EQ(v.note_count, 23);
  EXPECT_EQ(v.loop_limit, 23);
  // One past the limit, because the loop increments the index once more before its test fails. The
  // frequency and duration below are left from the last pair.
  EXPECT_EQ(v.note_index, 24);
  EXPECT_EQ(v.frequency, 523);
  EXPECT_EQ(v.duration, 4);
}

struct CountCase {
  const char* name;
  const char* text;
  std::vector<Written> writes;
  int16_t last_index;
};

class NoteCount : public TuneOnFake, public testing::WithParamInterface<CountCase> {};

TEST_P(NoteCount, DecidesHowManyPairsAreRead) {
  const CountCase& c = GetParam();
  // Kept in a variable because the player reads through the bare pointer for the whole tune; the
  // end marker, not a length, tells it where to stop.
  auto block = tune_block::make({{1, c.text}});
  tune::play_tune(block.data());
  EXPECT_EQ(log_of(writes()), c.writes);
  EXPECT_EQ(tune_variables.note_index, c.last_index);
}

std::vector<Written> concat(std::vector<Written> a, const std::vector<Written>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The last number is the index after the loop: 1 when the count is zero or negative and no pair is
// read, otherwise count + 1. In the last case 36 Hz is skipped despite its 5 ticks, and 37 Hz, the
// lowest that sounds, follows it.
INSTANTIATE_TEST_SUITE_P(
    Sequence, NoteCount,
    testing::Values(CountCase{"zero", " 0, 262, 2", {}, 1}, CountCase{"negative", " -3, 262, 2", {}, 1},
                    CountCase{"fewer_than_the_pairs", " 1, 262, 0, 294, 0", sounded(4541), 2},
                    // Past the pairs every read gives 0: frequency 0 skips without a sound.
                    CountCase{"more_than_the_pairs", " 3, 262, 0", concat(concat(sounded(4541), kSkipped), kSkipped), 4},
                    CountCase{"skipped_then_lowest", " 2, 36, 5, 37, 0", concat(kSkipped, sounded(32162)), 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The block holds no pairs, so each of the 32,767 rounds reads frequency 0 and writes only the
// control byte. The index stays at 32,767 because the loop breaks before incrementing it.
TEST_F(TuneOnFake, LargestNoteCountStillEnds) {
  auto block = tune_block::make({{1, "32767"}});
  tune::play_tune(block.data());
  EXPECT_EQ(writes().size(), 32767u);
  EXPECT_EQ(tune_variables.note_index, 32767);
  EXPECT_EQ(polls_, 0);
}

}  // namespace
