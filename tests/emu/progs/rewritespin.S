// Rewrites a spin that has run, in place and at its size: DEC CX becomes DEC DX. The block of the
// spin was translated and decoded before; only the bytes tell that it changed. (The misaligned word
// store into other code first makes the rewrite follow a write of another kind.) Exits with CL:
// 5 when the rewritten spin counts DX, 0 if the old one ran again.
#include "prog.h"
        .code16
        .text
        .globl  _start
_start:
        data_is_code
        movw    $3, %cx
        call    spin
        call    other
        movw    $0x9090, other+1
        movb    $0x4A, spin             // DEC DX
        movw    $5, %cx
        movw    $7, %dx
        call    spin
        movb    %cl, %al
        movb    $DOS_EXIT, %ah
        int     $INT_DOS
        .balign 2
other:  nop
        nop
        nop
        ret
        .balign 4096                    // the spin on a page of its own
spin:   decw    %cx
        jnz     spin
        ret
