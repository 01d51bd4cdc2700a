// Counts timer ticks with an INT 1Ch handler of its own until `wanted` ticks have come, then exits
// with the count. The main loop holds marker values in every register the BIOS must not touch on
// its way to INT 1Ch; the handler compares what it sees and counts mismatches in `spoilt`.
#include "prog.h"
        .code16
        .text
        .globl  _start, tick_handler
_start:
        data_is_code
        movw    $(DOS_GET_VECTOR << 8 | INT_USER_TICK), %ax
        int     $INT_DOS
        movw    %bx, old_tick
        movw    %es, old_tick+2
        movw    $tick_handler, %dx
        movw    $(DOS_SET_VECTOR << 8 | INT_USER_TICK), %ax
        int     $INT_DOS
        movw    $0x5E5E, %ax
        movw    %ax, %es
        movl    $0x11112222, %ebx
        movl    $0x33334444, %ecx
        movl    $0x55556666, %edx
        movl    $0x77778888, %esi
        movl    $0x9999AAAA, %edi
        movl    $0xBBBBCCCC, %ebp
        sti
1:      movw    wanted, %ax
        cmpw    %ax, count
        jb      1b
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
        cmpl    $0x11112222, %ebx
        jne     8f
        cmpl    $0x33334444, %ecx
        jne     8f
        cmpl    $0x55556666, %edx
        jne     8f
        cmpl    $0x77778888, %esi
        jne     8f
        cmpl    $0x9999AAAA, %edi
        jne     8f
        cmpl    $0xBBBBCCCC, %ebp
        jne     8f
        pushw   %ax
        movw    %es, %ax
        cmpw    $0x5E5E, %ax
        popw    %ax
        jne     8f
        iret
8:      incw    %cs:spoilt
        iret

        .data
        .globl  count, wanted, spoilt, old_tick
        .balign 2
count:
        .word   0
wanted:
        .word   10
spoilt:
        .word   0
old_tick:
        .word   0, 0
