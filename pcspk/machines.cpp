/*
 * Holds the fixed tables of machine and processor names and turns option texts into values. Names
 * are looked up by exact match and an instruction rate is parsed from digits; a text that does not
 * qualify ends in a UsageError naming the option. The machine help is built from the same table
 * the lookup uses, so a new row shows up in both.
 */
#include "pcspk/machines.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "pcspk/commands.h"
#include "pcspk/grouped.h"
#include "pcspk/number_text.h"

namespace pcspk {
namespace {

// Rows from the 386SX up share one processor value and differ only in name, rate and description.
// kDefaultMachine refers to a row by its name, so renaming "486dx2-66" means changing both.
constexpr MachineProfile kMachines[] = {
    {"xt", 500'000, kXtModelByte, pcsim::Processor::i8086, "IBM PC/XT, 8088 at 4.77 MHz"},
    {"at", 1'500'000, kAtModelByte, pcsim::Processor::i80286, "IBM AT, 80286 at 8 MHz"},
    {"386sx-16", 3'000'000, kAtModelByte, pcsim::Processor::i80386, "386SX, 16 MHz"},
    {"386dx-33", 8'000'000, kAtModelByte, pcsim::Processor::i80386, "386DX, 33 MHz"},
    {"486dx2-66", 25'000'000, kAtModelByte, pcsim::Processor::i80386, "486DX2, 66 MHz"},
    {"pentium-100", 80'000'000, kAtModelByte, pcsim::Processor::i80386, "Pentium, 100 MHz"},
    {"pentium2-300", 200'000'000, kAtModelByte, pcsim::Processor::i80386, "Pentium II, 300 MHz"},
};

constexpr CpuChoice kCpus[] = {
    {"8086", pcsim::Processor::i8086},
    {"286", pcsim::Processor::i80286},
    {"386", pcsim::Processor::i80386},
};

}  // namespace

std::span<const MachineProfile> machines() { return kMachines; }
std::span<const CpuChoice> cpus() { return kCpus; }

// The reference points into the static table, so it stays valid for the whole run.
const MachineProfile& find_machine(const std::string& name) {
  const auto* p = std::find_if(std::begin(kMachines), std::end(kMachines),
                               [&](const MachineProfile& m) { return name == m.name; });
  if (p == std::end(kMachines)) throw UsageError(fmt::format("--machine {}: no such machine; see --help", name));
  return *p;
}

pcsim::Processor find_cpu(const std::string& name) {
  const auto* c = std::find_if(std::begin(kCpus), std::end(kCpus), [&](const CpuChoice& x) { return name == x.name; });
  // The message spells the choices out, so a new row in kCpus needs a change here as well.
  if (c == std::end(kCpus)) throw UsageError(fmt::format("--cpu {}: give 8086, 286 or 386", name));
  return c->processor;
}

std::string machine_help() {
  std::string s =
      "Machine to emulate: a speed, a model byte and a processor. The rates are instructions per second, roughly "
      "what such a processor runs of our programs' code; they are not cycle-exact:";
  for (const auto& m : kMachines)
    s += fmt::format("\n  {:<13} {:>12} instructions/s, {:>5}, model byte {:02X}h  ({})", m.name, grouped(m.ips),
                     pcsim::processor_name(m.processor), m.model_byte, m.about);
  return s;
}

uint64_t parse_ips(const std::string& text) {
  const std::string range = fmt::format("a whole number from 1 to {}", grouped(pcsim::Config::kMaxIps));
  // Decimal digits only: a fraction would be rounded and 0x10 read as hex, silently.
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    // number_text() only chooses the wording here; the text is refused either way.
    if (!number_text(text))
      throw UsageError(fmt::format("--ips {}: give the instructions per second as {}", text, range));
    throw UsageError(fmt::format("--ips {}: the instruction rate must be {}", text, range));
  }
  // Past 19 digits the value is out of range whatever they are.
  const uint64_t v = text.size() > 19 ? ~uint64_t(0) : std::stoull(text);
  // Nineteen digits reach at most 9,999,999,999,999,999,999, which is below 2^64, so stoull()
  // cannot overflow; longer texts arrive as the largest uint64_t and fail here.
  if (v < 1 || v > pcsim::Config::kMaxIps)
    throw UsageError(fmt::format("--ips {}: the instruction rate must be {}", text, range));
  return v;
}

}  // namespace pcspk
