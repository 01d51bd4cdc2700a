// INT 15h C0h, with ES:BX preset to 0:0: keeps what comes back (FLAGS, AX, ES:BX) and, when ES:BX
// moved, the table's first bytes. Exits with the model byte, or 0.
#include "prog.h"
        .code16
        .arch   i8086
        .text
        .globl  _start
_start:
        data_is_code
        sti
        xorw    %bx, %bx
        movw    %bx, %es
        movb    $SYS_CONFIG, %ah
        int     $INT_SYSTEM
        pushfw
        popw    result_flags
        movw    %ax, result_ax
        movw    %bx, result_bx
        movw    %es, result_es
        movb    $0, %al
        movw    %es, %cx
        orw     %bx, %cx
        jz      1f
        movw    %es:(%bx), %ax
        movw    %ax, table_length
        movw    %es:2(%bx), %ax
        movw    %ax, table_model        // model, submodel
1:      exit_with_al

        .data
        .globl  result_flags, result_ax, result_bx, result_es, table_length, table_model
        .balign 2
result_flags:
        .word   0
result_ax:
        .word   0
result_bx:
        .word   0xFFFF
result_es:
        .word   0xFFFF
table_length:
        .word   0
table_model:
        .word   0
