#include "pcspk/run_report.h"

#include <fmt/format.h>

#include "pcspk/grouped.h"

namespace pcspk {

std::string format_run_report(const RunReport& r) {
  const pcsim::Machine& m = *r.emulator;
  std::string out;
  if (!m.console().empty()) out += m.console() + (m.console().back() == '\n' ? "" : "\n");
  const double t = m.seconds();
  if (r.result.reason == pcsim::StopReason::Exited)
    out += fmt::format("{}: exited with code {} after {:.3f} s of emulated time\n", r.program, m.exit_code().value_or(0),
                       t);
  else
    out += fmt::format("{}: stopped after {:.3f} s of emulated time\n", r.program, t);
  const auto model = m.config().model_byte;
  out += fmt::format("  machine: {}{} instructions/s, {}, model byte {}; {} instructions run\n",
                     r.machine.empty() ? "" : r.machine + ", ", grouped(m.clock().ips),
                     pcsim::processor_name(m.config().processor),
                     model ? fmt::format("{:02X}h", *model) : std::string("none (INT 15h C0h unsupported)"),
                     grouped(m.instructions()));
  out += fmt::format("  BIOS ticks: {}; timer interrupts {}, keyboard interrupts {}; port writes: {}\n", m.bios_ticks(),
                     m.irq_count(0), m.irq_count(1), grouped(m.port_writes().size()));
  if (!r.wav.empty() || r.played) {
    const std::string where = !r.wav.empty() && r.played ? fmt::format("written to {} and played", r.wav)
                              : r.played                 ? std::string("played on the sound output")
                                                         : fmt::format("written to {}", r.wav);
    out += fmt::format("  speaker: {} level changes, {} ({} Hz, {} response)\n", grouped(m.speaker().edges().size()),
                       where, grouped(r.rate), r.response);
  }
  if (!r.png.empty()) out += fmt::format("  picture: {}\n", r.png);
  if (r.player) out += format_player_report(*r.player);
  if (r.other_player)
    out += "  player: not the one this pcspk builds (the image was made by another version of pcspk?): its "
           "figures are not shown\n";
  return out;
}

}  // namespace pcspk
