#include "pcspk/output_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pcspk/commands.h"

namespace pcspk {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kFileMode = 0666;  // as any new file: the umask decides

std::string why_not_writable(const fs::path& target, int error) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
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

mode_t current_umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

}  // namespace

void refuse_to_replace(const fs::path& target, const fs::path& source, const char* what) {
  if (same_file(target, source))
    throw UserError(fmt::format("cannot write {}: it is {} ({}); writing there would destroy it, so choose another "
                                "name",
                                target.string(), what, source.string()));
}

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  std::error_code ec;
  if (fs::is_directory(target_, ec))
    throw UserError(fmt::format("cannot write {}: it is a folder; give a file name, such as {}", target_.string(),
                                (target_ / "SOUND.EXE").string()));
  std::string pattern = target_.string() + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) throw UserError(why_not_writable(target_, errno));
  temporary_ = name.data();
  ::fchmod(fd_, kFileMode & ~current_umask());
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
}

void OutputFile::commit(std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw UserError(fmt::format("cannot write {}: {}", target_.string(), std::strerror(n < 0 ? errno : EIO)));
    p += n;
    left -= std::size_t(n);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw UserError(fmt::format("cannot write {}: {}", target_.string(), std::strerror(errno)));
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
    throw UserError(fmt::format("cannot write {}: {}", target_.string(), std::strerror(errno)));
  temporary_.clear();
}

}  // namespace pcspk
