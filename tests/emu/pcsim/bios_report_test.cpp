// What `pcspk run` reports of a program's BIOS calls: a key wait that no key ended, the text it wrote
// by teletype, the functions this BIOS lacks (each once, with its count), and BIOS ticks from the
// emulated timer even when the program overwrote the count in the data area.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rig.h"

namespace pcsim_test {
namespace {

namespace fs = std::filesystem;

// Machine code of the programs' pieces.
const std::vector<uint8_t> kExit = {0xB8, 0x00, 0x4C, 0xCD, 0x21};  // mov ax,4C00h; int 21h
std::vector<uint8_t> then_exit(std::vector<uint8_t> code) {
  code.insert(code.end(), kExit.begin(), kExit.end());
  return code;
}

struct Reported {
  const char* name;
  std::vector<uint8_t> code;
  const char* options;
  int status;
  std::vector<const char*> says;
  std::vector<const char*> never_says = {};
};

std::string name_of(const testing::TestParamInfo<Reported>& info) { return info.param.name; }

class BiosReport : public testing::TestWithParam<Reported> {};

TEST_P(BiosReport, SaysWhatTheProgramAskedOfTheBios) {
  const Reported& c = GetParam();
  const fs::path dir = fs::temp_directory_path() / ("pcsim_bios_report_" + std::to_string(::getpid()) + "_" + c.name);
  fs::create_directories(dir);
  const std::vector<uint8_t> exe = program_of(then_exit(c.code)).build();
  std::ofstream(dir / "PROG.EXE", std::ios::binary)
      .write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
  const std::string command = std::string(PCSPK_EXE) + " run " + (dir / "PROG.EXE").string() + " -o " +
                              (dir / "out.wav").string() + " " + c.options + " > " + (dir / "out.txt").string() +
                              " 2>&1";
  const int raw = std::system(command.c_str());
  std::ifstream f(dir / "out.txt");
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  fs::remove_all(dir);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << text;
  for (const char* s : c.says) EXPECT_NE(text.find(s), std::string::npos) << "no \"" << s << "\" in\n" << text;
  for (const char* s : c.never_says) EXPECT_EQ(text.find(s), std::string::npos) << "\"" << s << "\" in\n" << text;
}

const std::vector<uint8_t> kKeyWait = {0xB4, 0x00, 0xCD, 0x16};  // mov ah,0; int 16h
constexpr const char* kNoKey = "keyboard: it was waiting for a key (INT 16h) that never came; --key SECONDS presses one";

INSTANTIATE_TEST_SUITE_P(
    Programs, BiosReport,
    testing::Values(
        Reported{"key_wait_without_a_key", kKeyWait, "--max-seconds 1", 1, {kNoKey, "stopped after 1.000 s"}},
        Reported{"key_wait_with_a_key", kKeyWait, "--key 0.25", 0, {"exited with code 0 after 0.25"}, {kNoKey}},
        // mov ax,0E48h; int 10h; mov al,'i'; int 10h
        Reported{"teletype", {0xB8, 0x48, 0x0E, 0xCD, 0x10, 0xB0, 0x69, 0xCD, 0x10}, "", 0, {"Hi\n"}, {"BIOS:"}},
        // mov ah,4Fh; int 10h (twice); mov ah,0; int 13h
        Reported{"lacking_functions",
                 {0xB4, 0x4F, 0xCD, 0x10, 0xB4, 0x4F, 0xCD, 0x10, 0xB4, 0x00, 0xCD, 0x13},
                 "",
                 0,
                 {"BIOS: functions it lacks, answered with CF set: INT 10h AH=4Fh (2 calls, the first from ",
                  "), INT 13h AH=00h (1 call, made from "}},
        // mov ax,40h; mov ds,ax; mov word [6Ch],0CCCCh; mov word [6Eh],0CCCCh
        Reported{"ticks_overwritten",
                 {0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xC7, 0x06, 0x6C, 0x00, 0xCC, 0xCC, 0xC7, 0x06, 0x6E, 0x00, 0xCC, 0xCC},
                 "",
                 0,
                 {"BIOS ticks: 0;", "the data area's count reads 3435973836"},
                 {"BIOS ticks: 3435973836"}}),
    name_of);

}  // namespace
}  // namespace pcsim_test
