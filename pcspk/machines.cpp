/*
 * Holds the table of machine profiles and turns it, and the user's text for machine, processor,
 * instruction rate and clock, into the settings and descriptions of an emulator run. A profile
 * found by name goes through config_of to become a configuration, and the text functions near the
 * end describe such a configuration, not the profile, so they show any setting changed in between.
 * One rate field serves both ways of counting time: it is clocks per second for a clock-counted
 * machine and instructions per second for the others. Bad user text ends in a UsageError that
 * names the option and what it takes.
 */
#include "pcspk/machines.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pcspk/commands.h"
#include "pcspk/grouped.h"
#include "pcspk/number_text.h"

namespace pcspk {
namespace {

using pcsim::Board;
using pcsim::Processor;
using pcsim::Timing;

constexpr uint64_t kHzPerMhz = 1'000'000;

// The fourth column follows the second: the processor's clock in Hz with Timing::Clocks,
// instructions per second with Timing::Instructions. That is why the 33 MHz 386DX has 8,000,000
// there. The order of the rows is the order in the help and in error messages, and names must
// differ, since a search stops at the first match.
constexpr MachineProfile kMachines[] = {
    {"xt", Timing::Clocks, Board::Xt, pcsim::kXtClockHz, kXtModelByte, Processor::i8086, "IBM PC/XT"},
    {"at", Timing::Clocks, Board::At, 8'000'000, kAtModelByte, Processor::i80286, "IBM AT"},
    {"at6", Timing::Clocks, Board::At, 6'000'000, kAtModelByte, Processor::i80286, "the first IBM AT"},
    {"386sx-16", Timing::Instructions, Board::At, 3'000'000, kAtModelByte, Processor::i80386, "386SX, 16 MHz"},
    {"386dx-33", Timing::Instructions, Board::At, 8'000'000, kAtModelByte, Processor::i80386, "386DX, 33 MHz"},
    {"486dx2-66", Timing::Instructions, Board::At, 25'000'000, kAtModelByte, Processor::i80386, "486DX2, 66 MHz"},
    {"pentium-100", Timing::Instructions, Board::At, 80'000'000, kAtModelByte, Processor::i80386, "Pentium, 100 MHz"},
    {"pentium2-300", Timing::Instructions, Board::At, 200'000'000, kAtModelByte, Processor::i80386,
     "Pentium II, 300 MHz"},
};

// find_cpu spells these names out again in its error message, so a new row needs a change there
// too.
constexpr CpuChoice kCpus[] = {
    {"8086", Processor::i8086},
    {"286", Processor::i80286},
    {"386", Processor::i80386},
};

// Processor has one value for both chips, so the board decides which name is shown; an 8086 on the
// AT board keeps its own name.
std::string chip_name(Processor p, Board board) {
  // The XT's 8-bit bus takes the 8088, the 8086's instruction set on a byte-wide bus.
  if (p == Processor::i8086 && board == Board::Xt) return "8088";
  return std::string(pcsim::processor_name(p));
}

// The test for empty text matters: all_of is true for an empty range, and parse_clock relies on a
// false here to refuse "8." and ".5".
bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The spans view static tables, so they stay valid for the whole run of the program.
std::span<const MachineProfile> machines() { return kMachines; }
std::span<const CpuChoice> cpus() { return kCpus; }

// Sets just what a profile knows. The other fields, such as the time limits machine_outlook adds,
// keep their defaults until the caller sets them.
pcsim::Config config_of(const MachineProfile& p) {
  pcsim::Config c;
  c.timing = p.timing;
  c.board = p.board;
  c.ips = p.rate;
  c.model_byte = p.model_byte;
  c.processor = p.processor;
  return c;
}

// The name must match exactly, case included. The reference points into the static table, so
// callers may keep it.
const MachineProfile& find_machine(const std::string& name) {
  const auto* p = std::find_if(std::begin(kMachines), std::end(kMachines),
                               [&](const MachineProfile& m) { return name == m.name; });
  if (p == std::end(kMachines)) {
    std::string names;
    for (const MachineProfile& m : kMachines) names += (names.empty() ? "" : ", ") + std::string(m.name);
    throw UsageError(fmt::format("--machine {}: no such machine; give one of {}", name, names));
  }
  return *p;
}

pcsim::Processor find_cpu(const std::string& name) {
  const auto* c = std::find_if(std::begin(kCpus), std::end(kCpus), [&](const CpuChoice& x) { return name == x.name; });
  if (c == std::end(kCpus)) throw UsageError(fmt::format("--cpu {}: give 8086, 286 or 386", name));
  return c->processor;
}

// Picked by timing rather than listed by hand, so a new clock-counted row shows up by itself. The
// present table gives "xt, at and at6".
std::string clocked_machine_names() {
  std::vector<std::string> names;
  for (const auto& m : kMachines)
    if (m.timing == Timing::Clocks) names.push_back(m.name);
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return s;
}

std::string machine_help() {
  std::string s =
      "Machine to emulate: its processor, board, model byte and how its time is counted.\n"
      "Clock-counted machines run on pcsim's own 8088/80286 engine, whose time is the processor's clock (--clock "
      "sets another, as on a turbo XT at 8 or 10 MHz). It counts the execution unit's clocks per instruction and "
      "addressing mode from Intel's tables; the bus interface unit's prefetch queue (4 bytes on the 8088, 6 on the "
      "286) and its bus cycles (on the XT's 8-bit bus 4 clocks a byte, 5 for an I/O cycle; on the AT 16-bit memory "
      "with one wait state, 8-bit I/O with its wait states); the queue emptied by jumps; and DRAM refresh taking "
      "the bus (every 72 clocks on the XT). It leaves out the 8087, DMA other than refresh, the video adapter's "
      "memory wait states, disk timing, and the exact cycle-level behaviour of the 8088's queue: it is a model, "
      "within about 1 % on whole programs.\n"
      "Instruction-counted machines run on Unicorn at a fixed instruction rate, roughly what such a processor runs "
      "of our programs' code (not cycle-exact). The machines:";
  for (const auto& m : kMachines) {
    // The rate is worded by what it counts. The clock-counted branch goes through chip_name so
    // that the xt is shown with an 8088, while the other names its processor directly.
    const std::string time =
        m.timing == Timing::Clocks
            ? fmt::format("clock-counted: {} at {} MHz, its bus cycles, wait states and DRAM refresh",
                          chip_name(m.processor, m.board), mhz_text(m.rate))
            : fmt::format("{} instructions/s, {}", grouped(m.rate), pcsim::processor_name(m.processor));
    s += fmt::format("\n  {:<13} {}; model byte {:02X}h ({})", m.name, time, m.model_byte, m.about);
  }
  return s;
}

uint64_t parse_ips(const std::string& text) {
  const std::string range = fmt::format("a whole number in decimal from 1 to {}", grouped(pcsim::Config::kMaxIps));
  // Decimal digits only: a fraction would be rounded and 0x10 read as hex, silently.
  if (!all_digits(text)) {
    // Two kinds of mistake get two messages: text that is no number at all is told what to give,
    // while a number in another form is told the rule it breaks.
    if (!number_text(text))
      throw UsageError(fmt::format("--ips {}: give the instructions per second as {}", text, range));
    throw UsageError(fmt::format("--ips {}: the instruction rate must be {}", text, range));
  }
  // Past 19 digits the value is out of range whatever they are.
  const uint64_t v = text.size() > 19 ? ~uint64_t(0) : std::stoull(text);
  // Zero passes the digit test and is refused here.
  if (v < 1 || v > pcsim::Config::kMaxIps)
    throw UsageError(fmt::format("--ips {}: the instruction rate must be {}", text, range));
  return v;
}

// Works on the digits as text, with no floating point on the way. "9.54" splits into "9" and "54":
// 9,000,000, then 5 times 100,000 and 4 times 10,000, make 9,540,000 Hz.
uint64_t parse_clock(const std::string& text) {
  const std::string range =
      fmt::format("a decimal number of MHz from {} to {}, such as 8 or 9.54", kMinClockMhz, kMaxClockMhz);
  // Returns the exception instead of throwing it, so that each place of use shows its own throw.
  auto out_of_range = [&] { return UsageError(fmt::format("--clock {}: the clock must be {}", text, range)); };
  // Digits with at most one point: an exponent, a sign or hex would be read, silently, as
  // something else than was meant.
  const std::size_t point = text.find('.');
  // Without a point, find gives npos and substr takes the whole text, so "8" needs no case of its
  // own. A second point lands in the fraction, "5.4" for "9.5.4", and fails the digit test.
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  if (!all_digits(whole) || (point != std::string::npos && !all_digits(fraction))) {
    if (!number_text(text))
      throw UsageError(fmt::format("--clock {}: give the processor's clock as {}", text, range));
    throw out_of_range();
  }
  // In whole Hz from the digits themselves, so that 9.54 is 9,540,000 Hz exactly; more whole
  // digits than the largest clock has are out of range whatever they are.
  const std::size_t first = whole.find_first_not_of('0');
  // Leading zeros do not count: "008" has one digit and "000" none, which the sum below takes as 0
  // because stoull would throw on empty text.
  const std::size_t whole_digits = first == std::string::npos ? 0 : whole.size() - first;
  // Must come before stoull, which throws an exception of its own on a number too large for it;
  // the limit also keeps the product with kHzPerMhz small.
  if (whole_digits > std::to_string(kMaxClockMhz).size()) throw out_of_range();
  uint64_t hz = (whole_digits ? std::stoull(whole.substr(first)) : 0) * kHzPerMhz;
  uint64_t scale = kHzPerMhz;
  // The scale goes from 100,000 for the first decimal down to 1 for the sixth, which is one Hz;
  // the loop then stops, however long the fraction is.
  for (std::size_t i = 0; i < fraction.size() && scale > 1; ++i) {
    scale /= 10;
    hz += uint64_t(fraction[i] - '0') * scale;
  }
  // 1,000,000 has seven digits, so this is 6, the number of decimals the loop used and the index
  // of the next one. That digit alone decides the rounding: 4.7727265 gives 4,772,726 and a 5, so
  // 4,772,727 Hz.
  const std::size_t hz_digits = std::to_string(kHzPerMhz).size() - 1;
  if (fraction.size() > hz_digits && fraction[hz_digits] >= '5') ++hz;  // to the nearest Hz
  // Checked after rounding, so a value that rounds onto a limit is accepted. Small values such as
  // 0 are refused here as well.
  if (hz < kMinClockMhz * kHzPerMhz || hz > kMaxClockMhz * kHzPerMhz) throw out_of_range();
  return hz;
}

std::string processor_text(const pcsim::Config& config) { return chip_name(config.processor, config.board); }

// Keeps at most two decimals: 4,770,000 gives "4.77" and 8,000,000 gives "8". The zeros are
// stripped while the point is still there to stop the loop, so "10.00" becomes "10." and then
// "10", not "1".
std::string mhz_text(uint64_t hz) {
  std::string s = fmt::format("{:.2f}", double(hz) / double(kHzPerMhz));
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

const char* count_unit(pcsim::Timing timing) { return timing == Timing::Clocks ? "clocks" : "instructions"; }
const char* timing_name(pcsim::Timing timing) {
  return timing == Timing::Clocks ? "clock-counted" : "instruction-counted";
}
const char* board_name(pcsim::Board board) { return board == Board::Xt ? "xt" : "at"; }

// The ips field holds clocks when the timing is Clocks, whatever its name says, so the unit has to
// come from the timing.
std::string rate_text(const pcsim::Config& config) {
  return fmt::format("{} {}/s", grouped(config.ips), count_unit(config.timing));
}

// A clock-counted machine shows its rate twice, since the MHz figure is rounded to two decimals
// and the clocks per second in brackets are not. For the others the processor's MHz is not in the
// configuration, so the instruction rate stands alone.
std::string time_model_text(const pcsim::Config& config) {
  if (config.timing == Timing::Clocks)
    return fmt::format("{}, {} at {} MHz ({})", timing_name(config.timing), processor_text(config),
                       mhz_text(config.ips), rate_text(config));
  return fmt::format("{}, {}", timing_name(config.timing), rate_text(config));
}

}  // namespace pcspk
