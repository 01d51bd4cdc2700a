// Whole numbers with their digits grouped in threes ("1,193,182"), for the reports.
#pragma once

#include <fmt/format.h>

#include <cmath>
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

// A non-negative number with two decimals, its whole part grouped ("3,307.50").
inline std::string grouped_seconds(double v) {
  const auto hundredths = uint64_t(std::llround(v * 100));
  return fmt::format("{}.{:02}", grouped(hundredths / 100), hundredths % 100);
}

}  // namespace pcspk
