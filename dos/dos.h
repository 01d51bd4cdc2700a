// Real-mode runtime shared by our DOS programs: port I/O, the interrupt flag, far memory, DOS and
// BIOS calls. Code built with DOS_TARGET runs in real mode under g++ -m16; any other build (the host
// unit tests) gets declarations only and links a stand-in platform of its own.
//
// Under -m16 the compiler emits 32-bit operations with operand-size prefixes and keeps every near
// pointer as a 16-bit offset from DS (= SS). Far data is reached through FS, which compiled code
// never uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace dos {

// Hardware and BIOS constants used by more than one program.
constexpr uint16_t kPicCommand = 0x20;      // 8259 command port (EOI)
constexpr uint16_t kPicMask = 0x21;         // 8259 interrupt-mask register
constexpr uint8_t kPicIrq0 = 0x01;          // mask bit of the system timer
constexpr uint8_t kPicIrq1 = 0x02;          // mask bit of the keyboard
constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kSpeakerPort = 0x61;      // bit 0 gates timer 2, bit 1 drives the speaker
constexpr uint8_t kSpeakerGate = 0x01;
constexpr uint8_t kSpeakerData = 0x02;
constexpr uint16_t kKeyboardData = 0x60;

constexpr uint8_t kIntTimer = 0x08;         // IRQ0
constexpr uint8_t kIntKeyboard = 0x09;      // IRQ1
constexpr uint8_t kIntSystem = 0x15;        // BIOS system services
constexpr uint8_t kIntUserTick = 0x1C;      // called by the BIOS timer routine
constexpr uint8_t kIntDos = 0x21;

constexpr uint16_t kBiosDataSeg = 0x0040;
constexpr uint16_t kBiosTickCount = 0x006C;  // dword, ticks since midnight

// A far address as the vector table holds it: offset, then segment.
struct FarPtr {
  uint16_t off;
  uint16_t seg;
};

// Registers in and out of a software interrupt, in the manner of the kernel's biosregs.
struct Regs {
  uint16_t ax, bx, cx, dx, si, di, ds, es;
  uint16_t flags;  // out only
};
constexpr uint16_t kFlagCarry = 0x0001;

#if defined(DOS_TARGET)

static inline void outb(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "dN"(port)); }
static inline uint8_t inb(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "dN"(port));
  return v;
}
static inline void cli() { asm volatile("cli" ::: "memory"); }
static inline void sti() { asm volatile("sti" ::: "memory"); }

static inline uint16_t ds() {
  uint16_t s;
  asm volatile("movw %%ds, %0" : "=rm"(s));
  return s;
}
static inline uint16_t cs() {
  uint16_t s;
  asm volatile("movw %%cs, %0" : "=rm"(s));
  return s;
}

static inline void set_fs(uint16_t seg) { asm volatile("movw %0, %%fs" : : "rm"(seg)); }

static inline uint8_t peekb(uint16_t seg, uint16_t off) {
  uint8_t v;
  set_fs(seg);
  asm volatile("movb %%fs:(%1), %0" : "=q"(v) : "b"(off) : "memory");
  return v;
}
static inline uint16_t peekw(uint16_t seg, uint16_t off) {
  uint16_t v;
  set_fs(seg);
  asm volatile("movw %%fs:(%1), %0" : "=r"(v) : "b"(off) : "memory");
  return v;
}
static inline void pokeb(uint16_t seg, uint16_t off, uint8_t v) {
  set_fs(seg);
  asm volatile("movb %0, %%fs:(%1)" : : "q"(v), "b"(off) : "memory");
}
static inline void pokew(uint16_t seg, uint16_t off, uint16_t v) {
  set_fs(seg);
  asm volatile("movw %0, %%fs:(%1)" : : "r"(v), "b"(off) : "memory");
}

// DOS function 35h: the vector of interrupt n.
static inline FarPtr get_vector(uint8_t n) {
  FarPtr p;
  uint16_t es;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
               : "=b"(p.off), "=r"(es)
               : "a"(static_cast<uint16_t>(0x3500 | n))
               : "memory", "cc");
  p.seg = es;
  return p;
}
// DOS function 25h: point interrupt n at seg:off.
static inline void set_vector(uint8_t n, FarPtr p) {
  asm volatile("pushw %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x2500 | n)), "r"(p.seg), "d"(p.off)
               : "memory", "cc");
}
// DOS function 4Ch: end the program with an exit code.
[[noreturn]] static inline void exit(uint8_t code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
  __builtin_unreachable();
}

#else  // host build: implemented by the stand-in platform of the unit tests

void outb(uint16_t port, uint8_t v);
uint8_t inb(uint16_t port);
void cli();
void sti();
uint16_t ds();
uint16_t cs();
uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peekw(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t v);
void pokew(uint16_t seg, uint16_t off, uint16_t v);
FarPtr get_vector(uint8_t n);
void set_vector(uint8_t n, FarPtr p);
[[noreturn]] void exit(uint8_t code);

#endif

// Software interrupt n with the registers in `in`; the registers after it in `out` (either may be
// null). Written in assembler: it patches its own INT instruction.
extern "C" void intcall(uint8_t n, const Regs* in, Regs* out);

// Copy n bytes between far addresses (n <= 65535, forwards).
void far_copy(uint16_t dseg, uint16_t doff, uint16_t sseg, uint16_t soff, uint16_t n);

}  // namespace dos

#if defined(DOS_TARGET)
// What GCC may call on its own for struct copies and large initialisers.
extern "C" void* memcpy(void* d, const void* s, size_t n);
extern "C" void* memset(void* d, int c, size_t n);
#endif
