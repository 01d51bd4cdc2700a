// pcspk info: what a sound image holds and how our player will play it.
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "pcspk/commands.h"
#include "pcspk/completion.h"
#include "pcspk/embedded_player.h"
#include "pcspk/image_report.h"
#include "pcspk/machine_outlook.h"
#include "pcspk/output_file.h"
#include "pcspk/program_file.h"
#include "pcspk/rate_limits.h"
#include "pcspk/stand_in_image.h"

namespace pcspk {
namespace {

// Filled in by the command line parser through the references bound in add_info_command, and read
// once by run_info when the subcommand's callback fires.
struct InfoOptions {
  std::string image;
  bool json = false;
};

// Works from one in-memory copy of the image: the report comes first, then the notes and machine
// rows are added to it, and the text is made last. The notes must be added before the text is
// made, or they would not show.
void run_info(const InfoOptions& o) {
  if (o.image.empty()) throw UsageError("an empty IMAGE name: give a sound image, or - for standard input");
  const bool from_stdin = is_standard_stream(o.image);
  const std::vector<uint8_t> file = from_stdin ? read_program_stdin("cannot read") : read_program_file(o.image, "cannot read");
  const EmbeddedPlayer& player = embedded_player();
  ImageReport report = inspect_sound_image(file, player.sound_position);
  // A span's subspan needs an offset within its size, so the header's size is capped at the
  // file's: a 512-byte header claimed by a 300-byte file gives offset 300 and an empty module.
  const auto module = std::span(file).subspan(std::min<std::size_t>(file.size(), report.mz.header_bytes()));
  // Without the magic there is no sound header at that position, so a note about which player
  // surrounds it would mean nothing.
  if (report.magic_found && !player.begins(module))
    report.notes.push_back("the player in this image is not the one this pcspk builds (it was made by another version "
                           "of pcspk?): the header is read where this pcspk's player looks for it");
  // What the machines make of it, for a sound this pcspk's player plays.
  if (const auto sound = played_sound_in(file, player); sound && !sound->bank0.empty() && sound->rate > 0) {
    // Runs the player once per machine, so this is the slow step. When the condition above fails,
    // the field stays unset, which differs from a list of failed rows.
    report.machines = machine_outlooks(*sound);
    // The note is added besides the rows, not in their place: a low rate still gets its table.
    if (sound->asked_rate() < kMinRate)
      report.notes.push_back(fmt::format(
          "the sound plays at {:.0f} samples a second, below {} Hz, the lowest rate every machine plays correctly "
          "(pcspk make refuses it): machines that cannot play that slowly play it faster",
          sound->asked_rate(), kMinRate));
  }
  // The whole text is made before the first byte is printed, so an exception while making it
  // leaves standard output empty. The name line is left out with --json, where it would break the
  // single JSON object.
  const std::string text = o.json ? report_json(report) : report_text(report);
  if (!o.json) std::printf("%s\n", from_stdin ? "standard input" : o.image.c_str());
  std::fputs(text.c_str(), stdout);
}

}  // namespace

// The options live in a shared pointer because the parser keeps references to their fields and
// uses them after this function has returned. The callback's copy of the pointer keeps them alive
// until then.
void add_info_command(CLI::App& app) {
  auto o = std::make_shared<InfoOptions>();
  CLI::App* cmd = app.add_subcommand(
      "info",
      fmt::format("Show what a sound image holds: the MZ header, every field of the sound header (read at the offset\n"
                  "where this pcspk's player looks for it), the banks the player builds before and after unpacking,\n"
                  "the samples it plays and how long they last at the sound's rate and speed setting, and a table of\n"
                  "what each of the machines {} makes of it:\n"
                  "the rate it plays and its error against the rate asked, the pulse widths the player plays with\n"
                  "there, and whether the rate is out of the machine's reach, found by running the image's player\n"
                  "in the emulated PC on each (for an image of this pcspk's player only).",
                  outlook_machine_names()));
  cmd->add_option("IMAGE", o->image, "Sound image (an .EXE made by pcspk make, or another one), or - for standard input")
      ->required()
      ->type_name(kFileType);
  cmd->add_flag("--json", o->json, "Print the same as one JSON object, for scripts (the table under \"machines\")");
  cmd->callback([o] { run_info(*o); });
}

}  // namespace pcspk
