// The sample banks: 64 KiB segments of which the player plays 65,535 samples each, and the packed
// format's two 4-bit samples per byte. The assembler player takes these from the generated layout
// header, the host model and pcspk from here.
#pragma once

#include <stdint.h>

namespace player {

constexpr uint16_t kFullBank = 0xFFFF;        // bank length of a full bank (65,535 samples played)
constexpr uint16_t kBankParagraphs = 0x1000;  // 64 KiB
constexpr uint32_t kBankBytes = 0x10000;
// A packed sound of more than this many stored banks would unpack past the six banks.
constexpr uint16_t kMaxPackedBanks = 3;
constexpr uint8_t kHighNibble = 0xF0;  // the earlier of a packed byte's samples
constexpr uint8_t kNibbleShift = 4;

}  // namespace player
