/*
 * Takes a sound image's bytes apart and tells what the player will make of them.
 * inspect_sound_image parses the MZ header, decodes the sound header at the player's position and
 * derives banks, memory, times and carrier into one ImageReport; add_notes then reads that record
 * and puts its oddities into words. report_text and report_json only read the record, so both
 * outputs rest on the same figures. A file without a usable MZ header, or too short for the sound
 * header, ends in a UserError, while odd header values become notes.
 */
#include "pcspk/image_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "pcspk/carrier.h"
#include "pcspk/commands.h"
#include "pcspk/playing_time.h"

namespace pcspk {
namespace {

// The mark byte belongs to the search text, so the plain word SOUND in a program's messages does
// not count as a header.
constexpr std::string_view kMagicWithMark = "SOUND\x1A";
constexpr std::size_t kMaxElsewhere = 8;  // enough to point at the real header

// Bytes of a field as text that is safe to print and valid in JSON: printable ASCII as is, anything
// else as \xNN.
std::string printable(std::span<const uint8_t> bytes) {
  std::string s;
  for (uint8_t b : bytes) {
    // The backslash is escaped too (as \x5C), so that a \x41 in the output can only stand for a
    // byte, not for four characters of the field.
    if (b >= 0x20 && b < 0x7F && b != '\\')
      s += char(b);
    else
      s += fmt::format("\\x{:02X}", b);
  }
  return s;
}

std::string bank_list(const BankTable& t) {
  std::string s = fmt::format("{} bank{}", t.count(), t.count() == 1 ? "" : "s");
  if (t.count() == 0) return s;
  s += ":";
  // Width 6 includes the 0x, so a length of 512 reads 0x0200 and the columns of four digits stay
  // alike.
  for (uint16_t l : t.lengths) s += fmt::format(" {:#06x}", l);
  return s;
}

std::size_t reserved_nonzero(const SoundHeader& h) {
  return std::size_t(std::count_if(h.reserved.begin(), h.reserved.end(), [](uint8_t b) { return b != 0; }));
}

// Needs every derived field of the report filled in, so it runs last. The tests do not exclude one
// another: one fault in the header may give several notes, in the order of the tests here.
void add_notes(ImageReport& r, uint64_t file_size) {
  const SoundHeader& h = r.header;
  if (!r.magic_found)
    r.notes.push_back(
        fmt::format("the magic at +0x00 is \"{}\", not \"SOUND\" (the player does not check it)", printable(h.magic)));
  if (h.end_of_file_mark != SoundHeader::kEndOfFileMark)
    r.notes.push_back(fmt::format("the end-of-file mark at +0x05 is {:#04x}, not 0x1a (the player does not read it)",
                                  h.end_of_file_mark));
  // Looked at only when the expected place has no magic; beside a proper header another match
  // tells nothing. The front entry is the lowest offset, and it equals the other player's size
  // because a sound header directly follows its player.
  if (!r.magic_found && !r.magic_elsewhere.empty())
    r.notes.push_back(fmt::format(
        "a header marked \"SOUND\" lies at load-module offset {0} ({0:#x}): the image was probably made with a "
        "player of {0} bytes, but this player reads its header at {1} ({1:#x}) and takes whatever lies there",
        r.magic_elsewhere.front(), r.sound_position));
  if (h.sample_length == 0)
    r.notes.push_back("the sample length is 0: there is nothing to play, and the player's bank count becomes 0");
  if (longer_than_banks(h))
    r.notes.push_back(
        fmt::format("the sound is longer than the player's {} banks: it plays only the first {} "
                    "samples",
                    BankTable::kMaxBanks, r.samples_played));
  // Any value but 0 and 1 gets the note: a flag of 2 may look like packed but is played as one
  // sample per byte.
  if (h.packed_flag != SoundHeader::kPacked && h.packed_flag != 0)
    r.notes.push_back(
        fmt::format("the packed flag is {}; only exactly 1 means packed, so the samples are taken "
                    "one per byte",
                    h.packed_flag));
  // sample_length counts stored bytes, packed or not, so it gives the end in the file's own terms.
  // The sum is made in 64 bits because a large length plus the offset could wrap in 32.
  const uint64_t stored_end = uint64_t(r.sample_area) + h.sample_length;
  if (stored_end > r.loaded_size)
    r.notes.push_back(
        fmt::format("the samples run to load-module offset {:#x}, but DOS loads only {} bytes: the "
                    "player plays whatever memory holds past that",
                    stored_end, r.loaded_size));
  for (std::size_t i = 0; i < r.mz.relocations.size(); ++i) {
    const auto& e = r.mz.relocations[i];
    // An entry patches a 16-bit word, hence the + 2: 0010:0004 is byte 260 and needs a module of
    // at least 262 bytes.
    if (uint64_t(e.segment) * 16 + e.offset + 2 > r.loaded_size)  // the loader refuses such a program
      r.notes.push_back(fmt::format("relocation entry {} ({:04X}:{:04X}) points outside the load module of {} bytes: "
                                    "it would patch memory past the program, and pcspk run refuses to load it",
                                    i, e.segment, e.offset, r.loaded_size));
  }
  const uint64_t covered = r.mz.covered_size();
  // Only file bytes beyond the covered size are reported here; the opposite case, samples past
  // what is loaded, has its note above.
  if (covered < file_size)
    r.notes.push_back(
        fmt::format("the MZ size fields leave the last {} bytes of the file unloaded", file_size - covered));
  if (r.mz.min_alloc < r.min_alloc_needed)
    r.notes.push_back(
        fmt::format("the MZ header asks for at least {} paragraphs beyond the load module, but the "
                    "unpacked sound needs {}: DOS may start it with less memory, and the player then plays only what "
                    "fits",
                    r.mz.min_alloc, r.min_alloc_needed));
  // Separate from the minimum: DOS gives a program no more than its maximum even when more memory
  // is free. An image can get both notes.
  if (r.mz.max_alloc < r.min_alloc_needed)
    r.notes.push_back(
        fmt::format("the MZ header allows at most {} paragraphs beyond the load module, less than the "
                    "{} the unpacked sound needs",
                    r.mz.max_alloc, r.min_alloc_needed));
  if (h.sample_rate == 0) r.notes.push_back("the sample rate is 0: the sound has no playing time");
  // An empty speed_percent stands for a setting outside the table, not for a speed of 0.
  if (!r.speed_percent)
    r.notes.push_back(
        fmt::format("the speed setting {} is beyond the player's speed table (0–{})", h.speed, kMaxSpeedSetting));
  if (h.volume > kMaxVolumeSetting)
    r.notes.push_back(fmt::format("the volume setting {} counts as {}", h.volume, kMaxVolumeSetting));
}

}  // namespace

// Fills everything but r.machines, which stays for the caller to set. The order matters: later
// figures are built from the banks and sizes found earlier.
ImageReport inspect_sound_image(std::span<const uint8_t> file, uint32_t sound_position) {
  ImageReport r;
  r.file_size = file.size();
  try {
    r.mz = pcsim::parse_mz(file);
  } catch (const pcsim::MzError& e) {
    // Turned into a UserError so that main prints it as a message with exit status 1.
    throw UserError(fmt::format("not a sound image: {}", e.what()));
  }
  const uint32_t start = r.mz.header_bytes();
  // The module runs to the end of the file, while loaded_size counts only what the MZ size fields
  // cover. The header and the search below use the file's bytes; the notes compare with what DOS
  // loads.
  const std::span<const uint8_t> module = file.subspan(start);
  r.loaded_size = r.mz.covered_size() - start;
  r.sound_position = sound_position;
  // The whole header must fit before it is decoded. The 64-bit sum keeps a position near the
  // 32-bit limit from wrapping round and passing.
  if (uint64_t(sound_position) + SoundHeader::kSize > module.size())
    throw UserError(
        fmt::format("not a sound image of this player: its header would lie at load-module offset {} "
                    "({} bytes), but the file holds only {} bytes after its MZ header",
                    sound_position, SoundHeader::kSize, module.size()));

  r.header = decode_sound_header(module.subspan(sound_position));
  r.magic_found = r.header.magic_ok();
  const std::string_view text(reinterpret_cast<const char*>(module.data()), module.size());
  // The search goes on one byte after each match and stops after kMaxElsewhere finds, so a file
  // full of marks cannot swell the report. A match at sound_position is the header itself and is
  // left out.
  for (std::size_t at = text.find(kMagicWithMark);
       at != std::string_view::npos && r.magic_elsewhere.size() < kMaxElsewhere; at = text.find(kMagicWithMark, at + 1))
    if (at != sound_position) r.magic_elsewhere.push_back(uint32_t(at));

  r.sample_area = sample_area_offset(sound_position);
  // banks_read follows the stored length, banks_played the sound after unpacking, where each byte
  // has become two samples. The times below rest on the played samples, not on the stored bytes.
  r.banks_read = banks_as_read(r.header.sample_length);
  r.banks_played = banks_played(r.header);
  r.samples_played = r.banks_played.samples_played();
  r.min_alloc_needed = min_alloc_for(sound_position, r.header, r.loaded_size);
  // The nominal time comes from the rate alone; playing_seconds below also takes in the speed
  // setting.
  r.nominal_seconds = nominal_seconds(r.samples_played, r.header.sample_rate);
  r.speed_percent = speed_percent(r.header.speed);
  r.playing_seconds = playing_seconds(r.samples_played, r.header.sample_rate, r.header.speed);
  r.cycles_per_sample = cycles_per_sample(r.header.sample_rate);
  r.carrier_hz = carrier_hz(r.header.sample_rate);
  // Left unset when the setting is outside the table. An 11,025 Hz sound has 2 cycles per sample,
  // so its carrier is 22,050 Hz, and 11,025 Hz at 200 %.
  if (r.speed_percent) r.carrier_hz_at_speed = carrier_hz(r.header.sample_rate, *r.speed_percent);
  add_notes(r, file.size());
  return r;
}

std::string report_text(const ImageReport& r) {
  const auto& m = r.mz;
  const auto& h = r.header;
  std::string s;
  // Values line up in a column 24 characters after the indent; a label of 24 or more would run
  // into its value.
  auto line = [&s](std::string_view label, const std::string& value) {
    s += fmt::format("  {:<24}{}\n", label, value);
  };

  s += fmt::format("File: {} bytes\n", r.file_size);
  s += "MZ header\n";
  line("signature", m.signature == pcsim::MzHeader::kSignature ? "\"MZ\"" : "\"ZM\"");
  line("bytes in last page", fmt::format("{}", m.last_page_bytes));
  line("pages", fmt::format("{} (the size fields cover {} bytes)", m.pages, m.covered_size()));
  line("relocation entries", fmt::format("{}", m.relocation_count));
  line("header size", fmt::format("{} paragraphs ({} bytes)", m.header_paragraphs, m.header_bytes()));
  line("minimum allocation", fmt::format("{:#06x} paragraphs beyond the load module", m.min_alloc));
  line("maximum allocation", fmt::format("{:#06x} paragraphs", m.max_alloc));
  line("initial SS:SP", fmt::format("{:04x}:{:04x} (SS relative)", m.ss, m.sp));
  line("checksum", fmt::format("{:#06x}", m.checksum));
  line("initial CS:IP", fmt::format("{:04x}:{:04x} (CS relative)", m.cs, m.ip));
  line("relocation table at", fmt::format("{:#06x}", m.relocation_offset));
  line("overlay", fmt::format("{}", m.overlay));
  line("load module", fmt::format("{} bytes loaded", r.loaded_size));

  // The file offset is the module offset plus the MZ header: position 0x1000 behind a 512-byte
  // header is 0x1200 in the file.
  s += fmt::format("Sound header at load-module offset {0} ({0:#x}), file offset {1:#x}: \"SOUND\" {2}\n",
                   r.sound_position, r.sound_position + m.header_bytes(), r.magic_found ? "found" : "not found");
  line("+0x00 magic", fmt::format("\"{}\"", printable(h.magic)));
  line("+0x05 end-of-file mark", fmt::format("{:#04x}", h.end_of_file_mark));
  line("+0x06 word", fmt::format("{}", h.word_06));
  // Split into words as they lie in the header: 70,000 is 0x11170, high word 1 and low word
  // 0x1170.
  line("+0x08 sample length", fmt::format("{} bytes ({:#x}: high word {}, low word {:#06x})", h.sample_length,
                                          h.sample_length, h.sample_length >> 16, h.sample_length & 0xFFFF));
  line("+0x0C dword", fmt::format("{}", h.dword_0c));
  line("+0x10 length copy", fmt::format("{}", h.length_copy));
  line("+0x14 sample rate", fmt::format("{} Hz", h.sample_rate));
  line("+0x16 word", fmt::format("{}", h.word_16));
  line("+0x18 word", fmt::format("{}", h.word_18));
  line("+0x1A word", fmt::format("{}", h.word_1a));
  const std::size_t nonzero = reserved_nonzero(h);
  // The 91 is the span from +0x1C up to the packed flag at +0x77; it must change with the header's
  // layout.
  line("+0x1C reserved",
       nonzero == 0 ? std::string("91 bytes, all zero") : fmt::format("91 bytes, {} not zero", nonzero));
  line("+0x77 packed flag",
       fmt::format("{} ({})", h.packed_flag, h.packed() ? "two 4-bit samples per byte" : "one 8-bit sample per byte"));
  line("+0x78 speed setting", fmt::format("{}", h.speed));
  line("+0x7A volume setting", fmt::format("{}", h.volume));

  s += fmt::format("Banks, from load-module offset {:#x}\n", r.sample_area);
  line("as read", bank_list(r.banks_read));
  line(h.packed() ? "after unpacking" : "played (not packed)", bank_list(r.banks_played));
  line("samples played", fmt::format("{}", r.samples_played));
  line("memory needed", fmt::format("{} paragraphs beyond the load module", r.min_alloc_needed));

  s += "Playing time\n";
  line("at the sample rate", r.nominal_seconds ? fmt::format("{:.3f} s", *r.nominal_seconds) : "none (rate 0)");
  // Three outcomes: a time, no time although the setting is valid (as with a rate of 0), or a
  // setting outside the table, which has no percentage to show.
  if (r.speed_percent)
    line("at the speed setting",
         r.playing_seconds ? fmt::format("{:.3f} s ({} % of the period)", *r.playing_seconds, *r.speed_percent)
                           : fmt::format("none ({} % of the period)", *r.speed_percent));
  else
    line("at the speed setting", fmt::format("beyond the table (setting {})", h.speed));
  // The g format prints 3.2 cycles as they are and whole counts without decimals.
  std::string carrier = fmt::format("{:.0f} Hz ({:g} output cycle{} per sample)", r.carrier_hz, r.cycles_per_sample,
                                    r.cycles_per_sample == 1 ? "" : "s");
  // Said only when the setting changes the carrier, so an image at 100 % does not show the same
  // figure twice.
  if (r.carrier_hz_at_speed && *r.carrier_hz_at_speed != r.carrier_hz)
    carrier += fmt::format(", {:.0f} Hz at the speed setting", *r.carrier_hz_at_speed);
  // Judged at the speed that will be heard: a carrier above hearing at 100 % can fall within it
  // when slowed. Without a percentage 100 stands in, and a rate of 0 has no carrier to judge.
  if (r.header.sample_rate > 0 && !carrier_inaudible(r.header.sample_rate, r.speed_percent.value_or(100)))
    carrier += ": within hearing, the speaker whines";
  line("carrier", carrier);

  if (r.machines) {
    s += "Machines (the player run in pcsim into play, past its drift correction)\n";
    s += outlook_text(*r.machines, "  ");
  }

  if (!r.notes.empty()) {
    s += "Notes\n";
    for (const auto& n : r.notes) s += fmt::format("  - {}\n", n);
  }
  return s;
}

// ordered_json keeps the keys in the order they are set here, which plain json would sort by name.
std::string report_json(const ImageReport& r) {
  using nlohmann::ordered_json;
  const auto& m = r.mz;
  const auto& h = r.header;
  auto banks = [](const BankTable& t) {
    return ordered_json{{"count", t.count()}, {"lengths", t.lengths}, {"samples", t.samples_played()}};
  };
  // A missing value becomes null and its key stays, so a reader of the JSON finds the same keys
  // for every image.
  auto optional = [](const auto& v) { return v ? ordered_json(*v) : ordered_json(nullptr); };

  ordered_json j;
  j["file_size"] = r.file_size;
  j["mz"] = {{"signature", m.signature == pcsim::MzHeader::kSignature ? "MZ" : "ZM"},
             {"last_page_bytes", m.last_page_bytes},
             {"pages", m.pages},
             {"covered_size", m.covered_size()},
             {"relocation_count", m.relocation_count},
             {"header_paragraphs", m.header_paragraphs},
             {"min_alloc", m.min_alloc},
             {"max_alloc", m.max_alloc},
             {"ss", m.ss},
             {"sp", m.sp},
             {"checksum", m.checksum},
             {"ip", m.ip},
             {"cs", m.cs},
             {"relocation_offset", m.relocation_offset},
             {"overlay", m.overlay},
             {"loaded_size", r.loaded_size}};
  j["sound_position"] = r.sound_position;
  j["magic_found"] = r.magic_found;
  j["magic_elsewhere"] = r.magic_elsewhere;
  // dump throws on text that is not valid UTF-8, and a damaged magic can hold any bytes, so it
  // goes through printable first.
  j["header"] = {{"magic", printable(h.magic)},
                 {"end_of_file_mark", h.end_of_file_mark},
                 {"word_06", h.word_06},
                 {"sample_length", h.sample_length},
                 {"dword_0c", h.dword_0c},
                 {"length_copy", h.length_copy},
                 {"sample_rate", h.sample_rate},
                 {"word_16", h.word_16},
                 {"word_18", h.word_18},
                 {"word_1a", h.word_1a},
                 {"reserved", h.reserved},
                 {"packed_flag", h.packed_flag},
                 {"packed", h.packed()},
                 {"speed", h.speed},
                 {"volume", h.volume}};
  j["sample_area"] = r.sample_area;
  j["banks_read"] = banks(r.banks_read);
  j["banks_played"] = banks(r.banks_played);
  j["samples_played"] = r.samples_played;
  j["min_alloc_needed"] = r.min_alloc_needed;
  j["nominal_seconds"] = optional(r.nominal_seconds);
  j["speed_percent"] = optional(r.speed_percent);
  j["playing_seconds"] = optional(r.playing_seconds);
  j["cycles_per_sample"] = r.cycles_per_sample;
  j["carrier_hz"] = r.carrier_hz;
  j["carrier_hz_at_speed"] = optional(r.carrier_hz_at_speed);
  // Null means the machines were not tried; an array, even an empty one, means they were.
  j["machines"] = nullptr;
  if (r.machines) {
    j["machines"] = ordered_json::array();
    for (const MachineOutlook& o : *r.machines) {
      // Turns the figures of a machine that gave no measurement into null, so that their defaults
      // are not read as results; failure is null in just the other case. The arguments are
      // evaluated either way, so rate_error() and bits() are called for unmeasured machines too.
      const auto measured = [&](const auto& v) { return o.measured() ? ordered_json(v) : ordered_json(nullptr); };
      j["machines"].push_back({{"machine", o.machine},
                               {"about", o.about},
                               {"asked_rate", o.asked_rate},
                               {"played_rate", measured(o.played_rate)},
                               {"rate_error", measured(o.rate_error())},
                               {"pulse_widths", measured(o.widths)},
                               {"bits", measured(o.bits())},
                               {"period", measured(o.period)},
                               {"out_of_reach", measured(o.out_of_reach)},
                               {"below_reach", measured(o.below_reach)},
                               {"failure", o.measured() ? ordered_json(nullptr) : ordered_json(o.failure)}});
    }
  }
  j["notes"] = r.notes;
  return j.dump(2) + "\n";
}

}  // namespace pcspk
