// pcspk run --trace: what the program did at the ports and which interrupts it took, as text, one
// line each in time order after a header naming the program and the machine's rate. Written as
// the run goes, to a temporary file, so that a run of any length needs no memory for it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "pcsim/machine.h"

namespace pcspk {

class TraceFile {
 public:
  // Throws UserError when no temporary file can be made.
  TraceFile(const pcsim::Machine& m, const std::string& program);
  void port_write(const pcsim::PortWrite& w);
  void interrupt(const pcsim::InterruptTaken& e);
  // The whole trace, flushed; throws UserError when writing it failed (a full disk).
  std::FILE* finished();

 private:
  void stamp(uint64_t t);

  const pcsim::Clock& clock_;
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace pcspk
