// Rewrites the instruction it runs next, three instructions a pass, for ever: the immediate of the
// MOV after the INC changes every pass.
#include "prog.h"
        .code16
        .text
        .globl  _start
_start:
        data_is_code
1:      incb    patch+1
patch:  movb    $0, %al
        jmp     1b
