// Writing a result whole or not at all, wherever the user points it:
//  - "-" is standard output (refused when that is a terminal: the results are binary);
//  - a symbolic link is followed: the file it names receives the result, the link stays;
//  - a regular file, or a name not yet taken, gets a temporary file in the same folder, renamed over
//    the target only when everything is written (a replaced file keeps its permission bits);
//  - an existing FIFO or character device is written straight into, never replaced, and opened only
//    when the bytes are ready (a FIFO's reader sees one stream, not a probe and then the data);
//  - a folder, a block device or a socket is refused.
// Constructing an OutputFile checks all of that, so an unwritable target is found before any long
// work is done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace pcspk {

// The name that stands for standard input or output.
inline constexpr const char* kStandardStream = "-";
inline bool is_standard_stream(const std::filesystem::path& p) { return p == kStandardStream; }

// Throws UserError when `target` names the file `source` (the same path, a link to it, a hard link:
// the same device and inode, or both unresolved to one place): writing the target would destroy
// it. `what` names it for the user, e.g. "the audio file". A `source` of - is standard input, a
// file when redirected from one. Standard output and a character device (/dev/null) never count
// as the same as an input.
void refuse_to_replace(const std::filesystem::path& target, const std::filesystem::path& source, const char* what);
// The same for standard input, when it is a regular file.
void refuse_to_replace_input(const std::filesystem::path& target, const char* what);
// The same for two outputs of one command; both "-" is a UsageError (there is one standard output).
void refuse_same_output(const std::filesystem::path& target, const std::filesystem::path& other, const char* what);

// For an output whose name pcspk chose (the user named none, or only a folder): an existing file of
// that name is replaced only when `ours` says pcspk wrote it; anything else in the way is refused
// with `refusal`. Such an output is never written into a FIFO or a device.
struct ChosenName {
  std::function<bool(const std::filesystem::path&)> ours;
  std::string refusal;
};

class OutputFile {
 public:
  // Throws UserError saying why the target cannot be written: a missing folder, no permission, a
  // folder in its place (then `example`, a file name such as SOUND.EXE, is suggested inside it), a
  // terminal as standard output.
  explicit OutputFile(std::filesystem::path target, std::optional<ChosenName> chosen = std::nullopt,
                      const std::string& example = "");
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes the bytes and puts them in place. Throws UserError on failure.
  void commit(std::span<const uint8_t> bytes);
  // The same in two steps, for a command whose outputs go in place together or not at all: stage
  // writes the bytes (a file's to its temporary; a stream's straight into it, for good), commit
  // then puts a file in place.
  void stage(std::span<const uint8_t> bytes);
  // The same for bytes that come in pieces: `produce` hands each to the writer it is given.
  using ChunkWriter = std::function<void(std::span<const uint8_t>)>;
  void stage_chunks(const std::function<void(const ChunkWriter&)>& produce);
  void commit();

  const std::filesystem::path& target() const { return target_; }
  // Standard output, a FIFO or a device: a stream, which has no DOS name and is not replaced.
  bool is_stream() const { return kind_ != Kind::File; }

 private:
  enum class Kind { File, Stream, StandardOutput };
  void refuse_chosen_in_the_way() const;

  std::filesystem::path target_;    // as the user gave it, for messages
  std::filesystem::path resolved_;  // the file that receives the bytes (links followed)
  std::optional<ChosenName> chosen_;
  bool existed_ = false;
  Kind kind_ = Kind::File;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool staged_ = false;
};

}  // namespace pcspk
