// --trim START[,LENGTH]: the part of the input that goes into the image, as sox's trim takes it.
// START and LENGTH are times in seconds, in decimal ("12.5") or as [H:]M:SS[.FRAC] ("1:30"); without
// LENGTH the part runs to the end of the input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pcspk {

struct Trim {
  double start = 0;               // seconds
  std::optional<double> length;   // seconds; none: to the end
};

// The trim `text` gives; none for anything else (a negative time, a LENGTH of 0, extra parts).
std::optional<Trim> parse_trim(std::string_view text);
// A time in seconds, in decimal or [H:]M:SS[.FRAC]; none for anything else.
std::optional<double> parse_time(std::string_view text);

// The samples of the part at `rate`: the first one, and how many at most (none: all to the end).
struct TrimSpan {
  uint64_t first = 0;
  std::optional<uint64_t> count;
};
TrimSpan trim_span(const Trim& trim, unsigned rate);

// Keeps the span's samples of `samples`, which start at the input's first.
void apply_trim(std::vector<float>& samples, const TrimSpan& span);

// A duration for messages and --trim suggestions, rounded down to the hundredth ("35.66").
std::string seconds_down(double seconds);

}  // namespace pcspk
