#include "tests/dosbox/harness.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace dosbox {

namespace fs = std::filesystem;

namespace {

// SDL 1.2 key codes of the keys the mapper file binds.
constexpr int kSymF6 = 287;   // hand_recwave: wave capture on/off
constexpr int kSymF12 = 293;  // hand_speedlock: fast-forward while held
constexpr int kTimeoutStatus = 124;  // timeout(1) when the time ran out
constexpr int kKillGraceSeconds = 5;
constexpr int kMaxExitCode = 255;
constexpr unsigned kCaptureRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 49716};  // DOSBox 0.74's list

// The harness's own files on drive C.
constexpr const char* kTickWait = "TICKWAIT.EXE";
constexpr const char* kExitCodeBatch = "EXITCODE.BAT";
constexpr const char* kExitCodeFile = "EXITCODE.TXT";
constexpr const char* kStageFile = "STAGE.TXT";  // the number of the autoexec step last started

int key_sym(const std::string& name) {
  static const std::map<std::string, int> named = {{"space", 32}, {"esc", 27}, {"enter", 13}};
  if (auto it = named.find(name); it != named.end()) return it->second;
  if (name.size() == 1 && (std::islower(uint8_t(name[0])) || std::isdigit(uint8_t(name[0])))) return name[0];
  throw std::runtime_error(fmt::format("unknown guest key '{}': use space, esc, enter, a-z or 0-9", name));
}

// DOS wants 8.3 names; the program keeps its own, upper-cased.
std::string dos_name(const fs::path& exe) {
  std::string stem = exe.stem().string(), ext = exe.extension().string();
  std::string name = stem + ext;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  bool ok = !stem.empty() && stem.size() <= 8 && ext.size() <= 4 &&
            std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_'; });
  if (!ok) throw std::runtime_error(fmt::format("{} is not a DOS 8.3 file name", exe.string()));
  return name;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
  if (!f) throw std::runtime_error(fmt::format("cannot write {}", path.string()));
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Writes the exit code of the program run before it (ERRORLEVEL) to EXITCODE.TXT. DOS can only
// test ERRORLEVEL for "at least n", so each line tests one exact value. DOSBox's shell opens a
// line's redirection before it evaluates the IF, so every line appends (an overwrite would empty
// the file on every false test) and exactly one line writes. It is a batch file on drive C, run with
// CALL so that the autoexec goes on after it: DOSBox refuses an autoexec this long ("Autoexec.bat
// file overflow").
std::string exit_code_batch() {
  std::string text = "@ECHO OFF\r\n";
  for (int n = 0; n < kMaxExitCode; ++n)
    text += fmt::format("IF ERRORLEVEL {0} IF NOT ERRORLEVEL {1} ECHO {0} >>C:\\{2}\r\n", n, n + 1, kExitCodeFile);
  text += fmt::format("IF ERRORLEVEL {0} ECHO {0} >>C:\\{1}\r\n", kMaxExitCode, kExitCodeFile);
  return text;
}

// The steps of the autoexec that may not come back, as a timeout names them.
struct Steps {
  std::vector<std::string> names;
  // The lines that run `commands`, each after a line that writes its step's number to kStageFile.
  std::string lines(const std::vector<std::string>& commands, const std::string& where) {
    std::string text;
    for (const std::string& c : commands) text += mark(fmt::format("{}: {}", where, c)) + c + "\n";
    return text;
  }
  std::string mark(const std::string& name) {
    names.push_back(name);
    return fmt::format("ECHO S{} >C:\\{}\n", names.size() - 1, kStageFile);
  }
};

// What the autoexec had started when it stopped coming back.
std::string last_step(const fs::path& drive, const Steps& steps) {
  std::istringstream text(read_file(drive / kStageFile));
  char s = 0;
  std::size_t n = 0;
  if (!(text >> s >> n) || s != 'S' || n >= steps.names.size()) return "none of its steps was reached";
  return "its last step started was " + steps.names[n];
}

std::string config(const fs::path& dir, const std::string& program, const RunOptions& o, Steps& steps) {
  const std::string before = steps.lines(o.before, "before the program");
  // (Marked before the tick wait: nothing may come between that and the program.)
  const std::string run = steps.mark(fmt::format("the program {} (or the tick wait before it)", program));
  const std::string after = steps.lines(o.after, "after the program");
  const std::string last = steps.mark("the tick wait after the program");
  return fmt::format(R"([sdl]
fullscreen=false
output=surface
usescancodes=false
mapperfile={mapper}
[dosbox]
machine=svga_s3
captures={captures}
memsize=16
[render]
frameskip=0
[cpu]
core=normal
cputype=auto
cycles=fixed {cycles}
[mixer]
nosound=true
rate={rate}
[speaker]
pcspeaker=true
pcrate={rate}
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[ipx]
ipx=false
[autoexec]
mount c "{drive}"
c:
{before}{run}{tickwait}
{program}
CALL {exit_code}
{after}{last}{tickwait}
exit
)",
                     fmt::arg("mapper", (dir / "mapper.map").string()), fmt::arg("captures", (dir / "captures").string()),
                     fmt::arg("cycles", o.cycles), fmt::arg("rate", o.capture_rate), fmt::arg("drive", (dir / "drive").string()),
                     fmt::arg("program", program), fmt::arg("before", before), fmt::arg("run", run),
                     fmt::arg("after", after), fmt::arg("last", last),
                     fmt::arg("tickwait", kTickWait), fmt::arg("exit_code", kExitCodeBatch));
}

// Only what we bind works: a mapper file replaces all of DOSBox's default bindings.
std::string mapper(const std::vector<GuestKey>& keys) {
  std::string text = fmt::format("hand_recwave \"key {}\"\nhand_speedlock \"key {}\"\n", kSymF6, kSymF12);
  std::vector<std::string> seen;
  for (const GuestKey& k : keys) {
    if (std::find(seen.begin(), seen.end(), k.name) != seen.end()) continue;
    seen.push_back(k.name);
    text += fmt::format("key_{} \"key {}\"\n", k.name, key_sym(k.name));
  }
  return text;
}

std::string key_schedule(std::vector<GuestKey> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const GuestKey& a, const GuestKey& b) { return a.round < b.round; });
  std::string s;
  for (const GuestKey& k : keys) s += fmt::format("{}{}:{}:{}", s.empty() ? "" : ",", k.round, key_sym(k.name), k.down ? 1 : 0);
  return s;
}

std::string tail(const std::string& text, size_t lines) {
  size_t pos = text.size();
  while (lines-- && pos > 0) pos = text.rfind('\n', pos - 1);
  return pos == std::string::npos ? text : text.substr(pos + 1);
}

}  // namespace

std::optional<std::string> find_dosbox() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path p = fs::path(dir.empty() ? "." : dir) / "dosbox";
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return std::nullopt;
}

RunResult run(const RunOptions& o) {
  auto dosbox = find_dosbox();
  if (!dosbox) throw std::runtime_error("dosbox is not installed (scripts/setup installs it)");
  if (!fs::exists(o.exe)) throw std::runtime_error(fmt::format("no program {}", o.exe));
  std::string program = dos_name(o.exe);
  std::vector<std::string> names = {program};
  for (const std::string& f : o.files) {
    if (!fs::exists(f)) throw std::runtime_error(fmt::format("no file {}", f));
    std::string name = dos_name(f);
    if (std::find(names.begin(), names.end(), name) != names.end())
      throw std::runtime_error(fmt::format("two files for drive C are named {}", name));
    names.push_back(name);
  }
  for (const std::string& name : names)
    for (const char* own : {kTickWait, kExitCodeBatch, kExitCodeFile, kStageFile})
      if (name == own) throw std::runtime_error(fmt::format("{} is the name of one of the harness's own files", own));
  if (std::find(std::begin(kCaptureRates), std::end(kCaptureRates), o.capture_rate) == std::end(kCaptureRates))
    throw std::runtime_error(fmt::format("capture rate {} Hz: DOSBox takes 8000, 11025, 16000, 22050, 32000, 44100, 48000 or 49716",
                                         o.capture_rate));

  fs::path dir = o.work_dir;
  if (dir.empty()) {
    std::string tmpl = (fs::temp_directory_path() / "dosbox_run_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a scratch folder under /tmp");
    dir = tmpl;
  }
  // Empty the folder only if it is a previous run's (or empty): a wrong path must not cost files.
  if (fs::exists(dir) && !fs::is_empty(dir) && !fs::exists(dir / "dosbox.conf"))
    throw std::runtime_error(fmt::format("{} is not empty and not a previous DOSBox run's folder", dir.string()));
  fs::remove_all(dir);
  for (const char* sub : {"home", "drive", "captures"}) fs::create_directories(dir / sub);
  fs::copy_file(o.exe, dir / "drive" / program);
  for (std::size_t i = 0; i < o.files.size(); ++i)
    fs::copy_file(o.files[i], dir / "drive" / names[i + 1]);
  fs::copy_file(DOSBOX_TICKWAIT_EXE, dir / "drive" / kTickWait);
  write_file(dir / "drive" / kExitCodeBatch, exit_code_batch());
  Steps steps;
  write_file(dir / "dosbox.conf", config(dir, program, o, steps));
  write_file(dir / "mapper.map", mapper(o.keys));

  // The environment: ours over the caller's.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["HOME"] = (dir / "home").string();  // else DOSBox writes ~/.dosbox and PulseAudio its files
  env["SDL_VIDEODRIVER"] = "dummy";
  env["SDL_AUDIODRIVER"] = "dummy";
  env["LD_PRELOAD"] = DOSBOX_INJECT_LIB;
  env["SDL_INJECT_FASTFORWARD"] = o.fast_forward ? "1" : "0";
  env["SDL_INJECT_KEYS"] = key_schedule(o.keys);
  env["SDL_INJECT_LOG"] = (dir / "inject.log").string();
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> args = {"timeout", "-k", std::to_string(kKillGraceSeconds), fmt::format("{:.3f}", o.timeout_seconds),
                                   *dosbox, "-conf", (dir / "dosbox.conf").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  fs::path log_path = dir / "dosbox.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int err = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error(fmt::format("cannot start timeout(1): {}", std::strerror(err)));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  RunResult r;
  r.work_dir = dir.string();
  r.drive = (dir / "drive").string();
  r.log = read_file(log_path);
  auto failure = [&](const std::string& what) {
    return std::runtime_error(fmt::format("{} (see {}):\n{}", what, log_path.string(), tail(r.log, 10)));
  };
  if (WIFEXITED(status) && WEXITSTATUS(status) == kTimeoutStatus)
    throw failure(fmt::format("DOSBox did not finish {} within {} s: {}", program, o.timeout_seconds,
                              last_step(dir / "drive", steps)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw failure(fmt::format("DOSBox failed running {}", program));
  std::vector<fs::path> waves;
  for (const auto& e : fs::directory_iterator(dir / "captures"))
    if (e.path().extension() == ".wav") waves.push_back(e.path());
  if (waves.size() != 1) throw failure(fmt::format("DOSBox left {} wave captures, expected one", waves.size()));
  // DOSBox names the capture after the program running when it opened the file: the program's
  // own name would mean that the capture started late and may have missed its first sounds.
  std::string stem = fs::path(program).stem().string();
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (waves[0].filename().string().starts_with(stem + "_"))
    throw failure(fmt::format("the wave capture started only after {} had started", program));
  r.capture = waves[0].string();
  std::istringstream code(read_file(dir / "drive" / kExitCodeFile));
  if (!(code >> r.exit_code) || r.exit_code < 0 || r.exit_code > kMaxExitCode)
    throw failure(fmt::format("no exit code of {} was recorded: the DOS prompt did not run {} after it", program, kExitCodeBatch));
  return r;
}

}  // namespace dosbox
