// A stand-in for the real-mode platform, so that the DOS programs' portable logic runs in host unit
// tests: 1 MiB of memory, a vector table in it, a log of port writes, scripted port reads, and DOS
// terminate as an exception.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "dos/dos.h"

namespace fake {

struct PortWrite {
  uint16_t port;
  uint8_t value;
};

struct Exited {
  uint8_t code;
};

struct Platform {
  std::vector<uint8_t> memory = std::vector<uint8_t>(1 << 20, 0);
  std::vector<PortWrite> writes;
  std::map<uint16_t, uint8_t> port_values;           // what IN returns when nothing is queued
  std::map<uint16_t, std::deque<uint8_t>> port_reads;  // queued IN results, first in first out
  bool interrupts = true;
  uint16_t cs = 0x1000, ds = 0x1000;
  // Called for intcall(); may change the registers.
  std::function<void(uint8_t n, dos::Regs& r)> on_intcall;
  // Called before each read through peekb/peekw with its linear address, e.g. to let the BIOS tick
  // count advance while a program polls it.
  std::function<void(uint32_t linear)> on_read;

  uint32_t linear(uint16_t seg, uint16_t off) const { return (uint32_t(seg) * 16 + off) & 0xFFFFF; }
  uint8_t& at(uint16_t seg, uint16_t off) { return memory[linear(seg, off)]; }
};

// The platform the dos:: functions act on; reset() gives a fresh one.
Platform& platform();
void reset();

}  // namespace fake
