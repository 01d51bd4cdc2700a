// Reading a DOS program or sound image whole, for pcspk info and pcspk run. Whatever the path
// names (a folder, a device, a pipe, a file of gigabytes), the result is its bytes or a UserError
// that says why not; reading stops at a bound far above any program an MZ header can describe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcspk {

// The most an MZ header's size fields cover: 65,535 pages of 512 bytes. A sound image is never
// longer; a larger file is refused rather than read into memory.
constexpr uint64_t kMaxProgramFile = 0xFFFFull * 512;

// `action` begins the message of a refusal: "cannot read", "cannot run".
std::vector<uint8_t> read_program_file(const std::string& path, const char* action);
// The same from standard input (read to its end), for a command that takes - as the program.
std::vector<uint8_t> read_program_stdin(const char* action);

}  // namespace pcspk
