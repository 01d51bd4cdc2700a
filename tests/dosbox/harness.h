// Runs one DOS program in Debian's DOSBox 0.74, headless and deterministic, and hands back the
// wave capture of its speaker. DOSBox gets a scratch HOME, a config and a mapper file of our own,
// and the sdl_inject preload library, which starts the wave capture, holds fast-forward and types
// the scheduled guest keys. The autoexec mounts a folder holding the program and runs
// the caller's commands to run before the program, TICKWAIT.EXE (two ticks: the capture is surely
// on before the program starts), the program, EXITCODE.BAT (writes the program's exit code, as
// ERRORLEVEL has it, to a file on drive C), the caller's commands to run after it, TICKWAIT.EXE
// again (so that the program's last output is captured) and exits. The program thus
// starts just after a BIOS tick, about 0.11 s into the capture. A program that never returns to
// the DOS prompt shows as a timeout, which names the step that did not come back (each step writes
// its number to STAGE.TXT on drive C as it starts).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dosbox {

// A guest key event. Time is counted in "rounds": polls of SDL's event queue that found nothing,
// about 1.2 per emulated millisecond in fast-forward (deterministic); in real time they follow the
// wall clock.
struct GuestKey {
  long round = 0;
  std::string name = "space";  // DOSBox key name: space, esc, enter, a-z, 0-9
  bool down = true;
};

struct RunOptions {
  std::string exe;                  // the program; copied into drive C under its own 8.3 name
  std::vector<GuestKey> keys;       // in order of round
  double timeout_seconds = 120;     // wall clock, enforced by timeout(1)
  bool fast_forward = true;
  unsigned cycles = 20000;          // fixed cycles per emulated millisecond
  unsigned capture_rate = 44100;    // mixer and speaker rate of the capture: one of DOSBox's
                                    // 8000 11025 16000 22050 32000 44100 48000 49716
  std::vector<std::string> files;   // more files for drive C under their own 8.3 names: programs the
                                    // commands below run
  std::vector<std::string> before;  // DOS command lines, each run once, before the program
  std::vector<std::string> after;   // and after it (and after its exit code is recorded)
  std::string work_dir;             // scratch folder: new, empty or a previous run's (it is emptied);
                                    // "" = a new one under /tmp
};

struct RunResult {
  std::string capture;   // the WAV file DOSBox wrote: 16-bit stereo at the capture rate
  int exit_code = -1;    // the program's exit code (0-255) as the DOS prompt saw it
  std::string drive;     // drive C's folder: what the program and the commands wrote there
  std::string work_dir;  // everything of the run: dosbox.conf, mapper.map, dosbox.log, inject.log
  std::string log;       // DOSBox's output
};

// The dosbox executable on PATH, if installed.
std::optional<std::string> find_dosbox();

// Runs the program. Throws std::runtime_error (naming the log) when DOSBox fails, times out or
// leaves no capture.
RunResult run(const RunOptions& options);

}  // namespace dosbox
