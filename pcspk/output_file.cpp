/*
 * Checks an output target early and writes it late. The constructor follows links, sorts the
 * target into standard output, stream or file, and for a file creates the temporary beside it.
 * Staging then writes the bytes to the descriptor that fits the kind, and commit moves a file's
 * temporary to its final name; for the other kinds commit has nothing left to do. The members fd_
 * and temporary_ record what is still open or still to be removed, and the destructor cleans up by
 * them after a failure at any later step. The free functions compare targets with inputs and other
 * outputs before anything is written.
 */
#include "pcspk/output_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <cstring>
#include <string>
#include <vector>

#include "pcspk/commands.h"

namespace pcspk {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kFileMode = 0666;        // as any new file: the umask decides
constexpr mode_t kPermissionBits = 07777;  // what a replaced file hands on to its successor
constexpr int kMaxLinks = 40;              // as the kernel's limit on links followed in one path
// Short and fixed, so that it fits beside any name the folder can hold (up to NAME_MAX).
constexpr const char* kTemporaryPattern = ".pcspk-XXXXXX";

// ENOENT alone does not say what is missing, so the folder is looked up before it is blamed. A
// bare file name has an empty parent path, which stands for the current folder.
std::string why_not_writable(const fs::path& target, const fs::path& resolved, int error) {
  const fs::path folder = resolved.parent_path().empty() ? fs::path(".") : resolved.parent_path();
  std::error_code ec;
  if (error == ENOENT && !fs::exists(folder, ec))
    return fmt::format("cannot write {}: the folder {} does not exist; create it first or choose another path",
                       target.string(), folder.string());
  if (error == EACCES || error == EPERM || error == EROFS)
    return fmt::format("cannot write {}: the folder {} is not writable ({}); choose another path", target.string(),
                       folder.string(), std::strerror(error));
  if (error == ENOTDIR) return fmt::format("cannot write {}: {} is not a folder", target.string(), folder.string());
  return fmt::format("cannot write {}: {}", target.string(), std::strerror(error));
}

// The umask can be read through this call only by setting it, so it is set to 0 and put back at
// once.
mode_t current_umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Compares device and inode, so hard links match too. It cannot succeed while a file is missing;
  // then the resolved paths decide, so that out/x.wav and out/./x.wav in an existing folder still
  // count as one.
  if (fs::equivalent(a, b, ec)) return true;
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

// The path a chain of symbolic links ends at, whether or not a file is there yet.
fs::path follow_links(const fs::path& target) {
  fs::path p = target;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    // lstat looks at the link itself. A path that does not exist also ends the walk, so a dangling
    // link yields the name it points to and the result is created there.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) throw UserError(fmt::format("cannot write {}: {}", target.string(), ec.message()));
    // A relative link counts from the folder that holds it: /a/link pointing to b/c leads to
    // /a/b/c.
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  // Links that form a circle, such as a to b to a, run out of steps and end here.
  throw UserError(fmt::format("cannot write {}: {}", target.string(), std::strerror(ELOOP)));
}

const char* kind_of(mode_t mode) {
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "neither a file, a FIFO nor a character device";
}

void write_all(int fd, std::span<const uint8_t> bytes, const std::string& where) {
  const uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // write may take fewer bytes than offered, hence the loop. An interrupted call is repeated; a
    // return of 0 is reported as EIO, since repeating it might never end.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw UserError(fmt::format("cannot write {}: {}", where, std::strerror(n < 0 ? errno : EIO)));
    p += n;
    left -= std::size_t(n);
  }
}

}  // namespace

// A character device (/dev/null, a terminal) is no file to protect: it may be named more than once.
bool is_character_device(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

void refuse_to_replace(const fs::path& target, const fs::path& source, const char* what) {
  if (is_standard_stream(target) || is_character_device(target)) return;
  if (is_standard_stream(source)) return refuse_to_replace_input(target, what);
  if (same_file(target, source))
    throw UserError(fmt::format("cannot write {}: it is {} ({}); writing there would destroy it, so choose another "
                                "name",
                                target.string(), what, source.string()));
}

void refuse_to_replace_input(const fs::path& target, const char* what) {
  if (is_standard_stream(target)) return;
  struct stat in, out;
  // A pipe or terminal as standard input holds no file that writing could destroy.
  if (::fstat(STDIN_FILENO, &in) != 0 || !S_ISREG(in.st_mode)) return;
  // Standard input has no path to compare, so device and inode decide. A target that does not
  // exist yet fails stat and is accepted.
  if (::stat(target.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
    throw UserError(fmt::format("cannot write {}: it is {}, read from standard input; writing there would destroy "
                                "it, so choose another name",
                                target.string(), what));
}

void refuse_same_output(const fs::path& target, const fs::path& other, const char* what) {
  if (is_standard_stream(target) && is_standard_stream(other))  // two options that cannot go together
    throw UsageError(fmt::format("cannot write both {} and this output to standard output (-): give one of them a "
                                "file name",
                                what));
  if (is_standard_stream(other)) return;  // standard output: no file to compare
  // A character device (/dev/null) takes one write after another: neither destroys it.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) return;
  refuse_to_replace(target, other, what);
}

// The temporary file comes last, after the other refusals: the destructor does not run for a
// constructor that throws, so a refusal after that point would leave the file behind.
OutputFile::OutputFile(fs::path target, std::optional<ChosenName> chosen, const std::string& example)
    : target_(std::move(target)), chosen_(std::move(chosen)) {
  if (is_standard_stream(target_)) {
    if (::isatty(STDOUT_FILENO))
      throw UserError("cannot write to standard output (-): it is a terminal, and the output is binary; redirect it "
                      "(> FILE or | PROGRAM) or give a file name");
    kind_ = Kind::StandardOutput;
    return;
  }
  resolved_ = follow_links(target_);
  // The mode for a new file: with a umask of 022, 0666 becomes 0644. A replaced file's own bits
  // take its place below.
  mode_t mode = kFileMode & ~current_umask();
  struct stat st;
  if (::stat(resolved_.c_str(), &st) == 0) {
    existed_ = true;
    if (S_ISDIR(st.st_mode))
      throw UserError(fmt::format("cannot write {}: it is a folder; give the name of a file{}", target_.string(),
                                  example.empty() ? std::string(" in it")
                                                  : fmt::format(", such as {}", (target_ / example).string())));
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
      throw UserError(fmt::format("cannot write {}: it is {}; give a file, a FIFO or a character device",
                                  target_.string(), kind_of(st.st_mode)));
    // `ours` is asked about regular files alone; a FIFO or device under a chosen name is refused
    // without calling it.
    if (chosen_ && !(S_ISREG(st.st_mode) && chosen_->ours(resolved_))) refuse_chosen_in_the_way();
    // rename needs write permission on the folder, not on the file it replaces, so without this
    // check a read-only file would be replaced.
    if (::access(resolved_.c_str(), W_OK) != 0)
      throw UserError(fmt::format("cannot write {}: {}; choose another name", target_.string(), std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) {
      kind_ = Kind::Stream;
      return;
    }
    mode = st.st_mode & kPermissionBits;
  } else if (errno != ENOENT) {
    throw UserError(why_not_writable(target_, resolved_, errno));
  }
  // The temporary shares the target's folder because rename and link cannot cross file systems. A
  // missing folder, which stat reports as ENOENT just like a new name, shows up when mkostemp
  // fails.
  const fs::path folder = resolved_.parent_path().empty() ? fs::path(".") : resolved_.parent_path();
  const std::string pattern = (folder / kTemporaryPattern).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp overwrites the X's in place, so it needs a writable, terminated buffer. It creates
  // the file with mode 0600, which fchmod then widens or narrows; fchmod ignores the umask,
  // already applied to a new file's mode.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) throw UserError(why_not_writable(target_, resolved_, errno));
  temporary_ = name.data();
  ::fchmod(fd_, mode);
}

OutputFile::~OutputFile() {
  // Staging sets fd_ to -1 and a commit clears temporary_, so each is released here just when its
  // step was not reached. The error code keeps a failed removal from throwing.
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
}

void OutputFile::refuse_chosen_in_the_way() const { throw UserError(chosen_->refusal); }

void OutputFile::commit(std::span<const uint8_t> bytes) {
  stage(bytes);
  commit();
}

void OutputFile::stage(std::span<const uint8_t> bytes) {
  stage_chunks([&](const ChunkWriter& write) { write(bytes); });
}

void OutputFile::stage_chunks(const std::function<void(const ChunkWriter&)>& produce) {
  if (staged_) throw std::logic_error("OutputFile::stage called twice");
  // Set before the first byte, so that a second call is refused even after a failure: a stream may
  // already have taken part of the data.
  staged_ = true;
  if (kind_ == Kind::StandardOutput) {
    produce([](std::span<const uint8_t> bytes) { write_all(STDOUT_FILENO, bytes, "to standard output"); });
    return;
  }
  if (kind_ == Kind::Stream) {
    // Blocks, as any writer of a FIFO does, until a reader opens it; a FIFO without a reader yet is
    // told, so that the wait does not look like a hang.
    int fd = ::open(resolved_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // Opening a FIFO for writing without blocking fails with ENXIO while it has no reader. The
    // second open, without O_NONBLOCK, does the waiting.
    if (fd < 0 && errno == ENXIO) {
      std::fprintf(stderr, "pcspk: %s is a FIFO that nobody reads yet: waiting for a reader to open it (Ctrl-C stops)\n",
                   target_.string().c_str());
      fd = ::open(resolved_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // writes wait for the reader as usual
    }
    if (fd < 0) throw UserError(fmt::format("cannot write {}: {}", target_.string(), std::strerror(errno)));
    struct stat st;
    // The path may have changed since the constructor looked. The check is made on the open
    // descriptor, and the open does not truncate, so a regular file found here is still intact.
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
      ::close(fd);
      throw UserError(fmt::format("cannot write {}: it was replaced by a regular file while pcspk worked; run the "
                                  "command again",
                                  target_.string()));
    }
    try {
      produce([&](std::span<const uint8_t> bytes) { write_all(fd, bytes, target_.string()); });
    } catch (...) {
      ::close(fd);
      throw;
    }
    // close can report a write error that write itself did not, so its result counts as part of
    // the writing.
    if (::close(fd) != 0) throw UserError(fmt::format("cannot write {}: {}", target_.string(), std::strerror(errno)));
    return;
  }
  produce([&](std::span<const uint8_t> bytes) { write_all(fd_, bytes, target_.string()); });
  const int fd = fd_;
  // Given up before close, so the destructor does not close the same descriptor number again if
  // this throws.
  fd_ = -1;
  if (::close(fd) != 0) throw UserError(fmt::format("cannot write {}: {}", target_.string(), std::strerror(errno)));
}

void OutputFile::commit() {
  if (!staged_) throw std::logic_error("OutputFile::commit before stage");
  if (kind_ != Kind::File) return;
  if (chosen_ && !existed_) {
    // A name pcspk chose, free when the work began: taken without replacing whatever came since.
    if (::link(temporary_.c_str(), resolved_.c_str()) == 0) {
      std::error_code ec;
      fs::remove(temporary_, ec);
      temporary_.clear();
      return;
    }
    if (errno == EEXIST) {
      struct stat st;
      // lstat, so that a symbolic link put there meanwhile counts as in the way. A regular file
      // that `ours` accepts falls through to the rename.
      if (::lstat(resolved_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !chosen_->ours(resolved_))
        refuse_chosen_in_the_way();
    }
    // Other errors: a file system without hard links; the rename below still puts the file in place.
  }
  // rename swaps the name in one step: a reader finds the old file or the whole new one. On
  // failure temporary_ stays set, and the destructor removes the file.
  if (std::rename(temporary_.c_str(), resolved_.c_str()) != 0)
    throw UserError(fmt::format("cannot write {}: {}", target_.string(), std::strerror(errno)));
  temporary_.clear();
}

}  // namespace pcspk
