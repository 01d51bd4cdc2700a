// pcspk make (placeholder until the command lands).
#include "pcspk/commands.h"

namespace pcspk {

void add_make_command(CLI::App& app) { app.add_subcommand("make", "(not built yet)"); }

}  // namespace pcspk
