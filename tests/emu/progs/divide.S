// Divides by zero `times` times with a divide-error handler of its own, which counts each one and
// resumes after the two-byte DIV. Exits with the count.
#include "prog.h"
#define INT_DIVIDE 0x00
#define DIV_LENGTH 2
        .code16
        .arch   i8086
        .text
        .globl  _start, divide_handler
_start:
        data_is_code
        movw    $divide_handler, %dx
        movw    $(DOS_SET_VECTOR << 8 | INT_DIVIDE), %ax
        int     $INT_DOS
        movw    times, %si
1:      xorw    %cx, %cx
        movw    $1234, %ax
        xorw    %dx, %dx
        divw    %cx
        decw    %si
        jnz     1b
        movb    count, %al
        exit_with_al

divide_handler:
        pushw   %bp
        movw    %sp, %bp
        addw    $DIV_LENGTH, 2(%bp)     // the return address is the DIV itself
        popw    %bp
        incw    %cs:count
        iret

        .data
        .globl  times, count
        .balign 2
times:
        .word   3
count:
        .word   0
