// Patches its own code about every 1,000 instructions, for ever: a spin of 500 passes, then the
// immediate of a MOV in the loop changes.
#include "prog.h"
        .code16
        .text
        .globl  _start
_start:
        data_is_code
1:      movw    $500, %cx
2:      decw    %cx
        jnz     2b
        incb    patch+1
patch:  movb    $0, %al
        jmp     1b
