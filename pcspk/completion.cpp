/*
 * Turns the CLI11 definition of the commands into one bash function. bash_completion walks the
 * subcommands, command_case writes a case branch for each, and completion_of picks the compgen
 * action for an option's value from its type name or from the words kept in known_words. Those
 * words are keyed by the option's address, so complete_with_words has to run before the script is
 * generated, with the same option objects.
 */
#include "pcspk/completion.h"

#include <fmt/format.h>

#include <cstdio>
#include <map>

namespace pcspk {
namespace {

std::string joined(const std::vector<std::string>& words, const char* separator = " ") {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

std::vector<std::string> names_of(const CLI::Option& opt) {
  std::vector<std::string> names;
  // Short names go first, which command_case relies on to spot -h.
  for (const auto& s : opt.get_snames()) names.push_back("-" + s);
  for (const auto& l : opt.get_lnames()) names.push_back("--" + l);
  return names;
}

// An empty group is how CLI11 hides an option, as add_completion_flag does with its own flag.
bool visible(const CLI::Option* opt) { return !opt->get_group().empty(); }

// The words complete_with_words gave, by option.
std::map<const CLI::Option*, std::string>& known_words() {
  static std::map<const CLI::Option*, std::string> words;
  return words;
}

// compgen's action for a value of this option: files, folders, its words, or nothing to offer.
std::string completion_of(const CLI::Option& opt) {
  std::string type = opt.get_type_name();
  if (type == kFileType) return "compgen -f";
  if (type == kFolderType) return "compgen -d";
  if (type.find(kChoiceSeparator) != std::string::npos) {
    for (char& c : type)
      if (c == kChoiceSeparator) c = ' ';
    return fmt::format("compgen -W \"{}\"", type);
  }
  if (auto w = known_words().find(&opt); w != known_words().end()) return fmt::format("compgen -W \"{}\"", w->second);
  return "";
}

// The words after the command: its options, and what each value or positional completes to.
std::string command_case(const CLI::App& cmd) {
  std::vector<std::string> options = {"--help"};
  std::string values;
  std::string positional;
  for (const CLI::Option* opt : cmd.get_options()) {
    if (!visible(opt)) continue;
    if (!opt->nonpositional()) {
      // The script does not count positionals, so the first one with an action serves for all of
      // them.
      if (positional.empty()) positional = completion_of(*opt);
      continue;
    }
    const auto names = names_of(*opt);
    if (names.empty() || names.front() == "-h") continue;
    options.insert(options.end(), names.begin(), names.end());
    if (opt->get_expected_max() == 0) continue;  // a flag
    const std::string pattern = joined(names, "|");
    const std::string action = completion_of(*opt);
    // An option without an action still gets a branch that returns with nothing, so that bash does
    // not offer option names or positionals where its value belongs.
    values += !action.empty() ? fmt::format("        {}) COMPREPLY=($({} -- \"$cur\")); return ;;\n", pattern, action)
                              : fmt::format("        {}) return ;;\n", pattern);
  }
  return fmt::format(
      "    {name})\n"
      "      case $prev in\n"
      "{values}"
      "      esac\n"
      "      if [[ $cur == -* ]]; then\n"
      "        COMPREPLY=($(compgen -W \"{options}\" -- \"$cur\"))\n"
      "      else\n"
      "        COMPREPLY=($({positional} -- \"$cur\"))\n"
      "      fi ;;\n",
      fmt::arg("name", cmd.get_name()), fmt::arg("values", values), fmt::arg("options", joined(options)),
      fmt::arg("positional", positional.empty() ? std::string("compgen -W ''") : positional));
}

}  // namespace

void complete_with_words(const CLI::Option* opt, std::string words) { known_words()[opt] = std::move(words); }

std::string bash_completion(const CLI::App& app) {
  std::vector<std::string> commands, top = {"--help", "--help-all", "--version"};
  std::string cases;
  // The filter that accepts everything is needed: without one, get_subcommands gives the commands
  // parsed on this run instead of those defined.
  for (const CLI::App* cmd : app.get_subcommands([](const CLI::App*) { return true; })) {
    commands.push_back(cmd->get_name());
    cases += command_case(*cmd);
  }
  // Doubled braces come out of fmt as single ones for bash. The script's loop takes the first
  // command word before the cursor as cmd; with none found, the '' branch offers the commands and
  // top-level options.
  return fmt::format(
      "# bash completion for pcspk, written by `pcspk --bash-completion`\n"
      "_pcspk() {{\n"
      "  local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD-1]}} cmd= i\n"
      "  COMPREPLY=()\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case ${{COMP_WORDS[i]}} in {alternatives}) cmd=${{COMP_WORDS[i]}}; break ;; esac\n"
      "  done\n"
      "  case $cmd in\n"
      "    '') COMPREPLY=($(compgen -W \"{commands} {top}\" -- \"$cur\")) ;;\n"
      "{cases}"
      "  esac\n"
      "}}\n"
      "complete -o filenames -F _pcspk pcspk\n",
      fmt::arg("alternatives", joined(commands, "|")), fmt::arg("commands", joined(commands)),
      fmt::arg("top", joined(top)), fmt::arg("cases", cases));
}

void add_completion_flag(CLI::App& app) {
  app.add_flag_callback(
         "--bash-completion",
         [&app] {
           // The script is built when the flag is parsed, so commands added after
           // add_completion_flag are in it too. Success then ends the parse with exit status 0.
           std::fputs(bash_completion(app).c_str(), stdout);
           throw CLI::Success();
         },
         "Print the bash completion script")
      ->group("");
}

}  // namespace pcspk
