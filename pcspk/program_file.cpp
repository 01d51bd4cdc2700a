#include "pcspk/program_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pcspk/commands.h"

namespace pcspk {

std::vector<uint8_t> read_program_file(const std::string& path, const char* action) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found)
    throw UserError(fmt::format("{} {}: no such file", action, path));
  if (status.type() == std::filesystem::file_type::directory)
    throw UserError(fmt::format("{} {}: it is a folder; give a DOS program such as SOUND.EXE", action, path));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UserError(fmt::format("{} {}: {}", action, path, std::strerror(errno)));
  // In blocks, up to one byte past the bound, so that a longer file or an endless device is
  // known as such without being held in memory.
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<uint8_t> bytes;
  while (in && bytes.size() <= kMaxProgramFile) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kBlock);
    in.read(reinterpret_cast<char*>(bytes.data() + have), std::streamsize(kBlock));
    bytes.resize(have + std::size_t(in.gcount()));
  }
  if (in.bad()) throw UserError(fmt::format("{} {}: {}", action, path, std::strerror(errno)));
  if (bytes.size() > kMaxProgramFile)
    throw UserError(fmt::format("{} {}: it is longer than {} bytes, the most a DOS program's header can describe; "
                                "give a DOS program or a sound image",
                                action, path, kMaxProgramFile));
  return bytes;
}

}  // namespace pcspk
