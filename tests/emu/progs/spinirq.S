// Interrupts that arrive inside spins: the main loop runs `spins` spins of DEC CX / JNZ from
// FFFFh with interrupts enabled and the carry flag set, and keeps the flags each spin leaves. Its
// IRQ0 and IRQ1 handlers note CX (the interrupted spin's count) and acknowledge the PIC themselves,
// in TICK_HANDLER_INSTRUCTIONS and KEY_HANDLER_INSTRUCTIONS instructions (IRET included). Exits
// with the number of notes.
#include "prog.h"
#define INT_TIMER 0x08
#define NOTES_MAX 32
#define PIC_EOI 0x20
        .code16
        .text
        .globl  _start, spin, tick_handler, key_handler
_start:
        data_is_code
        movw    $(DOS_GET_VECTOR << 8 | INT_TIMER), %ax
        int     $INT_DOS
        movw    %bx, old_tick
        movw    %es, old_tick+2
        movw    $(DOS_GET_VECTOR << 8 | INT_KEYBOARD), %ax
        int     $INT_DOS
        movw    %bx, old_key
        movw    %es, old_key+2
        movw    $tick_handler, %dx
        movw    $(DOS_SET_VECTOR << 8 | INT_TIMER), %ax
        int     $INT_DOS
        movw    $key_handler, %dx
        movw    $(DOS_SET_VECTOR << 8 | INT_KEYBOARD), %ax
        int     $INT_DOS
        movw    spins, %dx
        sti
        stc
1:      movw    $0xFFFF, %cx
spin:   decw    %cx
        jnz     spin
        pushfw
        popw    flags_after
        decb    %dh                     // DH counts the spins: DEC leaves the carry alone
        jnz     1b
        cli
        pushw   %ds
        movw    old_tick, %dx
        movw    old_tick+2, %ax
        movw    %ax, %ds
        movw    $(DOS_SET_VECTOR << 8 | INT_TIMER), %ax
        int     $INT_DOS
        popw    %ds
        pushw   %ds
        movw    old_key, %dx
        movw    old_key+2, %ax
        movw    %ax, %ds
        movw    $(DOS_SET_VECTOR << 8 | INT_KEYBOARD), %ax
        int     $INT_DOS
        popw    %ds
        movb    note_count, %al
        exit_with_al

// Notes CX and acknowledges the interrupt: the same instructions every time (while there is room).
.macro  note_cx
        pushw   %ax
        pushw   %bx
        movw    %cs:note_count, %bx
        cmpw    $NOTES_MAX, %bx
        jae     1f
        shlw    $1, %bx
        movw    %cx, %cs:notes(%bx)
        incw    %cs:note_count
1:      movb    $PIC_EOI, %al
        outb    %al, $PIC_COMMAND
        popw    %bx
        popw    %ax
        iret
.endm

tick_handler:
        note_cx
key_handler:
        inb     $KBD_DATA, %al
        note_cx

        .data
        .globl  spins, flags_after, note_count, notes
        .balign 2
spins:
        .word   0x0100                  // DH: 1 spin
flags_after:
        .word   0
note_count:
        .word   0
notes:
        .fill   NOTES_MAX, 2, 0
old_tick:
        .word   0, 0
old_key:
        .word   0, 0
