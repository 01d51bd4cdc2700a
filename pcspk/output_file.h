// Writing a result file whole or not at all: the bytes go to a temporary file beside the target,
// which is renamed over it only when everything is written. Opening early finds an unwritable
// target before any long work is done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace pcspk {

// Throws UserError when `target` names the file `source` (the same path, a link to it, or both
// unresolved to one place): writing the target would destroy it. `what` names it for the user,
// e.g. "the audio file".
void refuse_to_replace(const std::filesystem::path& target, const std::filesystem::path& source, const char* what);

class OutputFile {
 public:
  // Creates the temporary file. Throws UserError saying why the target cannot be written: a missing
  // folder, no permission, a folder in its place.
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes the bytes and renames the temporary file to the target. Throws UserError on failure.
  void commit(std::span<const uint8_t> bytes);

  const std::filesystem::path& target() const { return target_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
};

}  // namespace pcspk
