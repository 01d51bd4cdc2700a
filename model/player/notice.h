// The notice check of the run sequence (the text, its field and its checksum are in player/notice.h).
#pragma once

#include "player/notice.h"
#include "player/state.h"

namespace player::model {

// Whether the state holds the notice the player was built with.
constexpr bool notice_intact(const PlayerState& s) {
  return notice_checksum(s.notice_text) == notice_checksum(kStartState.notice_text);
}

}  // namespace player::model
