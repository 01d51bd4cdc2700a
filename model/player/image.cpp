// Reading the SoundHeader, placing the banks and unpacking 4-bit samples in place.
//
// Positions in the sample area are counted from bank base 0: position p is offset p mod 65,536 of
// bank p / 65,536.
#include "model/player/image.h"

#include <stdexcept>
#include <string>

#include "player/sound_header.h"

namespace player::model {
namespace {

uint16_t word_at(std::span<const uint8_t> b, uint16_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The stored position the expansion starts from: the byte holding its last two samples.
uint32_t first_source(const Expansion& e) { return uint32_t(e.banks - 1) * kBankBytes + (e.last & ~1u); }

void rebuild_bank_table(PlayerState& s, const Expansion& e) {
  s.bank_count = uint16_t(2 * (e.banks - 1) + (e.last >> 15) + 1);
  for (uint16_t k = 0; k + 1 < s.bank_count; ++k) s.bank_lengths[k] = kFullBank;
  const uint16_t last_length = uint16_t(e.last << 1);
  s.bank_lengths[s.bank_count - 1] = last_length;
  if (last_length == 0) --s.bank_count;
}

}  // namespace

void read_sound_header(PlayerState& s, std::span<const uint8_t> header) {
  if (header.size() < kSoundHeaderSize)
    throw std::invalid_argument("a sound header has " + std::to_string(kSoundHeaderSize) + " bytes, " +
                                std::to_string(header.size()) + " given");
  s.speed_setting = word_at(header, kHeaderSpeed);
  s.volume_setting = word_at(header, kHeaderVolume);
  s.packed_flag = header[kHeaderPackedFlag];

  const uint16_t full = word_at(header, kHeaderLengthHigh);
  const uint16_t last = word_at(header, kHeaderLengthLow);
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
  s.sample_rate = word_at(header, kHeaderSampleRate);
}

void read_sound_header(PlayerState& s, const Memory& m) {
  const uint16_t pos = uint16_t(s.sound_position);
  read_sound_header(s, m.bytes(uint16_t(m.load_segment() + (pos >> 4)), uint16_t(pos & (kParagraph - 1)),
                               kSoundHeaderSize));
}

uint32_t room_from_bank0(const PlayerState& s, uint16_t block_end) {
  const uint16_t base = s.bank_bases[0];
  return block_end > base ? uint32_t(block_end - base) * kParagraph : 0;
}

// DOS may grant less memory than the sound needs (a sample length beyond the file, or a small
// machine). Playing then stops at the end of the memory block: the banks are cut there, and a bank
// that would begin past it is dropped, down to a bank count of 0 (nothing is played).
void fit_banks_to_block(PlayerState& s, uint16_t block_end) {
  const uint32_t room = room_from_bank0(s, block_end);
  for (uint16_t k = 0; k < s.bank_count; ++k) {
    const uint32_t start = uint32_t(k) * kBankBytes;
    if (start >= room) {
      s.bank_count = k;
      return;
    }
    if (start + s.bank_lengths[k] > room) {
      s.bank_lengths[k] = uint16_t(room - start);
      s.bank_count = uint16_t(k + 1);
      return;
    }
  }
}

void set_up_banks(PlayerState& s, const Memory& m) {
  s.sound_position += kSoundHeaderSize;
  const bool partial = (s.sound_position & (kParagraph - 1)) != 0;
  s.sound_position >>= 4;
  const uint16_t base = uint16_t(m.load_segment() + uint16_t(s.sound_position) + (partial ? 1 : 0));
  for (uint16_t k = 0; k < kMaxBanks; ++k) s.bank_bases[k] = uint16_t(base + k * kBankParagraphs);
  // The stored bytes that lie past the memory block are not the sound's (see fit_banks_to_block).
  fit_banks_to_block(s, m.block_end());
}

Expansion plan_expansion(const PlayerState& s, uint32_t room) {
  Expansion e{s.bank_count, s.bank_lengths[s.bank_count - 1]};
  if (e.banks > kMaxPackedBanks) {
    // More than six banks unpacked: expand only the stored bytes of the first three, which fill
    // the six banks exactly; nothing is written past bank 5.
    e = {kMaxPackedBanks, kFullBank};
  }
  // The expansion writes 2 × (its start position) + 2 bytes. When the memory block is shorter,
  // only the stored bytes whose samples fit are expanded, so nothing is written past its end, and
  // the rebuilt table plays just those.
  if (2 * first_source(e) + 2 > room) {
    if (room < 2) return {0, 0};
    const uint32_t fits = room / 2 - 1;  // the last stored position whose two samples fit
    e = {uint16_t(fits / kBankBytes + 1), uint16_t(fits | 1)};
  }
  return e;
}

uint32_t expansion_end(const PlayerState& s) {
  if (s.bank_count == 0) return 0;
  return 2 * first_source(plan_expansion(s, kUnlimitedRoom)) + 2;
}

void unpack_bank_table(PlayerState& s, uint32_t room) {
  // An empty sound has nothing to unpack (and no last bank to start from).
  if (s.bank_count == 0) return;
  const Expansion e = plan_expansion(s, room);
  if (e.banks == 0) {
    s.bank_count = 0;
    return;
  }
  rebuild_bank_table(s, e);
}

// Back to front, so that every stored byte is read before its place is written (destination =
// 2 × source).
void unpack_samples(PlayerState& s, Memory& m) {
  if (s.bank_count == 0) return;
  const Expansion e = plan_expansion(s, room_from_bank0(s, m.block_end()));
  if (e.banks == 0) {
    s.bank_count = 0;
    return;
  }
  uint16_t src_bank = uint16_t(e.banks - 1);
  uint16_t src = uint16_t(e.last & ~1u);
  uint16_t dst_bank = uint16_t(2 * src_bank + (src >> 15));
  uint16_t dst = uint16_t(src << 1);
  for (;;) {
    const uint8_t b = m.read(s.bank_bases[src_bank], src);
    m.write(s.bank_bases[dst_bank], dst, uint8_t(b & kHighNibble));  // the earlier sample
    m.write(s.bank_bases[dst_bank], uint16_t(dst + 1), uint8_t(b << kNibbleShift));
    if (dst_bank == 0 && dst == 0) break;
    // A position whose offset steps below 0 moves to the end of the bank below.
    if (src == 0) --src_bank;
    --src;
    if (dst == 0) --dst_bank;
    dst -= 2;
  }
  rebuild_bank_table(s, e);
}

}  // namespace player::model
