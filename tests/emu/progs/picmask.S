// Exits with the interrupt-mask register of the 8259 (port 0x21) as the program finds it: what the
// BIOS, or a program run before, left there.
#include "prog.h"
        .code16
        .text
        .globl  _start
_start:
        inb     $PIC_MASK, %al
        exit_with_al
