// Program entry of the player. The image is one segment from offset 0 (code, data, stack), so the
// data area's paragraph is CS. DOS enters with CS = the load segment, DS = ES = the PSP and SS:SP
// from the MZ header (SS at the stack's own paragraph, SP = 0x400).
//
// Points DS and ES at the data area, moves the stack onto the same segment without moving its
// bytes, keeps the PSP segment in `player_psp` for the run sequence (the end of the memory block is
// the word at PSP:0002), and starts the run sequence, which ends the program through DOS.
#include "dos/dos.h"

        .code16
        .arch   i8086
        .section .text.start, "ax"
        .globl  _start
        .type   _start, @function
_start:
        movw    %ds, %bx                // the PSP
        movw    %cs, %ax
        movw    %ax, %ds                // the data area
        movw    %bx, player_psp
        stack_onto_segment
        movw    %ax, %es
        cld
        jmp     run_player              // never returns: it ends the program through DOS
        .size   _start, .-_start

        .data
        .balign 2
        .globl  player_psp
        .type   player_psp, @object
player_psp:
        .word   0
        .size   player_psp, .-player_psp
