// Real-mode helpers shared by our DOS programs (assembler only): the PC's ports, bits and vectors,
// the DOS and BIOS services we call, and macros for them, in the manner of a boot header.
//
// Every program is tiny model: code, data and stack in one segment from offset 0 of the load
// module, so CS = DS = SS once the entry code has moved the stack.
//
// Routine convention (all near calls within that segment):
//   - the argument, if any, in AX (a 16-bit value) or DX:AX (a far address: segment in DX);
//   - the result, if any, in AX;
//   - every other register is kept (BX CX DX SI DI BP and the segment registers; ES may be changed
//     inside a routine but is DS again at its return); the flags are not kept;
//   - DF is clear on entry and on return.
// Interrupt handlers keep every register and flag of the interrupted code.
#ifndef DOS_DOS_H
#define DOS_DOS_H

// 8259 interrupt controller.
#define PIC_COMMAND     0x20    // EOI
#define PIC_EOI         0x20    // non-specific end of interrupt
#define PIC_MASK        0x21    // interrupt-mask register
#define PIC_IRQ0        0x01    // mask bit of the system timer
#define PIC_IRQ1        0x02    // mask bit of the keyboard

// 8253 interval timer.
#define PIT_CHANNEL0    0x40
#define PIT_CHANNEL2    0x42
#define PIT_CONTROL     0x43

// Speaker control (8255 port B).
#define SPEAKER_PORT    0x61
#define SPEAKER_GATE    0x01    // gates timer channel 2
#define SPEAKER_DATA    0x02    // drives the speaker
#define SPEAKER_BITS    0x03

#define KBD_DATA        0x60

// Interrupt vectors.
#define INT_TIMER       0x08    // IRQ0
#define INT_KEYBOARD    0x09    // IRQ1
#define INT_SYSTEM      0x15    // BIOS system services
#define INT_USER_TICK   0x1C    // called by the BIOS timer routine
#define INT_DOS         0x21

// BIOS data area.
#define BDA_SEG         0x0040
#define BDA_TICKS       0x006C  // dword: ticks since midnight

// BIOS system services (INT 15h).
#define SYS_CONFIG      0xC0    // ES:BX = system-configuration table

// DOS services (INT 21h, function in AH).
#define DOS_SET_VECTOR  0x25    // AL = vector, DS:DX = handler
#define DOS_GET_VECTOR  0x35    // AL = vector; ES:BX = handler
#define DOS_EXIT        0x4C    // AL = exit code

// Program segment prefix.
#define PSP_BLOCK_END   0x0002  // word: first paragraph past the program's memory block

#define PARAGRAPH_SHIFT 4       // 16 bytes to a paragraph

#ifdef __ASSEMBLER__

// DOS function 35h: ES:BX = the vector of interrupt \vector. Changes AX, BX, ES.
.macro  dos_get_vector vector
        movw    $(DOS_GET_VECTOR << 8 | \vector), %ax
        int     $INT_DOS
.endm

// DOS function 25h: interrupt \vector := \seg:\off (a register or memory operand each, not DS or
// DX themselves). Keeps every register but AX.
.macro  dos_set_vector vector, seg, off
        pushw   %ds
        pushw   %dx
        movw    \off, %dx
        pushw   \seg
        popw    %ds
        movw    $(DOS_SET_VECTOR << 8 | \vector), %ax
        int     $INT_DOS
        popw    %dx
        popw    %ds
.endm

// DOS function 4Ch: ends the program with the exit code in AL.
.macro  dos_exit_al
        movb    $DOS_EXIT, %ah
        int     $INT_DOS
.endm

// Sets bits of the 8259 mask register (read-modify-write). Changes AL.
.macro  pic_mask_set bits
        inb     $PIC_MASK, %al
        orb     $\bits, %al
        outb    %al, $PIC_MASK
.endm

// Clears bits of the 8259 mask register. Changes AL.
.macro  pic_mask_clear bits
        inb     $PIC_MASK, %al
        andb    $~(\bits) & 0xFF, %al
        outb    %al, $PIC_MASK
.endm

// Moves SS:SP onto the program's one segment (in AX) without moving the stack's bytes: SP grows by
// the paragraphs between the two segment values. Interrupts are off while SS and SP disagree.
// Changes CX and DX.
.macro  stack_onto_segment
        cli
        movw    %ss, %dx
        subw    %ax, %dx
        movb    $PARAGRAPH_SHIFT, %cl
        shlw    %cl, %dx
        addw    %dx, %sp
        movw    %ax, %ss
        sti
.endm

#else  // C++ on the host: the stand-in platform of the unit tests (to be replaced by the model)

#include <stddef.h>
#include <stdint.h>

namespace dos {

constexpr uint16_t kPicCommand = PIC_COMMAND;
constexpr uint16_t kPicMask = PIC_MASK;
constexpr uint8_t kPicIrq0 = PIC_IRQ0;
constexpr uint8_t kPicIrq1 = PIC_IRQ1;
constexpr uint16_t kPitChannel0 = PIT_CHANNEL0;
constexpr uint16_t kPitChannel2 = PIT_CHANNEL2;
constexpr uint16_t kPitControl = PIT_CONTROL;
constexpr uint16_t kSpeakerPort = SPEAKER_PORT;
constexpr uint8_t kSpeakerGate = SPEAKER_GATE;
constexpr uint8_t kSpeakerData = SPEAKER_DATA;
constexpr uint16_t kKeyboardData = KBD_DATA;
constexpr uint8_t kIntTimer = INT_TIMER;
constexpr uint8_t kIntKeyboard = INT_KEYBOARD;
constexpr uint8_t kIntSystem = INT_SYSTEM;
constexpr uint8_t kIntUserTick = INT_USER_TICK;
constexpr uint8_t kIntDos = INT_DOS;
constexpr uint16_t kBiosDataSeg = BDA_SEG;
constexpr uint16_t kBiosTickCount = BDA_TICKS;

struct FarPtr {
  uint16_t off;
  uint16_t seg;
};
struct Regs {
  uint16_t ax, bx, cx, dx, si, di, ds, es;
  uint16_t flags;
};
constexpr uint16_t kFlagCarry = 0x0001;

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
extern "C" void intcall(uint8_t n, const Regs* in, Regs* out);

}  // namespace dos

#endif  // __ASSEMBLER__
#endif  // DOS_DOS_H
