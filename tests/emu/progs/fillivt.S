// Fills the interrupt vector table and the BIOS data area with zeros, for ever, interrupts off:
// a program that runs nothing but memory writes.
#include "prog.h"
#define LOW_AREA_WORDS 0x280   // 0000:0000 to 0000:0500, the vectors and the BIOS data
        .code16
        .text
        .globl  _start
_start:
        cli
        xorw    %ax, %ax
        movw    %ax, %es
        cld
1:      xorw    %di, %di
        movw    $LOW_AREA_WORDS, %cx
        rep stosw
        jmp     1b
