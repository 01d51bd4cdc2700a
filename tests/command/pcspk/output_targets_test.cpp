// Where pcspk make and pcspk run write, for every kind of target a user may name: what the target is
// afterwards (a FIFO stays a FIFO, a link stays a link, a device stays a device) and what it holds
// (the same bytes a plain new file gets); and what `run` does without -o beside the audio an image
// was made from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/pcspk.h"

namespace {

using namespace pcspk_test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Both nodes share major number 1, so the device case below switches only the minor number: 1:3
// for null, 1:7 for full.
constexpr unsigned kNullMajor = 1, kNullMinor = 3;  // Linux's /dev/null
constexpr unsigned kFullMinor = 7;                  // /dev/full: every write fails with ENOSPC
// The limit counts the whole name, so at exactly 255 characters there is no room for a temporary
// file named by adding a suffix to the target's name: creating one would fail with ENAMETOOLONG.
constexpr std::size_t kNameMax = 255;               // the longest file name Linux file systems hold

// The phase advances 0.2 rad per sample, about 351 Hz at 11025 Hz, and the peak of 8000 stays well
// inside int16_t. The result depends on n alone, so separate tests that ask for 600 samples get
// the same input.
std::vector<int16_t> tone(std::size_t n) {
  std::vector<int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = int16_t(8000 * std::sin(0.2 * double(i)));
  return v;
}

// Entries are named without following links, so a dangling link is listed too. A set makes the
// comparison independent of directory order, and comparing two listings exposes a leftover
// temporary as well as a lost file.
std::set<std::string> listing(const fs::path& p) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(p)) names.insert(e.path().filename().string());
  return names;
}

// Each char converts to uint8_t modulo 256, so a byte such as 0xFF compares equal to the one
// read_file returns, even where char is signed.
Bytes as_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The kind selects a case in both switches of the test, one that prepares the target and one that
// checks it. A new kind needs both cases and a row in the table.
enum class Kind { NewFile, OldFile, LinkToFile, DanglingLink, Fifo, NullDevice, FullDevice, LongName, Stdout, Socket };

struct Target {
  const char* name;
  Kind kind;
};

// GoogleTest prints a parameter with this operator when a test fails; without it the struct would
// show as raw bytes.
std::ostream& operator<<(std::ostream& os, const Target& t) { return os << t.name; }

// One command's inputs, and the bytes it writes to a new regular file.
struct Command {
  const char* name;
  std::vector<std::string> args;  // before -o TARGET
  // Filled once by SetUpTestSuite; every target that can be read back is compared with it.
  Bytes reference;
};

// The tuple's bool picks the command, false for make and true for run. The input files and both
// references are built once for the suite, so a test must leave them as they are and write only to
// a folder of its own.
class OutputTargets : public ::testing::TestWithParam<std::tuple<Target, bool>> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // The count of 600 samples is part of the expectations: the stdout case looks for it in make's
    // report.
    write_wav(*dir_ / "in.wav", 11025, 1, tone(600));
    make_ = {"make", {"make", (*dir_ / "in.wav").string()}, {}};
    run_ = {"run", {"run", (*dir_ / "IN.EXE").string()}, {}};
    for (Command* c : {&make_, &run_}) {
      // run needs an image to read, and this pass is the first to need it, so IN.EXE is made here,
      // just before run's own reference.
      if (c == &run_) {
        ASSERT_EQ(run_pcspk({"make", (*dir_ / "in.wav").string(), "-o", (*dir_ / "IN.EXE").string()}).status, 0);
      }
      // A copy, because the tests append their own -o to c->args later; the reference's -o must
      // not stay in it.
      auto args = c->args;
      args.insert(args.end(), {"-o", (*dir_ / "reference").string()});
      const Result r = run_pcspk(args);
      ASSERT_EQ(r.status, 0) << r.err;
      // Both commands write to the same name, so make's bytes have to be in memory before run's
      // pass replaces the file.
      c->reference = read_file(*dir_ / "reference");
      // An empty or header-only reference would make the later comparisons prove little; a plain
      // WAV header alone is 44 bytes.
      ASSERT_GT(c->reference.size(), 100u);
    }
  }
  static void TearDownTestSuite() { delete dir_; }
  const Command& command() const { return std::get<1>(GetParam()) ? run_ : make_; }

  static inline TempDir* dir_ = nullptr;
  static inline Command make_, run_;
};

// Reads a FIFO to its end on a thread of its own, as `cat FIFO > FILE` would. The test holds a
// writer's end of its own until finish(), so that the reader sees the end only after pcspk is done,
// and sees it even when pcspk never opened the FIFO (had it replaced the FIFO, say).
class FifoReader {
 public:
  // Opening a FIFO with O_RDWR does not block on Linux, whereas O_WRONLY would wait for a reader.
  // Because the holder already counts as a writer, the thread's O_RDONLY open returns without
  // waiting for pcspk.
  explicit FifoReader(const fs::path& fifo)
      : holder_(::open(fifo.c_str(), O_RDWR)), thread_([this, fifo] { read(fifo); }) {}
  // The order matters: joining before the close would hang, since the thread's read ends only when
  // the last writer has gone. The join also makes bytes_ safe to read here. It has to be called
  // once before destruction, because destroying a joinable std::thread ends the process, so no
  // fatal assertion may come between creating the reader and this call.
  Bytes finish() {
    if (holder_ >= 0) ::close(holder_);
    thread_.join();
    return bytes_;
  }

 private:
  void read(const fs::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return;
    uint8_t block[4096];
    // A FIFO hands over whatever is there, often less than a block, so the pieces are appended
    // until read returns 0 (no writer left) or -1.
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) bytes_.insert(bytes_.end(), block, block + n);
    ::close(fd);
  }
  // Members are initialised in the order declared here: the holder must be open and bytes_
  // constructed before thread_ starts using them, so thread_ stays last.
  int holder_;
  Bytes bytes_;
  std::thread thread_;
};

// The test prepares the target, lists the folder, runs the command, and then inspects the target
// itself. GetParam's bool is used directly only for the wording of the report; command() has
// already picked the arguments and the reference.
TEST_P(OutputTargets, KeepTheirKindAndReceiveTheOutput) {
  const auto& [target, is_run] = GetParam();
  const Command& cmd = command();
  TempDir out;
  fs::path path = out / "T.OUT";
  std::optional<FifoReader> reader;
  int socket_fd = -1;
  switch (target.kind) {
    case Kind::NewFile:
      break;
    case Kind::OldFile:
      std::ofstream(path) << "an older result";
      // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
      // replacement that forgot the old permissions shows up.
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      break;
    case Kind::LinkToFile:
      std::ofstream(out / "real") << "an older result";
      // The link text is relative and resolves against the link's own folder, so the output
      // belongs in out/real.
      fs::create_symlink("real", path);
      break;
    case Kind::DanglingLink:
      fs::create_symlink("real", path);
      break;
    case Kind::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      // The reader is in place before pcspk starts, so this case covers the write itself; waiting
      // for a reader has its own test below.
      reader.emplace(path);
      break;
    case Kind::NullDevice:
    case Kind::FullDevice:
      // The node is made in the test's own folder: a command that replaced its target would
      // destroy this node and not the machine's /dev/null.
      if (::mknod(path.c_str(), S_IFCHR | 0666,
                  ::makedev(kNullMajor, target.kind == Kind::NullDevice ? kNullMinor : kFullMinor)) != 0)
        GTEST_SKIP() << "mknod needs root: " << std::strerror(errno);
      break;
    case Kind::LongName:
      // 251 letters and the 4 characters of ".EXE" make exactly 255.
      path = out / (std::string(kNameMax - 4, 'x') + ".EXE");
      break;
    case Kind::Stdout:
      path = "-";
      break;
    case Kind::Socket: {
      socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // Strictly less leaves room for the terminating zero, which strcpy writes without checking
      // the size.
      ASSERT_LT(path.string().size(), sizeof addr.sun_path);
      std::strcpy(addr.sun_path, path.c_str());
      // Binding is what creates the socket's entry in the folder; no listen is needed for the path
      // to be a socket.
      ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
      break;
    }
  }
  // Taken after the target is prepared, so it includes the target, and any later difference comes
  // from the command.
  const auto before = listing(out.path());
  auto args = cmd.args;
  args.insert(args.end(), {"-o", path.string()});
  const Result r = run_pcspk(args);
  // Only now, with pcspk finished, may the holder let go; earlier, the reader could see the end
  // before the output arrived.
  const Bytes from_fifo = reader ? reader->finish() : Bytes{};
  if (socket_fd >= 0) ::close(socket_fd);

  struct stat st{};
  // lstat looks at the entry itself. With stat, a link that had been replaced by a regular file
  // would look the same as one that was kept.
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  switch (target.kind) {
    case Kind::NewFile:
    case Kind::LongName:
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_TRUE(exists && S_ISREG(st.st_mode));
      EXPECT_EQ(read_file(path), cmd.reference);
      EXPECT_EQ(listing(out.path()), std::set<std::string>{path.filename().string()});  // no temporary left
      break;
    case Kind::OldFile:
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_TRUE(exists && S_ISREG(st.st_mode));
      EXPECT_EQ(read_file(path), cmd.reference);
      EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's permissions are kept";
      EXPECT_EQ(listing(out.path()), before);
      break;
    case Kind::LinkToFile:
    case Kind::DanglingLink:
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_TRUE(exists && S_ISLNK(st.st_mode)) << "the link stays a link";
      EXPECT_EQ(fs::read_symlink(path), "real");
      EXPECT_EQ(read_file(out / "real"), cmd.reference);
      EXPECT_EQ(listing(out.path()), (std::set<std::string>{"T.OUT", "real"}));
      break;
    case Kind::Fifo:
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_TRUE(exists && S_ISFIFO(st.st_mode)) << "the FIFO stays a FIFO";
      EXPECT_EQ(from_fifo, cmd.reference);
      EXPECT_EQ(listing(out.path()), before);
      break;
    case Kind::NullDevice:
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_TRUE(exists && S_ISCHR(st.st_mode)) << "the device stays a device";
      // Being a character device is not enough: the numbers show that it is still the same device.
      EXPECT_EQ(st.st_rdev, ::makedev(kNullMajor, kNullMinor));
      EXPECT_EQ(listing(out.path()), before);
      break;
    case Kind::FullDevice:
      // Status 1 is a failure while working; a usage error gives 2.
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("cannot write " + path.string() + ": No space left on device"), std::string::npos) << r.err;
      ASSERT_TRUE(exists && S_ISCHR(st.st_mode)) << "the device stays a device";
      EXPECT_EQ(st.st_rdev, ::makedev(kNullMajor, kFullMinor));
      EXPECT_EQ(listing(out.path()), before);
      break;
    case Kind::Stdout:
      EXPECT_EQ(r.status, 0) << r.err;
      // Exact equality also proves that no report text is mixed into the binary stream.
      EXPECT_EQ(as_bytes(r.out), cmd.reference);
      EXPECT_NE(r.err.find(is_run ? "written to standard output" : "standard output: 600 samples"), std::string::npos)
          << "the report goes to stderr: " << r.err;
      EXPECT_TRUE(listing(out.path()).empty());
      break;
    case Kind::Socket:
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("it is a socket; give a file, a FIFO or a character device"), std::string::npos) << r.err;
      ASSERT_TRUE(exists && S_ISSOCK(st.st_mode));
      EXPECT_EQ(listing(out.path()), before);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputTargets,
    ::testing::Combine(::testing::Values(Target{"new_file", Kind::NewFile}, Target{"old_file", Kind::OldFile},
                                         Target{"link_to_a_file", Kind::LinkToFile},
                                         Target{"dangling_link", Kind::DanglingLink}, Target{"fifo", Kind::Fifo},
                                         Target{"null_device", Kind::NullDevice},
                                         Target{"full_device", Kind::FullDevice},
                                         Target{"name_of_255_characters", Kind::LongName},
                                         Target{"stdout", Kind::Stdout}, Target{"socket", Kind::Socket}),
                       ::testing::Bool()),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores here, and names must be unique:
      // the fifo row gives fifo_make and fifo_run.
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_run" : "_make");
    });

// Standard output as a terminal gets no binary; the user is told how to redirect it.
TEST(OutputToStdout, RefusedOnATerminal) {
  // A pseudo-terminal stands in for the user's screen. O_NOCTTY keeps it from becoming the test
  // process's controlling terminal, and the grant and unlock must come before the other end can be
  // opened.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, tone(600));
  // Only standard output goes to the terminal; stderr goes to a file, where the message can be
  // read back. The master end stays open until the command has ended, so that the terminal remains
  // usable.
  const std::string command = std::string("'") + PCSPK_BINARY + "' make '" + (dir / "in.wav").string() + "' -o - >" +
                              terminal + " 2>'" + (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  ::close(master);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  std::ifstream err(dir / "err");
  const std::string said((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(said.find("cannot write to standard output (-): it is a terminal"), std::string::npos) << said;
}

// A FIFO that nobody reads yet: pcspk says it waits for a reader, and writes the whole output once
// one comes (the shell's loop starts `cat` only after the message, bounded at 60 s).
TEST(OutputToFifo, SaysItWaitsForAReader) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, tone(600));
  ASSERT_EQ(::mkfifo((dir / "f").c_str(), 0600), 0);
  // make runs in the background and its pid is kept, so that the final wait returns make's own
  // exit status as the script's. If the message never comes, the loop gives up after 600 turns of
  // 0.1 s and cat still opens the FIFO, which releases make; the missing message then fails the
  // test.
  const std::string script =
      "cd '" + dir.path().string() + "' && { '" + PCSPK_BINARY + "' make in.wav -o f >out 2>err & pid=$!; " +
      "for i in $(seq 600); do grep -q 'waiting for a reader' err && break; sleep 0.1; done; cat f >got; wait $pid; }";
  // A file avoids quoting the script's own single quotes a second time. The temporary stream
  // closes at the end of this statement, so the script is complete before bash reads it.
  std::ofstream(dir / "wait.sh") << script << "\n";
  const int raw = std::system(("bash '" + (dir / "wait.sh").string() + "'").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  std::ifstream err(dir / "err");
  const std::string said((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(said.find("pcspk: f is a FIFO that nobody reads yet: waiting for a reader to open it"), std::string::npos)
      << said;
  ASSERT_EQ(run_pcspk({"make", (dir / "in.wav").string(), "-o", (dir / "ref.exe").string()}).status, 0);
  // A plain comparison keeps a failure from printing the bytes of both files.
  EXPECT_TRUE(read_file(dir / "got") == read_file(dir / "ref.exe"));
}

// Two outputs on one character device: neither write destroys it, so both are taken.
TEST(OutputToDevice, TakesTheWavAndThePictureOnDevNull) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, tone(600));
  ASSERT_EQ(run_pcspk({"make", (dir / "in.wav").string(), "-o", (dir / "IN.EXE").string()}).status, 0);
  const Result r = run_pcspk({"run", (dir / "IN.EXE").string(), "-o", "/dev/null", "--png", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("picture: /dev/null"), std::string::npos) << r.out;
}

// `pcspk make speech.wav -o speech.exe; pcspk run speech.exe` in one folder: the audio is safe.
TEST(RunWithoutOutput, NeverReplacesTheAudioBesideTheImage) {
  TempDir dir;
  write_wav(dir / "speech.wav", 11025, 1, tone(600));
  const Bytes audio = read_file(dir / "speech.wav");
  // Relative names and a chosen working folder matter here, because without -o the render goes to
  // the current folder.
  ASSERT_EQ(run_pcspk_in(dir.path(), {"make", "speech.wav", "-o", "speech.exe"}).status, 0);

  const Result refused = run_pcspk_in(dir.path(), {"run", "speech.exe"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("speech.wav is in the way: without -o, pcspk run writes speech.wav only as a new file or "
                             "over its own earlier render"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("give -o OTHER.wav, or -o speech.wav to replace it"), std::string::npos) << refused.err;
  EXPECT_EQ(read_file(dir / "speech.wav"), audio);
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"speech.exe", "speech.wav"}));

  // Named, it is replaced.
  ASSERT_EQ(run_pcspk_in(dir.path(), {"run", "speech.exe", "-o", "speech.wav"}).status, 0);
  EXPECT_NE(read_file(dir / "speech.wav"), audio);
}

TEST(RunWithoutOutput, WritesANewFileAndReplacesOnlyItsOwnRender) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, tone(600));
  ASSERT_EQ(run_pcspk_in(dir.path(), {"make", "in.wav", "-o", "TONE.EXE"}).status, 0);
  const Result first = run_pcspk_in(dir.path(), {"run", "TONE.EXE"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("written to TONE.wav"), std::string::npos) << first.out;
  const Bytes render = read_file(dir / "TONE.wav");
  // More than the 44 bytes of a plain WAV header, so the render holds samples.
  ASSERT_GT(render.size(), 44u);

  // The other machine makes the bytes differ, so a run that left the old file in place could not
  // pass unnoticed.
  const Result again = run_pcspk_in(dir.path(), {"run", "TONE.EXE", "--machine", "at"});  // a different render
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(read_file(dir / "TONE.wav"), render) << "its own earlier render is replaced";

  // Any other file of that name is left alone, whatever it holds: audio, text, a FIFO (never opened).
  for (const std::string kind : {"audio", "text", "fifo"}) {
    // On the first turn this removes pcspk's own render, afterwards the previous kind's file.
    // mkfifo would fail on a name that exists.
    fs::remove(dir / "TONE.wav");
    // A valid WAV that pcspk did not render: being a WAV file must not be enough to get it
    // replaced.
    if (kind == "audio") write_wav(dir / "TONE.wav", 44100, 1, tone(600));
    if (kind == "text") std::ofstream(dir / "TONE.wav") << "notes";
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo((dir / "TONE.wav").c_str(), 0600), 0);
    }
    const auto before = fs::status(dir / "TONE.wav").type();
    // The FIFO has no writer, so reading it here would block for ever; its type is compared
    // instead.
    const Bytes held = kind == "fifo" ? Bytes{} : read_file(dir / "TONE.wav");
    const Result r = run_pcspk_in(dir.path(), {"run", "TONE.EXE"});
    EXPECT_EQ(r.status, 1) << kind;
    EXPECT_NE(r.err.find("TONE.wav is in the way"), std::string::npos) << kind << ": " << r.err;
    EXPECT_EQ(fs::status(dir / "TONE.wav").type(), before) << kind;
    if (kind != "fifo") {
      EXPECT_EQ(read_file(dir / "TONE.wav"), held) << kind;
    }
  }
}

// `pcspk run -` takes the program from a pipe and renders what the file renders.
TEST(RunFromStandardInput, RendersWhatTheFileRenders) {
  TempDir dir;
  write_wav(dir / "in.wav", 11025, 1, tone(600));
  ASSERT_EQ(run_pcspk_in(dir.path(), {"make", "in.wav", "-o", "TONE.EXE"}).status, 0);
  ASSERT_EQ(run_pcspk_in(dir.path(), {"run", "TONE.EXE", "-o", "file.wav"}).status, 0);
  // cat makes standard input a real pipe, which cannot be sought. The shell reports the status of
  // the pipeline's last command, pcspk, and both of its streams land in out.txt to explain a
  // failure.
  const std::string command = "cd '" + dir.path().string() + "' && cat TONE.EXE | '" + PCSPK_BINARY +
                              "' run - -o piped.wav > out.txt 2>&1";
  const int raw = std::system(command.c_str());
  const Bytes said = read_file(dir / "out.txt");
  const std::string text(said.begin(), said.end());
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text;
  EXPECT_NE(text.find("standard input: exited with code 0"), std::string::npos) << text;
  EXPECT_EQ(read_file(dir / "piped.wav"), read_file(dir / "file.wav"));
}

TEST(RunWithoutOutput, HelpSaysWhereTheRenderGoes) {
  const Result r = run_pcspk({"run", "--help"});
  EXPECT_EQ(r.status, 0);
  // The search is for one unbroken string, so a line break inserted into this help text would fail
  // the test even with the wording unchanged.
  EXPECT_NE(r.out.find("Default: the program's name with .wav in the current folder, written only as a new file or "
                       "over an earlier render of pcspk run"),
            std::string::npos)
      << r.out;
}

}  // namespace
