// Waits `wait` ticks with interrupts enabled, so that scripted keys reach the BIOS. When
// `chain` is set, an INT 09h handler of its own comes first: it reads the scan code into `seen`
// and passes the interrupt on to the previous handler (the BIOS) as an interrupt would. Exits with
// the number of keyboard interrupts the handler saw.
#include "prog.h"
        .code16
        .arch   i8086
        .text
        .globl  _start, key_handler
#define SEEN_MAX 16
_start:
        data_is_code
        cmpb    $0, chain
        je      1f
        movw    $(DOS_GET_VECTOR << 8 | INT_KEYBOARD), %ax
        int     $INT_DOS
        movw    %bx, old_key
        movw    %es, old_key+2
        movw    $key_handler, %dx
        movw    $(DOS_SET_VECTOR << 8 | INT_KEYBOARD), %ax
        int     $INT_DOS
1:      sti
        wait_ticks wait
        cmpb    $0, chain
        je      2f
        pushw   %ds
        movw    old_key, %dx
        movw    old_key+2, %ax
        movw    %ax, %ds
        movw    $(DOS_SET_VECTOR << 8 | INT_KEYBOARD), %ax
        int     $INT_DOS
        popw    %ds
2:      movb    seen_count, %al
        exit_with_al

key_handler:
        pushw   %ax
        pushw   %bx
        inb     $KBD_DATA, %al
        movw    %cs:seen_count, %bx
        cmpw    $SEEN_MAX, %bx
        jae     1f
        movb    %al, %cs:seen(%bx)
        incw    %cs:seen_count
1:      popw    %bx
        popw    %ax
        pushfw
        lcall   *%cs:old_key
        iret

        .data
        .globl  chain, wait, seen, seen_count, old_key
chain:
        .byte   1
        .balign 2
wait:
        .word   10
seen_count:
        .word   0
old_key:
        .word   0, 0
seen:
        .fill   SEEN_MAX, 1, 0
