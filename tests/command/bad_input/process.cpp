/*
 * Runs a command as a child process and reports how it ended. Both public calls go through run(),
 * which forks, sends the child's output to files in a temporary folder and polls until the child
 * ends or the limit passes. It then reads the files back into the Outcome and removes the folder.
 * Using files instead of pipes means a child that prints a lot can't block on a reader that is
 * only polling.
 */
#include "tests/command/bad_input/process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bad_input {
namespace fs = std::filesystem;
namespace {

// The end of a child is noticed up to about this much late, and host_time includes that delay.
constexpr auto kPoll = std::chrono::milliseconds(5);
constexpr int kAsanExit = 86;
constexpr int kUbsanExit = 87;
// Also what a shell reports for a command it can't find; a command that itself exits with 127
// looks the same.
constexpr int kExecFailed = 127;

// A file that can't be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The environment of the child: ours, with the sanitizers' exit statuses set apart.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  std::string asan = fmt::format("ASAN_OPTIONS=exitcode={}", kAsanExit);
  std::string ubsan = fmt::format("UBSAN_OPTIONS=exitcode={}:print_stacktrace=1", kUbsanExit);
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // Options already set are joined on after a colon, so settings such as detect_leaks=0 still
    // reach the child. 13 and 14 are the lengths of the two prefixes.
    if (v.starts_with("ASAN_OPTIONS="))
      asan += ":" + v.substr(13);
    else if (v.starts_with("UBSAN_OPTIONS="))
      ubsan += ":" + v.substr(14);
    else
      env.push_back(v);
  }
  env.push_back(asan);
  env.push_back(ubsan);
  return env;
}

// The pointers refer into v, so v must outlive them and stay unchanged. execve needs the closing
// null.
std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

std::string Outcome::describe() const {
  // The time limit is tested first because a killed run leaves signal at 0 and status at -1.
  std::string how = timed_out     ? std::string("killed at the time limit")
                    : signal != 0 ? fmt::format("ended by signal {} ({})", signal, ::strsignal(signal))
                                  : fmt::format("exit status {}", status);
  return how + "; stderr: " + err;
}

namespace {

Outcome run(const std::vector<std::string>& argv, std::optional<std::chrono::milliseconds> interrupt_at,
            std::chrono::milliseconds limit, const fs::path& cwd) {
  char pattern[] = "/tmp/bad-input-io-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern has to be a writable array.
  if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for a child's output");
  const fs::path io = pattern;
  const std::string out_path = (io / "out").string(), err_path = (io / "err").string();

  // Built before the fork, so the child needs no allocation before execve.
  std::vector<std::string> args = argv, env = child_environment();
  std::vector<char*> arg_ptrs = pointers(args), env_ptrs = pointers(env);
  // Parent and child both call setpgid, so the group exists before a later kill(-pid), whichever
  // runs first.
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::setpgid(0, 0);  // its own group, so that a kill reaches anything it started
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // chdir comes before execve, so a relative argv[0] is looked up from cwd. _exit skips the exit
    // handlers and buffers inherited from the parent.
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(kExecFailed);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execve(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    ::_exit(kExecFailed);
  }
  ::setpgid(pid, pid);

  Outcome o;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;
  int raw = 0;
  struct rusage usage {};
  for (;;) {
    const pid_t done = ::wait4(pid, &raw, WNOHANG, &usage);
    if (done == pid) break;
    if (interrupt_at && std::chrono::steady_clock::now() >= start + *interrupt_at) {
      ::kill(pid, SIGINT);
      // Cleared so that SIGINT is sent once. It goes to the child alone, while the kill at the
      // limit goes to its whole group.
      interrupt_at.reset();
    }
    if (done < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= deadline) {
      // After SIGKILL the blocking wait reaps the child and fills in usage.
      o.timed_out = true;
      ::kill(-pid, SIGKILL);
      ::wait4(pid, &raw, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  o.host_time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  o.peak_rss_kib = usage.ru_maxrss;
  // After a timeout the raw status only shows our own SIGKILL, so signal and status keep their
  // defaults.
  if (!o.timed_out) {
    if (WIFSIGNALED(raw)) o.signal = WTERMSIG(raw);
    if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
  }
  o.out = slurp(out_path);
  o.err = slurp(err_path);
  std::error_code ec;
  // With an error code, a failed cleanup doesn't throw away the result.
  fs::remove_all(io, ec);
  return o;
}

}  // namespace

Outcome run_bounded(const std::vector<std::string>& argv, std::chrono::milliseconds limit, const fs::path& cwd) {
  return run(argv, std::nullopt, limit, cwd);
}

// The limit counts from the start, not from the interrupt: with 500 ms and 2,000 ms, the command
// has 1,500 ms left to stop.
Outcome run_interrupted(const std::vector<std::string>& argv, std::chrono::milliseconds interrupt_at,
                        std::chrono::milliseconds limit, const fs::path& cwd) {
  return run(argv, interrupt_at, limit, cwd);
}

}  // namespace bad_input
