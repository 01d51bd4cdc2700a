// Fills all of conventional memory, 64 KiB at a time from segment 0 up, with the word `fill`, for
// ever: the vector table, the BIOS data, the program's own code and stack included. What runs once
// the fill has reached the code is whatever the filled word decodes to (zeros: ADD [BX+SI], AL,
// which writes into the program's own segment as it goes).
#include "prog.h"
#define SEGMENT_STEP 0x1000
#define MEMORY_TOP_SEGMENT 0xA000
        .code16
        .text
        .globl  _start
_start:
        data_is_code
        cld
        movw    fill, %ax
        xorw    %dx, %dx
1:      movw    %dx, %es
        xorw    %di, %di
        movw    $0x8000, %cx
        rep stosw
        addw    $SEGMENT_STEP, %dx
        cmpw    $MEMORY_TOP_SEGMENT, %dx
        jb      1b
        xorw    %dx, %dx
        jmp     1b

        .data
        .globl  fill
        .balign 2
fill:
        .word   0
