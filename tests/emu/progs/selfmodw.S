// Rewrites the instruction it runs next with a word write, three instructions a pass, for ever:
// the immediate of the MOV after the INC changes every pass.
#include "prog.h"
        .code16
        .text
        .globl  _start
_start:
        data_is_code
1:      incw    patch+1
patch:  movw    $0, %bx
        jmp     1b
