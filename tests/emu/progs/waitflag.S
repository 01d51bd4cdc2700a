// Waits for timer ticks in a loop of two translation blocks, as a program waits for a flag its
// interrupt handler sets: a compare and a jump out of the loop, a compare and a jump back (the
// block clock runs through such a loop in one step). Counts ticks with an INT 1Ch handler of its
// own until `wanted` have come, then exits with the count.
#include "prog.h"
        .code16
        .text
        .globl  _start, wait_loop, tick_handler
_start:
        data_is_code
        movw    $(DOS_GET_VECTOR << 8 | INT_USER_TICK), %ax
        int     $INT_DOS
        movw    %bx, old_tick
        movw    %es, old_tick+2
        movw    $tick_handler, %dx
        movw    $(DOS_SET_VECTOR << 8 | INT_USER_TICK), %ax
        int     $INT_DOS
        sti
wait_loop:
        movw    count, %ax
        cmpw    wanted, %ax
        jae     1f
        cmpb    $0, spoilt
        je      wait_loop
1:      pushw   %ds
        movw    old_tick, %dx
        movw    old_tick+2, %ax
        movw    %ax, %ds
        movw    $(DOS_SET_VECTOR << 8 | INT_USER_TICK), %ax
        int     $INT_DOS
        popw    %ds
        movb    count, %al
        exit_with_al

tick_handler:
        incw    %cs:count
        iret

        .data
        .globl  count, wanted, spoilt, old_tick
        .balign 2
count:
        .word   0
wanted:
        .word   3
spoilt:
        .byte   0
        .balign 2
old_tick:
        .word   0, 0
