// Words and double words as the 8086 keeps them in memory: little-endian, low byte first. For the
// host code that reads or writes DOS-side bytes (headers, images, memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dos {

inline uint16_t word_at(std::span<const uint8_t> b, std::size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
inline uint32_t dword_at(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t(word_at(b, at)) | (uint32_t(word_at(b, at + 2)) << 16);
}
inline void put_word(std::span<uint8_t> b, std::size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void put_dword(std::span<uint8_t> b, std::size_t at, uint32_t v) {
  put_word(b, at, uint16_t(v));
  put_word(b, at + 2, uint16_t(v >> 16));
}

}  // namespace dos
