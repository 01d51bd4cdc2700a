#include "pcspk/unexpected_arguments.h"

#include <fmt/format.h>

#include <algorithm>

namespace pcspk {

namespace {

std::string listed(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i)
    out += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  return out;
}

// "one AUDIO", "AUDIO files", ...: the positional arguments the command takes.
std::string takes(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* o : command.get_options())
    if (o->get_positional())
      names.push_back(o->get_items_expected_max() > 1 ? o->get_name() + " files" : "one " + o->get_name());
  return names.empty() ? "no arguments but its options" : listed(names);
}

}  // namespace

std::optional<std::string> unexpected_arguments(const CLI::App& command, const std::vector<std::string>& argv) {
  std::vector<std::string> left = command.remaining(true);
  if (left.empty()) return std::nullopt;
  // In the order given: CLI11 collects them from the end.
  std::vector<std::string> ordered;
  for (const std::string& a : argv) {
    const auto it = std::find(left.begin(), left.end(), a);
    if (it == left.end()) continue;
    ordered.push_back(a);
    left.erase(it);
  }
  ordered.insert(ordered.end(), left.begin(), left.end());
  const std::string name = "pcspk " + command.get_name();
  for (const std::string& a : ordered)
    if (a.size() > 1 && a[0] == '-')
      return fmt::format("{} is not an option of {}", a, name);
  return fmt::format("{} takes {}; {} {} not expected", name, takes(command), listed(ordered),
                     ordered.size() == 1 ? "was" : "were");
}

}  // namespace pcspk
