#include "model/player/run.h"

#include "model/player/drift.h"
#include "model/player/image.h"
#include "model/player/levels.h"
#include "model/player/notice.h"
#include "model/player/output.h"
#include "model/player/timing.h"
#include "player/sound_header.h"

namespace player::model {

StartUp start_up(PlayerState& s, Memory& m, uint32_t sound_position) {
  // An altered notice: the player plays nothing and says so only through its exit code.
  if (!notice_intact(s)) return StartUp::NoticeAltered;
  s.sound_position = sound_position;
  read_sound_header(s, m);
  set_up_banks(s, m);
  if (s.packed_flag == kPackedFlag) unpack_samples(s, m);
  build_level_table(s, mean_level(s, m));
  return s.bank_count == 0 ? StartUp::NothingToPlay : StartUp::Calibrate;
}

void set_up_playback(PlayerState& s, const Memory& m) {
  s.releases_stop = kFlagSet;  // from here on a key's release stops too (interrupts.h)
  choose_rate_class(s);
  apply_speed_factor(s);
  build_level_table(s, mean_level(s, m));
  set_speaker_values(s);
  build_pulse_pages(s);
}

}  // namespace player::model
