// Plays one square-wave tone from timer channel 2 for a whole number of BIOS ticks, starting on a
// tick, then turns the speaker off and exits with 0.
#include "tests/dosbox/progs/pittone.h"

        .code16
        .arch   i8086
        .text
        .globl  program_main
        .type   program_main, @function
program_main:
        movw    $PITTONE_COUNT, %ax
        call    set_tone
        movw    $1, %ax
        call    wait_ticks
        call    speaker_on
        pushw   %ax                     // port 0x61 as it was
        movw    $PITTONE_TICKS, %ax
        call    wait_ticks
        popw    %ax
        call    speaker_off
        xorb    %al, %al
        ret
        .size   program_main, .-program_main
