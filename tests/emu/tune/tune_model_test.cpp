// TUNE.EXE against the host model of its logic (model/tune): with TuneData replaced by other blocks
// before the run, the real program reads the pairs the model reads, writes the timer and the
// speaker for each note as the model says, waits the ticks it says, and leaves its variables and
// read state where the model leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/tune/sequence.h"
#include "model/tune/tone.h"
#include "model/tune/tune_data.h"
#include "pcsim/machine.h"
#include "pcsim/symbols.h"
#include "tests/support/tune_block.h"

namespace {

namespace tune = model::tune;

constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kSpeakerBits = 0x03;  // timer 2 gate, speaker data
constexpr uint8_t kPort61AtStart = 0x3C;  // bits beside the speaker's two, which must survive
constexpr int kTimerIrq = 0;
// Reading a pair, or switching the speaker on and straight off, takes a few hundred instructions:
// far less than this, and far less than any tick (54.9 ms).
constexpr double kNoTime = 0.002;

std::vector<uint8_t> read_exe() {
  std::ifstream f(TUNE_EXE, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " TUNE_EXE);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

const pcsim::SymbolTable& symbols() {
  static const pcsim::SymbolTable s = pcsim::SymbolTable::load(TUNE_SYM);
  return s;
}

// Room for a block: TuneData up to and including its end marker.
uint32_t tune_data_size() {
  return symbols().at("TuneDataEnd") + tune::kLineNumberSize - symbols().at("TuneData");
}

struct Pair {
  int16_t frequency, duration;
  bool operator==(const Pair&) const = default;
};

// One run of TUNE.EXE: what it was seen to do, and its variables and read state at the exit.
struct TuneRun {
  std::unique_ptr<pcsim::Machine> machine;
  pcsim::RunResult result;
  std::vector<Pair> pairs;                    // tune_variables' frequency and duration at each note
  std::vector<std::string> items;             // the text given to each call of item_to_int
  std::vector<int32_t> values;                // and the value it returned
  std::vector<pcsim::PortWrite> tone_writes;  // to the timer's channel 2 and port 0x61 only
  std::vector<uint64_t> ticks;                // when the timer interrupt was taken
  tune::Variables variables;
  tune::ReadState read_state;

  uint32_t linear(const char* symbol) const { return uint32_t(machine->load_segment()) * 16 + symbols().at(symbol); }
  double seconds(uint64_t instructions) const { return machine->clock().seconds(instructions); }
  int ticks_between(uint64_t from, uint64_t to) const {
    return int(std::count_if(ticks.begin(), ticks.end(), [&](uint64_t t) { return t > from && t <= to; }));
  }
};

enum class Stops {
  none,
  notes,  // at play_tone, for the pair
  items,  // at item_to_int and its return, for the item and its value
};

// Runs the program with `block` in place of TuneData (or TuneData itself).
TuneRun run_with(const std::optional<std::vector<uint8_t>>& block, Stops stops = Stops::notes) {
  TuneRun r;
  pcsim::Config config;
  // The XT's port 0x61 reads back as written, so every bit beside the speaker's must survive; the
  // AT's reads bits 4 and 5 as status.
  config.board = pcsim::Board::Xt;
  config.port61 = kPort61AtStart;
  config.max_seconds = 30;
  r.machine = std::make_unique<pcsim::Machine>(config);
  r.machine->load(read_exe());
  if (block) {
    if (block->size() > tune_data_size()) throw std::logic_error("the block does not fit where TuneData is");
    r.machine->write(r.linear("TuneData"), *block);
  }
  const uint32_t frequency = r.linear("frequency");
  const uint32_t duration = r.linear("duration");
  pcsim::Machine& m = *r.machine;
  auto stopped = [&](uint32_t at) { return (r.result = m.run_until(at)).reason == pcsim::StopReason::Breakpoint; };
  switch (stops) {
    case Stops::none:
      r.result = m.run();
      break;
    case Stops::notes:
      while (stopped(r.linear("play_tone"))) {
        r.pairs.push_back({int16_t(m.read16(frequency)), int16_t(m.read16(duration))});
      }
      break;
    case Stops::items:
      // item_to_int takes the item's address in AX and its length in CX, and returns DX:AX.
      while (stopped(r.linear("item_to_int"))) {
        const pcsim::Registers at = m.registers();
        const auto text = m.read(uint32_t(at.ds) * 16 + uint16_t(at.eax), uint16_t(at.ecx));
        r.items.emplace_back(text.begin(), text.end());
        const uint16_t back = m.read16(uint32_t(at.ss) * 16 + uint16_t(at.esp));
        if (!stopped(uint32_t(at.cs) * 16 + back)) break;
        const pcsim::Registers after = m.registers();
        r.values.push_back(int32_t(uint32_t(uint16_t(after.edx)) << 16 | uint16_t(after.eax)));
      }
      break;
  }
  for (const auto& w : r.machine->port_writes()) {
    if (w.port == kPitChannel2 || w.port == kPitControl || w.port == kSpeakerPort) r.tone_writes.push_back(w);
  }
  for (const auto& i : r.machine->interrupts()) {
    if (i.irq == kTimerIrq) r.ticks.push_back(i.time);
  }
  const uint32_t v = r.linear("tune_variables");
  auto word = [&](uint32_t at) { return int16_t(r.machine->read16(at)); };
  r.variables = {word(v), word(v + 2), word(v + 4), word(v + 6), word(v + 8)};
  r.read_state = {r.machine->read16(r.linear("read_position")), r.machine->read8(r.linear("read_new_line")) != 0};
  return r;
}

struct Written {
  uint16_t port;
  uint8_t value;
  bool operator==(const Written&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Written& w) {
  return os << "0x" << std::hex << int(w.value) << " to port 0x" << w.port << std::dec;
}
std::ostream& operator<<(std::ostream& os, const Pair& p) { return os << "(" << p.frequency << ", " << p.duration << ")"; }

// The writes play_tone makes for a note, as the model says.
std::vector<Written> writes_of(const tune::Note& note) {
  std::vector<Written> w = {{kPitControl, tune::kPitChannel2SquareWave}};
  if (!note.divisor) return w;
  w.push_back({kPitChannel2, uint8_t(*note.divisor & 0xFF)});
  w.push_back({kPitChannel2, uint8_t(*note.divisor >> 8)});
  w.push_back({kSpeakerPort, kPort61AtStart | kSpeakerBits});
  w.push_back({kSpeakerPort, kPort61AtStart});
  return w;
}

std::vector<Written> log_of(const std::vector<pcsim::PortWrite>& writes) {
  std::vector<Written> out;
  for (const auto& w : writes) out.push_back({w.port, w.value});
  return out;
}

struct BlockCase {
  const char* name;
  std::optional<tune_block::Lines> lines;  // none: TuneData as built
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class AgainstModel : public testing::TestWithParam<BlockCase> {
 protected:
  std::vector<uint8_t> block() const {
    const auto& lines = GetParam().lines;
    if (!lines) {
      const auto data = tune::tune_data();
      return {data.begin(), data.end()};
    }
    return tune_block::make(*lines);
  }
  TuneRun run(Stops stops = Stops::notes) const {
    if (!GetParam().lines) return run_with(std::nullopt, stops);
    return run_with(block(), stops);
  }
};

TEST_P(AgainstModel, ReadsTheItemsAndValuesTheModelReads) {
  const tune::Sequence model = tune::note_sequence(block());
  const TuneRun r = run(Stops::items);
  ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
  // The note count, then a pair for each note.
  const auto b = block();
  tune::Reader reader(b);
  std::vector<std::string> items;
  std::vector<int32_t> values;
  for (size_t i = 0; i < 1 + 2 * model.notes.size(); ++i) {
    items.emplace_back(reader.next_item());
    values.push_back(tune::item_to_int(items.back()));
  }
  EXPECT_EQ(r.items, items);
  EXPECT_EQ(r.values, values) << "all 32 bits";
}

TEST_P(AgainstModel, ReadsThePairsTheModelReads) {
  const tune::Sequence model = tune::note_sequence(block());
  const TuneRun r = run();
  ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
  EXPECT_EQ(r.machine->exit_code(), 0);
  std::vector<Pair> expected;
  for (const auto& n : model.notes) expected.push_back({n.frequency, n.duration});
  EXPECT_EQ(r.pairs, expected);
  EXPECT_EQ(r.variables, model.variables) << "note count, loop limit, frequency, duration, note index";
  EXPECT_EQ(r.read_state, model.read_state) << "read position " << r.read_state.position << ", new line " << r.read_state.new_line;
}

TEST_P(AgainstModel, WritesTheTimerAndTheSpeakerAsTheModelSays) {
  const tune::Sequence model = tune::note_sequence(block());
  const TuneRun r = run();
  ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
  std::vector<Written> expected;
  for (const auto& n : model.notes) {
    const auto w = writes_of(n);
    expected.insert(expected.end(), w.begin(), w.end());
  }
  EXPECT_EQ(log_of(r.tone_writes), expected);
  EXPECT_EQ(r.machine->port61(), kPort61AtStart) << "port 0x61 is left as found";
}

TEST_P(AgainstModel, WaitsTheTicksTheModelSays) {
  const tune::Sequence model = tune::note_sequence(block());
  const TuneRun r = run();
  ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
  ASSERT_EQ(log_of(r.tone_writes).size(), [&] {
    size_t n = 0;
    for (const auto& note : model.notes) n += writes_of(note).size();
    return n;
  }());
  size_t at = 0;  // the note's first write
  for (size_t i = 0; i < model.notes.size(); ++i) {
    const tune::Note& note = model.notes[i];
    SCOPED_TRACE(testing::Message() << "note " << i + 1 << " " << (Pair{note.frequency, note.duration}));
    const size_t next = at + writes_of(note).size();
    if (note.divisor) {
      const uint64_t on = r.tone_writes[at + 3].time;
      const uint64_t off = r.tone_writes[at + 4].time;
      EXPECT_EQ(r.ticks_between(on, off), note.ticks) << "ticks with the speaker on";
      if (note.ticks == 0) {
        EXPECT_LT(r.seconds(off - on), kNoTime) << "the speaker goes straight off";
      } else {
        const uint64_t last_tick = *std::prev(std::upper_bound(r.ticks.begin(), r.ticks.end(), off));
        EXPECT_LT(r.seconds(off - last_tick), kNoTime) << "the note ends at the tick";
      }
    } else {
      // From the control word to the next note's (or the exit): only the reading of a pair.
      const uint64_t from = r.tone_writes[at].time;
      const uint64_t to = next < r.tone_writes.size() ? r.tone_writes[next].time : r.machine->instructions();
      EXPECT_LT(r.seconds(to - from), kNoTime) << "a skipped note takes no time";
    }
    at = next;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, AgainstModel,
    testing::Values(
        BlockCase{"shipped", std::nullopt},
        // Frequencies are unsigned: below 37 skipped, -32768 is 32,768 Hz, -1 is 65,535 Hz.
        BlockCase{"frequency_edges", tune_block::Lines{{1, " 8, 36, 3, 0, 3, 1, 3, 37, 1"}, {2, " -32768, 0, 1000, 0, -1, 0, 65535, 1"}}},
        // Durations are signed: 0 or less switches the speaker on and straight off.
        BlockCase{"duration_edges", tune_block::Lines{{1, " 5, 262, 0, 440, -1, 440, -32768, 440, 1, 523, 2"}}},
        // Values kept to their low 16 bits; no digits, or digits after other text, give 0.
        BlockCase{"values", tune_block::Lines{{1, " 7, 70000, 1, -70000, 0, 32768, 0, 99999999999, 0"},
                                              {2, " -99999999999, 0, 12ab3, 0, 4294967336, 1"}}},
        BlockCase{"signs_and_text", tune_block::Lines{{1, " 5, - 440, 1, +440, 1, abc, 1, -, 1, 44:0, 1"}}},
        // Sums and place values past 16 and 32 bits, negated.
        BlockCase{"wide_values", tune_block::Lines{{1, " 5, 123456, 0, -123456, 0, 2147483648, 0"},
                                                   {2, " 4294967297, 0, -99999999999, 0"}}},
        // Blanks around items, inner blanks, empty items, empty lines, a trailing comma.
        BlockCase{"items", tune_block::Lines{{1, " 4,"}, {2, "  440 ,  1  "}, {3, ""}, {4, " 1 2,,600"}, {5, "1"}}},
        BlockCase{"count_zero", tune_block::Lines{{1, " 0, 262, 2"}}},
        BlockCase{"count_negative", tune_block::Lines{{1, " -3, 262, 2"}}},
        BlockCase{"count_wraps_to_16_bits", tune_block::Lines{{1, " 65539, 440, 1, 494, 1, 523, 1"}}},
        BlockCase{"fewer_than_the_pairs", tune_block::Lines{{1, " 1, 262, 1, 294, 1"}}},
        // Past the end marker every read gives 0 and the reader stays on the marker.
        BlockCase{"more_than_the_pairs", tune_block::Lines{{1, " 4, 262, 1"}, {2, " 294, 1"}}},
        BlockCase{"skipped_then_lowest", tune_block::Lines{{1, " 2, 36, 5, 37, 0"}}},
        BlockCase{"nothing_but_the_end", tune_block::Lines{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TuneData, IsTheBlockOfTheModel) {
  pcsim::Machine m;
  m.load(read_exe());
  const uint32_t at = uint32_t(m.load_segment()) * 16 + symbols().at("TuneData");
  const auto model = tune::tune_data();
  ASSERT_EQ(tune_data_size(), model.size());
  EXPECT_EQ(m.read(at, model.size()), std::vector<uint8_t>(model.begin(), model.end()));
  EXPECT_EQ(symbols().at("TuneDataEnd") - symbols().at("TuneData"), tune::tune_data_end());
}

// The edges the program is known by, stated outright rather than through the model.
TEST(Tone, SkipsBelow37HzAndCountsFrom37) {
  const TuneRun r = run_with(tune_block::make({{1, " 3, 36, 5, 37, 0, -1, 0"}}));
  ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
  const std::vector<Written> expected = {
      {kPitControl, 0xB6},  // 36 Hz: the control word, and nothing on port 0x61
      {kPitControl, 0xB6}, {kPitChannel2, 32162 & 0xFF}, {kPitChannel2, 32162 >> 8},
      {kSpeakerPort, kPort61AtStart | kSpeakerBits}, {kSpeakerPort, kPort61AtStart},
      {kPitControl, 0xB6}, {kPitChannel2, 18}, {kPitChannel2, 0},
      {kSpeakerPort, kPort61AtStart | kSpeakerBits}, {kSpeakerPort, kPort61AtStart}};
  EXPECT_EQ(log_of(r.tone_writes), expected);
  EXPECT_LT(r.seconds(r.tone_writes.back().time - r.tone_writes.front().time), kNoTime)
      << "36 Hz for 5 ticks takes no time, nor do the notes of 0 ticks";
}

TEST(Sequence, LargestNoteCountEndsAfterTheLastIndex) {
  const TuneRun r = run_with(tune_block::make({{1, "32767"}}), Stops::none);
  ASSERT_EQ(r.result.reason, pcsim::StopReason::Exited) << r.result.message;
  EXPECT_EQ(r.machine->exit_code(), 0);
  const std::vector<Written> one = {{kPitControl, 0xB6}};
  ASSERT_EQ(r.tone_writes.size(), 32767u) << "every note read past the end: 0 Hz, skipped";
  EXPECT_EQ(log_of({r.tone_writes.front()}), one);
  EXPECT_EQ(log_of({r.tone_writes.back()}), one);
  EXPECT_EQ(r.variables, (tune::Variables{32767, 32767, 0, 0, 32767}));
}

}  // namespace
