// pcspk run --trace: what the program did at the ports and which interrupts it took, as text.
#pragma once

#include <string>

#include "pcsim/machine.h"

namespace pcspk {

// The port writes and interrupts of a finished run in time order, one line each, after a header
// naming `program` and the machine's rate.
std::string format_trace(const pcsim::Machine& m, const std::string& program);

}  // namespace pcspk
