// pcspk run (placeholder until the command lands).
#include "pcspk/commands.h"

namespace pcspk {

void add_run_command(CLI::App& app) { app.add_subcommand("run", "(not built yet)"); }

}  // namespace pcspk
