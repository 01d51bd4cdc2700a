// Pulse-width modulation by hand: port 0x61 bit 1 set, a delay loop of `high_count`, cleared, a
// delay loop of `low_count`, `cycles` times. From one OUT to the next: high_count + 3 instructions
// with the speaker high (mov, the loop, mov, out), low_count + 5 with it low (mov, the loop, dec,
// jnz, mov, out).
#include "prog.h"
        .code16
        .arch   i8086
        .text
        .globl  _start, cycle
_start:
        data_is_code
        inb     $SPEAKER_PORT, %al
        andb    $~SPEAKER_BITS, %al
        movb    %al, %bl                // off
        orb     $SPEAKER_DATA, %al
        movb    %al, %bh                // on
        movw    cycles, %dx
cycle:
        movb    %bh, %al
        outb    %al, $SPEAKER_PORT
        movw    high_count, %cx
1:      loop    1b
        movb    %bl, %al
        outb    %al, $SPEAKER_PORT
        movw    low_count, %cx
2:      loop    2b
        decw    %dx
        jnz     cycle
        movb    $0, %al
        exit_with_al

        .data
        .globl  high_count, low_count, cycles
        .balign 2
high_count:
        .word   300
low_count:
        .word   100
cycles:
        .word   2000
