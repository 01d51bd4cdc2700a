// pcspk: makes sound images for the PC speaker from audio files, shows what is in one, and runs our
// DOS programs in the emulated PC.
//
// Exit status, as Unix tools have it: 0 done, 1 refused or failed (the message says why), 2 the
// command line could not be used (unknown option, missing or malformed value).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "pcspk/commands.h"
#include "pcspk/completion.h"
#include "pcspk/man_help.h"
#include "pcspk/unexpected_arguments.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// CLI11's message, or ours for arguments a command did not take, and where to read more: the help
// of the command that was given, if any.
std::string usage_message(const CLI::App* app, const CLI::Error& e, const std::vector<std::string>& argv) {
  std::string command = "pcspk";
  for (const CLI::App* sub : app->get_subcommands()) command += " " + sub->get_name();
  std::string what = e.what();
  for (const CLI::App* sub : app->get_subcommands())
    if (auto unexpected = pcspk::unexpected_arguments(*sub, argv)) what = *unexpected;
  const auto extras = app->remaining();
  if (app->get_subcommands().empty() && !extras.empty()) {
    std::string commands;
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; }))
      commands += (commands.empty() ? "" : ", ") + sub->get_name();
    what = extras.front() + (extras.front().starts_with("-") ? " is not an option" : " is not a command") +
           " of pcspk; the commands are " + commands;
  }
  if (app->get_subcommands().empty() && extras.empty() && e.get_name() == "RequiredError") {
    std::string commands;
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; }))
      commands += (commands.empty() ? "" : ", ") + sub->get_name();
    what = "give a command: " + commands;
  }
  return "pcspk: " + what + "\nRun '" + command + " --help' for more information.\n";
}

// A write error on standard output or standard error (a full disk, a closed pipe) fails the
// command, as coreutils have it: what the user asked to read is not all there.
int with_streams_checked(int status) {
  std::cout.flush();
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (!flushed || std::ferror(stdout) || !std::cout.good()) {
    if (error != 0)
      std::fprintf(stderr, "pcspk: write error on standard output: %s\n", std::strerror(error));
    else
      std::fputs("pcspk: write error on standard output\n", stderr);
    if (status == kDone) status = kFailed;
  }
  if ((std::fflush(stderr) != 0 || std::ferror(stderr)) && status == kDone) status = kFailed;
  return status;
}

int run_command(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) { return with_streams_checked(run_command(argc, argv)); }

namespace {

int run_command(int argc, char** argv) {
  CLI::App app{
      "pcspk: digitized sound and tunes on the IBM PC's built-in speaker.\n"
      "Makes self-playing DOS sound images from audio files, shows what one holds, and runs DOS programs\n"
      "in an emulated PC, rendering the speaker to a WAV file.\n"
      "Exit status: 0 done, 1 refused or failed, 2 usage error. A FILE of - is standard input for make's\n"
      "AUDIO, info's IMAGE and run's PROGRAM, and standard output for the files make and run write.",
      "pcspk"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every command");
  app.set_version_flag("--version", std::string("pcspk ") + PCSPK_VERSION, "Show the version and exit");
  const std::vector<std::string> args(argv, argv + argc);
  app.failure_message([&args](const CLI::App* a, const CLI::Error& e) { return usage_message(a, e, args); });
  pcspk::add_make_command(app);
  pcspk::add_info_command(app);
  pcspk::add_run_command(app);
  pcspk::add_completion_flag(app);
  pcspk::add_man_help_flag(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version are "errors" of success.
    return app.exit(e) == 0 ? kDone : kUsage;
  } catch (const pcspk::UsageError& e) {
    std::string command = "pcspk";
    for (const CLI::App* sub : app.get_subcommands()) command += " " + sub->get_name();
    std::fprintf(stderr, "pcspk: %s\nRun '%s --help' for more information.\n", e.what(), command.c_str());
    return kUsage;
  } catch (const pcspk::UserError& e) {
    std::fprintf(stderr, "pcspk: %s\n", e.what());
    return kFailed;
  } catch (const std::bad_alloc&) {
    std::fputs("pcspk: out of memory\n", stderr);
    return kFailed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pcspk: internal error: %s\n", e.what());
    return kFailed;
  }
  return kDone;
}

}  // namespace
