// pcspk: makes sound images for the PC speaker from audio files, shows what is in one, and runs our
// DOS programs in the emulated PC.
#include <cstdio>
#include <exception>

#include "pcspk/commands.h"

int main(int argc, char** argv) {
  CLI::App app{
      "pcspk: digitized sound and tunes on the IBM PC's built-in speaker.\n"
      "Makes self-playing DOS sound images from audio files, shows what one holds, and runs DOS programs\n"
      "in an emulated PC, rendering the speaker to a WAV file.",
      "pcspk"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every command");
  pcspk::add_make_command(app);
  pcspk::add_info_command(app);
  pcspk::add_run_command(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const pcspk::UserError& e) {
    std::fprintf(stderr, "pcspk: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pcspk: internal error: %s\n", e.what());
    return 2;
  }
  return 0;
}
