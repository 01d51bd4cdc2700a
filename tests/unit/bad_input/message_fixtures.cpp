#include "tests/unit/bad_input/message_fixtures.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace bad_input {
namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put(Bytes& b, const std::string& tag) { b.insert(b.end(), tag.begin(), tag.end()); }

void save(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

void write_message_fixtures(const std::filesystem::path& dir) {
  // By hand: libsndfile will not write such a header. 16-bit mono PCM, 100 frames of silence.
  constexpr uint32_t kFmtSize = 16, kPcm = 1, kChannels = 1, kBlockAlign = 2, kBits = 16, kDataBytes = 200;
  Bytes wav;
  put(wav, "RIFF");
  put(wav, 4 + 8 + kFmtSize + 8 + kDataBytes, 4);
  put(wav, "WAVE");
  put(wav, "fmt ");
  put(wav, kFmtSize, 4);
  put(wav, kPcm, 2);
  put(wav, kChannels, 2);
  put(wav, 0, 4);  // sample rate
  put(wav, 0, 4);  // bytes per second
  put(wav, kBlockAlign, 2);
  put(wav, kBits, 2);
  put(wav, "data");
  put(wav, kDataBytes, 4);
  wav.resize(wav.size() + kDataBytes, 0);
  save(dir / "rate_zero.wav", wav);

  // mov ax,4C00h / int 21h: a whole .COM program, with no header.
  save(dir / "PROG.COM", {0xB8, 0x00, 0x4C, 0xCD, 0x21});
}

}  // namespace bad_input
