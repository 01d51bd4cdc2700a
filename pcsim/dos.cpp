#include "pcsim/dos.h"

#include <fmt/format.h>

#include "pcsim/engine.h"
#include "pcsim/vectors.h"

namespace pcsim {

namespace {

// INT 21h functions, in AH.
constexpr uint8_t kTerminateOld = 0x00;
constexpr uint8_t kWriteChar = 0x02;
constexpr uint8_t kWriteString = 0x09;
constexpr uint8_t kSetVector = 0x25;
constexpr uint8_t kGetVersion = 0x30;
constexpr uint8_t kGetVector = 0x35;
constexpr uint8_t kResizeBlock = 0x4A;
constexpr uint8_t kTerminate = 0x4C;

// DOS error codes, in AX with CF set.
constexpr uint16_t kErrorNoMemory = 0x0008;
constexpr uint16_t kErrorBadBlock = 0x0009;

constexpr uint8_t kStringEnd = '$';
constexpr std::size_t kLongestString = 0xFFFF;
constexpr uint8_t kOemMicrosoft = 0xFF;
constexpr uint16_t kFrameFlags = 4;  // caller's FLAGS at SS:SP+4 (IP, CS, FLAGS)

uint8_t high(uint16_t v) { return uint8_t(v >> 8); }
uint8_t low(uint16_t v) { return uint8_t(v); }

}  // namespace

void Dos::start(uint16_t psp, uint16_t block_end, uint16_t memory_top) {
  psp_ = psp;
  block_end_ = block_end;
  memory_top_ = memory_top;
}

void Dos::set_carry(Engine& cpu, bool set) {
  const uint32_t at = linear(cpu.get(Reg::SS), uint16_t(cpu.get(Reg::SP) + kFrameFlags));
  const uint16_t flags = cpu.read16(at);
  cpu.write16(at, set ? flags | kFlagCarry : flags & ~kFlagCarry);
}

std::string Dos::caller(const Engine& cpu) const {
  const uint16_t ss = cpu.get(Reg::SS), sp = cpu.get(Reg::SP);
  const uint16_t ip = cpu.read16(linear(ss, sp));
  const uint16_t cs = cpu.read16(linear(ss, uint16_t(sp + 2)));
  // Name the INT 21h instruction itself when the return address follows one.
  const uint16_t at = uint16_t(ip - 2);
  const bool after_int = cpu.peek(linear(cs, at)) == kIntInstruction && cpu.peek(linear(cs, uint16_t(at + 1))) == kIntDos;
  return fmt::format("{:04X}:{:04X}", cs, after_int ? at : ip);
}

Dos::Outcome Dos::int20(Engine&) { return {Outcome::Kind::Exit, 0, {}}; }

Dos::Outcome Dos::int21(Engine& cpu) {
  const uint16_t ax = cpu.get(Reg::AX);
  const uint8_t function = high(ax);
  if (console_.size() > kMaxConsole)
    return {Outcome::Kind::Error, 0,
            fmt::format("the program wrote more than {} characters to the console, at {}", kMaxConsole, caller(cpu))};
  switch (function) {
    case kTerminateOld:
      return {Outcome::Kind::Exit, 0, {}};
    case kTerminate:
      return {Outcome::Kind::Exit, low(ax), {}};
    case kWriteChar:
      console_ += char(low(cpu.get(Reg::DX)));
      cpu.set(Reg::AX, uint16_t((ax & 0xFF00) | low(cpu.get(Reg::DX))));
      return {};
    case kWriteString: {
      const uint16_t ds = cpu.get(Reg::DS);
      uint16_t off = cpu.get(Reg::DX);
      for (std::size_t n = 0; n < kLongestString; ++n, ++off) {
        const char c = char(cpu.peek(linear(ds, off)));
        if (c == kStringEnd) break;
        console_ += c;
      }
      cpu.set(Reg::AX, uint16_t((ax & 0xFF00) | kStringEnd));
      return {};
    }
    case kSetVector: {
      const uint32_t at = 4u * low(ax);
      cpu.write16(at, cpu.get(Reg::DX));
      cpu.write16(at + 2, cpu.get(Reg::DS));
      return {};
    }
    case kGetVector: {
      const uint32_t at = 4u * low(ax);
      cpu.set(Reg::BX, cpu.read16(at));
      cpu.set(Reg::ES, cpu.read16(at + 2));
      return {};
    }
    case kGetVersion:
      cpu.set(Reg::AX, uint16_t(kVersionMinor << 8 | kVersionMajor));
      cpu.set(Reg::BX, uint16_t(kOemMicrosoft << 8));
      cpu.set(Reg::CX, 0);
      return {};
    case kResizeBlock: {
      if (cpu.get(Reg::ES) != psp_) {
        cpu.set(Reg::AX, kErrorBadBlock);
        set_carry(cpu, true);
        return {};
      }
      const uint32_t most = uint32_t(memory_top_ - psp_);
      const uint16_t wanted = cpu.get(Reg::BX);
      if (wanted > most) {
        cpu.set(Reg::AX, kErrorNoMemory);
        cpu.set(Reg::BX, uint16_t(most));
        set_carry(cpu, true);
        return {};
      }
      block_end_ = uint16_t(psp_ + wanted);
      set_carry(cpu, false);
      return {};
    }
    default:
      return {Outcome::Kind::Error, 0, fmt::format("unsupported DOS function {:02X}h at {}", function, caller(cpu))};
  }
}

}  // namespace pcsim
