// duty.S with the player's kind of delay: spins of DEC and JNZ (two instructions a count) in
// place of LOOP. For the benchmark.
#include "prog.h"
        .code16
        .arch   i8086
        .text
        .globl  _start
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
1:      decw    %cx
        jnz     1b
        movb    %bl, %al
        outb    %al, $SPEAKER_PORT
        movw    low_count, %cx
2:      decw    %cx
        jnz     2b
        decw    %dx
        jnz     cycle
        movb    $0, %al
        exit_with_al

        .data
        .globl  high_count, low_count, cycles
        .balign 2
high_count:
        .word   30
low_count:
        .word   30
cycles:
        .word   2000
