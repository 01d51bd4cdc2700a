#include "pcspk/run_trace.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "pcspk/commands.h"
#include "pcspk/machines.h"

namespace pcspk {

TraceFile::TraceFile(const pcsim::Machine& m, const std::string& program) : clock_(m.clock()), file_(std::tmpfile()) {
  if (!file_) throw UserError(fmt::format("cannot make a temporary file for the trace: {}", std::strerror(errno)));
  // The count is the machine's own: instructions, or the processor's clocks on a clock-counted one.
  const char* unit = count_unit(m.config().timing);
  fmt::print(file_.get(), "# pcspk run {}: {} {}/s\n# {} seconds event\n", program, clock_.ips, unit, unit);
}

void TraceFile::stamp(uint64_t t) { fmt::print(file_.get(), "{} {:.9f} ", t, clock_.seconds(t)); }

void TraceFile::port_write(const pcsim::PortWrite& w) {
  stamp(w.time);
  fmt::print(file_.get(), "out {:02X} {:02X}\n", w.port, w.value);
}

void TraceFile::interrupt(const pcsim::InterruptTaken& e) {
  stamp(e.time);
  if (e.irq >= 0)
    fmt::print(file_.get(), "irq {} int {:02X}\n", e.irq, e.vector);
  else
    fmt::print(file_.get(), "int {:02X} ax={:04X}\n", e.vector, e.ax);
}

std::FILE* TraceFile::finished() {
  if (std::fflush(file_.get()) != 0 || std::ferror(file_.get()))
    throw UserError(fmt::format("cannot write the trace: {}", std::strerror(errno)));
  return file_.get();
}

}  // namespace pcspk
