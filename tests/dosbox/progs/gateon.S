// Sets the gate of timer 2 (port 0x61 bit 0) and leaves the speaker data bit clear, which keeps
// the speaker silent: a state of port 0x61 that a program must find again after a sound image,
// whose own off value clears both speaker bits.
#include "tests/dosbox/progs/pc.h"

        .code16
        .arch   i8086
        .text
        .globl  program_main
        .type   program_main, @function
program_main:
        inb     $SPEAKER_PORT, %al
        andb    $~SPEAKER_DATA & 0xFF, %al
        orb     $SPEAKER_GATE, %al
        outb    %al, $SPEAKER_PORT
        xorb    %al, %al
        ret
        .size   program_main, .-program_main
