// The DOS functions of our programs' start-up and a few more: version, text output, resizing the
// memory block (a fit and a refusal), setting and getting a vector. Results go to the data below;
// exits with code 3.
#include "prog.h"
        .code16
        .arch   i8086
        .text
        .globl  _start
_start:
        data_is_code                    // ES stays the PSP, the block to resize
        movb    $0x30, %ah
        int     $INT_DOS
        movw    %ax, version
        movb    $0x09, %ah
        movw    $message, %dx
        int     $INT_DOS
        movb    $0x02, %ah
        movb    $'!', %dl
        int     $INT_DOS
        movb    $0x4A, %ah
        movw    shrink_to, %bx
        int     $INT_DOS
        pushfw
        popw    shrink_flags
        movb    $0x4A, %ah
        movw    $0xFFFF, %bx
        int     $INT_DOS
        pushfw
        popw    grow_flags
        movw    %ax, grow_ax
        movw    %bx, grow_bx
        pushw   %ds
        movw    $0x1234, %ax
        movw    %ax, %ds
        movw    $0x5678, %dx
        movw    $(DOS_SET_VECTOR << 8 | 0x60), %ax
        int     $INT_DOS
        popw    %ds
        movw    $(DOS_GET_VECTOR << 8 | 0x60), %ax
        int     $INT_DOS
        movw    %bx, got_vector
        movw    %es, got_vector+2
        movb    $3, %al
        exit_with_al

        .data
        .globl  version, shrink_to, shrink_flags, grow_flags, grow_ax, grow_bx, got_vector
message:
        .ascii  "hello$"
        .balign 2
version:
        .word   0
shrink_to:
        .word   0x0100
shrink_flags:
        .word   0
grow_flags:
        .word   0
grow_ax:
        .word   0
grow_bx:
        .word   0
got_vector:
        .word   0, 0
