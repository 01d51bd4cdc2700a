// Waits for timer ticks in counted loops, as a wait with a bound on its passes does: a compare
// closed by LOOPNE (one translation block), then a compare and a jump out of the loop followed by
// a compare closed by LOOPE (two blocks). The block clock runs through both, CX counting their
// passes. Whenever a loop's count runs out before the tick, the wait notes it (BX for the first
// loop, DX for the second, kept in `rounds_one` and `rounds_two` at the end: the data shares the
// code's page, and the emulator translates that page again at every write into it) and starts its
// count again. An INT 1Ch handler of its own counts the ticks; each loop waits for `wanted` of them
// in turn, then the program exits with the count.
#include "prog.h"
        .code16
        .text
        .globl  _start, one_block, two_blocks, tick_handler
_start:
        data_is_code
        movw    $(DOS_GET_VECTOR << 8 | INT_USER_TICK), %ax
        int     $INT_DOS
        movw    %bx, old_tick
        movw    %es, old_tick+2
        movw    $tick_handler, %dx
        movw    $(DOS_SET_VECTOR << 8 | INT_USER_TICK), %ax
        int     $INT_DOS
        xorw    %bx, %bx
        xorw    %dx, %dx
        sti

        // One block: on until the count is AX, the tick after the one before.
1:      movw    count, %ax
        incw    %ax
2:      movw    passes, %cx
one_block:
        cmpw    count, %ax
        loopne  one_block
        je      3f
        incw    %bx
        jmp     2b
3:      cmpw    wanted, %ax
        jb      1b

        // Two blocks: on until the count reaches AX, or `spoilt` is set.
        addw    wanted, %ax
        movw    %ax, second_wanted
4:      movw    count, %ax
        incw    %ax
5:      movw    passes, %cx
two_blocks:
        cmpw    count, %ax
        jbe     6f
        cmpb    $0, spoilt
        loope   two_blocks
        jne     7f
        incw    %dx
        jmp     5b
6:      cmpw    second_wanted, %ax
        jb      4b

7:      movw    %bx, rounds_one
        movw    %dx, rounds_two
        pushw   %ds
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
        .globl  count, wanted, passes, rounds_one, rounds_two, spoilt, old_tick
        .balign 2
count:
        .word   0
wanted:
        .word   3
passes:
        .word   5000
second_wanted:
        .word   0
rounds_one:
        .word   0
rounds_two:
        .word   0
spoilt:
        .byte   0
        .balign 2
old_tick:
        .word   0, 0
