/*
 * Builds the quoted-include graph of a source tree and looks for cycles in such graphs. scan()
 * walks the tree, resolves each include to a path relative to the root, and records it twice:
 * between files, and between top-level directories when the two differ. find_cycle() is a
 * depth-first search that returns the first cycle it meets, or an empty list.
 */
#include "tests/unit/tree/include_graph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

namespace tree {
namespace fs = std::filesystem;
namespace {

bool is_source(const fs::path& p) {
  static const std::set<std::string> kExtensions = {".h", ".hpp", ".c", ".cc", ".cpp", ".S", ".s", ".inc"};
  return kExtensions.count(p.extension().string()) > 0;
}

// A dot directory is skipped at any depth, a build directory only at the top: build-debug is left
// out, tools/build is scanned.
bool left_out(const fs::path& relative_dir) {
  const std::string first = relative_dir.begin()->string();
  for (const auto& part : relative_dir)
    if (part.string().starts_with(".")) return true;
  return first.starts_with("build");
}

std::string module_of(const std::string& relative) {
  const auto slash = relative.find('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace

IncludeGraph scan(const fs::path& root) {
  IncludeGraph g;
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    if (it->is_directory()) {
      if (left_out(relative)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || !is_source(relative)) continue;
    const std::string from = relative.generic_string();
    // Gives a file without includes its own node too.
    g.files[from];
    std::ifstream in(it->path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (!std::regex_search(line, m, kInclude)) continue;
      const fs::path named = m[1].str();
      std::string to;
      // The includer's own directory wins over the root. Canonical paths fold "..", so a/b/x.h
      // including "../y.h" yields a/y.h, the same key the walk uses.
      if (fs::exists(it->path().parent_path() / named))
        to = fs::relative(fs::weakly_canonical(it->path().parent_path() / named), fs::weakly_canonical(root))
                 .generic_string();
      else if (fs::exists(root / named) || fs::is_directory(root / *named.begin()))
        to = named.generic_string();
      else
        continue;  // a system or library header
      // A missing file under an existing top directory gets no file edge, yet still counts between
      // modules below.
      if (fs::exists(root / to)) g.files[from].insert(to);
      const std::string a = module_of(from), b = module_of(to);
      if (!a.empty() && !b.empty() && a != b) {
        g.modules[a].insert(b);
        // emplace keeps the first include found for a pair as its example.
        g.witness.emplace(std::pair(a, b), from + " includes " + to);
      }
    }
  }
  return g;
}

std::vector<std::string> find_cycle(const Graph& g) {
  enum class Mark { kNone, kOnPath, kDone };
  std::map<std::string, Mark> mark;
  std::vector<std::string> path, cycle;
  std::function<bool(const std::string&)> visit = [&](const std::string& n) {
    mark[n] = Mark::kOnPath;
    path.push_back(n);
    if (auto e = g.find(n); e != g.end()) {
      for (const std::string& next : e->second) {
        if (mark[next] == Mark::kOnPath) {
          // Cuts off the lead-in: path a, b, c with c including b gives b, c, b.
          cycle.assign(std::find(path.begin(), path.end(), next), path.end());
          cycle.push_back(next);
          return true;
        }
        if (mark[next] == Mark::kNone && visit(next)) return true;
      }
    }
    path.pop_back();
    // Nothing reachable from a done node closes a cycle, so later visits skip it.
    mark[n] = Mark::kDone;
    return false;
  };
  for (const auto& [node, edges] : g)
    if (mark[node] == Mark::kNone && visit(node)) return cycle;
  return {};
}

}  // namespace tree
