/*
 * Serves INT 10h from the guest's registers: each call either updates the BIOS data area in guest
 * memory or appends characters to the console string. Mode, cursor shape and cursor positions are
 * kept in guest memory, so the get functions read back what is stored there. Text output does not
 * move the stored cursor.
 */
#include "pcsim/video.h"

#include "pcsim/bios_data_area.h"
#include "pcsim/engine.h"

namespace pcsim {

namespace {

// INT 10h functions, in AH.
constexpr uint8_t kSetMode = 0x00;
constexpr uint8_t kSetCursorShape = 0x01;
constexpr uint8_t kSetCursor = 0x02;
constexpr uint8_t kGetCursor = 0x03;
constexpr uint8_t kWriteCharAttr = 0x09;
constexpr uint8_t kWriteChar = 0x0A;
constexpr uint8_t kTeletype = 0x0E;
constexpr uint8_t kGetMode = 0x0F;
constexpr uint8_t kWriteString = 0x13;

constexpr uint8_t kModeMask = 0x7F;        // bit 7 of AL in 00h: keep the screen's contents
constexpr uint8_t kStringAttributes = 0x02;  // AL bit 1 in 13h: the string alternates characters and attributes
constexpr uint8_t kBell = 0x07;            // teletype rings instead of printing it
constexpr uint8_t kPages = 8;

uint8_t high(uint16_t v) { return uint8_t(v >> 8); }
uint8_t low(uint16_t v) { return uint8_t(v); }
uint32_t bda(uint16_t offset) { return linear(bios::kDataSegment, offset); }
// The page wraps modulo 8, which keeps the address inside the eight two-byte slots: page 9 uses
// slot 1.
uint32_t cursor_of(uint8_t page) { return bda(uint16_t(bios::kCursorPositions + 2 * (page % kPages))); }

}  // namespace

bool video_service(Engine& cpu, std::string& console) {
  const uint16_t ax = cpu.get(Reg::AX), bx = cpu.get(Reg::BX), cx = cpu.get(Reg::CX);
  switch (high(ax)) {
    case kSetMode: {
      const uint8_t mode[] = {uint8_t(low(ax) & kModeMask)};
      cpu.write(bda(bios::kVideoMode), mode);
      return true;
    }
    case kSetCursorShape:
      cpu.write16(bda(bios::kCursorShape), cx);
      return true;
    case kSetCursor:
      cpu.write16(cursor_of(high(bx)), cpu.get(Reg::DX));
      return true;
    case kGetCursor:
      cpu.set(Reg::DX, cpu.read16(cursor_of(high(bx))));
      cpu.set(Reg::CX, cpu.read16(bda(bios::kCursorShape)));
      return true;
    case kWriteCharAttr:
    case kWriteChar:
      // CX is the repeat count, so 0 adds nothing. The attribute that 09h passes in BL is not
      // used.
      console.append(cx, char(low(ax)));
      return true;
    case kTeletype:
      if (low(ax) != kBell) console += char(low(ax));
      return true;
    case kGetMode:
      // AH takes the low byte of the column word and AL the mode: 80 columns in mode 3 give
      // 0x5003.
      cpu.set(Reg::AX, uint16_t(cpu.read16(bda(bios::kVideoColumns)) << 8 | cpu.peek(bda(bios::kVideoMode))));
      cpu.set(Reg::BX, uint16_t(bx & 0x00FF));  // BH: the active page, always 0
      return true;
    case kWriteString: {
      const uint16_t es = cpu.get(Reg::ES), bp = cpu.get(Reg::BP);
      const uint16_t step = (low(ax) & kStringAttributes) ? 2 : 1;
      // The cast wraps the offset within the segment: with BP = 0xFFFF and a step of 1, the second
      // character comes from ES:0000.
      for (uint32_t n = 0; n < cx; ++n) console += char(cpu.peek(linear(es, uint16_t(bp + n * step))));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pcsim
