// A loop of about 1 KiB of code that rewrites one byte of itself each pass: one rewrite per
// thousand instructions, under the emulator's limit on self-modifying code, for ever.
#include "prog.h"
#define LOOP_NOPS 1024
        .code16
        .text
        .globl  _start
_start:
        data_is_code
1:      incb    patch+1
patch:  movb    $0, %al
        .rept   LOOP_NOPS
        nop
        .endr
        jmp     1b
