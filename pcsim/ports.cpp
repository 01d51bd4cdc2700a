// The I/O ports of the machine: the PIC, the PIT, ports 0x61 and 0x62 (the system board's control
// and status) and the speaker, the keyboard controller. Every OUT is logged with its instruction
// time.
#include "pcsim/machine_impl.h"

namespace pcsim {

namespace {

constexpr uint8_t kOpenBus = 0xFF;  // what a read of a port nobody answers gives

// Port 0x62: the PC/XT's 8255 port C, an input. The AT has no such port.
constexpr uint16_t kXtStatusPort = 0x62;

// Port 0x61 read on the AT: bits 0-3 are the written latch, bits 4 and 5 status.
constexpr uint8_t kAtLatchBits = 0x0F;
constexpr uint8_t kRefreshToggle = 0x10;  // flips at each DRAM refresh request
constexpr uint8_t kTimer2Output = 0x20;   // timer channel 2's output, at port 0x61 (AT) and 0x62 (XT)
// Bits 6 and 7 of either status port report an I/O channel check and a parity error: never here.

// The XT's switch block SW1, read four switches at a time in port 0x62's bits 0-3: switches 1-4
// while port 0x61 bit 3 is 0, switches 5-8 while it is 1. A switch set OFF reads as 1.
constexpr uint8_t kXtSwitchSelect = 0x08;  // port 0x61 bit 3
constexpr uint8_t kXtSwitchBits = 0x0F;
constexpr int kXtSwitchHalf = 4;           // bits in each half of the block
// Our XT, the machine the BIOS describes: no POST loop (bit 0 clear), no 8087 (bit 1 clear), all
// four banks of system board RAM (bits 3-2 = 11b, 640 KiB), an 80x25 colour display (bits 5-4 =
// 10b), one diskette drive (bits 7-6 = 00b).
constexpr uint8_t kXtSwitches = 0x2C;

uint8_t at_port61(uint8_t latch, uint64_t pit_clock, bool out2) {
  uint8_t v = latch & kAtLatchBits;
  // Our timer's channel 1 drives nothing: the toggle follows the count the BIOS gives it.
  if ((pit_clock / Pit::kRefreshCount) & 1) v |= kRefreshToggle;
  if (out2) v |= kTimer2Output;
  return v;
}

uint8_t xt_port62(uint8_t latch, bool out2) {
  const int shift = (latch & kXtSwitchSelect) ? kXtSwitchHalf : 0;
  uint8_t v = (kXtSwitches >> shift) & kXtSwitchBits;
  if (out2) v |= kTimer2Output;
  return v;
}

}  // namespace

uint8_t Machine::Impl::in(uint16_t port) {
  switch (port) {
    case Pic::kCommand:
    case Pic::kData:
      return pic.read(port);
    case Pit::kChannel0:
    case Pit::kChannel1:
    case Pit::kChannel2:
    case Pit::kControl:
      return pit.read(port, pit_now());
    case kSpeakerPort:
      // The XT's 8255 port B is an output latch and reads back as written.
      if (config.board == Board::Xt) return port61;
      return at_port61(port61, pit_now(), pit.out2(pit_now()));
    case kXtStatusPort:
      if (config.board == Board::Xt) return xt_port62(port61, pit.out2(pit_now()));
      return kOpenBus;
    case Keyboard::kData: {
      const uint8_t v = keyboard.read(port, cpu.icount());
      cpu.recheck();  // reading the byte schedules the next one
      return v;
    }
    case Keyboard::kStatus:
      return keyboard.read(port, cpu.icount());
    default:
      return kOpenBus;
  }
}

void Machine::Impl::out(uint16_t port, uint8_t value) {
  const PortWrite w{cpu.icount(), port, value};
  if (sink) {
    sink->port_write(w);
  } else {
    if (!may_record(port_log.size(), "port writes")) return;
    port_log.push_back(w);
  }
  ++port_writes_made;
  switch (port) {
    case Pic::kCommand:
    case Pic::kData:
      // A new mask or an end of interrupt may let a waiting request through.
      pic.write(port, value);
      cpu.recheck();
      return;
    case Pit::kChannel0:
    case Pit::kChannel1:
    case Pit::kChannel2:
    case Pit::kControl: {
      const uint64_t now = pit_now();
      if (port == Pit::kControl && Pit::is_latch_command(value)) {
        // Nothing to follow or schedule again, and no reason to end the run here: a program that
        // reads the timer often (a bounded wait) latches it at every reading.
        pit.write(port, value, now);
        return;
      }
      follow_channel2(now);
      pit.write(port, value, now);
      set_speaker_level();
      if (port != Pit::kChannel2) {
        schedule_irq0();
        cpu.recheck();
      }
      return;
    }
    case kSpeakerPort: {
      const uint64_t now = pit_now();
      follow_channel2(now);
      port61 = value;
      pit.set_gate2(value & kTimer2Gate, now);
      set_speaker_level();
      return;
    }
    default:
      return;  // the keyboard controller's commands and everything else: no effect
  }
}

void Machine::Impl::follow_channel2(uint64_t pit_clock) {
  if (port61 & kSpeakerData) {
    pit.for_each_out2_change(speaker_clock, pit_clock, [this](uint64_t at, bool level) {
      record_speaker(double(at) / kPitClockHz, level);
    });
  }
  speaker_clock = std::max(speaker_clock, pit_clock);
}

void Machine::Impl::set_speaker_level() {
  const bool level = (port61 & kSpeakerData) && pit.out2(pit_now());
  record_speaker(clock.seconds(cpu.icount()), level);
}

void Machine::Impl::record_speaker(double time, bool level) {
  if (speaker.streaming() || may_record(speaker.edges().size(), "speaker changes")) speaker.set_level(time, level);
}

void Machine::Impl::schedule_irq0() { irq0_clock = pit.next_irq0(pit_now()); }

}  // namespace pcsim
