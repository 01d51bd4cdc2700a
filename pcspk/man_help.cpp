#include "pcspk/man_help.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace pcspk {
namespace {

constexpr const char* kUsage = "Usage: ";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The help options every command repeats; the general ones say it once.
bool is_help_line(const std::string& line) {
  return line.starts_with("  -h,--help ") || line.starts_with("  --help-all ");
}

struct Help {
  std::string description, usage;
  std::vector<std::string> entries;  // positionals and options, CLI11's lines
  std::vector<std::string> options;  // those under "Options:" alone
};

// CLI11's help: the description, "Usage: ...", then lists under headings such as "Options:".
Help parse(const std::string& text) {
  Help h;
  bool after_usage = false;
  std::string heading;
  for (const auto& line : lines_of(text)) {
    if (line.starts_with(kUsage)) {
      h.usage = line.substr(std::string(kUsage).size());
      after_usage = true;
    } else if (!after_usage) {
      h.description += line + "\n";
    } else if (line.starts_with(" ")) {
      if (heading == "Subcommands:") continue;
      h.entries.push_back(line);
      if (heading == "Options:") h.options.push_back(line);
    } else if (!line.empty()) {
      heading = line;
    }
  }
  return h;
}

}  // namespace

std::string man_help(const CLI::App& app) {
  const Help top = parse(app.help());
  std::string out = top.description + "\n";
  std::string sections;
  const char* lead = kUsage;
  for (const CLI::App* cmd : app.get_subcommands([](const CLI::App*) { return true; })) {
    const Help h = parse(cmd->help());
    // A command's own help names it alone when asked directly.
    const std::string usage = h.usage.starts_with(app.get_name() + " ") ? h.usage : app.get_name() + " " + h.usage;
    out += std::string(lead) + usage + "\n";
    lead = "  or:  ";
    // help2man's mark of a section of its own.
    sections += "\n*" + app.get_name() + " " + cmd->get_name() + "*\n" + h.description + "\n";
    for (const auto& e : h.entries)
      if (!is_help_line(e)) sections += e + "\n";
  }
  out += std::string(lead) + "pcspk --version\n\nOptions:\n";
  for (const auto& e : top.options) out += e + "\n";
  return out + sections;
}

void add_man_help_flag(CLI::App& app) {
  app.add_flag_callback(
         "--help-man",
         [&app] {
           std::fputs(man_help(app).c_str(), stdout);
           throw CLI::Success();
         },
         "Print the help of every command for help2man")
      ->group("");
}

}  // namespace pcspk
