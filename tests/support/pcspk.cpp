/*
 * Gives tests of pcspk their inputs, runs the built program and supplies results to compare with.
 * run_pcspk goes through run_pcspk_in, which quotes the arguments into one shell command, sends
 * both output streams to files in a TempDir of its own and reads them back into a Result. Expected
 * samples come from played_by_player, which works on plain bytes without calling pcspk. Setup
 * failures in write_wav and TempDir are thrown as std::runtime_error.
 */
#include "tests/support/pcspk.h"

#include <fmt/format.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace pcspk_test {
namespace fs = std::filesystem;

FakePlayer fake_player(uint32_t size, uint32_t min_alloc) {
  FakePlayer p;
  p.image.resize(size);
  for (uint32_t i = 0; i < size; ++i) p.image[i] = uint8_t(0xC3 ^ i);
  // __sound_position equals the image size, so the sound belongs directly behind the image's last
  // byte.
  p.symbols = pcsim::SymbolTable::parse(fmt::format(
      "00000010 T _start\n00000100 A __mz_stack_para\n00000400 A __mz_stack_pointer\n{:08x} A __mz_min_alloc\n"
      "0000ffff A __mz_max_alloc\n{:08x} A __sound_position\n",
      min_alloc, size));
  return p;
}

std::optional<std::vector<uint8_t>> played_by_player(const std::vector<uint8_t>& stored, bool packed) {
  constexpr uint32_t kBank = 0x10000;
  const uint32_t length = uint32_t(stored.size());
  uint32_t high = length >> 16, low = length & 0xFFFF;
  // Exactly 0x60000 bytes still fit, as six full banks with no remainder.
  if (high > 6 || (high == 6 && low != 0)) return std::nullopt;
  // A full bank plays 65,535 of its 65,536 bytes, the most a 16-bit length holds: 0x18000 stored
  // bytes give lengths 0xFFFF and 0x8000.
  std::vector<uint16_t> lengths(high, 0xFFFF);
  if (low) lengths.push_back(uint16_t(low));

  std::vector<uint8_t> area(8 * kBank, 0xEE);  // 0xEE: never written by the sound
  std::copy(stored.begin(), stored.end(), area.begin());
  if (packed && !lengths.empty()) {
    const uint32_t c = uint32_t(lengths.size());
    const uint32_t last = lengths.back();
    if (c > 3) return std::nullopt;
    uint32_t s = (c - 1) * kBank + (last & ~1u);
    // Going down is what makes expansion in place work: d = 2 * s is never below s, so a write
    // cannot hit a packed byte still to be read. At s = 0 both meet, hence the copy in b. With an
    // even last length the first byte read lies one past the sound, and its two samples fall
    // beyond the played length.
    for (uint32_t d = 2 * s;; --s, d -= 2) {
      const uint8_t b = area[s];
      area[d] = uint8_t(b & 0xF0);
      area[d + 1] = uint8_t(b << 4);
      if (d == 0) break;
    }
    // Doubling a last length of 0x9000 gives 0x12000: one full bank more and a remainder of
    // 0x2000. At 0x8000 the remainder is 0, and no empty bank is added.
    const uint32_t count = 2 * (c - 1) + (last >> 15) + 1;
    const uint16_t last_length = uint16_t(2 * last);
    lengths.assign(count - 1, 0xFFFF);
    if (last_length) lengths.push_back(last_length);
  }
  if (lengths.size() > 6) return std::nullopt;
  std::vector<uint8_t> played;
  for (std::size_t k = 0; k < lengths.size(); ++k)
    played.insert(played.end(), area.begin() + std::ptrdiff_t(k * kBank),
                  area.begin() + std::ptrdiff_t(k * kBank + lengths[k]));
  return played;
}

// Rounds to the nearest step: 0x17 gives 0x10 and 0x18 gives 0x20. From 0xF8 up the quotient is
// 16, which the cap holds at 0xF0.
uint8_t as_nibble_level(uint8_t sample) { return uint8_t(std::min(15, (sample + 8) / 16) * 16); }

void write_wav(const fs::path& path, int rate, int channels, const std::vector<int16_t>& frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error(std::string("cannot write fixture: ") + sf_strerror(nullptr));
  const sf_count_t n = sf_count_t(frames.size() / std::size_t(channels));
  const sf_count_t written = sf_writef_short(f, frames.data(), n);
  sf_close(f);
  if (written != n) throw std::runtime_error("short write of fixture " + path.string());
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "pcspk-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  // mkdtemp has replaced the X's in pattern by now, so the path is taken after the call.
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken permissions away, which would stop the removal. Each folder gets them
  // back before the iterator descends into it, and the error code keeps exceptions out of the
  // destructor.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

namespace {

std::string quoted(const std::string& s) {
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // reopens them: it's becomes 'it'\''s'.
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

Result run_pcspk(const std::vector<std::string>& args) { return run_pcspk_in(fs::current_path(), args); }

Result run_pcspk_in(const fs::path& cwd, const std::vector<std::string>& args) {
  TempDir io;
  // The cd comes first, so relative paths among the arguments resolve against cwd.
  std::string command = "cd " + quoted(cwd.string()) + " && " + quoted(PCSPK_BINARY);
  for (const auto& a : args) command += " " + quoted(a);
  command += " >" + quoted((io / "out").string()) + " 2>" + quoted((io / "err").string()) + " </dev/null";
  const int raw = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(io / "out");
  r.err = slurp(io / "err");
  return r;
}

std::string without_xt_widths_warnings(const std::string& err) {
  const std::string warning = "pcspk: warning: ";
  const std::string xt = "the XT (";
  const std::string few = "pulse width";
  std::string out;
  std::size_t at = 0;
  for (std::size_t w; (w = err.find(warning, at)) != std::string::npos;) {
    const std::size_t end = err.find('\n', w);
    const std::size_t next = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(w, next - w);
    out += err.substr(at, w - at);
    // Both phrases must be on the line for it to be dropped; other warnings and the text between
    // them are kept in order.
    if (line.find(xt) == std::string::npos || line.find(few) == std::string::npos) out += line;
    at = next;
  }
  return out + err.substr(std::min(at, err.size()));
}

std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace pcspk_test
