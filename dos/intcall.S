// void intcall(uint8_t n, const dos::Regs* in, dos::Regs* out)
// Called from -m16 C++ with the 32-bit convention: arguments on the stack, calll/retl.
// Regs: ax bx cx dx si di ds es flags, 16 bits each.
        .code16
        .text
        .globl  intcall
        .type   intcall, @function
intcall:
        pushl   %ebp
        movl    %esp, %ebp
        pushal
        pushw   %ds
        pushw   %es
        movb    8(%ebp), %al            // patch the interrupt number below
        movb    %al, %cs:1f+1
        jmp     2f                      // flush the prefetch queue after the patch
2:      movl    12(%ebp), %esi          // in
        testl   %esi, %esi
        jz      3f
        movw    0(%si), %ax
        movw    2(%si), %bx
        movw    4(%si), %cx
        movw    6(%si), %dx
        movw    10(%si), %di
        pushw   14(%si)                 // es
        pushw   12(%si)                 // ds
        movw    8(%si), %si
        popw    %ds
        popw    %es
3:
1:      int     $0x00
        pushfw
        pushw   %ds
        pushw   %si
        movw    %ss, %si                // our data segment is SS
        movw    %si, %ds
        movl    16(%ebp), %esi          // out
        testl   %esi, %esi
        jz      4f
        movw    %ax, 0(%si)
        movw    %bx, 2(%si)
        movw    %cx, 4(%si)
        movw    %dx, 6(%si)
        movw    %di, 10(%si)
        movw    %es, 14(%si)
        popw    8(%si)                  // si
        popw    12(%si)                 // ds
        popw    16(%si)                 // flags
        jmp     5f
4:      addw    $6, %sp
5:      popw    %es
        popw    %ds
        popal
        popl    %ebp
        retl
        .size   intcall, .-intcall
