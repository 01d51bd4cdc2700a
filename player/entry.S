// Program entry of the player. The image is one segment from offset 0 (code, data, stack), so the
// data area's paragraph is CS. DOS enters with CS = the load segment, DS = ES = the PSP and SS:SP
// from the MZ header (SS at the stack's own paragraph, SP = 0x400).
//
// Points DS at the data area, moves the stack onto the same segment without moving its bytes (SP
// grows by the paragraphs between the two segment values), keeps the PSP segment in `player_psp`
// for the run sequence (the end of the memory block is the word at PSP:0002), and starts the run
// sequence, which ends the program through DOS and never returns here.
        .code16
        .section .text.start, "ax"
        .globl  _start
        .type   _start, @function
_start:
        movw    %ds, %bx                // the PSP
        movw    %cs, %ax
        movw    %ax, %ds                // the data area
        movw    %bx, player_psp
        cli                             // no interrupt may see SS and SP half changed
        movw    %ss, %dx
        subw    %ax, %dx                // paragraphs from the data area to DOS's stack segment
        movb    $4, %cl
        shlw    %cl, %dx
        addw    %dx, %sp
        movw    %ax, %ss
        sti
        movw    %ax, %es
        // Compiled code addresses the stack through ESP; its high half must be 0 (a 386 register,
        // the only non-8086 instruction here).
        movzwl  %sp, %esp
        cld
        calll   run_player
1:      hlt                             // not reached: run_player ends the program
        jmp     1b
        .size   _start, .-_start
