// The I/O ports of the machine: the PIC, the PIT, port 0x61 and the speaker, the keyboard
// controller. Every OUT is logged with its instruction time.
#include "pcsim/machine_impl.h"

namespace pcsim {

namespace {

constexpr uint8_t kOpenBus = 0xFF;  // what a read of a port nobody answers gives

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
      return port61;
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
  if (!may_record(port_log.size(), "port writes")) return;
  port_log.push_back({cpu.icount(), port, value});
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
      if (may_record(speaker.edges().size(), "speaker changes")) speaker.set_level(double(at) / kPitClockHz, level);
    });
  }
  speaker_clock = std::max(speaker_clock, pit_clock);
}

void Machine::Impl::set_speaker_level() {
  const bool level = (port61 & kSpeakerData) && pit.out2(pit_now());
  if (may_record(speaker.edges().size(), "speaker changes")) speaker.set_level(clock.seconds(cpu.icount()), level);
}

void Machine::Impl::schedule_irq0() { irq0_clock = pit.next_irq0(pit_now()); }

}  // namespace pcsim
