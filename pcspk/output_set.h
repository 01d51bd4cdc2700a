// The outputs of one command, put in place together: each is written to its temporary file first,
// and only when all are written do they take their names, so that a failure on the last leaves
// none of them. (A stream, standard output, a FIFO or a device, is written straight into and cannot
// be taken back; the files are written before any stream.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pcspk/output_file.h"

namespace pcspk {

class OutputSet {
 public:
  void add(const std::string& path, std::vector<uint8_t> bytes, std::optional<ChosenName> chosen = std::nullopt);
  // An output already written to a file of its own (a temporary, read from its start when staged).
  void add(const std::string& path, std::FILE* content);
  // Writes them all, then puts them in place. Throws UserError on the first failure.
  void commit();

 private:
  struct Pending {
    std::string path;
    std::vector<uint8_t> bytes;
    std::optional<ChosenName> chosen;
    std::FILE* content = nullptr;  // instead of bytes
  };
  std::vector<Pending> pending_;
};

}  // namespace pcspk
