// The sound image: the player image followed by a SoundHeader, the samples and a trailing block, in
// one MZ executable that plays itself. This is the host side of the format: the header as bytes, the
// whole file as pcspk make writes it, and the BankTable the player will build from a header.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "pcsim/mz.h"
#include "pcsim/symbols.h"
#include "player/bank_layout.h"
#include "player/sound_header.h"
#include "player/state.h"

namespace pcspk {

// The 124-byte header between the player image and the samples. Every field is kept, including the
// ones the player never reads, so that a header decodes and encodes back to the same bytes. The
// offsets and values the player reads are its own (player/sound_header.h).
struct SoundHeader {
  static constexpr std::size_t kSize = player::kSoundHeaderSize;
  static constexpr std::array<uint8_t, 5> kMagic = {'S', 'O', 'U', 'N', 'D'};
  static constexpr uint8_t kEndOfFileMark = 0x1A;
  static constexpr std::size_t kReservedSize = 91;
  static constexpr uint8_t kPacked = player::kPackedFlag;  // exactly 1 means two 4-bit samples per byte
  static constexpr uint16_t kDefaultSpeed = 106;
  // Full scale, the level table the identity: every one of the 128 levels the player reads is used, and
  // the sound is as loud as at 200 (within 0.2 dB) with 7 dB less noise (bench/README.md).
  static constexpr uint16_t kDefaultVolume = 100;

  // Byte offsets within the header.
  static constexpr std::size_t kMagicAt = 0x00;
  static constexpr std::size_t kEndOfFileMarkAt = 0x05;
  static constexpr std::size_t kWord06At = 0x06;
  static constexpr std::size_t kSampleLengthAt = player::kHeaderLengthLow;  // a dword
  static constexpr std::size_t kDword0CAt = 0x0C;
  static constexpr std::size_t kLengthCopyAt = 0x10;
  static constexpr std::size_t kSampleRateAt = player::kHeaderSampleRate;
  static constexpr std::size_t kWord16At = 0x16;
  static constexpr std::size_t kWord18At = 0x18;
  static constexpr std::size_t kWord1AAt = 0x1A;
  static constexpr std::size_t kReservedAt = 0x1C;
  static constexpr std::size_t kPackedFlagAt = player::kHeaderPackedFlag;
  static constexpr std::size_t kSpeedAt = player::kHeaderSpeed;
  static constexpr std::size_t kVolumeAt = player::kHeaderVolume;

  std::array<uint8_t, 5> magic = kMagic;
  uint8_t end_of_file_mark = kEndOfFileMark;
  uint16_t word_06 = 0;
  uint32_t sample_length = 0;  // bytes of sample data as stored (a packed sound holds twice as many samples)
  uint32_t dword_0c = 0;
  uint32_t length_copy = 0;  // the sample length again; the player does not read it
  uint16_t sample_rate = 0;  // samples per second
  uint16_t word_16 = 0;
  uint16_t word_18 = 20;
  uint16_t word_1a = 4;
  std::array<uint8_t, kReservedSize> reserved{};
  uint8_t packed_flag = kPacked;
  uint16_t speed = kDefaultSpeed;    // indexes the speed table by speed / 10
  uint16_t volume = kDefaultVolume;  // 100 leaves the levels as recorded; above 200 counts as 200

  bool packed() const { return packed_flag == kPacked; }
  bool magic_ok() const { return magic == kMagic; }
  bool operator==(const SoundHeader&) const = default;
};

// A header for `stored_bytes` bytes of samples with the values our images carry in the fields the
// player does not read.
SoundHeader make_sound_header(uint32_t stored_bytes, uint16_t sample_rate, bool packed, uint16_t speed,
                              uint16_t volume);

std::array<uint8_t, SoundHeader::kSize> encode_sound_header(const SoundHeader& h);
// Reads a header from the first 124 bytes; throws std::invalid_argument if fewer are given.
SoundHeader decode_sound_header(std::span<const uint8_t> bytes);

// The banks the player plays from: up to six 64 KiB windows of one sample area. A full bank has
// length 0xFFFF and plays 65,535 of its 65,536 bytes.
struct BankTable {
  static constexpr uint32_t kMaxBanks = player::kMaxBanks;
  static constexpr uint16_t kFullBank = player::kFullBank;
  static constexpr uint32_t kBankBytes = player::kBankBytes;

  std::vector<uint16_t> lengths;  // one entry per bank in use

  uint32_t count() const { return uint32_t(lengths.size()); }
  uint64_t samples_played() const;
  bool operator==(const BankTable&) const = default;
};

// The tables below are the player model's (model/player/image.h), before any cut to the memory DOS
// grants, which is not known here.
//
// The table as the player's header reader leaves it: the high word of the sample length counts full
// banks, the low word is the length of the bank after them, and an empty last bank is dropped. For
// an unpacked sound this is the table it plays; for a packed one it describes the stored bytes.
// A sound of more than six banks keeps its first six, full.
BankTable banks_as_read(uint32_t sample_length);
// The table after the player expands a packed sound in place (from the table as read, with c banks
// and last length L): 2(c−1) + bit 15 of L + 1 banks, the last of length 2L mod 65536, dropped if 0.
// More than three stored banks expand as three full ones, into six banks. An empty table stays
// empty.
BankTable banks_after_unpacking(const BankTable& as_read);
// True when the sound's stored bytes need more banks than the player keeps.
bool longer_than_banks(const SoundHeader& h);
// The table the player plays: unpacked for a packed header, as read otherwise.
BankTable banks_played(const SoundHeader& h);

// Load-module offset of the sample area: the first 16-byte boundary at or after the header's end.
uint32_t sample_area_offset(uint32_t sound_position);
// Bytes from the start of the sample area that the player reads or writes for this header: every
// bank it plays as a whole 64 KiB window, and for a packed sound the two bytes the expansion writes
// for the byte right after the stored data. 0 for an empty sound.
uint32_t sample_area_extent(const SoundHeader& h);

// The whole sound image file for a player image (its symbol table gives the entry, the stack, the
// allocation and __sound_position, which must equal the image's size), a header written as given,
// and the stored sample bytes. Layout: MZ header, player image, SoundHeader, padding up to the next
// 16-byte boundary (none for a player whose header ends on one: the player plays from there), the
// samples, 1,000 zero bytes. The MZ size fields cover the whole file, and the minimum allocation is
// what the sample area needs beyond the load module, so DOS refuses to start the image when it
// cannot grant that memory. Throws std::invalid_argument for a player image the format cannot hold.
std::vector<uint8_t> assemble_sound_image(std::span<const uint8_t> player_image, const pcsim::SymbolTable& player,
                                          const SoundHeader& header, std::span<const uint8_t> samples);

constexpr std::size_t kTrailingBlockSize = 1000;

// Paragraphs (16 bytes) beyond a load module of `module_size` bytes that the player needs for the
// sample area of `h` with its header at `sound_position`.
uint16_t min_alloc_for(uint32_t sound_position, const SoundHeader& h, uint32_t module_size);

}  // namespace pcspk
