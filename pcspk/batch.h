// `pcspk make A.wav B.flac ... -d DIR`: one sound image per input, named from the input (a DOS
// name, see dos_name.h), one progress line for the whole batch, and a failure of one input does
// not stop the others: they are listed at the end.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pcspk/output_file.h"

namespace pcspk {

struct BatchItem {
  std::string input;
  std::string output;  // DIR/NAME.EXE
  ChosenName chosen;   // the name is pcspk's: it replaces only an earlier sound image
};

// The items for these inputs in `dir`: names that come out alike get ~1, ~2, ... Throws
// CLI::ValidationError for standard input among them (its image has no name to come from).
std::vector<BatchItem> plan_batch(const std::vector<std::string>& inputs, const std::filesystem::path& dir);

// Creates `dir` if needed, makes every item with `make_one` (which throws UserError on refusal) and
// throws UserError naming each failed input and why when any failed.
void run_batch(const std::vector<BatchItem>& items, const std::filesystem::path& dir,
               const std::function<void(const BatchItem&)>& make_one);

// True when `path` holds a sound image: an MZ program with a sound header.
bool is_sound_image(const std::filesystem::path& path);

}  // namespace pcspk
