// Hooks on INT 1Ch and INT 09h through DOS, the bodies of the three handlers, and the stop
// protocol. The bodies run at interrupt level with interrupts disabled, so each of their writes
// to the shared fields is complete before the foreground resumes.
#include "player/interrupts.h"

#include "dos/dos.h"
#include "player/output.h"
#include "player/state.h"
#include "player/timing.h"

namespace {

constexpr uint8_t kSet = 1;

// Drift handler countdown values.
constexpr uint16_t kSynchronisingTick = 3;  // output starts; nothing measured yet
constexpr uint16_t kMeasureOnlyTick = 1;
constexpr uint16_t kLastTick = 0;

uint16_t count_down() {
  if (player_state.tick_countdown != 0) --player_state.tick_countdown;
  return player_state.tick_countdown;
}

// All three levers, whichever loop runs: no further bank starts, a word-count loop ends at its
// next advance, and a byte-count loop (when one has published its closing bytes) after the cycle
// in progress.
void pull_stop_levers() {
  const player::FarPtr patch = player_state.loop_patch;
  if (patch.off != 0 || patch.seg != 0) {
    dos::pokew(patch.seg, patch.off, player::kNopPair);
    dos::pokew(patch.seg, static_cast<uint16_t>(patch.off + 2), player::kNopPair);
  }
  player_state.stop_request = kSet;
  player_state.remaining_count = 1;
}

// The drift handler's end: it removes itself and masks the timer for the rest of play, keeping
// the mask it found for the playback stage to put back.
void finish_drift() {
  unhook_tick();
  const uint8_t mask = dos::inb(dos::kPicMask);
  player_state.saved_pic_mask = mask;
  player_state.saved_pic_mask_stored = kSet;
  dos::outb(dos::kPicMask, static_cast<uint8_t>(mask | dos::kPicIrq0));
}

}  // namespace

extern "C" void hook_tick(uint16_t handler_offset) {
  if (player_state.tick_handler_installed) return;
  player_state.tick_handler_installed = kSet;
  const dos::FarPtr old = dos::get_vector(dos::kIntUserTick);
  player_state.saved_tick_vector_seg = old.seg;
  player_state.saved_tick_vector_off = old.off;
  dos::set_vector(dos::kIntUserTick, {handler_offset, dos::cs()});
}

// Puts the saved vector back whether or not a handler is installed: removing twice is harmless.
extern "C" void unhook_tick() {
  dos::set_vector(dos::kIntUserTick, {player_state.saved_tick_vector_off, player_state.saved_tick_vector_seg});
  player_state.tick_handler_installed = 0;
}

extern "C" void hook_keyboard(player::FarPtr handler) {
  const dos::FarPtr old = dos::get_vector(dos::kIntKeyboard);
  player_state.saved_keyboard_vector = {old.off, old.seg};
  dos::set_vector(dos::kIntKeyboard, {handler.off, handler.seg});
}

extern "C" void unhook_keyboard() {
  const player::FarPtr old = player_state.saved_keyboard_vector;
  dos::set_vector(dos::kIntKeyboard, {old.off, old.seg});
}

// Every tick at countdown 0 pulls the levers again until the handler is removed; between probes
// the loop patch is null, so no code changes then.
extern "C" void count_down_tick() {
  if (count_down() == 0) pull_stop_levers();
}

extern "C" void stop_on_key() { pull_stop_levers(); }

// Active for at most four ticks: 3 synchronises, 2 measures and may correct or finish, 1 only
// measures, 0 measures, may correct, and finishes in any case. The previous INT 1Ch handler is
// never called.
extern "C" void correct_drift(uint16_t current_offset) {
  const uint16_t countdown = count_down();
  if (countdown == kSynchronisingTick) return;
  const uint16_t difference = player::drift_difference(current_offset);
  if (countdown == kMeasureOnlyTick) return;
  if (!player::drift_close_enough(difference)) {
    player_state.pulse_period = player::drift_corrected_period(difference);
    build_pulse_table(player_state.pulse_period);
    if (countdown != kLastTick) return;
  }
  finish_drift();
}
