/*
 * Plans and runs the making of several sound images in one folder. plan_batch names every output
 * before any work starts, so name clashes are settled and standard input is refused early.
 * run_batch then makes the folder, calls make_one for each item in order and collects the
 * failures, so that one bad input does not stop the rest. If there were failures, it ends with a
 * single UserError that lists them and the images made.
 */
#include "pcspk/batch.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <fstream>
#include <set>
#include <string_view>

#include "pcspk/commands.h"
#include "pcspk/dos_name.h"
#include "pcspk/sound_image.h"
#include "pcspk/status_line.h"

namespace pcspk {
namespace fs = std::filesystem;
namespace {

// The sound header follows the player, which is far shorter than this.
constexpr std::size_t kImageFront = 1 << 17;
constexpr std::string_view kMzSignature = "MZ";

// Why create_directories failed, in the user's terms: a file where the folder or one of the folders
// above it should be is the usual reason, which the system calls "Not a directory".
std::string why_no_folder(const fs::path& dir, const std::error_code& ec) {
  std::error_code ignored;
  // Looks from dir upwards for something that exists but is no folder: if a/b is a file, a/b/c is
  // answered with "a/b is a file, not a folder". A relative path runs out as empty; the root is
  // its own parent, hence the break.
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    if (fs::exists(p, ignored) && !fs::is_directory(p, ignored))
      return p == dir ? fmt::format("a file of that name is in the way; give -d a folder (made if missing)")
                      : fmt::format("{} is a file, not a folder", p.string());
    if (p == p.parent_path()) break;
  }
  return ec.message();
}

}  // namespace

bool is_sound_image(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string front(kImageFront, '\0');
  in.read(front.data(), std::streamsize(front.size()));
  // Cuts the buffer to what was read. A file that cannot be opened leaves it empty and so counts
  // as no sound image.
  front.resize(std::size_t(in.gcount()));
  if (!front.starts_with(kMzSignature)) return false;
  // MZ begins other DOS programs too, so the sound header's magic, directly followed by its
  // end-of-file mark, must also appear.
  std::string magic(SoundHeader::kMagic.begin(), SoundHeader::kMagic.end());
  magic += char(SoundHeader::kEndOfFileMark);
  return front.find(magic) != std::string::npos;
}

std::vector<BatchItem> plan_batch(const std::vector<std::string>& inputs, const fs::path& dir) {
  std::vector<BatchItem> items;
  std::set<std::string> taken;  // DOS names are upper case: A.wav and a.flac come out alike
  for (const auto& input : inputs) {
    if (is_standard_stream(input))
      throw CLI::ValidationError("-d: audio from standard input (-) has no name to give its image; make it alone with "
                                 "-o NAME.EXE");
    const std::string stem = fs::path(input).stem().string();
    std::string name = dos_image_name(stem);
    // The earlier input keeps the name; a later one that clashes tries tail 1, 2 and so on until
    // its name is free.
    for (unsigned tail = 1; taken.count(name); ++tail) name = dos_image_name(stem, tail);
    taken.insert(name);
    const std::string output = (dir / name).string();
    items.push_back({input, output,
                     ChosenName{is_sound_image,
                                fmt::format("{} is in the way: pcspk make -d writes an image only as a new file or over "
                                            "an earlier sound image, and this is another file; move it, or choose "
                                            "another folder",
                                            output)}});
  }
  return items;
}

void run_batch(const std::vector<BatchItem>& items, const fs::path& dir,
               const std::function<void(const BatchItem&)>& make_one) {
  std::error_code ec;
  // create_directories also returns false when the folder was already there, so is_directory is
  // asked first and false can then count as failure.
  if (!fs::is_directory(dir, ec) && !fs::create_directories(dir, ec))
    throw UserError(fmt::format("cannot make the folder {}: {}", dir.string(), why_no_folder(dir, ec)));
  std::vector<std::string> failures, made;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const BatchItem& item = items[i];
    StatusLine::get().show(fmt::format("making {} of {}: {} -> {}", i + 1, items.size(), item.input,
                                       fs::path(item.output).filename().string()));
    try {
      make_one(item);
      // Reached only when make_one returned without throwing, so the list holds finished images
      // alone.
      made.push_back(fmt::format("{} -> {}", item.input, item.output));
    } catch (const UserError& e) {
      // The message of a UserError stands as it is, while other exceptions are marked as internal
      // errors.
      failures.push_back(fmt::format("{}: {}", item.input, e.what()));
    } catch (const std::exception& e) {
      failures.push_back(fmt::format("{}: internal error: {}", item.input, e.what()));
    }
  }
  StatusLine::get().clear();
  if (failures.empty()) return;
  // One failure among three inputs opens with "1 of 3 inputs failed (2 images made):".
  std::string message = fmt::format("{} of {} input{} failed{}:", failures.size(), items.size(),
                                    items.size() == 1 ? "" : "s",
                                    made.empty() ? "" : fmt::format(" ({} image{} made)", made.size(),
                                                                    made.size() == 1 ? "" : "s"));
  for (const auto& f : failures) message += "\n  " + f;
  if (!made.empty()) message += "\nmade:";
  for (const auto& m : made) message += "\n  " + m;
  throw UserError(message);
}

}  // namespace pcspk
