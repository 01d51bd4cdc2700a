// What `pcspk run` prints when a run is over: the console output of the program, how it ended,
// the machine, its time model and its counts, where the outputs went, and what the player did when
// the program is one of our sound images; as text for the terminal or as one JSON object for
// scripts (--json).
#pragma once

#include <optional>
#include <string>

#include "pcsim/machine.h"
#include "pcspk/player_report.h"

namespace pcspk {

struct RunReport {
  std::string program;
  std::string machine;  // the profile's name, or empty for --ips
  const pcsim::Machine* emulator = nullptr;
  pcsim::RunResult result;
  bool at_limit = false;  // stopped at --max-seconds, which still leaves the sound up to there
  std::string wav;  // where the render went, or empty when nothing was written
  unsigned rate = 0;  // of the render
  const char* response = "flat";
  bool played = false;  // the render went to the sound output
  std::string png;      // the picture written, or empty
  std::string trace;    // the trace written, or empty
  std::optional<PlayerFigures> player;  // when the program is a sound image
  bool other_player = false;            // a sound image with a player not this pcspk's
};

std::string format_run_report(const RunReport& r);
std::string run_report_json(const RunReport& r);

}  // namespace pcspk
