// Build-time generators write their output through a temporary and a rename, so that an
// interrupted build leaves no half-written file for the next build to take as up to date.
#pragma once

#include <cstdio>
#include <string>

namespace codegen {

// Writes `path` with `write(out)`; 0 when done, 1 (after a message) when the file cannot be written.
template <typename Write>
int write_generated(const std::string& path, Write write) {
  const std::string tmp = path + ".tmp";
  std::FILE* out = std::fopen(tmp.c_str(), "w");
  if (!out) {
    std::perror(tmp.c_str());
    return 1;
  }
  write(out);
  if (std::fclose(out) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace codegen
