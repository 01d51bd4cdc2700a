// PlayerState: the player's one record of state. Every stage keeps its state here and nowhere
// else; nothing is allocated at run time. Fields are in their fixed order with their fixed widths
// and hold their start values in the program image. The record is packed, with an alignment byte
// wherever a word would otherwise fall on an odd offset: an 8086 or 286 takes an odd word in two
// bus cycles, and the word-count loop reads and writes words here in every output cycle.
//
// This header is the one definition of the record: the assembler player reaches its fields through
// PS_* offsets and takes its start values from data that the build generates from here
// (player/layout.cpp), and the host model, pcspk and the tests use it directly.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace player {

constexpr uint16_t kPulseEntries = 128;
constexpr uint16_t kPulsePages = 8;
constexpr uint16_t kLevels = 256;
constexpr uint16_t kSmoothRing = 200;
constexpr uint16_t kSmoothWork = 356;   // 256 levels and 100 copies of the last one
constexpr uint16_t kBankLengthSlots = 10;
constexpr uint16_t kMaxBanks = 6;
constexpr uint16_t kNoticeLength = 64;

struct __attribute__((packed)) FarPtr {
  uint16_t off;
  uint16_t seg;
};

struct __attribute__((packed)) PlayerState {
  uint16_t target_per_tick;      // samples one timer tick should cover at the sample rate
  uint16_t last_tick_offset;     // sample offset seen at the previous tick of playback
  uint16_t playback_target;      // target per tick rescaled for the speed setting
  uint8_t fast_mode;             // selects the word-count output loops
  char notice_text[kNoticeLength];
  uint8_t slow_machine;          // outcome of the machine-class probe

  // Moving-average state of the level-table smoothing.
  uint8_t window_full;
  uint8_t align_window_sum;       // (alignment bytes hold 0: see above)
  uint16_t window_sum;
  uint8_t ring[kSmoothRing];
  uint16_t write_position;

  uint8_t saved_loop_bytes[4];   // closing bytes of the running byte-count loop
  FarPtr loop_patch;             // where a handler ends the running byte-count loop; 0:0 = none
  uint16_t current_bank;
  uint8_t packed_flag;
  uint8_t align_step_pattern;
  uint16_t step_pattern;         // sample-advance mask of the output loops
  uint8_t speaker_port_kept;
  uint8_t kept_speaker_port;     // port 0x61 as found
  uint16_t volume_setting;
  uint16_t speed_setting;
  uint8_t level_table[kLevels];
  uint8_t smoothing_work[kSmoothWork];
  uint8_t stop_request;
  uint8_t saved_pic_mask;
  uint8_t saved_pic_mask_stored;  // a mask was stored during the current play
  uint8_t align_rate_class;
  uint16_t rate_class;
  uint16_t remaining_count;       // sample steps left in the running word-count loop
  FarPtr saved_keyboard_vector;   // offset then segment: the target of a far call
  uint16_t bank_lengths[kBankLengthSlots];
  uint16_t bank_count;
  uint16_t sample_rate;
  uint16_t pulse_period;          // spin steps of one output cycle
  uint16_t last_bank_length;
  uint16_t output_port;
  uint8_t on_value;
  uint8_t off_value;
  uint16_t bank_bases[kMaxBanks];  // paragraphs, 0x1000 apart
  uint16_t tick_countdown;
  uint8_t tick_handler_installed;
  uint8_t align_saved_tick_vector;
  uint16_t saved_tick_vector_seg;  // segment word, then offset word
  uint16_t saved_tick_vector_off;
  uint8_t original_pic_mask;       // the 8259's mask as the run found it, written back at its end
  uint8_t original_pic_mask_kept;  // original_pic_mask holds it
  uint8_t key_stopped;             // a key came: set by the key handler, never cleared
  uint8_t releases_stop;           // a key's release stops too: from the playback stage on
  uint8_t timer_hooked;            // INT 08h points at play_timer_stub
  uint8_t keyboard_hooked;         // INT 09h points at key_stop_handler
  uint16_t tick_wait_count;        // timer channel 0's count at a tick wait's last reading
  uint16_t tick_wait_wraps;        // the channel's wraps since the wait began
  uint16_t loop_speed;             // output cycles per second of the probe at period 6
  uint32_t sound_position;         // offset of the SoundHeader from the start of the load module

  // What calibration measured, for the drift correction: the period kept and the samples a tick a
  // probe counted there, and a cycle's cost beside its spin steps (in steps << cost_shift).
  uint16_t calibrated_period;
  uint16_t calibrated_count;
  uint16_t fixed_cost;
  // The pulse tables, one page of kPulseEntries for each period the drift correction can choose,
  // built before play, periods ascending. The play loops read their entries at the page's address,
  // which select_page writes into their entry-read instruction, so a correction switches pages and
  // never rebuilds a table while the loop waits.
  uint8_t pulse_page;              // the page the loops play (0 during calibration: entry 0 there)
  uint8_t align_page_periods;
  uint16_t page_periods[kPulsePages];
  uint16_t page_counts[kPulsePages];  // the samples a tick each page is expected to play
  // Row j: the differences up to which page k is the nearest choice when page j measured them,
  // ascending; the last is kSaturated.
  uint16_t page_bounds[kPulsePages][kPulsePages];
  uint16_t pulse_tables[kPulsePages][kPulseEntries];
};

// Every word of the record on an even offset (the record itself starts on an even address).
#define PLAYER_STATE_EVEN(field) static_assert(offsetof(PlayerState, field) % 2 == 0, #field " on an odd offset")
PLAYER_STATE_EVEN(target_per_tick);
PLAYER_STATE_EVEN(last_tick_offset);
PLAYER_STATE_EVEN(playback_target);
PLAYER_STATE_EVEN(window_sum);
PLAYER_STATE_EVEN(write_position);
PLAYER_STATE_EVEN(saved_loop_bytes);  // read and written as two words
PLAYER_STATE_EVEN(loop_patch);
PLAYER_STATE_EVEN(current_bank);
PLAYER_STATE_EVEN(step_pattern);
PLAYER_STATE_EVEN(volume_setting);
PLAYER_STATE_EVEN(speed_setting);
PLAYER_STATE_EVEN(rate_class);
PLAYER_STATE_EVEN(remaining_count);
PLAYER_STATE_EVEN(saved_keyboard_vector);
PLAYER_STATE_EVEN(bank_lengths);
PLAYER_STATE_EVEN(bank_count);
PLAYER_STATE_EVEN(sample_rate);
PLAYER_STATE_EVEN(pulse_period);
PLAYER_STATE_EVEN(last_bank_length);
PLAYER_STATE_EVEN(output_port);
PLAYER_STATE_EVEN(bank_bases);
PLAYER_STATE_EVEN(tick_countdown);
PLAYER_STATE_EVEN(saved_tick_vector_seg);
PLAYER_STATE_EVEN(saved_tick_vector_off);
PLAYER_STATE_EVEN(tick_wait_count);
PLAYER_STATE_EVEN(tick_wait_wraps);
PLAYER_STATE_EVEN(loop_speed);
PLAYER_STATE_EVEN(sound_position);
PLAYER_STATE_EVEN(calibrated_period);
PLAYER_STATE_EVEN(calibrated_count);
PLAYER_STATE_EVEN(fixed_cost);
PLAYER_STATE_EVEN(page_periods);
PLAYER_STATE_EVEN(page_counts);
PLAYER_STATE_EVEN(page_bounds);
PLAYER_STATE_EVEN(pulse_tables);
#undef PLAYER_STATE_EVEN

// The value of a flag field (fast_mode, slow_machine, stop_request, ...) once set.
constexpr uint8_t kFlagSet = 1;
// Two no-op bytes: the stop lever's store, twice, over the 4 closing bytes at loop_patch.
constexpr uint16_t kNopPair = 0x9090;

// Port values the start state holds (the ports themselves are the DOS side's constants).
constexpr uint16_t kSpeakerPortNumber = 0x61;
constexpr uint8_t kSpeakerDataBit = 0x02;

inline constexpr uint16_t kStartPulsePeriod = 16;

// Every field's value at program start, in the record's order.
inline constexpr PlayerState kStartState = {
    .target_per_tick = 0,
    .last_tick_offset = 0,
    .playback_target = 0,
    .fast_mode = 0,
    .notice_text = "SNDPLAY: a self-playing PC speaker sound. A key stops it.\r\n",
    .slow_machine = 0,
    .window_full = 0,
    .align_window_sum = 0,
    .window_sum = 0,
    .ring = {},
    .write_position = 0,
    .saved_loop_bytes = {},
    .loop_patch = {0, 0},
    .current_bank = 0,
    .packed_flag = 0,
    .align_step_pattern = 0,
    .step_pattern = 0,
    .speaker_port_kept = 0,
    .kept_speaker_port = 0,
    .volume_setting = 0,
    .speed_setting = 0,
    .level_table = {},
    .smoothing_work = {},
    .stop_request = 0,
    .saved_pic_mask = 0,
    .saved_pic_mask_stored = 0,
    .align_rate_class = 0,
    .rate_class = 0,
    .remaining_count = 0,
    .saved_keyboard_vector = {0, 0},
    .bank_lengths = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    .bank_count = 1,
    .sample_rate = 0,
    .pulse_period = kStartPulsePeriod,
    .last_bank_length = 1,
    .output_port = kSpeakerPortNumber,
    .on_value = kSpeakerDataBit,
    .off_value = 0,
    .bank_bases = {},
    .tick_countdown = 0,
    .tick_handler_installed = 0,
    .align_saved_tick_vector = 0,
    .saved_tick_vector_seg = 0,
    .saved_tick_vector_off = 0,
    .original_pic_mask = 0,
    .original_pic_mask_kept = 0,
    .key_stopped = 0,
    .releases_stop = 0,
    .timer_hooked = 0,
    .keyboard_hooked = 0,
    .tick_wait_count = 0,
    .tick_wait_wraps = 0,
    .loop_speed = 0,
    .sound_position = 0,
    .calibrated_period = 0,
    .calibrated_count = 0,
    .fixed_cost = 0,
    .pulse_page = 0,
    .align_page_periods = 0,
    .page_periods = {},
    .page_counts = {},
    .page_bounds = {},
    .pulse_tables = {},
};

}  // namespace player

