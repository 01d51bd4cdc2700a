// What the machine records of a run: the port writes and the interrupts taken, kept for the host
// to look at afterwards, or handed as they happen to a RecordSink (Machine::stream_records), so
// that a run of any length needs no memory for them.
#pragma once

#include <cstdint>

namespace pcsim {

// One OUT instruction: `time` is the instruction count when it completed.
struct PortWrite {
  uint64_t time;
  uint16_t port;
  uint8_t value;
};

// An interrupt the processor took: a hardware request (irq 0-7) or an INT instruction or exception
// of the program (irq -1; ax is AX at that moment, which names a DOS or BIOS function).
struct InterruptTaken {
  uint64_t time;  // instruction count
  uint8_t vector;
  int8_t irq;
  uint16_t ax;
};

// Receives the records in the order they happen (an interrupt taken at time t before the writes of
// the instructions after it).
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void port_write(const PortWrite& w) = 0;
  virtual void interrupt(const InterruptTaken& e) = 0;
};

}  // namespace pcsim
