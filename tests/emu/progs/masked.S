// Masks IRQ0 at the PIC for `spin` loop iterations (two instructions each), then unmasks it.
// Exit code: (ticks counted while masked) << 4 | (ticks counted in the few instructions after the
// unmask). The held timer request is delivered once, at the unmask: 0x01.
#include "prog.h"
        .code16
        .text
        .globl  _start, unmask
_start:
        data_is_code
        sti
        wait_ticks $1                   // start right after a tick
        movw    %es:BDA_TICKS, %bx
        inb     $PIC_MASK, %al
        orb     $PIC_IRQ0, %al
        outb    %al, $PIC_MASK
        movl    spin, %ecx
1:      decl    %ecx
        jnz     1b
        movw    %es:BDA_TICKS, %dx
        inb     $PIC_MASK, %al
        andb    $~PIC_IRQ0, %al
unmask:
        outb    %al, $PIC_MASK
        nop
        nop
        movw    %es:BDA_TICKS, %cx
        subw    %dx, %cx                // after the unmask
        subw    %bx, %dx                // while masked
        movb    %dl, %al
        shlb    $4, %al
        orb     %cl, %al
        exit_with_al

        .data
        .globl  spin
        .balign 4
spin:
        .long   25000000
