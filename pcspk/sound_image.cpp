#include "pcspk/sound_image.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "model/player/image.h"

namespace pcspk {
namespace {

constexpr uint32_t kParagraph = 16;
constexpr uint32_t kMaxPackedBanks = player::kMaxPackedBanks;  // stored banks that unpack into six

uint16_t word_at(std::span<const uint8_t> b, std::size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t dword_at(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t(word_at(b, at)) | (uint32_t(word_at(b, at + 2)) << 16);
}
void put_word(std::span<uint8_t> b, std::size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put_dword(std::span<uint8_t> b, std::size_t at, uint32_t v) {
  put_word(b, at, uint16_t(v));
  put_word(b, at + 2, uint16_t(v >> 16));
}

uint32_t paragraphs_for(uint64_t bytes) { return uint32_t((bytes + kParagraph - 1) / kParagraph); }

}  // namespace

SoundHeader make_sound_header(uint32_t stored_bytes, uint16_t sample_rate, bool packed, uint16_t speed,
                              uint16_t volume) {
  SoundHeader h;
  h.sample_length = stored_bytes;
  h.length_copy = stored_bytes;
  h.sample_rate = sample_rate;
  h.packed_flag = packed ? SoundHeader::kPacked : 0;
  h.speed = speed;
  h.volume = volume;
  return h;
}

std::array<uint8_t, SoundHeader::kSize> encode_sound_header(const SoundHeader& h) {
  std::array<uint8_t, SoundHeader::kSize> b{};
  std::copy(h.magic.begin(), h.magic.end(), b.begin() + SoundHeader::kMagicAt);
  b[SoundHeader::kEndOfFileMarkAt] = h.end_of_file_mark;
  put_word(b, SoundHeader::kWord06At, h.word_06);
  put_dword(b, SoundHeader::kSampleLengthAt, h.sample_length);
  put_dword(b, SoundHeader::kDword0CAt, h.dword_0c);
  put_dword(b, SoundHeader::kLengthCopyAt, h.length_copy);
  put_word(b, SoundHeader::kSampleRateAt, h.sample_rate);
  put_word(b, SoundHeader::kWord16At, h.word_16);
  put_word(b, SoundHeader::kWord18At, h.word_18);
  put_word(b, SoundHeader::kWord1AAt, h.word_1a);
  std::copy(h.reserved.begin(), h.reserved.end(), b.begin() + SoundHeader::kReservedAt);
  b[SoundHeader::kPackedFlagAt] = h.packed_flag;
  put_word(b, SoundHeader::kSpeedAt, h.speed);
  put_word(b, SoundHeader::kVolumeAt, h.volume);
  return b;
}

SoundHeader decode_sound_header(std::span<const uint8_t> b) {
  if (b.size() < SoundHeader::kSize)
    throw std::invalid_argument("a sound header needs " + std::to_string(SoundHeader::kSize) + " bytes, " +
                                std::to_string(b.size()) + " given");
  SoundHeader h;
  std::copy_n(b.begin() + SoundHeader::kMagicAt, h.magic.size(), h.magic.begin());
  h.end_of_file_mark = b[SoundHeader::kEndOfFileMarkAt];
  h.word_06 = word_at(b, SoundHeader::kWord06At);
  h.sample_length = dword_at(b, SoundHeader::kSampleLengthAt);
  h.dword_0c = dword_at(b, SoundHeader::kDword0CAt);
  h.length_copy = dword_at(b, SoundHeader::kLengthCopyAt);
  h.sample_rate = word_at(b, SoundHeader::kSampleRateAt);
  h.word_16 = word_at(b, SoundHeader::kWord16At);
  h.word_18 = word_at(b, SoundHeader::kWord18At);
  h.word_1a = word_at(b, SoundHeader::kWord1AAt);
  std::copy_n(b.begin() + SoundHeader::kReservedAt, h.reserved.size(), h.reserved.begin());
  h.packed_flag = b[SoundHeader::kPackedFlagAt];
  h.speed = word_at(b, SoundHeader::kSpeedAt);
  h.volume = word_at(b, SoundHeader::kVolumeAt);
  return h;
}

uint64_t BankTable::samples_played() const { return std::accumulate(lengths.begin(), lengths.end(), uint64_t{0}); }

namespace {

// The model's state with a bank table, and the table back.
player::PlayerState with_banks(const BankTable& t) {
  if (t.count() > BankTable::kMaxBanks)
    throw std::invalid_argument("a bank table of " + std::to_string(t.count()) + " banks; the player keeps " +
                                std::to_string(BankTable::kMaxBanks));
  player::PlayerState s = player::kStartState;
  s.bank_count = uint16_t(t.count());
  for (uint32_t k = 0; k < t.count(); ++k) s.bank_lengths[k] = t.lengths[k];
  return s;
}
BankTable banks_of(const player::PlayerState& s) {
  BankTable t;
  // Each length copied first: a packed field is no place to bind push_back's reference to.
  for (uint16_t k = 0; k < s.bank_count; ++k) t.lengths.push_back(uint16_t{s.bank_lengths[k]});
  return t;
}

}  // namespace

BankTable banks_as_read(uint32_t sample_length) {
  SoundHeader h;
  h.sample_length = sample_length;
  player::PlayerState s = player::kStartState;
  player::model::read_sound_header(s, encode_sound_header(h));
  return banks_of(s);
}

BankTable banks_after_unpacking(const BankTable& as_read) {
  player::PlayerState s = with_banks(as_read);
  player::model::unpack_bank_table(s, player::model::kUnlimitedRoom);
  return banks_of(s);
}

bool longer_than_banks(const SoundHeader& h) {
  const uint64_t stored = h.sample_length;
  const uint64_t limit = uint64_t(h.packed() ? kMaxPackedBanks : BankTable::kMaxBanks) * BankTable::kBankBytes;
  return stored > limit;
}

BankTable banks_played(const SoundHeader& h) {
  BankTable read = banks_as_read(h.sample_length);
  return h.packed() ? banks_after_unpacking(read) : read;
}

uint32_t sample_area_offset(uint32_t sound_position) {
  return paragraphs_for(uint64_t(sound_position) + SoundHeader::kSize) * kParagraph;
}

uint32_t sample_area_extent(const SoundHeader& h) {
  const BankTable read = banks_as_read(h.sample_length);
  if (read.lengths.empty()) return 0;
  if (!h.packed()) return read.count() * BankTable::kBankBytes;
  // The expansion writes the two samples of its first stored byte, which for an even last length
  // lies just past the stored data, and for L = 0x8000 past the last bank.
  return std::max(banks_after_unpacking(read).count() * BankTable::kBankBytes,
                  player::model::expansion_end(with_banks(read)));
}

uint16_t min_alloc_for(uint32_t sound_position, const SoundHeader& h, uint32_t module_size) {
  const uint64_t needed_end = uint64_t(sample_area_offset(sound_position)) + sample_area_extent(h);
  const uint32_t needed = paragraphs_for(needed_end);
  const uint32_t loaded = paragraphs_for(module_size);  // DOS loads the module into whole paragraphs
  if (needed <= loaded) return 0;
  return uint16_t(std::min<uint32_t>(needed - loaded, 0xFFFF));
}

std::vector<uint8_t> assemble_sound_image(std::span<const uint8_t> player_image, const pcsim::SymbolTable& player,
                                          const SoundHeader& header, std::span<const uint8_t> samples) {
  const uint32_t position = uint32_t(player_image.size());
  if (auto declared = player.find("__sound_position"); declared && *declared != position)
    throw std::invalid_argument("the player says its sound header lies at offset " + std::to_string(*declared) +
                                ", but its image is " + std::to_string(position) + " bytes long");
  const uint32_t area = sample_area_offset(position);
  const uint64_t module_size = uint64_t(area) + samples.size() + kTrailingBlockSize;
  // The MZ page count is a 16-bit number of 512-byte pages.
  if (module_size + pcsim::MzHeader::kPage > uint64_t(0xFFFF) * pcsim::MzHeader::kPage)
    throw std::invalid_argument("a sound image of " + std::to_string(module_size) +
                                " bytes is too large for an MZ executable");

  pcsim::MzHeader mz = pcsim::tiny_model_header(player, uint32_t(module_size));
  mz.min_alloc = std::max(mz.min_alloc, min_alloc_for(position, header, uint32_t(module_size)));
  mz.max_alloc = std::max(mz.max_alloc, mz.min_alloc);

  std::vector<uint8_t> file = pcsim::encode_mz(mz);
  const std::size_t module_start = file.size();
  file.insert(file.end(), player_image.begin(), player_image.end());
  const auto hb = encode_sound_header(header);
  file.insert(file.end(), hb.begin(), hb.end());
  file.resize(module_start + area, 0);  // up to the sample area, where the player starts playing
  file.insert(file.end(), samples.begin(), samples.end());
  file.resize(file.size() + kTrailingBlockSize, 0);
  return file;
}

}  // namespace pcspk
