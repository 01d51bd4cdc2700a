// The names pcspk make says DOSBox will list an image under, against DOSBox itself: files of long
// and odd names in a mounted folder, DOSBox's DIR of it, and pcspk's dosbox_short_name of each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "pcspk/dos_name.h"
#include "tests/dosbox/harness.h"
#include "tests/unit/pcspk/support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameField = 8, kExtAt = 9, kExtField = 3;  // DIR's columns, in bytes

// Different first six characters each, so that every shortened one ends in ~1.
const char* const kNames[] = {"speech-demo.exe", "123456789.EXE", "SOUND.EXEC",           "my song.exe",
                              "a+b.exe",         "v1.2.exe",      "na\xC3\xAFve.exe",     "verylongname.tar.exe",
                              ".hidden.exe",     "ab.cdef.exe",   "x.exec",               "12345678.EXE",
                              "{~!}#$%&.EXE",    "jingle.bin",    "longer than eight"};

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(DosboxNames, AreTheOnesPcspkNames) {
  const auto dosbox = dosbox::find_dosbox();
  if (!dosbox) GTEST_SKIP() << "dosbox is not installed (scripts/setup installs it)";
  pcspk_test::TempDir dir;
  fs::create_directories(dir / "drive");
  fs::create_directories(dir / "home");
  for (const char* name : kNames) std::ofstream(dir / "drive" / name) << "x";

  const std::string command = "cd '" + dir.path().string() + "' && HOME='" + (dir / "home").string() +
                              "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 '" + *dosbox +
                              "' -c 'mount c drive' -c 'c:' -c 'dir > LIST.TXT' -c exit >dosbox.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "see " << (dir / "dosbox.log");

  std::map<std::string, bool> listed;  // the names in DIR, NAME.EXT
  std::ifstream list(dir / "drive" / "LIST.TXT", std::ios::binary);
  for (std::string line; std::getline(list, line);) {
    if (line.size() < kExtAt + kExtField || line.find("<DIR>") != std::string::npos || line.starts_with(" ")) continue;
    const std::string name = trimmed(line.substr(0, kNameField)), ext = trimmed(line.substr(kExtAt, kExtField));
    if (name.empty() || name.find(' ') != std::string::npos) continue;
    listed[ext.empty() ? name : name + "." + ext] = true;
  }
  for (const char* name : kNames) {
    const std::string predicted = pcspk::dosbox_short_name(name);
    EXPECT_TRUE(listed.count(predicted)) << name << ": pcspk says DOSBox lists it as " << predicted;
  }
}

}  // namespace
