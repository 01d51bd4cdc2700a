// The built pcspk binary: make then info, and every refusal with its message, its exit status (1,
// or 2 for a value out of range) and no file left behind.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "pcspk/rate_limits.h"
#include "pcspk/sample_encoding.h"
#include "tests/support/pcspk.h"

namespace {

using namespace pcspk_test;
namespace fs = std::filesystem;

// A 16-bit sound whose samples quantise to known bytes: value v × 256 gives 8-bit sample 128 + v (stored
// so without the PWM linearisation, which moves them).
std::vector<int16_t> ramp(std::size_t n) {
  std::vector<int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = int16_t((int(i * 37 % 256) - 128) * 256);
  return v;
}

uint8_t ramp_sample(std::size_t i) { return uint8_t(i * 37 % 256); }

std::vector<std::string> folder(const fs::path& p) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(p)) names.push_back(e.path().filename().string());
  return names;
}

nlohmann::json info_json(const fs::path& image) {
  const Result r = run_pcspk({"info", image.string(), "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  return nlohmann::json::parse(r.out);
}

// The stored samples of an image, from the sample area the report names.
std::vector<uint8_t> stored_samples(const fs::path& image, const nlohmann::json& j) {
  const auto file = read_file(image);
  const std::size_t at = 512 + j["sample_area"].get<std::size_t>();
  return {file.begin() + std::ptrdiff_t(at),
          file.begin() + std::ptrdiff_t(at + j["header"]["sample_length"].get<std::size_t>())};
}

TEST(PcspkMake, PackedRoundTripThroughInfo) {
  TempDir dir;
  const std::size_t n = 70001;  // crosses a bank edge, odd
  write_wav(dir / "in.wav", 11025, 1, ramp(n));
  const Result made =
      run_pcspk({"make", (dir / "in.wav").string(), "-o", (dir / "SOUND.EXE").string(), "--packed", "--fade", "0",
                 "--no-linearize"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("70001 samples at 11025 Hz, 6.35 s, packed"), std::string::npos) << made.out;

  const auto j = info_json(dir / "SOUND.EXE");
  EXPECT_TRUE(j["magic_found"].get<bool>());
  EXPECT_EQ(j["header"]["sample_rate"], 11025);
  EXPECT_EQ(j["header"]["packed_flag"], 1);
  EXPECT_EQ(j["header"]["speed"], 106);
  EXPECT_EQ(j["header"]["volume"], 100);
  EXPECT_EQ(j["header"]["sample_length"], (n + 1 + 1) / 2);  // one filler at the bank edge
  EXPECT_EQ(j["header"]["length_copy"], j["header"]["sample_length"]);
  EXPECT_EQ(j["mz"]["covered_size"], fs::file_size(dir / "SOUND.EXE"));
  EXPECT_TRUE(j["notes"].empty()) << j["notes"];

  const auto played = played_by_player(stored_samples(dir / "SOUND.EXE", j), true);
  ASSERT_TRUE(played);
  ASSERT_EQ(played->size(), j["samples_played"].get<std::size_t>());
  ASSERT_GE(played->size(), n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ((*played)[i], as_nibble_level(ramp_sample(i))) << "sample " << i;
}

TEST(PcspkMake, UnpackedKeepsEveryQuantisedSampleAndTheSettings) {
  TempDir dir;
  const std::size_t n = 5000;
  write_wav(dir / "in.wav", 8000, 1, ramp(n));
  const Result made = run_pcspk({"make", (dir / "in.wav").string(), "-o", (dir / "S.EXE").string(), "--rate", "8000",
                                 "--unpacked", "--speed", "150", "--volume", "100", "--fade", "0",
                                 "--no-linearize"});
  ASSERT_EQ(made.status, 0) << made.err;
  const auto j = info_json(dir / "S.EXE");
  EXPECT_EQ(j["header"]["packed_flag"], 0);
  EXPECT_EQ(j["header"]["speed"], 150);
  EXPECT_EQ(j["header"]["volume"], 100);
  EXPECT_EQ(j["samples_played"], n);
  EXPECT_NEAR(j["playing_seconds"].get<double>(), 5000.0 / 8000 * 0.75, 1e-9);
  const auto stored = stored_samples(dir / "S.EXE", j);
  ASSERT_EQ(stored.size(), n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(stored[i], ramp_sample(i)) << "sample " << i;
}

TEST(PcspkMake, MixesChannelsAndResamples) {
  TempDir dir;
  std::vector<int16_t> stereo;
  for (int i = 0; i < 44100; ++i) {  // one second: left +0.5, right −0.5, so the mix is silent
    stereo.push_back(16384);
    stereo.push_back(-16384);
  }
  write_wav(dir / "in.wav", 44100, 2, stereo);
  const Result made =
      run_pcspk({"make", (dir / "in.wav").string(), "-o", (dir / "S.EXE").string(), "--unpacked", "--fade", "0"});
  ASSERT_EQ(made.status, 0) << made.err;
  const auto j = info_json(dir / "S.EXE");
  const auto stored = stored_samples(dir / "S.EXE", j);
  EXPECT_NEAR(double(stored.size()), 11025, 2);
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](uint8_t s) { return s == 0x80; }));
}

TEST(PcspkMake, TheLongestSoundFitsAtTheLimit) {
  TempDir dir;
  for (bool packed : {true, false}) {
    const uint32_t most = pcspk::max_samples(packed);
    write_wav(dir / "in.wav", pcspk::kMinRate, 1, std::vector<int16_t>(most, 0));
    std::vector<std::string> args = {"make", (dir / "in.wav").string(), "-o", (dir / "S.EXE").string(), "--rate",
                                     std::to_string(pcspk::kMinRate)};
    args.push_back(packed ? "--packed" : "--unpacked");
    const Result made = run_pcspk(args);
    ASSERT_EQ(made.status, 0) << made.err;
    const auto j = info_json(dir / "S.EXE");
    EXPECT_EQ(j["banks_played"]["count"], 6) << packed;
    EXPECT_EQ(j["samples_played"], most) << packed;
  }
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // IN: an input fixture, OUT: the output folder
  std::string message;
  int status = 1;  // 2 for a usage error: a value out of range
};

class MakeRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(MakeRefuses, WithItsExitStatusAndNoFile) {
  const Refusal& c = GetParam();
  TempDir in, out;
  write_wav(in / "ok.wav", 11025, 1, ramp(100));
  write_wav(in / "empty.wav", 11025, 1, {});
  write_wav(in / "blip.wav", 48000, 1, {16384});  // a fifth of a sample at 11,025 Hz
  write_wav(in / "long.wav", 1000, 1, std::vector<int16_t>(pcspk::max_samples(true) + 1, 0));
  write_wav(in / "far_too_long.wav", 8000, 1, std::vector<int16_t>(8000 * 40, 0));
  { std::ofstream(in / "text.wav") << "not a sound\n"; }
  { std::ofstream(out / "file") << "in the way\n"; }
  std::vector<std::string> args;
  for (std::string a : c.args) {
    if (a.rfind("IN/", 0) == 0) a = (in / a.substr(3)).string();
    if (a.rfind("OUT/", 0) == 0) a = (out / a.substr(4)).string();
    args.push_back(a);
  }
  const auto before = folder(out.path());
  const Result r = run_pcspk(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(folder(out.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeRefuses,
    ::testing::Values(
        Refusal{"too_long_after_resampling",
                {"make", "IN/long.wav", "-o", "OUT/S.EXE", "--rate", "1000", "--packed"},
                "at most 393,209 samples packed, 393.20 s at that rate; give --trim 0,393.20"},
        Refusal{"too_long_up_front",
                {"make", "IN/far_too_long.wav", "-o", "OUT/S.EXE", "--packed"},
                "its 40.00 s give 441,000 samples at 11,025 Hz, but the player's six banks hold at most 393,209 "
                "samples packed, 35.66 s at that rate; give --trim 0,35.66 to take 35.66 s from 0 s on, or --rate "
                "9830 or lower to keep all of it"},
        Refusal{"too_long_unpacked",
                {"make", "IN/far_too_long.wav", "-o", "OUT/S.EXE", "--unpacked"},
                "at most 393,210 samples unpacked"},
        Refusal{"empty", {"make", "IN/empty.wav", "-o", "OUT/S.EXE"}, "holds no audio (zero frames)"},
        Refusal{"nothing_left_after_resampling", {"make", "IN/blip.wav", "-o", "OUT/S.EXE"},
                "blip.wav is too short: at 11025 Hz it gives no sample at all"},
        Refusal{"rate_low",
                {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "9"},
                "--rate 9 is out of range: give a value from 1000 to 65535", 2},
        Refusal{
            "rate_high", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "65536"}, "--rate 65536 is out of range", 2},
        // Below the lowest rate every machine plays correctly, as given or as played at the speed setting.
        Refusal{"rate_just_below_the_lowest",
                {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "999"},
                "--rate 999 is out of range: give a value from 1000 to 65535 (below 1000 Hz not every machine can "
                "play slowly enough: an 8 MHz AT plays anything under about 690 Hz faster than asked)", 2},
        Refusal{"rate_10", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "10"}, "--rate 10 is out of range", 2},
        Refusal{"rate_10_in_a_batch",
                {"make", "IN/ok.wav", "IN/blip.wav", "-d", "OUT/sounds", "--rate", "10"},
                "--rate 10 is out of range", 2},
        Refusal{"rate_halved_below_the_lowest",
                {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "1999", "--speed", "0"},
                "--rate 1999 at --speed 0 plays 999.5 samples a second (200 % of the period), below 1000 Hz, the "
                "lowest rate every machine plays correctly: give --rate 2000 or more at this speed, or a faster "
                "--speed", 2},
        Refusal{"rate_slowed_below_the_lowest",
                {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--rate", "1000", "--speed", "95"},
                "--rate 1000 at --speed 95 plays 909.091 samples a second (110 % of the period)", 2},
        Refusal{"speed",
                {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--speed", "210"},
                "--speed 210 is out of range: give a value from 0 to 209", 2},
        Refusal{
            "speed_negative", {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--speed", "-1"}, "--speed -1 is out of range", 2},
        Refusal{"volume",
                {"make", "IN/ok.wav", "-o", "OUT/S.EXE", "--volume", "201"},
                "--volume 201 is out of range: give a value from 0 to 200", 2},
        Refusal{"missing_input", {"make", "IN/none.wav", "-o", "OUT/S.EXE"}, "none.wav: no such file"},
        Refusal{"not_audio", {"make", "IN/text.wav", "-o", "OUT/S.EXE"}, "text.wav as audio: "},
        Refusal{"missing_folder", {"make", "IN/ok.wav", "-o", "OUT/none/S.EXE"}, "/none does not exist"},
        Refusal{"folder_is_a_file", {"make", "IN/ok.wav", "-o", "OUT/file/S.EXE"}, "/file is not a folder"},
        Refusal{"output_is_a_folder",
                {"make", "IN/ok.wav", "-o", "OUT/"},
                "it is a folder; give the name of a file, such as "},
        Refusal{"folder_for_d_is_a_file",
                {"make", "IN/ok.wav", "-d", "OUT/file"},
                "/file: a file of that name is in the way; give -d a folder (made if missing)"},
        Refusal{"folder_for_d_below_a_file",
                {"make", "IN/ok.wav", "-d", "OUT/file/sounds"},
                "/file is a file, not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lowest rate every machine plays correctly, as played at the speed setting, is made.
class MakeAcceptsTheLowestRate : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(MakeAcceptsTheLowestRate, AtItsSpeed) {
  const auto [rate, speed] = GetParam();
  TempDir dir;
  write_wav(dir / "ok.wav", 11025, 1, ramp(1000));
  const Result r =
      run_pcspk({"make", (dir / "ok.wav").string(), "-o", (dir / "S.EXE").string(), "--rate", rate, "--speed", speed});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "S.EXE"));
}

INSTANTIATE_TEST_SUITE_P(Rates, MakeAcceptsTheLowestRate,
                         ::testing::Values(std::pair{"1000", "106"}, std::pair{"2000", "0"}, std::pair{"1100", "95"},
                                           std::pair{"1000", "209"}),
                         [](const auto& info) { return fmt::format("{}_hz_at_{}", info.param.first, info.param.second); });

TEST(PcspkMake, RefusesAFolderItMayNotWriteTo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  TempDir in, out;
  write_wav(in / "ok.wav", 11025, 1, ramp(100));
  fs::permissions(out.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const Result r = run_pcspk({"make", (in / "ok.wav").string(), "-o", (out / "S.EXE").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not writable"), std::string::npos) << r.err;
  EXPECT_TRUE(folder(out.path()).empty());
}

TEST(PcspkMake, ReplacesAnExistingImageWhole) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, ramp(100));
  { std::ofstream(dir / "S.EXE") << "old"; }
  ASSERT_EQ(run_pcspk({"make", (dir / "in.wav").string(), "-o", (dir / "S.EXE").string(), "--packed"}).status, 0);
  EXPECT_EQ(info_json(dir / "S.EXE")["header"]["sample_length"], 50);
  EXPECT_EQ(folder(dir.path()).size(), 2u);  // in.wav and S.EXE, no temporary file
}

TEST(PcspkInfo, RefusesWhatIsNotASoundImage) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, ramp(100));
  const Result wav = run_pcspk({"info", (dir / "in.wav").string()});
  EXPECT_EQ(wav.status, 1);
  EXPECT_NE(wav.err.find("not a sound image: not a DOS executable"), std::string::npos) << wav.err;

  const Result missing = run_pcspk({"info", (dir / "none.exe").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;

  std::vector<uint8_t> tiny(600, 0);  // an MZ program of 88 bytes after its header
  tiny[0] = 'M', tiny[1] = 'Z', tiny[2] = 600 % 512, tiny[4] = 2, tiny[8] = 32;
  std::ofstream(dir / "TINY.EXE", std::ios::binary).write(reinterpret_cast<const char*>(tiny.data()), 600);
  const Result short_one = run_pcspk({"info", (dir / "TINY.EXE").string()});
  EXPECT_EQ(short_one.status, 1);
  EXPECT_NE(short_one.err.find("holds only 88 bytes after its MZ header"), std::string::npos) << short_one.err;
}

// `pcspk info -` reads the image from standard input (a pipe: no size known up front) and says the
// same as for the file.
TEST(PcspkInfo, ReadsStandardInput) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, ramp(1000));
  ASSERT_EQ(run_pcspk({"make", (dir / "in.wav").string(), "-o", (dir / "S.EXE").string()}).status, 0);
  const std::string command = "cat '" + (dir / "S.EXE").string() + "' | '" + PCSPK_BINARY + "' info - --json";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << out;
  EXPECT_EQ(nlohmann::json::parse(out), info_json(dir / "S.EXE"));
  const std::string text = "'" + std::string(PCSPK_BINARY) + "' info - < '" + (dir / "S.EXE").string() + "' | head -1";
  FILE* first = ::popen(text.c_str(), "r");
  ASSERT_NE(first, nullptr);
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, first);
  ::pclose(first);
  EXPECT_EQ(std::string(buffer, n), "standard input\n");
}

TEST(PcspkInfo, TextNamesEveryField) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, ramp(1000));
  ASSERT_EQ(run_pcspk({"make", (dir / "in.wav").string(), "-o", (dir / "S.EXE").string(), "--packed"}).status, 0);
  const Result r = run_pcspk({"info", (dir / "S.EXE").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* part : {"\"SOUND\" found",   "+0x08 sample length", "500 bytes",
                           "+0x10 length copy", "+0x14 sample rate",   "11025 Hz",
                           "+0x18 word",        "+0x1C reserved",      "91 bytes, all zero",
                           "+0x77 packed flag", "+0x78 speed setting", "+0x7A volume setting",
                           "as read",           "1 bank: 0x01f4",      "after unpacking",
                           "1 bank: 0x03e8",    "samples played",      "1000",
                           "0.091 s",           "minimum allocation"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

// An image whose player is not this pcspk's (as one made by another version): info reads it and
// says so; run runs it as a program and says why it shows no player figures. Its own image says
// neither.
TEST(PcspkInfo, NamesAPlayerFromAnotherVersion) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, ramp(1000));
  ASSERT_EQ(run_pcspk({"make", (dir / "in.wav").string(), "-o", (dir / "OURS.EXE").string()}).status, 0);
  std::ifstream in(dir / "OURS.EXE", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t notice = bytes.find("SNDPLAY:");
  ASSERT_NE(notice, std::string::npos);
  bytes[notice] = 's';  // another player: here one whose notice differs
  std::ofstream(dir / "OTHER.EXE", std::ios::binary) << bytes;
  const char* info_note = "the player in this image is not the one this pcspk builds";
  const char* run_note = "player: not the one this pcspk builds";
  for (const char* name : {"OURS.EXE", "OTHER.EXE"}) {
    const bool other = std::string(name) == "OTHER.EXE";
    const Result info = run_pcspk({"info", (dir / name).string()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find(info_note) != std::string::npos, other) << info.out;
    const Result run = run_pcspk({"run", (dir / name).string(), "-o", (dir / "out.wav").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find(run_note) != std::string::npos, other) << run.out;
    EXPECT_EQ(run.out.find("calibration:") != std::string::npos, !other) << run.out;
  }
}

TEST(PcspkHelp, SaysWhatEachOptionDoesAndItsDefault) {
  const Result make = run_pcspk({"make", "--help"});
  EXPECT_EQ(make.status, 0);
  for (const char* part : {"--rate", "11025", "--unpacked", "--speed", "106", "--volume", "100", "--no-linearize", "-o,--output"})
    EXPECT_NE(make.out.find(part), std::string::npos) << part << "\n" << make.out;
  const Result info = run_pcspk({"info", "--help"});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("--json"), std::string::npos) << info.out;
}

// Each machine with its time model, and what the clock-counted model counts and leaves out.
TEST(PcspkHelp, RunSaysEachMachinesTimeModel) {
  const Result run = run_pcspk({"run", "--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* part : {
           "xt            clock-counted: 8088 at 4.77 MHz, its bus cycles, wait states and DRAM refresh; model byte "
           "FEh",
           "at            clock-counted: 80286 at 8 MHz, its bus cycles, wait states and DRAM refresh; model byte FCh",
           "at6           clock-counted: 80286 at 6 MHz, its bus cycles, wait states and DRAM refresh; model byte FCh",
           "386sx-16      3,000,000 instructions/s, 80386; model byte FCh",
           "pentium2-300  200,000,000 instructions/s, 80386; model byte FCh",
           "clocks per instruction and addressing mode from Intel's tables",
           "prefetch queue (4 bytes on the 8088, 6 on the 286)",
           "4 clocks a byte, 5 for an I/O cycle",
           "every 72 clocks on the XT",
           "It leaves out the 8087, DMA other than refresh, the video adapter's memory wait states, disk timing",
           "within about 1 % on whole programs",
           "--clock MHZ",
           "--json",
       })
    EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
}

}  // namespace
