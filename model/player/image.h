// The sound inside the player's load module: the SoundHeader right after the player image, the
// sample banks from the first paragraph boundary at or after the header, and the in-place expansion
// of 4-bit samples. Each stage works on a PlayerState; the samples are in a Memory.
#pragma once

#include <cstdint>
#include <span>

#include "model/player/memory.h"
#include "player/bank_layout.h"
#include "player/state.h"

// The bank figures (kFullBank, kBankParagraphs, kBankBytes, kMaxPackedBanks, the nibbles) are the
// player's, in player/bank_layout.h.
namespace player::model {

constexpr uint16_t kParagraph = 16;
// Room for a caller that does not know the memory block (nothing is cut).
constexpr uint32_t kUnlimitedRoom = UINT32_MAX;

// Copies the fields the player reads from the header (at least kSoundHeaderSize bytes; throws
// std::invalid_argument for fewer) and builds the bank table as read.
void read_sound_header(PlayerState& s, std::span<const uint8_t> header);
// The same, from the header at the load module's offset s.sound_position.
void read_sound_header(PlayerState& s, const Memory& m);

// Places the six bank bases from the first paragraph boundary at or after the header (sound_position
// becomes that paragraph, counted from the load segment) and cuts the banks to the memory block.
void set_up_banks(PlayerState& s, const Memory& m);
// Bytes from bank base 0 to the block end (0 when bank 0 lies past it).
uint32_t room_from_bank0(const PlayerState& s, uint16_t block_end);
// Cuts the bank table so that no sample of it lies past the block end.
void fit_banks_to_block(PlayerState& s, uint16_t block_end);

// The stored bytes the expansion of a packed sound reads: banks 0 .. banks - 1, the last of them up
// to offset `last` (with bit 0 cleared, its first byte expanded). banks = 0: nothing fits.
struct Expansion {
  uint16_t banks;
  uint16_t last;
};
// What the expansion takes from the bank table as read, with `room` bytes from bank base 0 to
// write into. Meaningless for an empty table (bank count 0).
Expansion plan_expansion(const PlayerState& s, uint32_t room);
// Bytes from bank base 0 that the whole expansion writes (the two samples of its first stored
// byte included), before any cut to the memory block; 0 for an empty table.
uint32_t expansion_end(const PlayerState& s);
// The bank table after the expansion into `room` bytes, without touching any sample.
void unpack_bank_table(PlayerState& s, uint32_t room);
// Expands two 4-bit samples per stored byte into one per byte in place and rebuilds the table.
void unpack_samples(PlayerState& s, Memory& m);

}  // namespace player::model
