// PlayerState with its start values, and the run sequence: every stage once, in a fixed order,
// everything passed through player_state.
#include "player/state.h"

#include "dos/dos.h"
#include "player/image.h"
#include "player/interrupts.h"
#include "player/levels.h"
#include "player/notice.h"
#include "player/output.h"
#include "player/timing.h"

namespace player {
namespace {

constexpr uint16_t kNoticeChecksum = notice_checksum(kStartState.notice_text);

// The size of the player image, fixed when the player is linked: the SoundHeader follows it.
#if defined(DOS_TARGET)
extern "C" const char __sound_position[];
uint32_t image_size() { return uint32_t(reinterpret_cast<uintptr_t>(__sound_position)); }
#else
constexpr uint32_t kHostImageSize = 0x1804;  // any size the host tests place a header at
uint32_t image_size() { return kHostImageSize; }
#endif

}  // namespace

bool notice_intact() { return notice_checksum(player_state.notice_text) == kNoticeChecksum; }

}  // namespace player

player::PlayerState player_state = player::kStartState;
uint16_t player_psp = 0;

using namespace player;

// Speaker values, loop-speed probe and period calibration, each putting back what it changed.
// noipa: the call stays a call, a place for the emulator tests to stop at.
extern "C" __attribute__((noipa)) void calibrate() {
  save_speaker_port();
  set_speaker_values();
  probe_loop_speed();
  calibrate_period(player_state.sample_rate);
  restore_speaker_port();
}

// Plays the sound once and puts the machine back as it was.
extern "C" __attribute__((noipa)) void run_playback() {
  choose_rate_class();
  apply_speed_factor();
  build_level_table();
  set_speaker_values();
  build_pulse_table(player_state.pulse_period);
  save_speaker_port();
  hook_keyboard({static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&key_stop_handler)), dos::cs()});
  player_state.saved_pic_mask_stored = 0;  // set by drift_tick_handler when it masks the timer
  dos::sti();
  play_banks();
  unhook_keyboard();
  if (player_state.saved_pic_mask_stored) dos::outb(dos::kPicMask, player_state.saved_pic_mask);
  dos::sti();
  restore_speaker_port();
}

extern "C" [[noreturn]] void run_player() {
  // An altered notice: the player plays nothing and says so only through its exit code.
  if (!notice_intact()) dos::exit(kExitNoticeAltered);

  player_state.sound_position = image_size();
  probe_machine_class();
  read_sound_header();
  set_up_banks();
  if (player_state.packed_flag == kPackedFlag) unpack_samples();
  build_level_table();
  // A sound without samples (sample length 0, or none of it inside the memory block) has nothing
  // to calibrate against or to play: the program ends normally at once.
  if (player_state.bank_count != 0) {
    calibrate();
    run_playback();
  }
  dos::exit(kExitNormal);
}
