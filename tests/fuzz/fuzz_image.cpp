// libFuzzer target: any file as pcspk info reads it. The MZ header reader, the SoundHeader decode,
// the bank tables and the image report (text and JSON) must either accept a file or refuse it with
// the error a user sees; nothing else may escape, and what they produce must hold together.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "pcsim/mz.h"
#include "pcspk/commands.h"
#include "pcspk/embedded_player.h"
#include "pcspk/image_report.h"
#include "pcspk/sound_image.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void mz_header(std::span<const uint8_t> file) {
  try {
    const pcsim::MzHeader h = pcsim::parse_mz(file);
    check(h.covered_size() <= file.size());
    check(h.header_bytes() <= h.covered_size());
    check(h.relocations.size() == h.relocation_count);
  } catch (const pcsim::MzError&) {
  }
}

void sound_header(std::span<const uint8_t> bytes) {
  if (bytes.size() < pcspk::SoundHeader::kSize) return;
  const pcspk::SoundHeader h = pcspk::decode_sound_header(bytes);
  const auto encoded = pcspk::encode_sound_header(h);
  check(std::equal(encoded.begin(), encoded.end(), bytes.begin()));  // every field is kept
  const pcspk::BankTable played = pcspk::banks_played(h);
  check(played.count() <= pcspk::BankTable::kMaxBanks);
  check(pcspk::banks_as_read(h.sample_length).count() <= pcspk::BankTable::kMaxBanks);
  check(pcspk::sample_area_extent(h) <= pcspk::BankTable::kMaxBanks * pcspk::BankTable::kBankBytes + 2);
}

void report(std::span<const uint8_t> file, uint32_t sound_position) {
  try {
    const pcspk::ImageReport r = pcspk::inspect_sound_image(file, sound_position);
    check(!pcspk::report_text(r).empty());
    const auto j = nlohmann::json::parse(pcspk::report_json(r));  // throws on anything but valid JSON
    check(j["samples_played"].get<uint64_t>() == r.samples_played);
  } catch (const pcspk::UserError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  mz_header(file);
  sound_header(file);
  report(file, pcspk::embedded_player().sound_position);
  // A header at some other place, as in images of other players.
  report(file, uint32_t(size % 0x2000));
  return 0;
}
