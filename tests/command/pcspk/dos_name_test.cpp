// DOS names of sound images: which output names pcspk make warns about and what it says DOS will
// call them, what --dos-name writes instead, and the names a batch (-d) gives its images.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <set>

#include "pcspk/dos_name.h"
#include "tests/support/pcspk.h"

namespace {

using namespace pcspk_test;
namespace fs = std::filesystem;

struct Name {
  const char* given;
  const char* problem;  // nullptr: a DOS name
  const char* fat;      // what a FAT disk written by Windows or Linux lists it as
  const char* dosbox;   // what DOSBox lists it as (checked against DOSBox in tests/dosbox)
  const char* dos_name;  // what --dos-name writes
};

std::ostream& operator<<(std::ostream& os, const Name& n) { return os << n.given; }

const Name kNames[] = {
    {"SOUND.EXE", nullptr, "SOUND.EXE", "SOUND.EXE", "SOUND.EXE"},
    {"sound.exe", nullptr, "SOUND.EXE", "SOUND.EXE", "sound.exe"},
    {"A.EXE", nullptr, "A.EXE", "A.EXE", "A.EXE"},
    {"12345678.EXE", nullptr, "12345678.EXE", "12345678.EXE", "12345678.EXE"},
    {"{~!}#$%&.EXE", nullptr, "{~!}#$%&.EXE", "{~!}#$%&.EXE", "{~!}#$%&.EXE"},
    {"SOUND.BIN", nullptr, "SOUND.BIN", "SOUND.BIN", "SOUND.EXE"},
    {"speech-demo.exe", "the part before the dot has 11 characters, DOS allows 8", "SPEECH~1.EXE", "SPEECH~1.EXE",
     "SPEECH-D.EXE"},
    {"123456789.EXE", "the part before the dot has 9 characters, DOS allows 8", "123456~1.EXE", "123456~1.EXE",
     "12345678.EXE"},
    {"SOUND.EXEC", "the part after the dot has 4 characters, DOS allows 3", "SOUND~1.EXE", "SOUND~1.EXE", "SOUND.EXE"},
    {"my song.exe", "it holds a space, which DOS does not allow in a name", "MYSONG~1.EXE", "MYSONG~1.EXE",
     "MYSONG.EXE"},
    {"a+b.exe", "it holds '+', which DOS does not allow in a name", "A_B~1.EXE", "A+B.EXE", "AB.EXE"},
    {"v1.2.exe", "it has more than one dot", "V12~1.EXE", "V1~1.EXE", "V12.EXE"},
    {"na\xC3\xAFve.exe", "it holds a character outside ASCII, which DOS does not allow in a name", "NA_VE~1.EXE",
     "NA\xC3\xAFVE.EXE", "NAIVE.EXE"},
    // Accented letters and ligatures keep their letters in a made name.
    {"\xC3\xBCn\xC3\xAF" "code.exe", "it holds a character outside ASCII", nullptr, nullptr, "UNICODE.EXE"},
    {"stra\xC3\x9F" "e.exe", "it holds a character outside ASCII", nullptr, nullptr, "STRASSE.EXE"},
    {"\xC3\x86ther-\xC5\x81\xC3\xB3" "d\xC5\xBA.exe", "it holds a character outside ASCII", nullptr, nullptr, "AETHER-L.EXE"},
    {".exe", "it has nothing before the dot", nullptr, nullptr, "EXE.EXE"},
    {"nul.exe", "NUL is the name of a DOS device, which DOS opens instead of the file", nullptr, nullptr, "NUL_.EXE"},
    {"COM1.EXE", "COM1 is the name of a DOS device", nullptr, nullptr, "COM1_.EXE"},
    {"clock$.exe", "CLOCK$ is the name of a DOS device", nullptr, nullptr, "CLOCK$_.EXE"},
};

class DosNames : public ::testing::TestWithParam<Name> {};

TEST_P(DosNames, ProblemShortNameAndChosenName) {
  const Name& n = GetParam();
  const auto problem = pcspk::dos_name_problem(n.given);
  if (n.problem) {
    ASSERT_TRUE(problem) << n.given;
    EXPECT_NE(problem->find(n.problem), std::string::npos) << *problem;
  } else {
    EXPECT_FALSE(problem) << *problem;
  }
  if (n.fat) {
    EXPECT_EQ(pcspk::fat_short_name(n.given), n.fat);
    EXPECT_EQ(pcspk::dosbox_short_name(n.given), n.dosbox);
  }
  // --dos-name keeps a name that is already a DOS .EXE name, else makes one from the stem, in the
  // same folder, as a name of pcspk's own.
  const auto [chosen, ours] = pcspk::dos_named_output(std::string("dir/") + n.given);
  EXPECT_EQ(chosen, std::string("dir/") + n.dos_name);
  EXPECT_EQ(ours.has_value(), std::string(n.given) != n.dos_name);
  EXPECT_FALSE(pcspk::dos_name_problem(n.dos_name)) << n.dos_name << " must itself be a DOS name";
}

// The same through pcspk make: the warning (or none), and the file --dos-name writes.
TEST_P(DosNames, MakeWarnsAndDosNameWritesAValidName) {
  const Name& n = GetParam();
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, std::vector<int16_t>(300, 1000));
  const Result r = run_pcspk_in(dir.path(), {"make", "in.wav", "-o", n.given});
  ASSERT_EQ(r.status, 0) << r.err;
  if (n.problem) {
    EXPECT_NE(r.err.find(std::string("pcspk: warning: ") + n.given + " is not a DOS file name: " + n.problem),
              std::string::npos)
        << r.err;
    if (n.fat) {
      const std::string seen = std::string(n.fat) == n.dosbox
                                   ? std::string("DOS will list it as ") + n.fat
                                   : std::string("DOSBox will list it as ") + n.dosbox +
                                         ", a FAT disk written by Windows or Linux as " + n.fat;
      EXPECT_NE(r.err.find(seen), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find(std::string("--dos-name writes it as ") + n.dos_name + " instead"), std::string::npos)
        << r.err;
  } else {
    EXPECT_EQ(without_xt_widths_warnings(r.err).find("warning"), std::string::npos) << r.err;
  }
  const bool exe = std::string(n.fat ? n.fat : "").ends_with(".EXE");
  EXPECT_EQ(r.err.find("DOS runs a sound image only under a name ending in .EXE") != std::string::npos,
            !n.problem && !exe)
      << r.err;

  fs::remove(dir / n.given);
  const Result named = run_pcspk_in(dir.path(), {"make", "in.wav", "-o", n.given, "--dos-name"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(without_xt_widths_warnings(named.err).find("warning"), std::string::npos) << named.err;
  EXPECT_NE(named.out.find(std::string(n.dos_name) + ": 300 samples"), std::string::npos) << named.out;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"in.wav", n.dos_name}));
}

INSTANTIATE_TEST_SUITE_P(Table, DosNames, ::testing::ValuesIn(kNames), [](const auto& info) {
  std::string s;
  for (char c : std::string(info.param.given)) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return s + "_" + std::to_string(info.index);
});

// --dos-name never replaces another file under the name it chose; an earlier image it does.
TEST(DosName, ReplacesOnlyAnEarlierImageUnderTheNameItChose) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, std::vector<int16_t>(300, 1000));
  { std::ofstream(dir / "SPEECH-D.EXE") << "my notes"; }
  const Result refused = run_pcspk_in(dir.path(), {"make", "in.wav", "-o", "speech-demo.exe", "--dos-name"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("SPEECH-D.EXE is in the way: --dos-name writes an image only as a new file or over an "
                             "earlier sound image"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(read_file(dir / "SPEECH-D.EXE"), (std::vector<uint8_t>{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));

  fs::remove(dir / "SPEECH-D.EXE");
  ASSERT_EQ(run_pcspk_in(dir.path(), {"make", "in.wav", "-o", "speech-demo.exe", "--dos-name"}).status, 0);
  const Result again =
      run_pcspk_in(dir.path(), {"make", "in.wav", "-o", "speech-demo.exe", "--dos-name", "--rate", "8000"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("SPEECH-D.EXE: 218 samples at 8000 Hz"), std::string::npos) << again.out;
}

// --dos-name renames a file target only: for a FIFO (or a device) or a folder given as -o it would
// make a new file beside it (/dev/null gave /dev/NULL.EXE) instead of writing there, so it is refused
// as a usage error and nothing is written.
TEST(DosName, RefusedForATargetThatIsNoFile) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, std::vector<int16_t>(300, 1000));
  ASSERT_EQ(::mkfifo((dir / "speech-demo.exe").c_str(), 0600), 0);
  fs::create_directory(dir / "sounds");
  for (const auto& [target, kind] : std::vector<std::pair<std::string, std::string>>{
           {"speech-demo.exe", "a FIFO"}, {"sounds", "a folder"}}) {
    const Result r = run_pcspk_in(dir.path(), {"make", "in.wav", "-o", target, "--dos-name"});
    EXPECT_EQ(r.status, 2) << target;
    EXPECT_NE(r.err.find("--dos-name renames a file, and " + target + " is " + kind + ": give -o a file name"),
              std::string::npos)
        << r.err;
  }
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"in.wav", "speech-demo.exe", "sounds"}));
  EXPECT_TRUE(fs::is_empty(dir / "sounds"));
}

}  // namespace
