// Everything a user might feed the built pcspk: audio that is no audio, too little, too much or
// odd, options out of range, output paths that cannot be written, and programs from an empty file
// to sound images with every header field damaged. Each row names the exit status and the message
// the user gets; no row may end by a signal, run into its time limit, or leave anything in the
// output folder when it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string_view>

#include "tests/command/bad_input/fixtures.h"
#include "tests/command/bad_input/message_fixtures.h"
#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace {

namespace fs = std::filesystem;
using bad_input::Outcome;

// Host time for one command. Generous: sanitizer builds run several times slower.
constexpr auto kLimit = std::chrono::seconds(120);
// Emulated seconds for one `pcspk run`: more than any fixture plays.
constexpr const char* kMaxSeconds = "30";
constexpr uintmax_t kMzHeaderBytes = 512;  // our images' header

struct Row {
  const char* name;
  std::vector<std::string> args;  // IN/x: a fixture; OUT/x: in the (fresh, empty) output folder
  int status;                     // the exit status the user gets
  // What they read, on stderr when refused, else on stdout: parts separated by "…" appear in this
  // order; {file} and {module} stand for the size of the sound image the damaged ones come from
  // and of its load module (they follow the player's size).
  std::string message;
  const char* creates = nullptr;  // the one file a success leaves in the output folder
  bool as_root_too = true;        // false: the row means nothing to root, who may write anywhere
  const char* binary = nullptr;   // a copy of pcspk among the fixtures (x/pcspk) instead of the built one
};

std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.name; }

class Fixtures : public ::testing::Environment {
 public:
  static const fs::path& dir() { return dir_->path(); }
  void SetUp() override {
    dir_ = new pcspk_test::TempDir;
    { std::ofstream(dir() / "a_file") << "a file where a folder should be\n"; }
    bad_input::write_audio_fixtures(dir());
    bad_input::write_program_fixtures(dir(), PCSPK_BINARY);
    bad_input::write_message_fixtures(dir());
    // pcspk with none of its modules beside it (nor in ../lib/pcspk), and with a file that is none.
    for (const char* folder : {"alone", "broken"}) {
      fs::create_directory(dir() / folder);
      fs::copy_file(PCSPK_BINARY, dir() / folder / "pcspk");
    }
    std::ofstream(dir() / "broken" / "pcspk-picture.so") << "not a library\n";
  }
  void TearDown() override { delete dir_; }

 private:
  static inline pcspk_test::TempDir* dir_ = nullptr;
};

[[maybe_unused]] const auto* const kFixtures = ::testing::AddGlobalTestEnvironment(new Fixtures);

std::set<std::string> listing(const fs::path& p) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(p)) names.insert(e.path().filename().string());
  return names;
}

// Whether `text` holds the parts of `pattern` in order.
bool says(const std::string& text, std::string pattern) {
  const auto base = fs::file_size(Fixtures::dir() / "base.EXE");
  for (auto [key, value] : {std::pair{"{file}", base}, {"{module}", base - kMzHeaderBytes}})
    for (std::size_t at; (at = pattern.find(key)) != std::string::npos;)
      pattern.replace(at, std::string_view(key).size(), std::to_string(value));
  std::size_t from = 0;
  for (std::size_t start = 0; start <= pattern.size();) {
    const std::size_t end = std::min(pattern.find("…", start), pattern.size());
    from = text.find(pattern.substr(start, end - start), from);
    if (from == std::string::npos) return false;
    start = end + std::string_view("…").size();
  }
  return true;
}

class BadInput : public ::testing::TestWithParam<Row> {};

TEST_P(BadInput, ClearOutcomeNoCrashNoHangNoPartialFile) {
  const Row& row = GetParam();
  if (!row.as_root_too && ::geteuid() == 0) GTEST_SKIP() << "root may write to any folder";
  pcspk_test::TempDir out;
  if (!row.as_root_too) fs::permissions(out.path(), fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<std::string> argv = {row.binary ? (Fixtures::dir() / row.binary).string() : PCSPK_BINARY};
  for (std::string a : row.args) {
    if (a.starts_with("IN/")) a = (Fixtures::dir() / a.substr(3)).string();
    if (a.starts_with("OUT/")) a = (out.path() / a.substr(4)).string();
    argv.push_back(a);
  }
  const auto before = listing(out.path());
  const Outcome o = bad_input::run_bounded(argv, kLimit, out.path());

  ASSERT_FALSE(o.timed_out) << o.describe();
  ASSERT_EQ(o.signal, 0) << o.describe();
  EXPECT_EQ(o.status, row.status) << o.describe();
  const std::string& said = row.status == 0 ? o.out : o.err;
  EXPECT_TRUE(says(said, row.message)) << "expected: " << row.message << "\ngot: " << said
                                                       << "\n" << o.describe();
  auto expected = before;
  if (row.creates) expected.insert(row.creates);
  EXPECT_EQ(listing(out.path()), expected) << o.describe();
  RecordProperty("exit_status", o.status);
  RecordProperty("message", said.substr(0, said.find('\n')));
}

// The exit statuses of Unix tools: 0 done, 1 refused or failed, 2 a command line that cannot be
// used (CLI11's own errors and pcspk's checks of how options go together), with the help to read.
INSTANTIATE_TEST_SUITE_P(
    Usage, BadInput,
    ::testing::Values(
        Row{"version", {"--version"}, 0, "pcspk 0."},
        Row{"no_command", {}, 2, "give a command: make, info, run…Run 'pcspk --help' for more information."},
        Row{"unknown_command", {"play", "IN/ok.wav"}, 2, "play is not a command of pcspk; the commands are make, info, run"},
        Row{"unknown_option",
            {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--loud"},
            2,
            "--loud is not an option of pcspk make…Run 'pcspk make --help' for more information."},
        // An unknown option is named before the missing AUDIO it may have been meant as.
        Row{"unknown_option_without_audio", {"make", "--bogus"}, 2, "--bogus is not an option of pcspk make"},
        Row{"extra_arguments_in_their_order",
            {"info", "IN/base.EXE", "b", "c", "d"},
            2,
            "pcspk info takes one IMAGE; b, c and d were not expected"},
        Row{"make_without_audio", {"make", "-o", "OUT/S.EXE"}, 2, "AUDIO is required"},
        Row{"make_without_output",
            {"make", "IN/ok.wav"},
            2,
            "-o is required: give -o IMAGE.EXE, or -d DIR for one image per audio file"},
        Row{"output_without_value", {"make", "IN/ok.wav", "-o"}, 2, "--output: 1 required FILE missing"},
        Row{"rate_not_a_number", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "fast"}, 2,
            "--rate fast: give a whole number in decimal from 1000 to 65535"},
        Row{"rate_exponent", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "1e9"}, 2,
            "--rate 1e9: give a whole number in decimal from 1000 to 65535"},
        Row{"rate_past_64_bits", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "99999999999999999999"}, 2,
            "--rate 99999999999999999999 is out of range: give a value from 1000 to 65535"},
        Row{"rate_empty", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", ""}, 2,
            "--rate \"\": give a whole number in decimal from 1000 to 65535 (it is empty)"},
        Row{"rate_hex", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "0x2000"}, 2,
            "--rate 0x2000: give a whole number in decimal from 1000 to 65535 (hex is not read here)"},
        // Leading zeros are decimal still, not octal (4096).
        Row{"rate_leading_zero", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "010000"}, 0, "at 10000 Hz",
            "S.EXE"},
        Row{"volume_fraction", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--volume", "1.5"}, 2,
            "--volume 1.5: give a whole number in decimal from 0 to 200"},
        Row{"fade_hex", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--fade", "0x10"}, 2,
            "--fade 0x10: give a number of milliseconds from 0 (no fade) to 10000 (hex is not read here)"},
        Row{"gain_infinite", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--gain", "inf"}, 2,
            "--gain inf: give a number of dB from -120 to 120"},
        Row{"several_audio_files_without_a_folder",
            {"make", "IN/ok.wav", "IN/silence.wav", "-o", "OUT/S.EXE"},
            2,
            "2 audio files: give -d DIR to make one image of each"},
        Row{"output_and_folder",
            {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "-d", "OUT/"},
            2,
            "-o and -d: give -o for one image or -d for one per input"},
        Row{"standard_input_in_a_batch",
            {"make", "-", "-d", "OUT/"},
            2,
            "-d: audio from standard input (-) has no name to give its image; make it alone with -o NAME.EXE"},
        Row{"dos_name_for_standard_output",
            {"make", "IN/ok.wav", "-o", "-", "--dos-name"},
            2,
            "--dos-name names a file: it cannot go with -o -"},
        Row{"run_without_program", {"run", "-o", "OUT/out.wav"}, 2, "PROGRAM is required…'pcspk run --help'"},
        Row{"ips_and_machine",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--ips", "1000000", "--machine", "386sx-16"},
            2,
            "--ips excludes --machine"},
        Row{"ips_fraction",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--ips", "1.5"},
            2,
            "--ips 1.5: the instruction rate must be a whole number in decimal from 1 to 1,000,000,000"},
        Row{"ips_hex",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--ips", "0x10"},
            2,
            "--ips 0x10: the instruction rate must be a whole number in decimal from 1 to 1,000,000,000"},
        Row{"ips_exponent",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--ips", "1e6"},
            2,
            "--ips 1e6: the instruction rate must be a whole number in decimal from 1 to 1,000,000,000"},
        Row{"key_empty",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--key", ""},
            2,
            "--key : the time must be a decimal number of seconds from 0 on, e.g. 1.5"},
        Row{"ips_empty",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--ips", ""},
            2,
            "--ips : give the instructions per second as a whole number in decimal from 1 to 1,000,000,000"},
        Row{"cpu_empty", {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--cpu", ""}, 2, "--cpu : give 8086, 286 or 386"},
        Row{"ips_zero",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--ips", "0"},
            2,
            "--ips 0: the instruction rate must be a whole number in decimal from 1 to 1,000,000,000"},
        Row{"ips_too_many_digits",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--ips", "99999999999999999999999"},
            2,
            "--ips 99999999999999999999999: the instruction rate must be a whole number in decimal from 1 to 1,000,000,000"},
        Row{"ips_not_a_number",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--ips", "fast"},
            2,
            "--ips fast: give the instructions per second as a whole number in decimal from 1 to 1,000,000,000"},
        Row{"max_seconds_not_a_number",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--max-seconds", "long"},
            2,
            "--max-seconds long: give a positive number of seconds"},
        Row{"wav_and_trace_both_to_standard_output",
            {"run", "IN/base.EXE", "-o", "-", "--trace", "-"},
            2,
            "cannot write both the WAV file and this output to standard output (-)"},
        Row{"key_hex",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--key", "0x10"},
            2,
            "--key 0x10: the time must be a decimal number of seconds from 0 on, e.g. 1.5"},
        Row{"key_not_a_time",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--key", "abc"},
            2,
            "--key abc: the time must be a decimal number of seconds from 0 on, e.g. 1.5…'pcspk run --help'"},
        Row{"model_byte_not_hex",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--model-byte", "zz"},
            2,
            "--model-byte zz: give a hex byte such as FC, or none"},
        Row{"port61_too_long",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--port61", "130"},
            2,
            "--port61 130: give a hex byte such as 30"},
        Row{"pic_mask_not_hex",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--pic-mask", "ZZ"},
            2,
            "--pic-mask ZZ: give a hex byte such as B8"},
        Row{"no_such_machine",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "vax"},
            2,
            "--machine vax: no such machine"},
        Row{"clock_for_an_instruction_counted_machine",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "386dx-33", "--clock", "8"},
            2,
            "--clock 8: 386dx-33 is instruction-counted (8,000,000 instructions/s); --clock is for the "
            "clock-counted machines xt, at and at6: give --ips instead"},
        Row{"clock_on_the_default_machine",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--clock", "10"},
            2,
            "--clock 10: 486dx2-66 is instruction-counted"},
        Row{"clock_and_ips", {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--ips", "1000000", "--clock", "8"}, 2,
            "--ips excludes --clock"},
        Row{"clock_not_a_number",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "xt", "--clock", "turbo"},
            2,
            "--clock turbo: give the processor's clock as a decimal number of MHz from 1 to 100, such as 8 or 9.54"},
        Row{"clock_empty",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "xt", "--clock", ""},
            2,
            "--clock : give the processor's clock as a decimal number of MHz from 1 to 100"},
        Row{"clock_exponent",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "at", "--clock", "1e1"},
            2,
            "--clock 1e1: the clock must be a decimal number of MHz from 1 to 100, such as 8 or 9.54"},
        Row{"clock_hex",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "at", "--clock", "0x10"},
            2,
            "--clock 0x10: the clock must be a decimal number of MHz from 1 to 100"},
        Row{"clock_negative",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "at6", "--clock", "-8"},
            2,
            "--clock -8: the clock must be a decimal number of MHz from 1 to 100"},
        Row{"clock_below_1_mhz",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "xt", "--clock", "0.5"},
            2,
            "--clock 0.5: the clock must be a decimal number of MHz from 1 to 100"},
        Row{"clock_above_100_mhz",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "xt", "--clock", "100.01"},
            2,
            "--clock 100.01: the clock must be a decimal number of MHz from 1 to 100"},
        Row{"clock_too_many_digits",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "xt", "--clock", "99999999999999999999999"},
            2,
            "--clock 99999999999999999999999: the clock must be a decimal number of MHz from 1 to 100"},
        Row{"cpu_386_on_a_clock_counted_machine",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "at", "--cpu", "386"},
            2,
            "--cpu 386: at is clock-counted, and its engine runs the 8086 and 286 instruction sets only"},
        Row{"reference_clock_on_a_clock_counted_machine",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--machine", "xt", "--reference-clock"},
            2,
            "--reference-clock checks the instruction count of the instruction-counted machines; xt is "
            "clock-counted"},
        Row{"json_with_the_wav_on_standard_output",
            {"run", "IN/base.EXE", "-o", "-", "--json"},
            2,
            "--json prints the report on standard output: it cannot go with -o -"},
        Row{"json_with_the_trace_on_standard_output",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--trace", "-", "--json"},
            2,
            "--json prints the report on standard output: it cannot go with --trace -"},
        Row{"compare_from_standard_input",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--png", "OUT/p.png", "--compare", "-"},
            2,
            "--compare -: give the audio to compare as a file"},
        Row{"program_from_standard_input_without_output",
            {"run", "-"},
            2,
            "a program from standard input (-) has no name to give its render: give -o FILE.wav, or --play"}),
    [](const auto& info) { return std::string(info.param.name); });

// pcspk make: audio a user might have lying about, and options and paths they might give.
INSTANTIATE_TEST_SUITE_P(
    Make, BadInput,
    ::testing::Values(
        Row{"not_audio", {"make", "IN/text.wav", "-o", "OUT/S.EXE"}, 1, "text.wav as audio: Format not recognised"},
        Row{"sample_rate_zero",
            {"make", "IN/rate_zero.wav", "-o", "OUT/S.EXE"},
            1,
            "cannot read …rate_zero.wav as audio: its header gives a sample rate of 0 Hz (or names no sample format), "
            "so the file is damaged or was written wrongly; export the audio again"},
        Row{"a_folder", {"make", "IN/", "-o", "OUT/S.EXE"}, 1, "as audio: it is a folder; give an audio file"},
        Row{"zero_frames", {"make", "IN/zero.wav", "-o", "OUT/S.EXE"}, 1, "zero.wav holds no audio (zero frames)"},
        Row{"one_frame", {"make", "IN/one_frame.wav", "-o", "OUT/S.EXE"}, 0, "S.EXE: 1 sample at 11025 Hz", "S.EXE"},
        Row{"one_frame_at_1000_hz",
            {"make", "IN/one_frame.wav", "-o", "OUT/S.EXE", "--rate", "1000"},
            1,
            "one_frame.wav is too short: at 1000 Hz it gives no sample at all"},
        Row{"eight_channels",
            {"make", "IN/eight_channels.wav", "-o", "OUT/S.EXE", "--packed"},
            0,
            "2000 samples at 11025 Hz, 0.18 s, packed (4-bit)",
            "S.EXE"},
        Row{"rate_384_khz", {"make", "IN/rate_384k.wav", "-o", "OUT/S.EXE"}, 0, "samples at 11025 Hz, 0.10 s", "S.EXE"},
        Row{"silence", {"make", "IN/silence.wav", "-o", "OUT/S.EXE"}, 0, "5000 samples at 11025 Hz", "S.EXE"},
        Row{"too_long_for_six_banks",
            {"make", "IN/too_long.wav", "-o", "OUT/S.EXE", "--packed"},
            1,
            "too_long.wav is too long for a sound image: its 36.28 s give 400,000 samples at 11,025 Hz, but the "
            "player's six banks hold at most 393,209 samples packed, 35.66 s at that rate; give --trim 0,35.66 to take "
            "35.66 s from 0 s on, or --rate 10837 or lower to keep all of it"},
        Row{"trim_from_zero_takes_all",
            {"make", "IN/too_long.wav", "-o", "OUT/S.EXE", "--rate", "1000", "--trim", "0"},
            0,
            "S.EXE: 36281 samples at 1000 Hz",
            "S.EXE"},
        Row{"too_long_trimmed_from_a_start",
            {"make", "IN/too_long.wav", "-o", "OUT/S.EXE", "--packed", "--trim", "1"},
            0,
            "S.EXE: 388975 samples at 11025 Hz, 35.28 s",
            "S.EXE"},
        Row{"too_long_from_a_start",
            {"make", "IN/too_long.wav", "-o", "OUT/S.EXE", "--trim", "0.25"},
            1,
            "the 36.03 s from 0.25 s on give 397,244 samples at 11,025 Hz…give --trim 0.25,35.66 to take 35.66 s from "
            "0.25 s on"},
        Row{"trim_start_and_length",
            {"make", "IN/too_long.wav", "-o", "OUT/S.EXE", "--trim", "0:10,0:01.5"},
            0,
            "S.EXE: 16538 samples at 11025 Hz, 1.50 s",
            "S.EXE"},
        Row{"trim_past_the_end",
            {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--trim", "1:00"},
            1,
            "--trim starts at 60.00 s, past the end of …ok.wav ("},
        Row{"trim_length_zero",
            {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--trim", "1,0"},
            2,
            "--trim 1,0: give START or START,LENGTH in seconds (12.5, 1:30 or 1:02:03.5), a LENGTH above 0"},
        Row{"trim_negative",
            {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--trim", "-1"},
            2,
            "--trim -1: give START or START,LENGTH in seconds"},
        Row{"rate_9",
            {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "9"},
            2,
            "--rate 9 is out of range: give a value from 1000 to 65535 (below 1000 Hz not every machine can play slowly "
            "enough…Run 'pcspk make --help' for more information."},
        Row{"rate_70000",
            {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "70000"},
            2,
            "--rate 70000 is out of range: give a value from 1000 to 65535"},
        Row{"fade_not_a_number",
            {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--fade", "nan"},
            2,
            "--fade nan: give a number of milliseconds from 0 (no fade) to 10000"},
        Row{"fade_not_a_number_in_a_batch",
            {"make", "IN/ok.wav", "IN/silence.wav", "-d", "OUT/sounds", "--fade", "nan"},
            2,
            "--fade nan: give a number of milliseconds"},
        Row{"empty_audio_name", {"make", "", "-o", "OUT/S.EXE"}, 2, "an empty AUDIO name: give an audio file"},
        Row{"missing_audio", {"make", "IN/none.wav", "-o", "OUT/S.EXE"}, 1, "cannot read …none.wav: no such file"},
        Row{"dos_name_for_a_device",
            {"make", "IN/ok.wav", "-o", "/dev/null", "--dos-name"},
            2,
            "--dos-name renames a file, and /dev/null is a character device: give -o a file name, or leave out "
            "--dos-name to write into it"},
        Row{"output_folder_missing",
            {"make", "IN/ok.wav", "-o", "OUT/none/S.EXE"},
            1,
            "/none does not exist; create it first or choose another path"},
        Row{"output_parent_is_a_file", {"make", "IN/ok.wav", "-o", "IN/a_file/S.EXE"}, 1, "/a_file is not a folder"},
        Row{"output_folder_read_only",
            {"make", "IN/ok.wav", "-o", "OUT/S.EXE"},
            1,
            "is not writable (Permission denied); choose another path",
            nullptr,
            false},
        Row{"output_is_the_input",
            {"make", "IN/ok.wav", "-o", "IN/ok.wav"},
            1,
            "ok.wav: it is the audio file (…ok.wav); writing there would destroy it, so choose another name"},
        Row{"output_in_a_system_folder",
            {"make", "IN/ok.wav", "-o", "/sys/S.EXE"},
            1,
            "cannot write /sys/S.EXE: the folder /sys is not writable"}),
    [](const auto& info) { return std::string(info.param.name); });

// The damaged programs, as `pcspk info` sees them.
INSTANTIATE_TEST_SUITE_P(
    Info, BadInput,
    ::testing::Values(
        Row{"empty_file",
            {"info", "IN/empty.EXE"},
            1,
            "not a sound image: the file is 0 bytes long, too short for an MZ header (28 bytes)"},
        Row{"shorter_than_an_mz_header",
            {"info", "IN/short.EXE"},
            1,
            "not a sound image: the file is 20 bytes long, too short for an MZ header (28 bytes)"},
        Row{"wrong_signature",
            {"info", "IN/signature.EXE"},
            1,
            "not a sound image: not a DOS executable: it does not begin with the signature \"MZ\""},
        Row{"pages_past_the_file",
            {"info", "IN/pages.EXE"},
            1,
            "not a sound image: the MZ size fields (512 pages, … bytes, but the file holds only {file}"},
        Row{"header_size_past_the_end",
            {"info", "IN/header_size.EXE"},
            1,
            "the MZ header size field (4095 paragraphs, 65520 bytes) runs past the {file} bytes the size fields cover"},
        Row{"relocation_table_outside_the_file",
            {"info", "IN/relocation_table.EXE"},
            1,
            "the relocation table (4 entries at offset 0xfff0) runs past the end of the file"},
        Row{"relocation_past_the_load_module",
            {"info", "IN/relocation_target.EXE"},
            0,
            "relocation entry 0 (F000:FFFE) points outside the load module"},
        Row{"too_short_for_a_sound_header",
            {"info", "IN/no_sound_header.EXE"},
            1,
            "not a sound image of this player: its header would lie at load-module offset"},
        Row{"sample_length_past_the_end",
            {"info", "IN/past_end.EXE"},
            0,
            "but DOS loads only {module} bytes: the player plays whatever memory holds past that"},
        Row{"mz_fields_all_ffff",
            {"info", "IN/mz_ffff.EXE"},
            1,
            "the MZ size fields (65535 pages, 65535 bytes in the last) claim 33553919 bytes, but the file holds only "
            "{file}"},
        Row{"sound_header_all_ffff",
            {"info", "IN/sound_ffff.EXE"},
            0,
            "the speed setting 65535 is beyond the player's speed table (0–209)"},
        Row{"json_of_sound_header_all_ffff", {"info", "--json", "IN/sound_ffff.EXE"}, 0, "\"magic_found\": false"},
        Row{"missing_file", {"info", "IN/none.EXE"}, 1, "cannot read …none.EXE: no such file"},
        Row{"empty_name", {"info", ""}, 2, "an empty IMAGE name: give a sound image, or - for standard input"},
        Row{"empty_standard_input",
            {"info", "-"},
            1,
            "not a sound image: the file is 0 bytes long, too short for an MZ header (28 bytes)"},
        Row{"com_program",
            {"info", "IN/PROG.COM"},
            1,
            "cannot read …PROG.COM: it is a .COM program (a bare memory image, no MZ header), which pcspk does not "
            "support; give an MZ .EXE program"},
        Row{"a_folder", {"info", "IN/"}, 1, "it is a folder; give a DOS program such as SOUND.EXE"},
        Row{"endless_device",
            {"info", "/dev/zero"},
            1,
            "cannot read /dev/zero: it is longer than 33553920 bytes, the most a DOS program's header can describe"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same programs, run in the emulated PC; the images the player must cope with play and exit.
INSTANTIATE_TEST_SUITE_P(
    Run, BadInput,
    ::testing::Values(
        Row{"empty_file",
            {"run", "IN/empty.EXE", "-o", "OUT/out.wav"},
            1,
            "empty.EXE: the file is 0 bytes long, too short for an MZ header (28 bytes)"},
        Row{"shorter_than_an_mz_header",
            {"run", "IN/short.EXE", "-o", "OUT/out.wav"},
            1,
            "short.EXE: the file is 20 bytes long, too short for an MZ header (28 bytes)"},
        Row{"wrong_signature",
            {"run", "IN/signature.EXE", "-o", "OUT/out.wav"},
            1,
            "signature.EXE: not a DOS executable: it does not begin with the signature \"MZ\""},
        Row{"pages_past_the_file",
            {"run", "IN/pages.EXE", "-o", "OUT/out.wav"},
            1,
            "pages.EXE: the MZ size fields (512 pages, … bytes, but the file holds only {file}"},
        Row{"header_size_past_the_end",
            {"run", "IN/header_size.EXE", "-o", "OUT/out.wav"},
            1,
            "the MZ header size field (4095 paragraphs, 65520 bytes) runs past the {file} bytes the size fields cover"},
        Row{"relocation_table_outside_the_file",
            {"run", "IN/relocation_table.EXE", "-o", "OUT/out.wav"},
            1,
            "the relocation table (4 entries at offset 0xfff0) runs past the end of the file"},
        Row{"relocation_past_the_load_module",
            {"run", "IN/relocation_target.EXE", "-o", "OUT/out.wav"},
            1,
            "relocation_target.EXE: relocation entry 0 (F000:FFFE) points outside the load module of {module} bytes"},
        Row{"too_short_for_a_sound_header",
            {"run", "IN/no_sound_header.EXE", "-o", "OUT/out.wav", "--max-seconds", kMaxSeconds},
            0,
            "no_sound_header.EXE: exited with code 0",
            "out.wav"},
        Row{"sample_length_past_the_end",
            {"run", "IN/past_end.EXE", "-o", "OUT/out.wav", "--max-seconds", kMaxSeconds},
            0,
            "past_end.EXE: exited with code 0",
            "out.wav"},
        Row{"mz_fields_all_ffff",
            {"run", "IN/mz_ffff.EXE", "-o", "OUT/out.wav"},
            1,
            "mz_ffff.EXE: the MZ size fields (65535 pages, 65535 bytes in the last) claim 33553919 bytes"},
        Row{"sound_header_all_ffff",
            {"run", "IN/sound_ffff.EXE", "-o", "OUT/out.wav", "--max-seconds", kMaxSeconds},
            0,
            "sound_ffff.EXE: exited with code 0",
            "out.wav"},
        Row{"one_sample",
            {"run", "IN/one_sample.EXE", "-o", "OUT/out.wav", "--max-seconds", kMaxSeconds},
            0,
            "one_sample.EXE: exited with code 0",
            "out.wav"},
        Row{"silence",
            {"run", "IN/silence.EXE", "-o", "OUT/out.wav", "--max-seconds", kMaxSeconds},
            0,
            "silence.EXE: exited with code 0",
            "out.wav"},
        Row{"never_ends",
            {"run", "IN/never_ends.EXE", "-o", "OUT/out.wav", "--max-seconds", "0.5"},
            1,
            "never_ends.EXE did not run to its end: the program was still running after 0.5 s of emulated time, the "
            "limit, at 0810:0000…out.wav holds the sound up to the stop at 0.500 s",
            "out.wav"},
        Row{"time_limit",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--max-seconds", "0.01"},
            1,
            "base.EXE did not run to its end…out.wav holds the sound up to the stop at 0.010 s",
            "out.wav"},
        Row{"missing_file", {"run", "IN/none.EXE", "-o", "OUT/out.wav"}, 1, "cannot run …none.EXE: no such file"},
        Row{"com_program",
            {"run", "IN/PROG.COM", "-o", "OUT/out.wav"},
            1,
            "cannot run …PROG.COM: it is a .COM program (a bare memory image, no MZ header), which pcspk does not "
            "support"},
        Row{"a_folder", {"run", "IN/", "-o", "OUT/out.wav"}, 1, "it is a folder; give a DOS program such as SOUND.EXE"},
        Row{"endless_device",
            {"run", "/dev/zero", "-o", "OUT/out.wav"},
            1,
            "cannot run /dev/zero: it is longer than 33553920 bytes"},
        Row{"output_folder_missing",
            {"run", "IN/base.EXE", "-o", "OUT/none/out.wav"},
            1,
            "/none does not exist; create it first or choose another path"},
        Row{"output_parent_is_a_file",
            {"run", "IN/base.EXE", "-o", "IN/a_file/out.wav"},
            1,
            "/a_file is not a folder"},
        Row{"output_is_the_program",
            {"run", "IN/base.EXE", "-o", "IN/base.EXE"},
            1,
            "base.EXE: it is the program (…base.EXE); writing there would destroy it"},
        Row{"empty_standard_input",
            {"run", "-", "-o", "OUT/out.wav"},
            1,
            "cannot run standard input: the file is 0 bytes long, too short for an MZ header (28 bytes)"},
        // The picture fails after the run: the WAV and the trace, written by then, are not left.
        Row{"picture_cannot_be_written",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--trace", "OUT/trace.txt", "--png", "/dev/full"},
            1,
            "cannot write /dev/full: No space left on device"},
        Row{"trace_is_the_wav_file",
            {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--trace", "OUT/out.wav"},
            1,
            "out.wav: it is the WAV file (…out.wav); writing there would destroy it"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pcspk whose modules are missing or broken refuses --png and --play before the run, saying where
// it looked, and writes nothing; the rest of pcspk does without them.
INSTANTIATE_TEST_SUITE_P(
    Modules, BadInput,
    ::testing::Values(
        Row{.name = "picture_module_missing",
            .args = {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--png", "OUT/p.png"},
            .status = 1,
            .message = "pcspk: --png needs pcspk's picture module pcspk-picture.so, which is missing: looked in "
                       "…/alone and …/lib/pcspk; reinstall pcspk",
            .binary = "alone/pcspk"},
        Row{.name = "play_module_missing",
            .args = {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--play"},
            .status = 1,
            .message = "pcspk: --play needs pcspk's play module pcspk-play.so, which is missing: looked in "
                       "…/alone and …/lib/pcspk; reinstall pcspk",
            .binary = "alone/pcspk"},
        Row{.name = "picture_module_no_library",
            .args = {"run", "IN/base.EXE", "-o", "OUT/out.wav", "--png", "OUT/p.png"},
            .status = 1,
            .message = "pcspk: --png needs pcspk's picture module, and …/broken/pcspk-picture.so cannot be loaded "
                       "(…); reinstall pcspk",
            .binary = "broken/pcspk"},
        Row{.name = "run_without_modules",
            .args = {"run", "IN/base.EXE", "-o", "OUT/out.wav"},
            .status = 0,
            .message = "written to …out.wav",
            .creates = "out.wav",
            .binary = "alone/pcspk"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C in the middle of the work: the command ends by the signal, and the output folder holds
// nothing (no temporary file) until an output is written whole.
TEST(Interrupted, MakeLeavesNoTemporaryFile) {
  pcspk_test::TempDir dir;
  const fs::path fifo = dir / "slow.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the pipe does not wait for the reader; the header promises more
  // audio than it ever brings, so the reading goes on until the interrupt.
  const int fd = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  constexpr uint32_t kPromised = 300'000, kRate = 11025;  // 27 s: within what six banks hold
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(v >> (8 * i)));
  };
  put32(kRate);
  put32(kRate * 2);
  wav.insert(wav.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
  put32(kPromised * 2);
  wav.resize(wav.size() + 4000, 0);
  ASSERT_EQ(::write(fd, wav.data(), wav.size()), ssize_t(wav.size()));

  pcspk_test::TempDir out;
  const Outcome o = bad_input::run_interrupted({PCSPK_BINARY, "make", fifo.string(), "-o", (out / "S.EXE").string()},
                                               std::chrono::milliseconds(500), kLimit, out.path());
  ::close(fd);
  EXPECT_EQ(o.signal, SIGINT) << o.describe();
  EXPECT_TRUE(listing(out.path()).empty()) << o.describe();
}

TEST(Interrupted, RunLeavesNoTemporaryFile) {
  pcspk_test::TempDir out;
  const Outcome o = bad_input::run_interrupted(
      {PCSPK_BINARY, "run", (Fixtures::dir() / "never_ends.EXE").string(), "-o", "out.wav", "--trace", "trace.txt",
       "--max-seconds", "100000"},
      std::chrono::milliseconds(500), kLimit, out.path());
  EXPECT_EQ(o.signal, SIGINT) << o.describe();
  EXPECT_TRUE(listing(out.path()).empty()) << o.describe();
}

}  // namespace
