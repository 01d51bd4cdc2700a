// Sets timer channel 0 to divisor 1 (an interrupt every timer clock, 1.19 million a second) and
// waits for ever with interrupts on, the BIOS's tick handler taking each one.
#include "prog.h"
#define PIT_CHANNEL0 0x40
#define PIT_CH0_RATE 0x34   // channel 0, low then high byte, mode 2, binary
#define DIVISOR_ONE 1
        .code16
        .text
        .globl  _start
_start:
        movb    $PIT_CH0_RATE, %al
        outb    %al, $PIT_CONTROL
        movb    $DIVISOR_ONE, %al
        outb    %al, $PIT_CHANNEL0
        xorb    %al, %al
        outb    %al, $PIT_CHANNEL0
        sti
1:      jmp     1b
