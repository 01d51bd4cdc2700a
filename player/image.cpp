// Reading the SoundHeader, placing the banks and unpacking 4-bit samples in place.
//
// Positions in the sample area are counted from bank base 0: position p is offset p mod 65,536 of
// bank p / 65,536. The load module begins at CS (one segment from offset 0).
#include "player/image.h"

#include "dos/dos.h"
#include "player/state.h"

namespace player {
namespace {

uint16_t header_word(uint16_t field) {
  const uint16_t pos = uint16_t(player_state.sound_position);
  return dos::peekw(uint16_t(dos::cs() + (pos >> 4)), uint16_t((pos & (kParagraph - 1)) + field));
}

uint8_t header_byte(uint16_t field) {
  const uint16_t pos = uint16_t(player_state.sound_position);
  return dos::peekb(uint16_t(dos::cs() + (pos >> 4)), uint16_t((pos & (kParagraph - 1)) + field));
}

constexpr uint32_t kBankBytes = 0x10000;

}  // namespace

uint32_t room_from_bank0() {
  const PlayerState& ps = player_state;
  const uint16_t block_end = dos::peekw(player_psp, kPspBlockEnd);
  const uint16_t base = ps.bank_bases[0];
  return block_end > base ? uint32_t(block_end - base) * kParagraph : 0;
}

// DOS may grant less memory than the sound needs (a sample length beyond the file, or a small
// machine). Playing then stops at the end of the memory block: the banks are cut there, and a bank
// that would begin past it is dropped, down to a bank count of 0 (nothing is played).
void fit_banks_to_block() {
  PlayerState& ps = player_state;
  const uint32_t room = room_from_bank0();
  for (uint16_t k = 0; k < ps.bank_count; ++k) {
    const uint32_t start = uint32_t(k) * kBankBytes;
    if (start >= room) {
      ps.bank_count = k;
      return;
    }
    if (start + ps.bank_lengths[k] > room) {
      ps.bank_lengths[k] = uint16_t(room - start);
      ps.bank_count = uint16_t(k + 1);
      return;
    }
  }
}

}  // namespace player

using namespace player;

extern "C" void read_sound_header() {
  PlayerState& s = player_state;
  s.speed_setting = header_word(kHeaderSpeed);
  s.volume_setting = header_word(kHeaderVolume);
  s.packed_flag = header_byte(kHeaderPackedFlag);

  const uint16_t full = header_word(kHeaderLengthHigh);
  const uint16_t last = header_word(kHeaderLengthLow);
  if (full >= kMaxBanks) {
    // A sound of more than six banks plays its first six: the bank table holds no more, and
    // nothing beyond it is touched.
    for (uint16_t k = 0; k < kMaxBanks; ++k) s.bank_lengths[k] = kFullBank;
    s.bank_count = kMaxBanks;
  } else {
    for (uint16_t k = 0; k < full; ++k) s.bank_lengths[k] = kFullBank;
    s.bank_count = uint16_t(full + 1);
    s.bank_lengths[full] = last;
    // An empty last bank is dropped. For an empty sound this leaves a bank count of 0, which the
    // later stages take as "nothing to play".
    if (last == 0) --s.bank_count;
  }
  s.last_bank_length = last;
  s.sample_rate = header_word(kHeaderSampleRate);
}

extern "C" void set_up_banks() {
  PlayerState& s = player_state;
  s.sound_position += kSoundHeaderSize;
  const bool partial = (s.sound_position & (kParagraph - 1)) != 0;
  s.sound_position >>= 4;
  const uint16_t base = uint16_t(dos::cs() + uint16_t(s.sound_position) + (partial ? 1 : 0));
  for (uint16_t k = 0; k < kMaxBanks; ++k) s.bank_bases[k] = uint16_t(base + k * kBankParagraphs);
  // The stored bytes that lie past the memory block are not the sound's (see fit_banks_to_block).
  fit_banks_to_block();
}

// Expands two 4-bit samples per stored byte into one sample per byte, back to front, so that every
// stored byte is read before its place is written (destination = 2 × source), and rebuilds the
// BankTable for the result.
extern "C" void unpack_samples() {
  PlayerState& s = player_state;
  // An empty sound has nothing to unpack (and no last bank to start from).
  if (s.bank_count == 0) return;

  uint16_t banks = s.bank_count;
  uint16_t last = s.bank_lengths[banks - 1];
  if (banks > kMaxPackedBanks) {
    // More than six banks unpacked: expand only the stored bytes of the first three, which fill
    // the six banks exactly; nothing is written past bank 5.
    banks = kMaxPackedBanks;
    last = kFullBank;
  }
  // The expansion writes 2 × (its start position) + 2 bytes. When the memory block is shorter,
  // only the stored bytes whose samples fit are expanded, so nothing is written past its end, and
  // the rebuilt table plays just those.
  const uint32_t start = uint32_t(banks - 1) * 0x10000 + (last & ~1u);
  const uint32_t room = room_from_bank0();
  if (2 * start + 2 > room) {
    if (room < 2) {
      s.bank_count = 0;
      return;
    }
    const uint32_t fits = room / 2 - 1;  // the last stored position whose two samples fit
    banks = uint16_t(fits / 0x10000 + 1);
    last = uint16_t(fits | 1);
  }

  uint16_t src_bank = uint16_t(banks - 1);
  uint16_t src = uint16_t(last & ~1u);
  uint16_t dst_bank = uint16_t(2 * src_bank + (src >> 15));
  uint16_t dst = uint16_t(src << 1);
  for (;;) {
    const uint8_t b = dos::peekb(s.bank_bases[src_bank], src);
    dos::pokeb(s.bank_bases[dst_bank], dst, uint8_t(b & kHighNibble));  // the earlier sample
    dos::pokeb(s.bank_bases[dst_bank], uint16_t(dst + 1), uint8_t(b << 4));
    if (dst_bank == 0 && dst == 0) break;
    // A position whose offset steps below 0 moves to the end of the bank below.
    if (src == 0) --src_bank;
    --src;
    if (dst == 0) --dst_bank;
    dst -= 2;
  }

  s.bank_count = uint16_t(2 * (banks - 1) + (last >> 15) + 1);
  for (uint16_t k = 0; k + 1 < s.bank_count; ++k) s.bank_lengths[k] = kFullBank;
  const uint16_t last_length = uint16_t(last << 1);
  s.bank_lengths[s.bank_count - 1] = last_length;
  if (last_length == 0) --s.bank_count;
}
