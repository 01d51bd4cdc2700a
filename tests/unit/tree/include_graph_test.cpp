// Dependencies point one way: no circle of #includes between the modules of the tree (its
// top-level folders), nor between its files; and the check itself on small graphs and trees.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "tests/unit/tree/include_graph.h"

namespace tree {
namespace {
namespace fs = std::filesystem;

std::string describe(const std::vector<std::string>& cycle, const IncludeGraph* g = nullptr) {
  std::string out;
  for (std::size_t i = 0; i < cycle.size(); ++i) {
    out += (i ? " -> " : "") + cycle[i];
    if (g && i + 1 < cycle.size())
      if (auto w = g->witness.find({cycle[i], cycle[i + 1]}); w != g->witness.end()) out += " (" + w->second + ")";
  }
  return out;
}

TEST(SourceTree, ModulesIncludeOneWay) {
  const IncludeGraph g = scan(SOURCE_DIR);
  ASSERT_TRUE(g.modules.count("pcspk")) << "the scan found pcspk's includes";
  ASSERT_TRUE(g.modules.at("pcspk").count("pcsim"));
  const auto cycle = find_cycle(g.modules);
  EXPECT_TRUE(cycle.empty()) << "modules include each other: " << describe(cycle, &g);
}

TEST(SourceTree, FilesIncludeNoCircle) {
  const IncludeGraph g = scan(SOURCE_DIR);
  ASSERT_TRUE(g.files.count("model/player/drift.cpp"));
  const auto cycle = find_cycle(g.files);
  EXPECT_TRUE(cycle.empty()) << "files include each other: " << describe(cycle);
}

struct CycleCase {
  const char* name;
  Graph graph;
  std::vector<std::string> cycle;
};

class FindCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(FindCycle, FindsTheCircleOrNone) { EXPECT_EQ(find_cycle(GetParam().graph), GetParam().cycle); }

INSTANTIATE_TEST_SUITE_P(
    Graphs, FindCycle,
    ::testing::Values(CycleCase{"Chain", {{"a", {"b"}}, {"b", {"c"}}}, {}},
                      CycleCase{"Diamond", {{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}}, {}},
                      CycleCase{"Pair", {{"a", {"b"}}, {"b", {"a"}}}, {"a", "b", "a"}},
                      CycleCase{"SelfInclude", {{"a", {"a"}}}, {"a", "a"}},
                      CycleCase{"BehindAChain", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"d"}}, {"d", {"b"}}},
                                {"b", "c", "d", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A tree of two modules whose files include each other's through a header beside one of them.
TEST(Scan, FindsAModuleCircleThroughIncludesOfEitherForm) {
  const fs::path root = fs::temp_directory_path() / ("include_graph_" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* d : {"a", "b", "build/a", ".hidden"}) fs::create_directories(root / d);
  auto write = [&](const char* path, const char* text) { std::ofstream(root / path) << text; };
  write("a/x.cpp", "#include \"x.h\"\n#include <vector>\n");         // beside the includer
  write("a/x.h", "  # include \"b/y.h\"  // from the root\n");
  write("b/y.h", "#include \"a/generated.h\"\n");                    // not in the tree: still module a
  write("build/a/z.h", "#include \"b/y.h\"\n");                      // build folders are left out
  write(".hidden/w.h", "#include \"a/x.h\"\n");
  const IncludeGraph g = scan(root);
  fs::remove_all(root);

  EXPECT_EQ(g.files.at("a/x.cpp"), std::set<std::string>{"a/x.h"});
  EXPECT_EQ(g.files.at("a/x.h"), std::set<std::string>{"b/y.h"});
  EXPECT_FALSE(g.files.count("build/a/z.h"));
  EXPECT_FALSE(g.files.count(".hidden/w.h"));
  EXPECT_EQ(find_cycle(g.modules), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_TRUE(find_cycle(g.files).empty());
}

}  // namespace
}  // namespace tree
