#include "pcspk/trim.h"

#include <fmt/format.h>

#include <cmath>

#include "pcspk/number_option.h"

namespace pcspk {

namespace {

constexpr double kSecondsPerMinute = 60;
constexpr int kMostColonParts = 3;  // H:M:S

}  // namespace

std::optional<double> parse_time(std::string_view text) {
  // [H:]M:SS[.FRAC]: whole hours and minutes, seconds below 60 after a colon.
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (parts.size() > kMostColonParts) return std::nullopt;
  const auto seconds = decimal_number(parts.back());
  if (!seconds || *seconds < 0 || parts.back()[0] == '+' || parts.back()[0] == '-') return std::nullopt;
  if (parts.size() > 1 && *seconds >= kSecondsPerMinute) return std::nullopt;
  double total = *seconds, unit = kSecondsPerMinute;
  for (std::size_t i = parts.size() - 1; i-- > 0; unit *= kSecondsPerMinute) {
    const auto whole = decimal_whole(parts[i]);
    if (!whole || *whole < 0 || parts[i][0] == '+') return std::nullopt;
    if (i > 0 && *whole >= kSecondsPerMinute) return std::nullopt;  // minutes after hours
    total += double(*whole) * unit;
  }
  return std::isfinite(total) ? std::optional<double>(total) : std::nullopt;
}

std::optional<Trim> parse_trim(std::string_view text) {
  const std::size_t comma = text.find(',');
  const auto start = parse_time(text.substr(0, comma));
  if (!start) return std::nullopt;
  Trim t{*start, std::nullopt};
  if (comma == std::string_view::npos) return t;
  const auto length = parse_time(text.substr(comma + 1));
  if (!length || *length <= 0) return std::nullopt;
  t.length = length;
  return t;
}

TrimSpan trim_span(const Trim& trim, unsigned rate) {
  TrimSpan s;
  s.first = uint64_t(std::llround(trim.start * rate));
  if (trim.length) s.count = std::max<uint64_t>(1, uint64_t(std::llround(*trim.length * rate)));
  return s;
}

void apply_trim(std::vector<float>& samples, const TrimSpan& span) {
  if (span.first >= samples.size()) {
    samples.clear();
    return;
  }
  samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(span.first));
  if (span.count && samples.size() > *span.count) samples.resize(std::size_t(*span.count));
}

std::string seconds_down(double seconds) { return fmt::format("{:.2f}", std::floor(seconds * 100) / 100); }

}  // namespace pcspk
