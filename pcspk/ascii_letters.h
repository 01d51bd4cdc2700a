// Latin letters with accents, and the ligatures, as the ASCII letters a DOS name can hold (é gives
// e, ü u, ß ss, Æ AE), so that a name made from ünïcode.wav keeps its letters instead of dropping them.
#pragma once

#include <string>
#include <string_view>

namespace pcspk {

// `utf8` with every letter of Latin-1 and Latin Extended-A written in ASCII; other characters as
// they are (bytes that are no UTF-8 too).
std::string ascii_letters(std::string_view utf8);

}  // namespace pcspk
