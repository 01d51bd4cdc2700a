// Program entry for small DOS programs (tiny model: code, data and stack in one segment that starts
// at offset 0 of the load module). DOS enters with CS = the load segment, DS = ES = the PSP and
// SS:SP from the MZ header. Points DS and ES at the program's segment, moves the stack onto it
// without moving its bytes, keeps the PSP segment in `dos_psp`, calls `program_main` and ends the
// program with the exit code that it returns in AL.
#include "dos/dos.h"

        .code16
        .arch   i8086
        .section .text.start, "ax"
        .globl  _start
        .type   _start, @function
_start:
        movw    %ds, %bx                // the PSP
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %bx, dos_psp
        stack_onto_segment
        movw    %ax, %es
        cld
        call    program_main
        dos_exit_al
        .size   _start, .-_start

        .data
        .balign 2
        .globl  dos_psp
        .type   dos_psp, @object
dos_psp:
        .word   0
        .size   dos_psp, .-dos_psp
