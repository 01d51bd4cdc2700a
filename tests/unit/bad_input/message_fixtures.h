// Inputs whose refusal once came with a message a user could not act on: a WAV header that gives a
// sample rate of 0 (libsndfile spoke of its internals), and a .COM program (refused as a broken MZ).
#pragma once

#include <filesystem>

namespace bad_input {

// Writes rate_zero.wav and PROG.COM into `dir`.
void write_message_fixtures(const std::filesystem::path& dir);

}  // namespace bad_input
