// Helpers for the pcspk tests: a stand-in player image, a model of what the player does with a
// sound's stored bytes (written from its rules, independently of pcspk's own code), audio fixtures
// written with libsndfile, and running the built pcspk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pcsim/symbols.h"

namespace pcspk_test {

// A flat "player" of `size` bytes (a recognisable pattern) and the symbols a real one carries.
struct FakePlayer {
  std::vector<uint8_t> image;
  pcsim::SymbolTable symbols;
};
FakePlayer fake_player(uint32_t size, uint32_t min_alloc = 0);

// The samples the player plays from `stored` sample bytes: the bank table from the sample length,
// the in-place expansion of a packed sound back to front, and bank k played from offset 0 for its
// length. Nothing when the sound needs more than six banks.
std::optional<std::vector<uint8_t>> played_by_player(const std::vector<uint8_t>& stored, bool packed);

// What 4-bit packing keeps of an 8-bit sample: the nearest of 0x00, 0x10, … 0xF0.
uint8_t as_nibble_level(uint8_t sample);

// Writes a WAV fixture of 16-bit samples, interleaved channels.
void write_wav(const std::filesystem::path& path, int rate, int channels, const std::vector<int16_t>& frames);

// A fresh empty folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct Result {
  int status = -1;
  std::string out, err;
};
// Runs the built pcspk with these arguments (each quoted for the shell).
Result run_pcspk(const std::vector<std::string>& args);
// The same with `cwd` as the current folder.
Result run_pcspk_in(const std::filesystem::path& cwd, const std::vector<std::string>& args);

std::vector<uint8_t> read_file(const std::filesystem::path& path);

// pcspk's stderr without the warnings that the XT plays the sound with few pulse widths, which
// make gives at every rate with an inaudible carrier (the XT needs a carrier under some 19.3 kHz
// for 4 widths): what is left are the warnings a test of something else looks for.
std::string without_xt_widths_warnings(const std::string& err);

}  // namespace pcspk_test
