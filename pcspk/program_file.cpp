/*
 * Reads a DOS program whole into memory, from a path or from standard input, and turns what it
 * cannot use into a UserError that begins with the caller's action. Both entry points share one
 * bounded reader. The path version first rules out an empty name, a missing file and a folder, and
 * after reading refuses a .COM image, which takes both the name and the bytes to recognise.
 */
#include "pcspk/program_file.h"

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "pcspk/commands.h"

namespace pcspk {
namespace {

// DOS loads a .COM file as a bare memory image unless it begins with an MZ header ("ZM" too).
bool is_com_program(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The size test comes first, so that a file of zero or one byte is not indexed past its end.
  const bool mz = bytes.size() >= 2 && ((bytes[0] == 'M' && bytes[1] == 'Z') || (bytes[0] == 'Z' && bytes[1] == 'M'));
  return ext == ".COM" && !mz;
}

// The whole stream, in blocks, up to one byte past the bound, so that a longer file or an endless
// device is known as such without being held in memory.
std::vector<uint8_t> read_bounded(std::istream& in, const std::string& name, const char* action) {
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<uint8_t> bytes;
  while (in && bytes.size() <= kMaxProgramFile) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kBlock);
    in.read(reinterpret_cast<char*>(bytes.data() + have), std::streamsize(kBlock));
    // A short last read leaves gcount below kBlock; trimming to it drops the zeros that resize put
    // in.
    bytes.resize(have + std::size_t(in.gcount()));
  }
  // The end of the stream sets eofbit and failbit, not badbit, so this catches only real read
  // errors.
  if (in.bad()) throw UserError(fmt::format("{} {}: {}", action, name, std::strerror(errno)));
  if (bytes.size() > kMaxProgramFile)
    throw UserError(fmt::format("{} {}: it is longer than {} bytes, the most a DOS program's header can describe; "
                                "give a DOS program or a sound image",
                                action, name, kMaxProgramFile));
  return bytes;
}

}  // namespace

std::vector<uint8_t> read_program_stdin(const char* action) {
  std::ios::sync_with_stdio(false);
  return read_bounded(std::cin, "standard input", action);
}

std::vector<uint8_t> read_program_file(const std::string& path, const char* action) {
  if (path.empty()) throw UserError(fmt::format("{}: the file name is empty", action));
  std::error_code ec;
  // With an error_code, status does not throw for a path it cannot examine; the open below reports
  // that case.
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found)
    throw UserError(fmt::format("{} {}: no such file", action, path));
  if (status.type() == std::filesystem::file_type::directory)
    throw UserError(fmt::format("{} {}: it is a folder; give a DOS program such as SOUND.EXE", action, path));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UserError(fmt::format("{} {}: {}", action, path, std::strerror(errno)));
  std::vector<uint8_t> bytes = read_bounded(in, path, action);
  if (is_com_program(path, bytes))
    throw UserError(fmt::format("{} {}: it is a .COM program (a bare memory image, no MZ header), which pcspk does "
                                "not support; give an MZ .EXE program, such as a sound image or TUNE.EXE",
                                action, path));
  return bytes;
}

}  // namespace pcspk
