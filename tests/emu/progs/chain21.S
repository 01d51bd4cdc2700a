// Replaces the INT 21h vector with a handler of its own: it counts every call, answers function
// 30h itself with version 11.12, and passes everything else on to the previous handler as an
// interrupt would. Then asks for the version, prints through DOS and exits through the chain with
// the count of calls as the exit code (the exit itself included).
#include "prog.h"
        .code16
        .arch   i8086
        .text
        .globl  _start, dos_handler
_start:
        data_is_code
        movw    $(DOS_GET_VECTOR << 8 | INT_DOS), %ax
        int     $INT_DOS
        movw    %bx, old_dos
        movw    %es, old_dos+2
        movw    $dos_handler, %dx
        movw    $(DOS_SET_VECTOR << 8 | INT_DOS), %ax
        int     $INT_DOS
        movb    $0x30, %ah
        int     $INT_DOS
        movw    %ax, version
        movb    $0x09, %ah
        movw    $message, %dx
        int     $INT_DOS
        movb    count, %al
        incb    %al                     // this call is counted too
        exit_with_al

dos_handler:
        incw    %cs:count
        cmpb    $0x30, %ah
        jne     1f
        movw    $0x0C0B, %ax
        iret
1:      pushfw
        lcall   *%cs:old_dos
        iret

        .data
        .globl  version, count, old_dos
message:
        .ascii  "chained$"
        .balign 2
version:
        .word   0
count:
        .word   0
old_dos:
        .word   0, 0
