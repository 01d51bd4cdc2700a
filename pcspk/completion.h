// Bash completion for pcspk, generated from the command line's own definition (the commands, their
// options, which of them take a file or a folder), so that it cannot drift from what pcspk accepts.
// The build writes it with `pcspk --bash-completion`; the install puts it where bash-completion
// finds it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace pcspk {

// Options and positionals whose values are paths say so by these type names (shown in --help too).
inline constexpr const char* kFileType = "FILE";
inline constexpr const char* kFolderType = "DIR";
// A type name of words joined by this ("flat|cone") completes to those words.
inline constexpr char kChoiceSeparator = '|';

// The words an option's value completes to, for an option that checks its value itself (run's
// --machine, --speaker) rather than by a type name of choices.
void complete_with_words(const CLI::Option* opt, std::string words);

std::string bash_completion(const CLI::App& app);

// A hidden --bash-completion flag on `app` that prints bash_completion(app) and exits.
void add_completion_flag(CLI::App& app);

}  // namespace pcspk
