/*
 * Builds the input files that the bad-input tests feed to pcspk. The audio step writes WAV files
 * and one text file; the program step then runs pcspk on three of those WAVs, so the audio step
 * has to come first, into the same folder. Most damaged programs are fresh copies of base.EXE with
 * a few header bytes overwritten, so each carries one kind of damage. Failed tool runs and failed
 * writes throw, which stops the set partway.
 */
#include "tests/command/bad_input/fixtures.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tests/command/bad_input/process.h"
#include "tests/support/pcspk.h"

namespace bad_input {
namespace fs = std::filesystem;
namespace {

constexpr auto kToolLimit = std::chrono::seconds(60);

// MZ header fields (file offsets).
constexpr std::size_t kMzSignature = 0x00;
constexpr std::size_t kMzLastPageBytes = 0x02;
constexpr std::size_t kMzPages = 0x04;
constexpr std::size_t kMzRelocationCount = 0x06;
constexpr std::size_t kMzHeaderParagraphs = 0x08;
constexpr std::size_t kMzMaxAlloc = 0x0C;
constexpr std::size_t kMzStackPointer = 0x10;
constexpr std::size_t kMzRelocationOffset = 0x18;
constexpr std::size_t kMzFixedEnd = 0x1C;  // the relocation table of our images would begin here
constexpr std::size_t kMzPage = 512;
constexpr std::size_t kSmallHeader = 32;  // the fixed fields, no relocations
// SoundHeader fields (from the header's start) and size.
constexpr std::size_t kSampleLength = 0x08;
constexpr std::size_t kSoundHeaderSize = 124;

constexpr int kMaxSample = 32767;
constexpr uint32_t kTooLongFrames = 400'000;  // 36.3 s at 11,025 Hz: more than six banks hold

using Bytes = std::vector<uint8_t>;

// Low byte first, as MZ fields are stored. The checked at() throws when an offset lies outside the
// image, so a patch can't write past the vector.
void put16(Bytes& b, std::size_t at, uint16_t v) {
  b.at(at) = uint8_t(v);
  b.at(at + 1) = uint8_t(v >> 8);
}

void put32(Bytes& b, std::size_t at, uint32_t v) {
  put16(b, at, uint16_t(v));
  put16(b, at + 2, uint16_t(v >> 16));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by 24
// would not fit.
uint32_t get32(const Bytes& b, std::size_t at) {
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}

void save(const fs::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  // A file that failed to open also fails the write, so this one test covers both.
  if (!f) throw std::runtime_error("cannot write fixture " + p.string());
}

// A tone of `frames` frames on every channel.
std::vector<int16_t> tone(std::size_t frames, int channels) {
  std::vector<int16_t> v;
  v.reserve(frames * std::size_t(channels));
  // Frames are interleaved, and each channel is shifted by c radians so that channels differ. The
  // peak is 32767 / 4 = 8191, and frame 0 of channel 0 is sin(0) = 0, so one_frame.wav holds a
  // single zero sample.
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v.push_back(int16_t(kMaxSample / 4 * std::sin(0.3 * double(i) + c)));
  return v;
}

void make_image(const fs::path& pcspk, const fs::path& wav, const fs::path& exe) {
  const Outcome o = run_bounded({pcspk.string(), "make", wav.string(), "-o", exe.string()}, kToolLimit);
  // A run that was killed or ended by a signal keeps status -1, so it is rejected here too.
  if (o.status != 0) throw std::runtime_error("pcspk make " + wav.string() + ": " + o.describe());
}

uint32_t sound_position(const fs::path& pcspk, const fs::path& exe) {
  const Outcome o = run_bounded({pcspk.string(), "info", "--json", exe.string()}, kToolLimit);
  if (o.status != 0) throw std::runtime_error("pcspk info " + exe.string() + ": " + o.describe());
  // Output that isn't JSON, or has no number under this key, throws instead of giving a wrong
  // offset.
  return nlohmann::json::parse(o.out)["sound_position"].get<uint32_t>();
}

}  // namespace

void write_audio_fixtures(const fs::path& dir) {
  using pcspk_test::write_wav;
  { std::ofstream(dir / "text.wav") << "these are words, not sound\n"; }
  write_wav(dir / "zero.wav", kBaseRate, 1, {});
  write_wav(dir / "one_frame.wav", kBaseRate, 1, tone(1, 1));
  write_wav(dir / "eight_channels.wav", kBaseRate, 8, tone(2000, 8));
  // 38,400 frames at 384,000 Hz last a tenth of a second, so the rate is what stands out, not the
  // length.
  write_wav(dir / "rate_384k.wav", 384'000, 1, tone(38'400, 1));
  write_wav(dir / "silence.wav", kBaseRate, 1, std::vector<int16_t>(5000, 0));
  write_wav(dir / "too_long.wav", kBaseRate, 1, std::vector<int16_t>(kTooLongFrames, 0));
  write_wav(dir / "ok.wav", kBaseRate, 1, tone(kBaseSamples, 1));
}

void write_program_fixtures(const fs::path& dir, const fs::path& pcspk) {
  make_image(pcspk, dir / "ok.wav", dir / "base.EXE");
  make_image(pcspk, dir / "one_frame.wav", dir / "one_sample.EXE");
  make_image(pcspk, dir / "silence.wav", dir / "silence.EXE");
  const Bytes base = pcspk_test::read_file(dir / "base.EXE");
  // The reported position is counted from byte 512 of the file, hence the added page. The patches
  // below that use header_at depend on this sum.
  const std::size_t header_at = kMzPage + sound_position(pcspk, dir / "base.EXE");  // file offset

  save(dir / "empty.EXE", {});
  // 20 bytes keep the signature but end before the relocation offset field at 0x18.
  save(dir / "short.EXE", Bytes(base.begin(), base.begin() + 20));
  Bytes b = base;
  b[kMzSignature] = 'X', b[kMzSignature + 1] = 'Y';
  save(dir / "signature.EXE", b);
  b = base;
  put16(b, kMzPages, 0x200);  // 256 KiB
  save(dir / "pages.EXE", b);
  b = base;
  // 0x0FFF paragraphs of 16 bytes claim a header of 65,520 bytes.
  put16(b, kMzHeaderParagraphs, 0x0FFF);
  save(dir / "header_size.EXE", b);
  b = base;
  put16(b, kMzRelocationCount, 4);
  // Four entries of 4 bytes starting at 65,520 would end at 65,536.
  put16(b, kMzRelocationOffset, 0xFFF0);
  save(dir / "relocation_table.EXE", b);
  b = base;
  put16(b, kMzRelocationCount, 1);  // one entry at the usual place, naming F000:FFFE
  // An entry stores its offset first, then its segment. F000:FFFE lies 0xFFFFE bytes, nearly 1
  // MiB, past the load segment.
  put16(b, kMzFixedEnd, 0xFFFE);
  put16(b, kMzFixedEnd + 2, 0xF000);
  save(dir / "relocation_target.EXE", b);

  // Cut inside the SoundHeader, with size fields that match the shorter file.
  b.assign(base.begin(), base.begin() + std::ptrdiff_t(header_at + kSoundHeaderSize / 2));
  // The last-page field holds the remainder and the page count is rounded up: 1,300 bytes would
  // give 276 and 3. A remainder of 0 means a full last page.
  put16(b, kMzLastPageBytes, uint16_t(b.size() % kMzPage));
  put16(b, kMzPages, uint16_t((b.size() + kMzPage - 1) / kMzPage));
  save(dir / "no_sound_header.EXE", b);

  b = base;
  // Only the length field grows; no sample bytes are added, so the claim runs past the end of the
  // file.
  put32(b, header_at + kSampleLength, get32(base, header_at + kSampleLength) + kPastEndBytes);
  save(dir / "past_end.EXE", b);

  b = base;
  // Starts after the signature, so the file still reads as MZ while the 13 words from 0x02 to 0x1A
  // are all ones.
  for (std::size_t at = kMzLastPageBytes; at < kMzFixedEnd; at += 2) put16(b, at, 0xFFFF);
  save(dir / "mz_ffff.EXE", b);
  b = base;
  std::fill_n(b.begin() + std::ptrdiff_t(header_at), kSoundHeaderSize, uint8_t(0xFF));
  save(dir / "sound_ffff.EXE", b);

  // A program that never ends: JMP $ after a header of two paragraphs, nothing else.
  const Bytes spin = {0xEB, 0xFE};
  // The zero fill also sets the entry point to 0:0, the first byte after the header, and the
  // relocation count to 0. EB FE there is a short jump of -2, back to its own start.
  b.assign(kSmallHeader, 0);
  b[kMzSignature] = 'M', b[kMzSignature + 1] = 'Z';
  put16(b, kMzLastPageBytes, uint16_t(kSmallHeader + spin.size()));
  put16(b, kMzPages, 1);
  put16(b, kMzHeaderParagraphs, kSmallHeader / 16);
  put16(b, kMzMaxAlloc, 0xFFFF);
  put16(b, kMzStackPointer, 0xFFFE);
  put16(b, kMzRelocationOffset, kMzFixedEnd);
  b.insert(b.end(), spin.begin(), spin.end());
  save(dir / "never_ends.EXE", b);
}

}  // namespace bad_input
