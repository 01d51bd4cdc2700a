#include "pcspk/run_trace.h"

#include <fmt/format.h>

#include "pcspk/machines.h"

namespace pcspk {

std::string format_trace(const pcsim::Machine& m, const std::string& program) {
  const auto& writes = m.port_writes();
  const auto& ints = m.interrupts();
  // The count is the machine's own: instructions, or the processor's clocks on a clock-counted one.
  const char* unit = count_unit(m.config().timing);
  std::string out =
      fmt::format("# pcspk run {}: {} {}/s\n# {} seconds event\n", program, m.clock().ips, unit, unit);
  out.reserve(out.size() + 40 * (writes.size() + ints.size()));
  auto stamp = [&](uint64_t t) { return fmt::format("{} {:.9f} ", t, m.clock().seconds(t)); };
  std::size_t w = 0, i = 0;
  while (w < writes.size() || i < ints.size()) {
    // An interrupt taken at time t comes before the writes of the instructions after it.
    if (i < ints.size() && (w == writes.size() || ints[i].time < writes[w].time)) {
      const auto& e = ints[i++];
      out += stamp(e.time);
      if (e.irq >= 0)
        out += fmt::format("irq {} int {:02X}\n", e.irq, e.vector);
      else
        out += fmt::format("int {:02X} ax={:04X}\n", e.vector, e.ax);
    } else {
      const auto& e = writes[w++];
      out += stamp(e.time);
      out += fmt::format("out {:02X} {:02X}\n", e.port, e.value);
    }
  }
  return out;
}

}  // namespace pcspk
