#include "model/player/interrupts.h"

#include "dos/dos.h"

namespace player::model {

uint8_t enable_run_interrupts(PlayerState& s, uint8_t found) {
  s.original_pic_mask = found;
  s.original_pic_mask_kept = kFlagSet;
  return uint8_t(found & ~(PIC_IRQ0 | PIC_IRQ1));
}

void start_tick_bound(PlayerState& s, uint16_t count) {
  s.tick_wait_count = count;
  s.tick_wait_wraps = 0;
}

// The BIOS's channel 0 counts down from 65,536 twice per tick (mode 3), so between wraps every
// reading is at most the one before.
bool tick_bound_passed(PlayerState& s, uint16_t count) {
  const bool wrapped = count > s.tick_wait_count;
  s.tick_wait_count = count;
  if (!wrapped) return false;
  ++s.tick_wait_wraps;
  return s.tick_wait_wraps >= kTickWaitWrapLimit;
}

bool stop_on_key(PlayerState& s, uint8_t scancode) {
  if (!s.releases_stop && (scancode & KBD_BREAK)) return false;
  s.key_stopped = kFlagSet;
  s.stop_request = kFlagSet;
  s.remaining_count = 1;
  return true;
}

bool goes_on(const PlayerState& s) { return !s.key_stopped; }

uint8_t mask_at_end(const PlayerState& s) { return s.original_pic_mask; }

}  // namespace player::model
