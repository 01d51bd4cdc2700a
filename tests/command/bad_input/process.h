// Running a command as a user would, bounded in time: its exit status or the signal that ended it,
// whether it had to be killed, and what it printed.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bad_input {

struct Outcome {
  bool timed_out = false;  // still running at the limit, killed
  int signal = 0;          // the signal that ended it, 0 when it exited
  int status = -1;         // exit status when it exited
  std::string out, err;
  std::chrono::milliseconds host_time{0};  // from start to its end (or its kill)
  long peak_rss_kib = 0;                    // its peak resident memory (wait4's ru_maxrss)

  // One line for a failure message: how it ended and what it said on stderr.
  std::string describe() const;
};

// Runs `argv` (argv[0] a path) in `cwd` with stdin from /dev/null, kills its process group at
// `limit`. Sanitizer reports of the child end with statuses of their own (86 for AddressSanitizer,
// 87 for UBSan), so that they never pass for exit status 1.
Outcome run_bounded(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                    const std::filesystem::path& cwd = std::filesystem::current_path());

// The same, but the command gets SIGINT (as from Ctrl-C) once it has run for `interrupt_at`.
Outcome run_interrupted(const std::vector<std::string>& argv, std::chrono::milliseconds interrupt_at,
                        std::chrono::milliseconds limit, const std::filesystem::path& cwd);

}  // namespace bad_input
