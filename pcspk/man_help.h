// The commands' own help, laid out for help2man, which the build turns into the manual page
// pcspk(1): one synopsis line per command, the general options, then a section per command with
// its description and options. Being the same text as --help, the page cannot drift from it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace pcspk {

std::string man_help(const CLI::App& app);

// A hidden --help-man flag on `app` that prints man_help(app) and exits.
void add_man_help_flag(CLI::App& app);

}  // namespace pcspk
