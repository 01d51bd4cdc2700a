// The output stage: the PulseTable, the speaker values, the RateClass and StepPattern, and the four
// output loops (loops.S). Every routine works on player_state.
#pragma once

#include <stdint.h>

namespace player {

constexpr uint16_t kSpeakerGateAndData = 0x03;  // port 0x61 bits 0 and 1
constexpr uint16_t kFastModeCountLimit = 6000;  // see probe_loop_speed

// RateClass values and the StepPattern each selects.
constexpr uint16_t kRateClass22000 = 22000;
constexpr uint16_t kRateClass11000 = 11000;
constexpr uint16_t kRateClass7333 = 7333;
constexpr uint16_t kRateClass5500 = 5500;
constexpr uint16_t kPatternEvery = 0xFFFF;    // one output cycle per sample
constexpr uint16_t kPatternSecond = 0xAAAA;   // two
constexpr uint16_t kPatternThirds = 0x9248;   // 16 cycles for 5 samples
constexpr uint16_t kPatternFourth = 0x8888;   // four

uint16_t rate_class_for(uint16_t sample_rate);
uint16_t step_pattern_for(uint16_t rate_class);
// Sets player_state.rate_class and step_pattern from the sample rate.
void choose_rate_class();

}  // namespace player

extern "C" {
void build_pulse_table(uint16_t period);
void save_speaker_port();
void set_speaker_values();
void restore_speaker_port();

// Assembler (loops.S). play_banks hands over to play_banks_wide in fast mode, probe_loop to
// probe_loop_wide.
void play_banks();
void play_banks_wide();
uint16_t probe_loop();
uint16_t probe_loop_wide();
}
