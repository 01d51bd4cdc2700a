// Freestanding pieces of the runtime: the memory routines GCC may call, and far copies.
#include "dos/dos.h"

extern "C" void* memcpy(void* d, const void* s, size_t n) {
  auto* dp = static_cast<uint8_t*>(d);
  auto* sp = static_cast<const uint8_t*>(s);
  while (n--) *dp++ = *sp++;
  return d;
}

extern "C" void* memset(void* d, int c, size_t n) {
  auto* dp = static_cast<uint8_t*>(d);
  while (n--) *dp++ = static_cast<uint8_t>(c);
  return d;
}

namespace dos {

void far_copy(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) pokeb(dseg, doff + i, peekb(sseg, soff + i));
}

}  // namespace dos
