#include "pcspk/run_report.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "pcspk/grouped.h"
#include "pcspk/machines.h"

namespace pcspk {
namespace {

using nlohmann::ordered_json;

ordered_json text_or_null(const std::string& s) { return s.empty() ? ordered_json(nullptr) : ordered_json(s); }

const char* outcome_name(PlayerFigures::Outcome o) {
  switch (o) {
    case PlayerFigures::Outcome::Converged: return "converged";
    case PlayerFigures::Outcome::PassLimit: return "pass_limit";
    case PlayerFigures::Outcome::OutOfReach: return "out_of_reach";
    case PlayerFigures::Outcome::Unknown: break;
  }
  return nullptr;
}

// Every figure of the player, grouped as the text report has them; a stage the player did not
// reach is null.
ordered_json player_json(const PlayerFigures& f) {
  ordered_json j;
  j["calibrated"] = f.calibrated;
  j["played"] = f.played;
  j["key_before_play"] = f.key_before_play;
  j["calibration"] = nullptr;
  if (f.calibrated) {
    const char* outcome = outcome_name(f.calibration_outcome);
    j["calibration"] = {
        {"start_seconds", f.calibration_start},
        {"slow_machine", f.slow_machine != 0},
        {"fast_mode", f.fast_mode != 0},
        {"speed_probe_cycles", f.speed_probe_cycles},
        {"loop_speed", f.loop_speed},
        {"target_per_tick", f.target_per_tick},
        {"first_probe_period", f.first_probe_period},
        {"period", f.calibrated_period},
        {"outcome", outcome ? ordered_json(outcome) : ordered_json(nullptr)},
        {"passes", f.calibration_passes},
        {"count", f.calibration_count},
        {"rate_at_shortest_period", f.calibration_outcome == PlayerFigures::Outcome::OutOfReach
                                        ? ordered_json(f.out_of_reach_rate())
                                        : ordered_json(nullptr)},
    };
  }
  j["playback"] = nullptr;
  if (f.played) {
    j["playback"] = {
        {"sample_rate", f.sample_rate},
        {"speed_setting", f.speed_setting},
        {"speed_percent", f.speed_percent},
        {"period", f.playback_period},
        {"target_per_tick", f.playback_target},
        {"step_pattern", f.step_pattern},
        {"start_seconds", f.play_start},
        {"end_seconds", f.play_end},
        {"cut_short", f.play_cut},
        {"key_stopped", f.key_in_play},
        {"ticks", f.ticks_during_play},
        {"drift", {{"corrections", f.drift_corrections},
                   {"final_period", f.final_period},
                   {"pulse_widths", f.pulse_widths()},
                   {"timer_masked", f.drift_finished},
                   {"timer_masked_at_seconds",
                    f.drift_finished ? ordered_json(f.timer_masked_at) : ordered_json(nullptr)},
                   {"masked_seconds", f.masked_seconds()}}},
        {"output_cycles", f.output_cycles},
        {"first_output_seconds", f.first_output},
        {"output_seconds", f.output_seconds},
        {"samples_played", f.samples_played},
        {"played_rate", f.achieved_rate},
        {"asked_rate", f.asked_rate},
        {"rate_error", f.rate_error()},
    };
  }
  j["bios_clock"] = {{"ticks_before", f.bios_ticks_before},
                     {"ticks_after", f.bios_ticks_after},
                     {"run_seconds", f.run_seconds},
                     {"lag_ticks", f.clock_lag_ticks()}};
  return j;
}

// "functions it lacks, answered with CF set: INT 10h AH=4Fh (2 calls, the first from 0810:0012), ...".
std::string lacking_calls_text(const std::vector<pcsim::LackingCall>& calls) {
  std::string out = "functions it lacks, answered with CF set: ";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const pcsim::LackingCall& c = calls[i];
    out += fmt::format("{}INT {:02X}h AH={:02X}h ({} call{}, {} from {:04X}:{:04X})", i ? ", " : "", c.vector,
                       c.function, grouped(c.calls), c.calls == 1 ? "" : "s", c.calls == 1 ? "made" : "the first",
                       c.first_caller.seg, c.first_caller.off);
  }
  return out;
}

}  // namespace

std::string format_run_report(const RunReport& r) {
  const pcsim::Machine& m = *r.emulator;
  const pcsim::Config& config = m.config();
  std::string out;
  if (!m.console().empty()) out += m.console() + (m.console().back() == '\n' ? "" : "\n");
  const double t = m.seconds();
  if (r.result.reason == pcsim::StopReason::Exited)
    out += fmt::format("{}: exited with code {} after {:.3f} s of emulated time\n", r.program, m.exit_code().value_or(0),
                       t);
  else
    out += fmt::format("{}: stopped after {:.3f} s of emulated time\n", r.program, t);
  const auto model = config.model_byte;
  out += fmt::format("  machine: {}{}, {} board, model byte {}\n", r.machine.empty() ? "" : r.machine + ", ",
                     processor_text(config), config.board == pcsim::Board::Xt ? "XT" : "AT",
                     model ? fmt::format("{:02X}h", *model) : std::string("none (INT 15h C0h unsupported)"));
  out += fmt::format("  time: {}: {:.3f} s = {} {}\n", time_model_text(config), t, grouped(m.instructions()),
                     count_unit(config.timing));
  out += fmt::format("  BIOS ticks: {}; timer interrupts {}, keyboard interrupts {}; port writes: {}\n",
                     m.timer_ticks(), m.irq_count(0), m.irq_count(1), grouped(m.port_write_count()));
  if (m.bios_ticks() != m.timer_ticks())
    out += fmt::format("  BIOS clock: the data area's count reads {} (the program changed it or kept timer "
                       "interrupts from the BIOS)\n",
                       m.bios_ticks());
  if (r.result.reason != pcsim::StopReason::Exited && m.waiting_for_key())
    out += "  keyboard: it was waiting for a key (INT 16h) that never came; --key SECONDS presses one\n";
  if (!m.lacking_calls().empty()) out += "  BIOS: " + lacking_calls_text(m.lacking_calls()) + "\n";
  if (!r.wav.empty() || r.played) {
    const std::string where = !r.wav.empty() && r.played ? fmt::format("written to {} and played", r.wav)
                              : r.played                 ? std::string("played on the sound output")
                                                         : fmt::format("written to {}", r.wav);
    out += fmt::format("  speaker: {} level changes, {} ({} Hz, {} response)\n", grouped(m.speaker().edge_count()),
                       where, grouped(r.rate), r.response);
  }
  if (!r.trace.empty()) out += fmt::format("  trace: {}\n", r.trace);
  if (!r.png.empty()) out += fmt::format("  picture: {}\n", r.png);
  if (r.player) out += format_player_report(*r.player);
  if (r.other_player)
    out += "  player: not the one this pcspk builds (the image was made by another version of pcspk?): its "
           "figures are not shown\n";
  return out;
}

std::string run_report_json(const RunReport& r) {
  const pcsim::Machine& m = *r.emulator;
  const pcsim::Config& config = m.config();
  ordered_json j;
  j["program"] = r.program;
  if (r.result.reason == pcsim::StopReason::Exited)
    j["exit"] = {{"reason", "exited"}, {"code", m.exit_code().value_or(0)}};
  else
    j["exit"] = {{"reason", r.at_limit ? "limit" : "error"}, {"message", r.result.message}};
  j["console"] = m.console();
  j["emulated_seconds"] = m.seconds();
  j["machine"] = {{"name", text_or_null(r.machine)},
                  {"processor", processor_text(config)},
                  {"board", board_name(config.board)},
                  {"timing", timing_name(config.timing)},
                  {"model_byte", config.model_byte ? ordered_json(*config.model_byte) : ordered_json(nullptr)}};
  j["time"] = {{"count", m.instructions()},
               {"unit", count_unit(config.timing)},
               {"rate", config.ips}};
  j["bios_ticks"] = m.timer_ticks();
  j["bios_data_area_ticks"] = m.bios_ticks();
  j["waiting_for_key"] = r.result.reason != pcsim::StopReason::Exited && m.waiting_for_key();
  j["lacking_bios_calls"] = ordered_json::array();
  for (const pcsim::LackingCall& c : m.lacking_calls())
    j["lacking_bios_calls"].push_back({{"interrupt", c.vector},
                                       {"function", c.function},
                                       {"calls", c.calls},
                                       {"first_caller", fmt::format("{:04X}:{:04X}", c.first_caller.seg,
                                                                    c.first_caller.off)}});
  j["interrupts"] = {{"timer", m.irq_count(0)}, {"keyboard", m.irq_count(1)}};
  j["port_writes"] = m.port_write_count();
  j["speaker_level_changes"] = m.speaker().edge_count();
  j["outputs"] = {{"wav", text_or_null(r.wav)},
                  {"played", r.played},
                  {"render_rate", r.rate},
                  {"response", r.response},
                  {"trace", text_or_null(r.trace)},
                  {"picture", text_or_null(r.png)}};
  j["player"] = r.player ? player_json(*r.player) : ordered_json(nullptr);
  j["other_player"] = r.other_player;
  // The program's console text and its name are bytes, not always UTF-8.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace pcspk
