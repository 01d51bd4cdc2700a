// Whole numbers with their digits grouped in threes ("1,193,182"), for the reports.
#pragma once

#include <cstdint>
#include <string>

namespace pcspk {

inline std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace pcspk
