// Command options whose values are numbers, read by pcspk itself rather than by CLI11, so that a
// refusal names the value as given and what is taken, and only decimal is read (CLI11 would read
// 0x2000 as hex, 010000 as octal, and clamp a value too large before the range check saw it).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pcspk {

// The whole number `text` writes in decimal (an optional sign, then digits; leading zeros are
// still decimal); none when it is anything else. `too_large` is set for digits past int64_t.
std::optional<int64_t> decimal_whole(std::string_view text, bool* too_large = nullptr);
// The finite number `text` writes in decimal: digits with an optional fraction and exponent
// ("1.5", "-6", "2e3"); none for anything else (hex, "inf", "nan", an empty text).
std::optional<double> decimal_number(std::string_view text);

// A whole-number option; its range [low, high] goes into the refusal of a value too large to read.
CLI::Option* add_whole_option(CLI::App* cmd, const std::string& name, int64_t& value, int64_t low, int64_t high,
                              const std::string& help);
// A decimal-number option; `accepted` says what it takes, for the refusal of anything else ("a
// number of milliseconds from 0 to 10000").
CLI::Option* add_number_option(CLI::App* cmd, const std::string& name, double& value, const std::string& accepted,
                               const std::string& help);
CLI::Option* add_number_option(CLI::App* cmd, const std::string& name, std::optional<double>& value,
                               const std::string& accepted, const std::string& help);

}  // namespace pcspk
