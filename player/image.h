// The sound inside the player's own load module: the SoundHeader right after the player image, the
// sample banks from the first paragraph boundary at or after the header, and the in-place expansion
// of 4-bit samples. All three stages work on player_state; far memory goes through dos::peek/poke.
#pragma once

#include <stdint.h>

namespace player {

// SoundHeader: 124 bytes, little-endian. Only these fields are read; nothing in it is checked.
constexpr uint16_t kSoundHeaderSize = 124;
constexpr uint16_t kHeaderLengthLow = 0x08;   // sample length in bytes as stored, low word
constexpr uint16_t kHeaderLengthHigh = 0x0A;  // ... high word: the number of full 64 KiB banks
constexpr uint16_t kHeaderSampleRate = 0x14;
constexpr uint16_t kHeaderPackedFlag = 0x77;
constexpr uint16_t kHeaderSpeed = 0x78;
constexpr uint16_t kHeaderVolume = 0x7A;

constexpr uint8_t kPackedFlag = 1;            // exactly 1: two 4-bit samples per byte
constexpr uint8_t kHighNibble = 0xF0;

constexpr uint16_t kFullBank = 0xFFFF;        // bank length of a full bank (65,535 samples played)
constexpr uint16_t kBankParagraphs = 0x1000;  // 64 KiB
constexpr uint16_t kParagraph = 16;
constexpr uint16_t kPspBlockEnd = 0x0002;     // PSP word: first paragraph past the memory block
// A packed sound of more than this many stored banks would unpack past the six banks.
constexpr uint16_t kMaxPackedBanks = 3;

// Bytes from bank base 0 to the end of the program's memory block (0 when bank 0 lies past it).
uint32_t room_from_bank0();
// Cuts the BankTable so that no sample of it lies past the end of the memory block.
void fit_banks_to_block();

}  // namespace player

extern "C" {
void read_sound_header();
void set_up_banks();
void unpack_samples();
}
