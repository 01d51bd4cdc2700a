// Holds the speaker high for `ticks` ticks (data bit on; timer 2's output stays high while its gate
// is low), switches it off and exits at once: the last speaker step comes right before the exit.
#include "prog.h"
        .code16
        .text
        .globl  _start
_start:
        data_is_code
        inb     $SPEAKER_PORT, %al
        andb    $~SPEAKER_BITS, %al
        orb     $SPEAKER_DATA, %al
        outb    %al, $SPEAKER_PORT
        wait_ticks ticks
        inb     $SPEAKER_PORT, %al
        andb    $~SPEAKER_BITS, %al
        outb    %al, $SPEAKER_PORT
        movb    $0, %al
        exit_with_al

        .data
        .globl  ticks
        .balign 2
ticks:
        .word   3
