// The player's run sequence as far as it is arithmetic: the start-up stages from the notice check
// to the level table, and the playback set-up that runs after calibration, up to the output loops.
// Calibration is in timing.h (it needs the probes), the drift correction in drift.h, the interrupt
// mask, the tick bound, keys and how a run ends in interrupts.h.
#pragma once

#include <cstdint>

#include "model/player/memory.h"
#include "player/notice.h"
#include "player/state.h"

namespace player::model {

enum class StartUp {
  NoticeAltered,  // nothing ran: the player ends with kExitNoticeAltered
  NothingToPlay,  // no sample (length 0, or none inside the memory block): it ends normally at once
  Calibrate,      // it goes on to calibrate and play
};

// The code the program ends with after the start-up (after a whole play for Calibrate).
constexpr uint8_t exit_code(StartUp r) { return r == StartUp::NoticeAltered ? kExitNoticeAltered : kExitNormal; }

// The stages before calibration, with the SoundHeader at `sound_position` (the size of the player
// image) in the load module held by `m`: the notice check, the header, the banks, the expansion of
// a packed sound and the level table.
StartUp start_up(PlayerState& s, Memory& m, uint32_t sound_position);

// The stages of playback before the loops, after calibration: a key's release stops from here on,
// then the rate class, the speed factor, the level table again, the speaker values and the pulse
// table for the playback period.
void set_up_playback(PlayerState& s, const Memory& m);

}  // namespace player::model
