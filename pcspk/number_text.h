// Option values written as decimal numbers.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace pcspk {

// The finite number that `text` is, whole (as std::stod reads it: "1.5", "4.77e6"); none for an
// empty text, trailing characters, or infinity and NaN.
inline std::optional<double> number_text(const std::string& text) {
  double v = 0;
  std::size_t used = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (used != text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace pcspk
