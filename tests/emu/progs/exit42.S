// Smallest test program on the small-program entry: writes 0 to port 0x61 and returns 42 to DOS.
#include "dos/dos.h"

#define EXIT_CODE 42

        .code16
        .arch   i8086
        .text
        .globl  program_main
        .type   program_main, @function
program_main:
        xorb    %al, %al
        outb    %al, $SPEAKER_PORT
        movb    $EXIT_CODE, %al
        ret
        .size   program_main, .-program_main
