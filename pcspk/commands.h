// The subcommands of pcspk. Each registers itself on the application; its callback does the work
// and throws UserError for anything the user can mend (the message says what is wrong and what to
// do), which main prints with exit status 1, or UsageError for a command line that cannot be used
// (a malformed value, options that do not go together), exit status 2.
#pragma once

#include <CLI/CLI.hpp>
#include <stdexcept>

namespace pcspk {

struct UserError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A UserError all the same (code that catches those catches these), told apart by main.
struct UsageError : UserError {
  using UserError::UserError;
};

void add_make_command(CLI::App& app);
void add_info_command(CLI::App& app);
void add_run_command(CLI::App& app);

}  // namespace pcspk
