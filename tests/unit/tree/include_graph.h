// The #include graph of the source tree, between files and between modules (the top-level
// folders: dos, player, tune, model, pcsim, pcspk, tools, tests, ...), and the search for a circle
// in it.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tree {

// Node -> the nodes it includes.
using Graph = std::map<std::string, std::set<std::string>>;

struct IncludeGraph {
  Graph files;    // paths relative to the root, '/'-separated
  Graph modules;  // first path component; an edge for every include between two modules
  // For each edge between modules, one include that makes it: "from.cpp includes to.h".
  std::map<std::pair<std::string, std::string>, std::string> witness;
};

// Reads every C, C++ and assembler source below `root`, leaving out hidden folders and top-level
// folders whose name starts with "build". An include in quotes is the file beside the includer if
// that exists, else the path from the root; a path from the root that is not in the tree (a
// generated header) still counts for its module when its first component is a folder of the root.
IncludeGraph scan(const std::filesystem::path& root);

// A circle in `g` as the nodes along it, the first again at the end; empty when there is none.
std::vector<std::string> find_cycle(const Graph& g);

}  // namespace tree
