// Real-mode helpers shared by our DOS programs: the PC's ports, bits and vectors, the DOS and BIOS
// services we call, and macros for them, in the manner of a boot header. The constants are plain
// preprocessor definitions, which the host model of the player takes too; the macros are the
// assembler's.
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
#define PIT_LATCH_CHANNEL0 0x00 // control word: latch channel 0's count for reading, low byte first

// Speaker control (8255 port B).
#define SPEAKER_PORT    0x61
#define SPEAKER_GATE    0x01    // gates timer channel 2
#define SPEAKER_DATA    0x02    // drives the speaker
#define SPEAKER_BITS    0x03

#define KBD_DATA        0x60
#define KBD_BREAK       0x80    // set in the scan code of a key's release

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

#endif  // __ASSEMBLER__
#endif  // DOS_DOS_H
