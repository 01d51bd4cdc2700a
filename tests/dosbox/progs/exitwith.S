// Exits at once with a code that is neither 0 nor 1, for the harness's exit-code reading.
#include "tests/dosbox/progs/exitwith.h"

        .code16
        .arch   i8086
        .text
        .globl  program_main
        .type   program_main, @function
program_main:
        movb    $EXITWITH_CODE, %al
        ret
        .size   program_main, .-program_main
