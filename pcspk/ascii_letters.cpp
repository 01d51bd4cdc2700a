/*
 * Rewrites UTF-8 text in one pass: a two-byte sequence is decoded to its code point, which picks
 * an ASCII replacement from one of two tables, and whatever the tables do not cover is copied
 * unchanged. Each table is indexed by the distance from the first code point of its range.
 */
#include "pcspk/ascii_letters.h"

#include <array>
#include <cstdint>

namespace pcspk {

namespace {

constexpr char32_t kLatin1First = 0xC0;    // À: the letters of Latin-1 run from here to ÿ
constexpr char32_t kExtendedFirst = 0x100;  // Ā: Latin Extended-A, up to ſ
constexpr char32_t kExtendedEnd = 0x180;

// × and ÷ are no letters: dropped.
constexpr std::array<const char*, kExtendedFirst - kLatin1First> kLatin1 = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", "D", "N", "O", "O", "O", "O",
    "O", "", "O", "U", "U", "U", "U", "Y", "TH", "SS", "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e",
    "i", "i", "i", "i", "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",
};
// Entries stand in code point order, and single letters such as ĸ, ŉ and ſ break the pairs of
// capital and small. An entry left out would shift those after it and leave a null pointer at the
// end.
constexpr std::array<const char*, kExtendedEnd - kExtendedFirst> kExtended = {
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d", "D", "d", "E", "e", "E", "e",
    "E", "e", "E", "e", "E", "e", "G", "g", "G", "g", "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i",
    "I", "i", "I", "i", "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L", "l", "L",
    "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o", "O", "o", "OE", "oe", "R", "r", "R", "r",
    "R", "r", "S", "s", "S", "s", "S", "s", "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};

}  // namespace

std::string ascii_letters(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    // Two-byte sequences cover both tables (U+0080 to U+07FF).
    if ((b0 & 0xE0) == 0xC0 && i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      // Five bits come from the lead byte and six from the next: é is C3 A9, so 3 << 6 | 0x29 =
      // 0xE9, entry 0x29 of kLatin1, "e".
      const char32_t cp = char32_t(b0 & 0x1F) << 6 | char32_t(static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      if (cp >= kLatin1First && cp < kExtendedFirst) {
        out += kLatin1[cp - kLatin1First];
        i += 2;
        continue;
      }
      if (cp >= kExtendedFirst && cp < kExtendedEnd) {
        out += kExtended[cp - kExtendedFirst];
        i += 2;
        continue;
      }
    }
    // Going on by a single byte keeps longer sequences, stray bytes and a lead byte cut off at the
    // end intact and in order.
    out += utf8[i++];
  }
  return out;
}

}  // namespace pcspk
