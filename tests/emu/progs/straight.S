// Pulse-width modulation from one straight run of instructions: each cycle is a single block from
// `cycle` to its closing JNZ, with both port writes inside it. From the on write to the off write:
// HIGH_NOPS + 2 instructions (the NOPs, MOV, OUT); from the off write to the next on write:
// LOW_NOPS + 4 (the NOPs, DEC, JNZ, MOV, OUT). With interrupts disabled, so that nothing comes
// between.
#include "prog.h"
#define HIGH_NOPS 120
#define LOW_NOPS 45
        .code16
        .text
        .globl  _start, cycle
_start:
        data_is_code
        cli
        inb     $SPEAKER_PORT, %al
        andb    $~SPEAKER_BITS, %al
        movb    %al, %bl                // off
        orb     $SPEAKER_DATA, %al
        movb    %al, %bh                // on
        movw    cycles, %dx
cycle:
        movb    %bh, %al
        outb    %al, $SPEAKER_PORT
        .rept   HIGH_NOPS
        nop
        .endr
        movb    %bl, %al
        outb    %al, $SPEAKER_PORT
        .rept   LOW_NOPS
        nop
        .endr
        decw    %dx
        jnz     cycle
        movb    $0, %al
        exit_with_al

        .data
        .globl  cycles
        .balign 2
cycles:
        .word   3000
