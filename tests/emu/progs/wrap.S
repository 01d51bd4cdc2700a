// Straight-line code that runs off the end of its code segment: four NOPs at WRAP_SEG:FFFC, after
// which IP wraps round to WRAP_SEG:0000, where the program exits with code 42. (Past FFFFh there is
// only zeroed memory: a run that does not wrap goes on through it.)
#include "prog.h"
#define WRAP_SEG 0x1000
#define SEG_END 0xFFFC
        .code16
        .text
        .globl  _start
_start:
        movw    $WRAP_SEG, %ax
        movw    %ax, %es
        movw    $0x2AB8, %es:0          // mov ax, 4C2Ah
        movw    $0x21CD, %es:3          // int 21h (after the 4Ch at 2)
        movb    $DOS_EXIT, %es:2
        movw    $0x9090, %es:SEG_END    // nop; nop
        movw    $0x9090, %es:SEG_END+2  // nop; nop
        ljmp    $WRAP_SEG, $SEG_END
