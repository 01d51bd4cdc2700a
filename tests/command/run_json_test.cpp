// `pcspk run --json`: the whole report as one JSON object on standard output. It parses, it names
// the machine and its time model as the machine table has them, it gives the same figures as the
// text report of the same run, and asking for it changes nothing in the run (the same WAV). A run
// that does not end well still prints its JSON, saying how it ended, with exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kLimit = 300s;  // host time for one run, sanitizer builds included
constexpr int kRate = 11025;
constexpr std::size_t kFrames = 5000;  // under half a second
constexpr double kThousandth = 0.0005;  // what the text's three decimals leave
constexpr double kHundredth = 0.005;

// A program that writes bytes that are no UTF-8 (80h, FFh) and a line through INT 21h 09h, then
// runs an instruction only a 386 has (66h 90h, a NOP with an operand-size prefix), then exits.
const std::vector<uint8_t> kConsoleCode = {
    0x0E, 0x1F,              // push cs; pop ds
    0xBA, 0x10, 0x00,        // mov dx, message
    0xB4, 0x09, 0xCD, 0x21,  // mov ah, 09h; int 21h
    0x66, 0x90,              // o32 nop
    0xB8, 0x00, 0x4C,        // mov ax, 4C00h
    0xCD, 0x21,              // int 21h
    0x80, 0xFF, 'A', '\r', '\n', '$',  // message, at 10h
};

// A two-paragraph MZ header before `code`, loaded at CS:0000.
std::vector<uint8_t> mz_program(const std::vector<uint8_t>& code) {
  constexpr std::size_t kHeader = 32;
  std::vector<uint8_t> b(kHeader, 0);
  auto put16 = [&](std::size_t at, std::size_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  b[0] = 'M', b[1] = 'Z';
  put16(0x02, kHeader + code.size());  // bytes in the last (only) page
  put16(0x04, 1);                      // pages
  put16(0x08, kHeader / 16);           // header paragraphs
  put16(0x0C, 0xFFFF);                 // maximum allocation
  put16(0x10, 0xFFFE);                 // SP
  put16(0x18, 0x1C);                   // relocation table offset
  b.insert(b.end(), code.begin(), code.end());
  return b;
}

// The programs every test runs: TUNE.EXE, a short sound image made by the built pcspk, and the
// console program above.
class Programs : public testing::Environment {
 public:
  static fs::path tune() { return TUNE_EXE; }
  static fs::path sound() { return dir_->path() / "SOUND.EXE"; }
  static fs::path console() { return dir_->path() / "CONSOLE.EXE"; }
  void SetUp() override {
    dir_ = new pcspk_test::TempDir;
    std::vector<int16_t> tone(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) tone[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * double(i) / kRate));
    pcspk_test::write_wav(dir_->path() / "in.wav", kRate, 1, tone);
    const auto made = bad_input::run_bounded({PCSPK_BINARY, "make", "in.wav", "-o", "SOUND.EXE"}, kLimit, dir_->path());
    ASSERT_EQ(made.status, 0) << made.describe();
    const auto bytes = mz_program(kConsoleCode);
    std::ofstream(console(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
  }
  void TearDown() override { delete dir_; }

 private:
  static inline pcspk_test::TempDir* dir_ = nullptr;
};

[[maybe_unused]] const auto* const kPrograms = testing::AddGlobalTestEnvironment(new Programs);

enum class Program { Tune, Sound, Console };

fs::path path_of(Program p) {
  switch (p) {
    case Program::Tune: return Programs::tune();
    case Program::Sound: return Programs::sound();
    case Program::Console: return Programs::console();
  }
  return {};
}

struct Outputs {
  bad_input::Outcome outcome;
  std::vector<uint8_t> wav;  // empty when none was written
};

// Runs the program in a fresh folder, writing out.wav there.
Outputs run(Program program, const std::vector<std::string>& options) {
  pcspk_test::TempDir dir;
  std::vector<std::string> argv = {PCSPK_BINARY, "run", path_of(program).string(), "-o", "out.wav"};
  argv.insert(argv.end(), options.begin(), options.end());
  Outputs r{bad_input::run_bounded(argv, kLimit, dir.path()), {}};
  if (fs::exists(dir / "out.wav")) r.wav = pcspk_test::read_file(dir / "out.wav");
  return r;
}

// The text report's figures that the JSON gives too, read with the regexes a script would use.
double number(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ','), s.end());
  return std::stod(s);
}

std::optional<std::smatch> find(const std::string& text, const char* pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return std::nullopt;
  return m;
}

struct Case {
  const char* name;
  Program program;
  std::vector<std::string> options;
  // What the machine table says of the machine.
  const char* machine;  // nullptr: none (--ips)
  const char* processor;
  const char* board;
  const char* timing;
  const char* unit;
  uint64_t rate;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class RunJson : public testing::TestWithParam<Case> {};

TEST_P(RunJson, ParsesAndAgreesWithTheTextReport) {
  const Case& c = GetParam();
  const Outputs text = run(c.program, c.options);
  auto json_options = c.options;
  json_options.push_back("--json");
  const Outputs as_json = run(c.program, json_options);
  ASSERT_EQ(text.outcome.status, 0) << text.outcome.describe();
  ASSERT_EQ(as_json.outcome.status, 0) << as_json.outcome.describe();
  EXPECT_TRUE(text.wav == as_json.wav) << "--json changed the WAV";
  ASSERT_FALSE(text.wav.empty());

  // Standard output is the JSON and nothing else.
  json j;
  ASSERT_NO_THROW(j = json::parse(as_json.outcome.out)) << as_json.outcome.out;
  const std::string& t = text.outcome.out;

  // How it ended, and when.
  const auto ended = find(t, "^(.*): exited with code ([0-9]+) after ([0-9.]+) s of emulated time");
  ASSERT_TRUE(ended) << t;
  EXPECT_EQ(j["program"], (*ended)[1].str());
  EXPECT_EQ(j["program"], path_of(c.program).string());
  EXPECT_EQ(j["exit"], (json{{"reason", "exited"}, {"code", std::stoi((*ended)[2])}}));
  const double seconds = j["emulated_seconds"].get<double>();
  EXPECT_NEAR(seconds, std::stod((*ended)[3]), kThousandth);

  // The machine as the table has it, and as the text names it.
  EXPECT_EQ(j["machine"]["name"], c.machine ? json(c.machine) : json(nullptr));
  EXPECT_EQ(j["machine"]["processor"], c.processor);
  EXPECT_EQ(j["machine"]["board"], c.board);
  EXPECT_EQ(j["machine"]["timing"], c.timing);
  const auto machine = find(t, "machine: (?:([a-z0-9-]+), )?([0-9]+), (XT|AT) board, model byte ([0-9A-F]{2})h");
  ASSERT_TRUE(machine) << t;
  EXPECT_EQ((*machine)[1].matched ? json((*machine)[1].str()) : json(nullptr), j["machine"]["name"]);
  EXPECT_EQ((*machine)[2].str(), c.processor);
  EXPECT_EQ((*machine)[3].str(), c.board == std::string("xt") ? "XT" : "AT");
  EXPECT_EQ(j["machine"]["model_byte"], std::stoi((*machine)[4], nullptr, 16));

  // The count in the machine's unit at its rate: the emulated time.
  EXPECT_EQ(j["time"]["unit"], c.unit);
  EXPECT_EQ(j["time"]["rate"], c.rate);
  const uint64_t count = j["time"]["count"].get<uint64_t>();
  EXPECT_NEAR(double(count) / double(c.rate), seconds, 1.0 / double(c.rate));
  const auto time = find(t, "time: (clock-counted|instruction-counted), (?:([0-9]+) at ([0-9.]+) MHz \\(([0-9,]+) "
                            "clocks/s\\)|([0-9,]+) instructions/s): ([0-9.]+) s = ([0-9,]+) (clocks|instructions)\n");
  ASSERT_TRUE(time) << t;
  EXPECT_EQ((*time)[1].str(), c.timing);
  if (std::string(c.unit) == "clocks") {
    EXPECT_EQ((*time)[2].str(), c.processor);
    EXPECT_NEAR(std::stod((*time)[3]), double(c.rate) / 1e6, kHundredth);
    EXPECT_EQ(number((*time)[4]), double(c.rate));
  } else {
    EXPECT_EQ(number((*time)[5]), double(c.rate));
  }
  EXPECT_NEAR(std::stod((*time)[6]), seconds, kThousandth);
  EXPECT_EQ(number((*time)[7]), double(count));
  EXPECT_EQ((*time)[8].str(), c.unit);

  // The counts.
  const auto counts = find(t, "BIOS ticks: ([0-9]+); timer interrupts ([0-9]+), keyboard interrupts ([0-9]+); port "
                              "writes: ([0-9,]+)");
  ASSERT_TRUE(counts) << t;
  EXPECT_EQ(j["bios_ticks"], std::stoul((*counts)[1]));
  EXPECT_EQ(j["interrupts"]["timer"], std::stoul((*counts)[2]));
  EXPECT_EQ(j["interrupts"]["keyboard"], std::stoul((*counts)[3]));
  EXPECT_EQ(j["port_writes"].get<double>(), number((*counts)[4]));
  const auto speaker =
      find(t, "speaker: ([0-9,]+) level changes, written to (\\S+) \\(([0-9,]+) Hz, (\\w+) response\\)");
  ASSERT_TRUE(speaker) << t;
  EXPECT_EQ(j["speaker_level_changes"].get<double>(), number((*speaker)[1]));
  EXPECT_EQ(j["outputs"], (json{{"wav", (*speaker)[2].str()},
                                {"played", false},
                                {"render_rate", number((*speaker)[3])},
                                {"response", (*speaker)[4].str()},
                                {"trace", nullptr},
                                {"picture", nullptr}}));
  EXPECT_EQ(j["outputs"]["wav"], "out.wav");
  EXPECT_EQ(j["other_player"], false);
  EXPECT_EQ(j["console"], "");

  if (c.program != Program::Sound) {
    EXPECT_TRUE(j["player"].is_null()) << j.dump(2);
    return;
  }
  // The player's figures, as the text gives them.
  const json& p = j["player"];
  ASSERT_TRUE(p["calibrated"].get<bool>() && p["played"].get<bool>()) << j.dump(2);
  const json& cal = p["calibration"];
  const auto probe = find(t, "player: (slow|not a slow) machine \\(BIOS model byte\\), (fast|normal) mode; speed probe "
                             "([0-9,]+) cycles a tick, loop speed ([0-9,]+)");
  ASSERT_TRUE(probe) << t;
  EXPECT_EQ(cal["slow_machine"], (*probe)[1] == "slow");
  EXPECT_EQ(cal["fast_mode"], (*probe)[2] == "fast");
  EXPECT_EQ(cal["speed_probe_cycles"].get<double>(), number((*probe)[3]));
  EXPECT_EQ(cal["loop_speed"].get<double>(), number((*probe)[4]));
  const auto calibration = find(t, "calibration: ([0-9,]+) samples a tick; pulse period ([0-9,]+) \\(started from "
                                   "([0-9,]+)\\)(, converged in ([0-9]+) probes?)?");
  ASSERT_TRUE(calibration) << t;
  EXPECT_EQ(cal["target_per_tick"].get<double>(), number((*calibration)[1]));
  EXPECT_EQ(cal["period"].get<double>(), number((*calibration)[2]));
  EXPECT_EQ(cal["first_probe_period"].get<double>(), number((*calibration)[3]));
  if ((*calibration)[4].matched) {
    EXPECT_EQ(cal["outcome"], "converged");
    EXPECT_EQ(cal["passes"], std::stoi((*calibration)[5]));
  }
  const json& play = p["playback"];
  const auto playback = find(t, "playback: speed setting ([0-9]+) \\(([0-9]+) %\\), pulse period ([0-9,]+), ([0-9,]+) "
                                "samples a tick");
  ASSERT_TRUE(playback) << t;
  EXPECT_EQ(play["speed_setting"], std::stoi((*playback)[1]));
  EXPECT_EQ(play["speed_percent"], std::stoi((*playback)[2]));
  EXPECT_EQ(play["period"].get<double>(), number((*playback)[3]));
  EXPECT_EQ(play["target_per_tick"].get<double>(), number((*playback)[4]));
  EXPECT_EQ(play["sample_rate"], kRate);
  const json& drift = play["drift"];
  if (const auto d = find(t, "drift: [^\n]*pulse period ([0-9,]+);")) {
    EXPECT_TRUE(drift["timer_masked"].get<bool>());
    EXPECT_EQ(drift["final_period"].get<double>(), number((*d)[1]));
  }
  // The first spin count of a cycle runs from 1 to the period less one.
  EXPECT_EQ(drift["pulse_widths"].get<int>(), drift["final_period"].get<int>() - 1);
  const auto rate = find(t, "sample rate: ([0-9,]+) Hz played \\(([0-9,]+) samples in ([0-9.]+) s\\) for ([0-9,]+) Hz "
                            "asked \\(([-+][0-9.]+) %\\)");
  ASSERT_TRUE(rate) << t;
  EXPECT_EQ(std::round(play["played_rate"].get<double>()), number((*rate)[1]));
  EXPECT_EQ(std::round(play["samples_played"].get<double>()), number((*rate)[2]));
  EXPECT_NEAR(play["output_seconds"].get<double>(), std::stod((*rate)[3]), kThousandth);
  EXPECT_EQ(std::round(play["asked_rate"].get<double>()), number((*rate)[4]));
  EXPECT_NEAR(play["rate_error"].get<double>() * 100, std::stod((*rate)[5]), kHundredth);
  EXPECT_NEAR(play["played_rate"].get<double>() / play["asked_rate"].get<double>() - 1,
              play["rate_error"].get<double>(), 1e-12);
  EXPECT_EQ(p["bios_clock"]["ticks_after"], j["bios_data_area_ticks"]);
  EXPECT_NEAR(p["bios_clock"]["run_seconds"].get<double>(), seconds, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, RunJson,
    testing::Values(
        Case{"tune_default", Program::Tune, {}, "486dx2-66", "80386", "at", "instruction-counted", "instructions",
             25'000'000},
        Case{"sound_default", Program::Sound, {}, "486dx2-66", "80386", "at", "instruction-counted", "instructions",
             25'000'000},
        Case{"sound_pentium2", Program::Sound, {"--machine", "pentium2-300"}, "pentium2-300", "80386", "at",
             "instruction-counted", "instructions", 200'000'000},
        Case{"sound_ips_8086", Program::Sound, {"--ips", "3000000", "--cpu", "8086"}, nullptr, "8086", "at",
             "instruction-counted", "instructions", 3'000'000},
        Case{"tune_at", Program::Tune, {"--machine", "at"}, "at", "80286", "at", "clock-counted", "clocks",
             8'000'000},
        Case{"sound_at6", Program::Sound, {"--machine", "at6"}, "at6", "80286", "at", "clock-counted", "clocks",
             6'000'000},
        Case{"sound_xt", Program::Sound, {"--machine", "xt"}, "xt", "8088", "xt", "clock-counted", "clocks",
             4'772'728},
        // A turbo XT: the clock in whole Hz from the decimal MHz, without a binary fraction's error.
        Case{"sound_turbo_xt", Program::Sound, {"--machine", "xt", "--clock", "9.54"}, "xt", "8088", "xt",
             "clock-counted", "clocks", 9'540'000},
        Case{"tune_at_clock_to_the_nearest_hz", Program::Tune, {"--machine", "at", "--clock", "12.0000005"}, "at",
             "80286", "at", "clock-counted", "clocks", 12'000'001},
        Case{"tune_xt_as_286", Program::Tune, {"--machine", "xt", "--cpu", "286"}, "xt", "80286", "xt",
             "clock-counted", "clocks", 4'772'728}),
    [](const auto& info) { return std::string(info.param.name); });

// A key during play stops the sound: the text says so, with the moment, and the JSON's playback
// marks it; a run without a key says nothing of one.
TEST(RunKeyReport, SaysAKeyStoppedTheSound) {
  const Outputs keyed = run(Program::Sound, {"--key", "0.6"});
  ASSERT_EQ(keyed.outcome.status, 0) << keyed.outcome.describe();
  const auto stopped = find(keyed.outcome.out, "play: a key stopped the sound at ([0-9.]+) s, ([0-9.]+) s after it began");
  ASSERT_TRUE(stopped) << keyed.outcome.out;
  EXPECT_NEAR(std::stod((*stopped)[1]), 0.6, 0.05);
  const Outputs as_json = run(Program::Sound, {"--key", "0.6", "--json"});
  json j;
  ASSERT_NO_THROW(j = json::parse(as_json.outcome.out)) << as_json.outcome.out;
  EXPECT_EQ(j["player"]["playback"]["key_stopped"], true);
  EXPECT_NEAR(j["player"]["playback"]["end_seconds"].get<double>(), std::stod((*stopped)[1]), 0.001);
  const Outputs whole = run(Program::Sound, {});
  EXPECT_EQ(whole.outcome.out.find("a key stopped"), std::string::npos) << whole.outcome.out;
}

// Runs that do not end with the program's exit: the JSON still comes, whole, on standard output,
// and the message of the failure on standard error.
struct Ending {
  const char* name;
  Program program;
  std::vector<std::string> options;
  int status;
  const char* reason;
  const char* message;  // part of exit.message, or of stderr for an exited run (nullptr: none)
  bool wav;             // a WAV was written
};

std::ostream& operator<<(std::ostream& os, const Ending& e) { return os << e.name; }

class RunJsonEnding : public testing::TestWithParam<Ending> {};

TEST_P(RunJsonEnding, SaysHowTheRunEnded) {
  const Ending& e = GetParam();
  auto options = e.options;
  options.push_back("--json");
  const Outputs r = run(e.program, options);
  ASSERT_FALSE(r.outcome.timed_out) << r.outcome.describe();
  EXPECT_EQ(r.outcome.status, e.status) << r.outcome.describe();
  json j;
  ASSERT_NO_THROW(j = json::parse(r.outcome.out)) << r.outcome.out;
  EXPECT_EQ(j["exit"]["reason"], e.reason) << j.dump(2);
  EXPECT_EQ(!r.wav.empty(), e.wav);
  EXPECT_EQ(j["outputs"]["wav"], e.wav ? json("out.wav") : json(nullptr));
  if (std::string(e.reason) == "exited") {
    EXPECT_EQ(j["exit"]["code"], 0);
    EXPECT_FALSE(j["exit"].contains("message"));
    EXPECT_EQ(r.outcome.err, "");
  } else {
    const std::string message = j["exit"]["message"].get<std::string>();
    EXPECT_NE(message.find(e.message), std::string::npos) << message;
    EXPECT_FALSE(j["exit"].contains("code"));
    EXPECT_NE(r.outcome.err.find("did not run to its end: " + message), std::string::npos) << r.outcome.err;
  }
  if (e.program == Program::Console) {
    // The bytes that are no UTF-8 come as U+FFFD, the rest as written.
    EXPECT_EQ(j["console"], "\xEF\xBF\xBD\xEF\xBF\xBD" "A\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunJsonEnding,
    testing::Values(
        Ending{"console_exits", Program::Console, {}, 0, "exited", nullptr, true},
        Ending{"console_on_an_8086", Program::Console, {"--cpu", "8086"}, 1, "error", "needs an 80386", true},
        Ending{"console_on_an_xt", Program::Console, {"--machine", "xt"}, 1, "error", "needs an 80386", true},
        Ending{"sound_at_the_limit", Program::Sound, {"--max-seconds", "0.3"}, 1, "limit",
               "still running after 0.3 s of emulated time", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
