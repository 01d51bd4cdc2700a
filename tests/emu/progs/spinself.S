// A jump to itself, for ever, with interrupts on: the emulated clock must run through it at the
// cost of its events (the timer's ticks), not of its passes.
        .code16
        .text
        .globl  _start
_start:
1:      jmp     1b
