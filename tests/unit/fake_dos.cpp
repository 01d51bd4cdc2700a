/*
 * Carries out the dos:: calls on one shared Platform object in host memory. Tests script and
 * inspect it through platform(), while the code under test changes it through ports, memory and
 * interrupt calls. reset() destroys the old object, so hooks must be set again and earlier
 * references are dead.
 */
#include "tests/unit/fake_dos.h"

namespace fake {
namespace {
Platform* current = nullptr;
}

Platform& platform() {
  if (!current) current = new Platform;
  return *current;
}

void reset() {
  delete current;
  current = new Platform;
}

}  // namespace fake

namespace dos {

using fake::platform;

void outb(uint16_t port, uint8_t v) {
  platform().writes.push_back({port, v});
  platform().port_values[port] = v;
}
uint8_t inb(uint16_t port) {
  auto& q = platform().port_reads[port];
  // Queued values go first; after them the port returns the last byte written to it, or 0.
  if (!q.empty()) {
    uint8_t v = q.front();
    q.pop_front();
    return v;
  }
  return platform().port_values[port];
}
void cli() { platform().interrupts = false; }
void sti() { platform().interrupts = true; }
uint16_t ds() { return platform().ds; }
uint16_t cs() { return platform().cs; }
uint8_t peekb(uint16_t seg, uint16_t off) {
  if (platform().on_read) platform().on_read(platform().linear(seg, off));
  return platform().at(seg, off);
}
uint16_t peekw(uint16_t seg, uint16_t off) {
  if (platform().on_read) platform().on_read(platform().linear(seg, off));
  // The high byte's offset wraps within the segment: after FFFFh comes 0000h. on_read runs once,
  // with the low byte's address.
  return uint16_t(platform().at(seg, off) | (platform().at(seg, uint16_t(off + 1)) << 8));
}
void pokeb(uint16_t seg, uint16_t off, uint8_t v) { platform().at(seg, off) = v; }
void pokew(uint16_t seg, uint16_t off, uint16_t v) {
  platform().at(seg, off) = uint8_t(v);
  platform().at(seg, uint16_t(off + 1)) = uint8_t(v >> 8);
}
// Vector n lies at 0000:n*4, offset word first: vector 8 is at 0000:0020.
FarPtr get_vector(uint8_t n) { return {peekw(0, uint16_t(n * 4)), peekw(0, uint16_t(n * 4 + 2))}; }
void set_vector(uint8_t n, FarPtr p) {
  pokew(0, uint16_t(n * 4), p.off);
  pokew(0, uint16_t(n * 4 + 2), p.seg);
}
void exit(uint8_t code) { throw fake::Exited{code}; }
void far_copy(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) pokeb(dseg, uint16_t(doff + i), peekb(sseg, uint16_t(soff + i)));
}

}  // namespace dos

extern "C" void intcall(uint8_t n, const dos::Regs* in, dos::Regs* out) {
  // Works on a copy, so in and out may be the same object or null.
  dos::Regs r = in ? *in : dos::Regs{};
  if (fake::platform().on_intcall) fake::platform().on_intcall(n, r);
  if (out) *out = r;
}
