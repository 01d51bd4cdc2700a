#include "tests/emu/player_platform/platform.h"

namespace platform_test {
namespace {
constexpr uint16_t kRate = 5000;
constexpr uint32_t kSamples = 7500;

// The replacement service at 0050:0000 (below the PSP, above the BIOS data area, unused), its notes
// of the call at 0050:0040 and its configuration table at 0050:0030.
constexpr uint16_t kShimSegment = 0x0050;
constexpr uint8_t kNotesAt = 0x40;
constexpr uint8_t kTableAt = 0x30;
constexpr uint32_t kShim = uint32_t(kShimSegment) * 16;

uint8_t lo(uint16_t v) { return uint8_t(v); }
uint8_t hi(uint16_t v) { return uint8_t(v >> 8); }
}  // namespace

void install_int15(pcsim::Machine& m, Int15 kind, uint8_t value) {
  const pcsim::FarAddress bios = m.vector(kIntSystem);
  std::vector<uint8_t> code = {
      0x2E, 0x8C, 0x06, kNotesAt, 0x00,      // mov cs:[notes], es
      0x2E, 0x89, 0x1E, kNotesAt + 2, 0x00,  // mov cs:[notes + 2], bx
      0x2E, 0xA3, kNotesAt + 4, 0x00,        // mov cs:[notes + 4], ax
  };
  std::vector<uint8_t> rest;
  switch (kind) {
    case Int15::ChainMasking:
      rest = {0x50,                                 // push ax
              0xE4, 0x21, 0x0C, value, 0xE6, 0x21,  // in al, 21h; or al, value; out 21h, al
              0x58,                                    // pop ax
              0xEA, lo(bios.off), hi(bios.off), lo(bios.seg), hi(bios.seg)};  // jmp far bios
      break;
    case Int15::TableWithCarry:
      rest = {0xBB, kTableAt, 0x00,  // mov bx, table
              0x0E, 0x07,            // push cs; pop es
              0xB4, 0x00,            // mov ah, 0
              0xF9,                  // stc
              0xCA, 0x02, 0x00};     // retf 2: the flags as set here
      break;
    case Int15::NoTableNoCarry:
      rest = {0xB4, 0x00, 0xF8, 0xCA, 0x02, 0x00};  // mov ah, 0; clc; retf 2
      break;
  }
  code.insert(code.end(), rest.begin(), rest.end());
  m.write(kShim, code);
  const std::vector<uint8_t> table = {0x08, 0x00, value, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  m.write(kShim + kTableAt, table);
  const std::vector<uint8_t> vector = {0x00, 0x00, lo(kShimSegment), hi(kShimSegment)};
  m.write(4u * kIntSystem, vector);
}

Int15Call int15_call(const pcsim::Machine& m) {
  return {m.read16(kShim + kNotesAt), m.read16(kShim + kNotesAt + 2), m.read16(kShim + kNotesAt + 4)};
}

pcsim::Config config_for(Mode mode) {
  pcsim::Config c;
  c.ips = mode == Mode::Fast ? play_rig::kFastIps : play_rig::kNormalIps;
  c.max_seconds = 30;
  return c;
}

const char* mode_name(Mode mode) { return mode == Mode::Fast ? "WordCount" : "ByteCount"; }

play_rig::Sound test_sound() { return play_rig::tones_sound(kSamples, kRate); }

// The play loops' entry-read displacements name the pulse page in play (select_page writes them):
// they are not compared here; the drift tests check them.
std::vector<uint8_t> code_now(const play_rig::Player& p) {
  std::vector<uint8_t> code =
      p.machine().read(uint32_t(p.machine().load_segment()) * 16, play_rig::symbols().at("__code_end"));
  const auto& image = play_rig::player_image();
  for (const char* page : {"play_page", "wide_page"}) {
    const uint32_t at = play_rig::symbols().at(page);
    code[at] = image[at];
    code[at + 1] = image[at + 1];
  }
  return code;
}

std::vector<uint8_t> code_as_built() {
  const auto& image = play_rig::player_image();
  return {image.begin(), image.begin() + play_rig::symbols().at("__code_end")};
}

pcsim::FarAddress far_symbol(const play_rig::Player& p, const char* symbol) {
  return {uint16_t(play_rig::symbols().at(symbol)), p.machine().load_segment()};
}

}  // namespace platform_test
