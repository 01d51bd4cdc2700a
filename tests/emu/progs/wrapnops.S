// Fills a whole code segment with NOPs and jumps into it: IP runs to FFFFh, wraps round to 0000h
// and goes on for ever through the same 64 KiB.
#include "prog.h"
#define WRAP_SEG 0x2000
#define NOPS 0x9090
#define SEGMENT_WORDS 0x8000
        .code16
        .text
        .globl  _start
_start:
        movw    $WRAP_SEG, %ax
        movw    %ax, %es
        xorw    %di, %di
        movw    $NOPS, %ax
        movw    $SEGMENT_WORDS, %cx
        cld
        rep stosw
        ljmp    $WRAP_SEG, $0
