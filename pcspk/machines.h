// The machines `pcspk run` can emulate by name (--machine), the processors --cpu chooses, and the
// instruction rate --ips gives instead: what a run's pcsim::Config starts from.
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

// A named machine: the instruction rate of the processor it stands for (what such a processor runs
// of our programs' code, roughly; not cycle-exact), the model byte of its BIOS and its instruction set.
struct MachineProfile {
  const char* name;
  uint64_t ips;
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
pcsim::Processor find_cpu(const std::string& name);

// The --machine help: every machine with its rate, processor and model byte.
std::string machine_help();

// A whole number of instructions per second in the machine's range, written as digits or as a
// decimal number ("4.77e6"). Throws UsageError otherwise.
uint64_t parse_ips(const std::string& text);

}  // namespace pcspk
