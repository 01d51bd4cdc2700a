// Build step: writes a C++ source that holds a file's bytes as a named array.
//   embed INPUT OUTPUT.cpp NAMESPACE::NAME
// The source defines `const std::span<const uint8_t> NAME` in the namespace.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed INPUT OUTPUT.cpp NAMESPACE::NAME\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::string full = argv[3];
  auto sep = full.rfind("::");
  std::string ns = sep == std::string::npos ? "" : full.substr(0, sep);
  std::string name = sep == std::string::npos ? full : full.substr(sep + 2);

  std::string tmp = std::string(argv[2]) + ".tmp";
  std::FILE* out = std::fopen(tmp.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "embed: cannot write %s\n", tmp.c_str());
    return 1;
  }
  std::fprintf(out, "// Generated from %s by embed. Do not edit.\n#include <cstdint>\n#include <span>\n", argv[1]);
  if (!ns.empty()) std::fprintf(out, "namespace %s {\n", ns.c_str());
  std::fprintf(out, "namespace {\nconst uint8_t kBytes[] = {\n");
  for (std::size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(out, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
  std::fprintf(out, "0};\n}  // namespace\nextern const std::span<const uint8_t> %s(kBytes, %zu);\n", name.c_str(),
               bytes.size());
  if (!ns.empty()) std::fprintf(out, "}\n");
  if (std::fclose(out) != 0 || std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "embed: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
