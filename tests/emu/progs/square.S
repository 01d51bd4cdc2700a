// Timer channel 2 as a square wave on the speaker for a number of ticks: 1,193,182 / divisor Hz.
// The test may patch `divisor` and `ticks` before the run.
#include "prog.h"
        .code16
        .arch   i8086
        .text
        .globl  _start
_start:
        data_is_code
        movb    $PIT_CH2_SQUARE, %al
        outb    %al, $PIT_CONTROL
        movw    divisor, %ax
        outb    %al, $PIT_CHANNEL2
        movb    %ah, %al
        outb    %al, $PIT_CHANNEL2
        inb     $SPEAKER_PORT, %al
        orb     $SPEAKER_BITS, %al
        outb    %al, $SPEAKER_PORT
        wait_ticks ticks
        inb     $SPEAKER_PORT, %al
        andb    $~SPEAKER_BITS, %al
        outb    %al, $SPEAKER_PORT
        movb    $0, %al
        exit_with_al

        .data
        .globl  divisor, ticks
        .balign 2
divisor:
        .word   1193
ticks:
        .word   5
