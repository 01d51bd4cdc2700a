// The machines `pcspk run` can emulate by name (--machine), the processors --cpu chooses, the
// instruction rate --ips gives instead and the clock --clock gives a clock-counted machine: what a
// run's pcsim::Config starts from, and the words the reports name its time model with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pcsim/machine.h"

namespace pcspk {

// The BIOS model bytes INT 15h C0h reports.
inline constexpr uint8_t kXtModelByte = 0xFE;
inline constexpr uint8_t kAtModelByte = 0xFC;

// --clock, in MHz: from a slow XT clone to well past any 286 board.
inline constexpr uint64_t kMinClockMhz = 1;
inline constexpr uint64_t kMaxClockMhz = 100;

// A named machine. Its rate is what pcsim::Config::ips holds for its time model: for a
// clock-counted machine the processor's clock in Hz; for an instruction-counted one the
// instructions a second such a processor runs of our programs' code, roughly (not cycle-exact).
struct MachineProfile {
  const char* name;
  pcsim::Timing timing;
  pcsim::Board board;
  uint64_t rate;
  uint8_t model_byte;
  pcsim::Processor processor;
  const char* about;
};

// A --cpu value.
struct CpuChoice {
  const char* name;
  pcsim::Processor processor;
};

inline constexpr const char* kDefaultMachine = "486dx2-66";

std::span<const MachineProfile> machines();
std::span<const CpuChoice> cpus();

// Throw UsageError naming the option when there is no such machine or processor.
const MachineProfile& find_machine(const std::string& name);
// The machine a profile describes, with pcsim's defaults for the rest.
pcsim::Config config_of(const MachineProfile& p);
pcsim::Processor find_cpu(const std::string& name);

// The clock-counted machines' names for a message: "xt, at and at6".
std::string clocked_machine_names();

// The --machine help: every machine with its time model, processor and model byte, and what the
// clock-counted model counts and leaves out.
std::string machine_help();

// A whole number of instructions per second in the machine's range, written as digits. Throws
// UsageError otherwise.
uint64_t parse_ips(const std::string& text);

// A processor clock in MHz, written as a decimal number ("8", "9.54") from kMinClockMhz to
// kMaxClockMhz, in whole Hz (rounded to the nearest). Throws UsageError otherwise.
uint64_t parse_clock(const std::string& text);

// The processor as the reports name it: the chip for an 8086 on the XT's 8-bit bus is an 8088.
std::string processor_text(const pcsim::Config& config);

// "4.77", "8", "9.54": a clock in MHz to two decimals at most.
std::string mhz_text(uint64_t hz);

// What a machine's count is in: "clocks" or "instructions".
const char* count_unit(pcsim::Timing timing);
// "clock-counted" or "instruction-counted".
const char* timing_name(pcsim::Timing timing);
// "xt" or "at".
const char* board_name(pcsim::Board board);

// The machine's rate in its unit: "8,000,000 clocks/s" or "25,000,000 instructions/s".
std::string rate_text(const pcsim::Config& config);

// The time model of a run, for the reports: "clock-counted, 80286 at 8 MHz (8,000,000 clocks/s)"
// or "instruction-counted, 25,000,000 instructions/s".
std::string time_model_text(const pcsim::Config& config);

}  // namespace pcspk
