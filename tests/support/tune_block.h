// Builds blocks in TuneData's layout from (line number, text) pairs, for feeding the reader.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tune_block {

using Lines = std::vector<std::pair<uint16_t, std::string>>;

inline std::vector<uint8_t> make(const Lines& lines) {
  std::vector<uint8_t> b;
  auto number = [&](uint16_t n) {
    b.push_back(uint8_t(n));
    b.push_back(uint8_t(n >> 8));
  };
  for (const auto& [n, text] : lines) {
    number(n);
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
  }
  number(0xFFFF);
  return b;
}

}  // namespace tune_block
