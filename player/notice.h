// The notice text in PlayerState and its integrity check. The text is one line naming the program;
// the check is a Fletcher-16 checksum over the whole 64-byte field (text and zero fill), computed
// at compile time from the start value and compared at every start. A player whose notice was
// altered plays nothing and ends with kExitNoticeAltered instead of kExitNormal.
#pragma once

#include <stdint.h>

#include "player/state.h"

namespace player {

constexpr uint8_t kExitNormal = 0;         // played, stopped by a key, or nothing to play
constexpr uint8_t kExitNoticeAltered = 1;
constexpr uint8_t kExitNoTick = 2;          // a wait for a timer tick outlasted its bound (player/tick_wait.h)

constexpr uint16_t kFletcherModulus = 255;

constexpr uint16_t notice_checksum(const char* field) {
  uint16_t sum = 0, sum_of_sums = 0;
  for (uint16_t i = 0; i < kNoticeLength; ++i) {
    sum = uint16_t((sum + uint8_t(field[i])) % kFletcherModulus);
    sum_of_sums = uint16_t((sum_of_sums + sum) % kFletcherModulus);
  }
  return uint16_t(sum_of_sums << 8 | sum);
}

}  // namespace player
