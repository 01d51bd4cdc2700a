// The bad inputs: audio files a user might hand to `pcspk make`, and programs and damaged sound
// images a user might hand to `pcspk info` and `pcspk run`, all written into one folder.
#pragma once

#include <cstdint>
#include <filesystem>

namespace bad_input {

// The sound image every damaged one starts from: 3,000 samples, packed, made by `pcspk make`.
constexpr uint32_t kBaseSamples = 3000;
constexpr uint32_t kBaseRate = 11025;
// Sample bytes claimed beyond the file in past_end.EXE: they play for about 3.6 s more.
constexpr uint32_t kPastEndBytes = 20000;

// Writes every audio fixture into `dir`: text.wav, zero.wav, one_frame.wav, eight_channels.wav,
// rate_384k.wav, silence.wav, too_long.wav, ok.wav.
void write_audio_fixtures(const std::filesystem::path& dir);

// Writes every program fixture into `dir`, starting from a sound image made by `pcspk` (the
// binary at `pcspk`) from dir/ok.wav: base.EXE, empty.EXE, short.EXE, signature.EXE, pages.EXE,
// header_size.EXE, relocation_table.EXE, relocation_target.EXE, no_sound_header.EXE, past_end.EXE,
// mz_ffff.EXE, sound_ffff.EXE, one_sample.EXE, silence.EXE, and never_ends.EXE (a JMP $). Needs the
// audio fixtures.
void write_program_fixtures(const std::filesystem::path& dir, const std::filesystem::path& pcspk);

}  // namespace bad_input
