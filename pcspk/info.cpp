// pcspk info (placeholder until the command lands).
#include "pcspk/commands.h"

namespace pcspk {

void add_info_command(CLI::App& app) { app.add_subcommand("info", "(not built yet)"); }

}  // namespace pcspk
