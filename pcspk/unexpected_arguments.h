// What a usage error says of the arguments a command did not take: an unknown option first (CLI11
// would name a missing AUDIO instead), then extra arguments in the order given, with what the
// command takes.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace pcspk {

// The message for the arguments CLI11 left over in `command` (argv as given, for their order), or
// none when it left none.
std::optional<std::string> unexpected_arguments(const CLI::App& command, const std::vector<std::string>& argv);

}  // namespace pcspk
