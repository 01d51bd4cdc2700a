// Pushes for ever on a stack of its own segment, SP wrapping round within it.
#define STACK_SEG 0x5000
        .code16
        .text
        .globl  _start
_start:
        movw    $STACK_SEG, %ax
        movw    %ax, %ss
        xorw    %sp, %sp
1:      pushw   %ax
        jmp     1b
