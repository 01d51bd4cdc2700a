// One BIOS call as a program makes it: waits `wait` ticks with interrupts enabled, loads FLAGS and
// AX, BX, CX, DX from the in_* words (ES:BP = `text`), runs INT `call_vector` (the test writes the
// byte before the run) and stores what came back in the out_* words. Exits with code 0.
#include "prog.h"
        .code16
        .arch   i8086
        .text
        .globl  _start, call_vector
_start:
        data_is_code
        sti
        cmpw    $0, wait
        je      1f
        wait_ticks wait
1:        pushw   %ds
        popw    %es
        movw    $text, %bp
        movw    in_ax, %ax
        movw    in_bx, %bx
        movw    in_cx, %cx
        movw    in_dx, %dx
        pushw   in_flags
        popfw
        .byte   0xCD                    // INT imm8
call_vector:
        .byte   0x1C
        pushfw
        popw    out_flags
        movw    %ax, out_ax
        movw    %bx, out_bx
        movw    %cx, out_cx
        movw    %dx, out_dx
        movb    $0, %al
        exit_with_al

        .data
        .globl  wait, in_ax, in_bx, in_cx, in_dx, in_flags, out_ax, out_bx, out_cx, out_dx, out_flags, text
        .balign 2
wait:
        .word   0
in_ax:
        .word   0
in_bx:
        .word   0
in_cx:
        .word   0
in_dx:
        .word   0
in_flags:
        .word   0x0202                  // IF set
out_ax:
        .word   0
out_bx:
        .word   0
out_cx:
        .word   0
out_dx:
        .word   0
out_flags:
        .word   0
text:
        .ascii  "hi there"
