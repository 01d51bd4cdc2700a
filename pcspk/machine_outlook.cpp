#include "pcspk/machine_outlook.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "pcspk/embedded_player.h"
#include "pcspk/grouped.h"
#include "pcspk/player_report.h"
#include "player/timing_limits.h"

namespace pcspk {
namespace {

// Each name must also be in the profile table that find_machine searches, which throws on an
// unknown one. The order here is that of the rows and of the names in the help text.
constexpr const char* kMachines[] = {"xt", "at", "386sx-16", "486dx2-66", "pentium-100"};

// A run into play takes a few emulated seconds at most (calibration is bounded by its passes);
// these stop one that does not get there, whatever the image holds.
constexpr double kMaxEmulatedSeconds = 30;
constexpr double kMaxHostSeconds = 10;
constexpr uint16_t kLongestFastPeriod = 0xFFFF;  // the word-count loops' 16-bit spin counts

// Goes through the stages in the order the player reaches them, so the first one missing is named.
// An emulator error comes before them all, as its message tells more. The last text also covers a
// run that played but gave no settled rate.
std::string failure_of(const pcsim::RunResult& r, const PlayerFigures& f) {
  if (r.reason == pcsim::StopReason::Error) return r.message;
  if (!f.calibrated) return "the player ended before it calibrated";
  if (!f.played) return "the player ended before it played";
  return "the player ended before it played past its drift correction";
}

}  // namespace

// The logarithm of 0 is minus infinity, so a row without figures counts as 0 bits.
double MachineOutlook::bits() const { return widths > 0 ? std::log2(double(widths)) : 0; }

std::span<const char* const> outlook_machines() { return kMachines; }

std::string outlook_machine_names() {
  std::string s;
  for (std::size_t i = 0; i < std::size(kMachines); ++i)
    s += std::string(i == 0 ? "" : i + 1 == std::size(kMachines) ? " and " : ", ") + kMachines[i];
  return s;
}

MachineOutlook machine_outlook(const MachineProfile& machine, std::span<const uint8_t> stand_in) {
  MachineOutlook o;
  o.machine = machine.name;
  o.about = machine.about;
  pcsim::Config config = config_of(machine);
  config.max_seconds = kMaxEmulatedSeconds;
  config.max_host_seconds = kMaxHostSeconds;
  pcsim::Machine m(config);
  try {
    m.load(stand_in);
  } catch (const pcsim::LoadError& e) {
    o.failure = e.what();
    return o;
  }
  PlayerWatch watch(m, embedded_player().symbols);
  const pcsim::RunResult r = watch.run_past_drift();
  const PlayerFigures& f = watch.figures();
  // Copied before the figures are judged, so that a failed row can still tell the rate asked for.
  o.asked_rate = f.asked_rate;
  if (!f.play_cut || f.settled_rate <= 0) {
    o.failure = failure_of(r, f);
    return o;
  }
  o.played_rate = f.settled_rate;
  o.widths = f.table_widths;
  o.period = f.final_period;
  // Slower than asked at the shortest period, where the player can go no faster; faster than asked at
  // the longest that the loop's spin counts hold (8 bits in normal mode, 16 in fast).
  const uint16_t longest = f.fast_mode ? kLongestFastPeriod : player::kLongestNormalPeriod;
  // Both flags need the period at its limit and the error in the matching direction. Asked for
  // 20,000 Hz, a machine playing 18,000 at the shortest period is out of reach; the same error at
  // a longer period sets no flag and shows in rate_error() alone. The two comparisons exclude each
  // other, so both flags are never set.
  o.out_of_reach = f.final_period <= player::kShortestPeriod && o.played_rate < o.asked_rate;
  o.below_reach = f.final_period >= longest && o.played_rate > o.asked_rate;
  return o;
}

// Makes the image anew on each call; for several machines, make it once and use the other
// overload, as machine_outlooks does.
MachineOutlook machine_outlook(const MachineProfile& machine, const PlayedSound& sound) {
  return machine_outlook(machine, stand_in_image(embedded_player(), sound));
}

std::vector<MachineOutlook> machine_outlooks(const PlayedSound& sound) {
  const std::vector<uint8_t> image = stand_in_image(embedded_player(), sound);
  std::vector<MachineOutlook> rows;
  for (const char* name : kMachines) rows.push_back(machine_outlook(find_machine(name), image));
  return rows;
}

// A power of two gives a whole number without decimals: 64 widths are "6 bits", 2 are "1 bit".
// Others get one decimal: 3 widths give 1.585, shown as "1.6 bits". 0 and 1 both give "0 bits".
std::string bits_text(unsigned widths) {
  const double bits = widths > 0 ? std::log2(double(widths)) : 0;
  const bool whole = bits == std::floor(bits);
  return fmt::format("{} bit{}", whole ? fmt::format("{:.0f}", bits) : fmt::format("{:.1f}", bits),
                     bits == 1 ? "" : "s");
}

std::string widths_text(unsigned widths) {
  return fmt::format("{} width{} ({})", widths, widths == 1 ? "" : "s", bits_text(widths));
}

std::string outlook_text(std::span<const MachineOutlook> rows, const std::string& indent) {
  std::string s;
  for (const MachineOutlook& o : rows) {
    s += fmt::format("{}{:<12} {:<20} ", indent, o.machine, o.about);
    if (!o.measured()) {
      s += fmt::format("no figures: {}\n", o.failure);
      continue;
    }
    // Adding 0.5 before the cast, which truncates, rounds to the nearest Hz: 11,024.6 becomes
    // 11,025. The error is a ratio, so 0.0025 shows as +0.25 %.
    s += fmt::format("{:>6} Hz {:>+7.2f} %  {}", grouped(uint64_t(o.played_rate + 0.5)), o.rate_error() * 100,
                     widths_text(o.widths));
    if (o.out_of_reach) s += "; out of reach: plays at its shortest period, slower than asked";
    if (o.below_reach) s += "; below its reach: plays at its longest period, faster than asked";
    s += "\n";
  }
  return s;
}

}  // namespace pcspk
