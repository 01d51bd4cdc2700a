#include "pcspk/sound_image.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace pcspk {
namespace {

constexpr uint32_t kParagraph = 16;
constexpr uint16_t kBit15 = 0x8000;
constexpr uint32_t kMaxPackedBanks = BankTable::kMaxBanks / 2;  // stored banks that unpack into six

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

BankTable banks_as_read(uint32_t sample_length) {
  const uint16_t high = uint16_t(sample_length >> 16);
  const uint16_t low = uint16_t(sample_length);
  BankTable t;
  if (high >= BankTable::kMaxBanks) {  // the player keeps the first six banks of a longer sound
    t.lengths.assign(BankTable::kMaxBanks, BankTable::kFullBank);
    return t;
  }
  t.lengths.assign(high, BankTable::kFullBank);
  if (low != 0) t.lengths.push_back(low);
  return t;
}

namespace {

// The stored banks the player expands: beyond three, the first three fill all six banks.
struct UnpackSource {
  uint32_t banks;
  uint16_t last;
};
UnpackSource unpack_source(const BankTable& as_read) {
  if (as_read.count() > kMaxPackedBanks) return {kMaxPackedBanks, BankTable::kFullBank};
  return {as_read.count(), as_read.lengths.back()};
}

}  // namespace

BankTable banks_after_unpacking(const BankTable& as_read) {
  if (as_read.lengths.empty()) return {};
  const auto [c, last] = unpack_source(as_read);
  const uint32_t count = 2 * (c - 1) + ((last & kBit15) ? 1 : 0) + 1;
  const uint16_t last_length = uint16_t(2u * last);  // mod 65536
  BankTable t;
  t.lengths.assign(count - 1, BankTable::kFullBank);
  if (last_length != 0) t.lengths.push_back(last_length);
  return t;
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
  // The expansion starts at the stored byte 65536 (c − 1) + (L with bit 0 cleared) and writes it to
  // twice that position and the one after; for an even L that byte lies just past the stored data,
  // and for L = 0x8000 its two bytes land past the last bank.
  const auto [c, last] = unpack_source(read);
  const uint32_t first_source = (c - 1) * BankTable::kBankBytes + (last & ~1u);
  const uint32_t written_end = 2 * first_source + 2;
  return std::max(banks_after_unpacking(read).count() * BankTable::kBankBytes, written_end);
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
