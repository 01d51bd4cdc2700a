/*
 * Reads option values in two layers. The parsers check the shape of the whole text by hand and let
 * std::from_chars convert it, so a text with anything left over is no number. The options
 * registered with CLI11 take their value as a string, run a parser in a callback and turn its
 * failure into a UsageError that quotes the text. The bound variable is assigned after a
 * successful parse, so a refusal leaves it unchanged. The callbacks hold that variable by
 * reference: it must outlive the command line's parsing.
 */
#include "pcspk/number_option.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>

#include "pcspk/commands.h"

namespace pcspk {

namespace {

// The cast matters: std::isdigit is undefined for a negative char, which a byte of UTF-8 text can
// be.
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The value as the user gave it, quoted when it is empty or holds spaces.
std::string shown(std::string_view text) {
  return text.empty() || text.find(' ') != std::string_view::npos ? fmt::format("\"{}\"", text) : std::string(text);
}

// Why a text is no decimal number, for the refusal.
std::string hint(std::string_view text) {
  if (text.empty()) return " (it is empty)";
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return " (hex is not read here)";
  return "";
}

}  // namespace

std::optional<int64_t> decimal_whole(std::string_view text, bool* too_large) {
  if (too_large) *too_large = false;
  std::string_view digits = text;
  // One sign is set aside for the check; in "+-5" the remaining "-5" then fails on its minus.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (!digit(c)) return std::nullopt;
  // std::from_chars takes a leading minus but no plus, so the plus is cut off here.
  const std::string_view signed_text = text[0] == '+' ? text.substr(1) : text;
  int64_t v = 0;
  const auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), v, 10);
  // 9223372036854775808, one past the largest int64_t, lands here: well formed, so it is told
  // apart from a text that is no number.
  if (error == std::errc::result_out_of_range) {
    if (too_large) *too_large = true;
    return std::nullopt;
  }
  if (error != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return v;
}

std::optional<double> decimal_number(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && digit(text[i])) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." and "-" do not.
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  const std::string whole(text[0] == '+' ? text.substr(1) : text);
  double v = 0;
  const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), v);
  // The shape alone does not bound the size: "1e999" passes the checks above and is refused here
  // as out of range.
  if (error != std::errc() || end != whole.data() + whole.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

CLI::Option* add_whole_option(CLI::App* cmd, const std::string& name, int64_t& value, int64_t low, int64_t high,
                              const std::string& help) {
  return cmd
      ->add_option_function<std::string>(
          name,
          [&value, name, low, high](const std::string& text) {
            bool too_large = false;
            const auto v = decimal_whole(text, &too_large);
            // The bounds serve the messages alone: a number that fits int64_t is stored below even
            // when it lies outside them.
            if (too_large)
              throw UsageError(fmt::format("{} {} is out of range: give a value from {} to {}", name, text, low, high));
            if (!v)
              throw UsageError(fmt::format("{} {}: give a whole number in decimal from {} to {}{}", name, shown(text),
                                           low, high, hint(text)));
            value = *v;
          },
          help)
      ->default_str(std::to_string(value))
      ->type_name("INT");
}

namespace {

double read_number(const std::string& name, const std::string& text, const std::string& accepted) {
  const auto v = decimal_number(text);
  if (!v) throw UsageError(fmt::format("{} {}: give {}{}", name, shown(text), accepted, hint(text)));
  return *v;
}

}  // namespace

CLI::Option* add_number_option(CLI::App* cmd, const std::string& name, double& value, const std::string& accepted,
                               const std::string& help) {
  return cmd
      ->add_option_function<std::string>(
          name, [&value, name, accepted](const std::string& text) { value = read_number(name, text, accepted); },
          help)
      ->default_str(fmt::format("{:g}", value))
      ->type_name("FLOAT");
}

// No default is shown here, unlike in the overload above, because the value may be empty until the
// option is given.
CLI::Option* add_number_option(CLI::App* cmd, const std::string& name, std::optional<double>& value,
                               const std::string& accepted, const std::string& help) {
  return cmd
      ->add_option_function<std::string>(
          name, [&value, name, accepted](const std::string& text) { value = read_number(name, text, accepted); },
          help)
      ->type_name("FLOAT");
}

}  // namespace pcspk
