// Instructions of the 80186 and later (and those that act differently on an 8086): the check must
// flag every one. Assembled without `.arch i8086`, which would refuse them.
        .code16
        .text
forms_later:
        pusha
        popa
        boundw  %ax, (%bx)
        arpl    %ax, %bx
        pushw   $1
        pushw   $0x1234
        imulw   $3, %ax, %bx
        imulw   $300, %ax, %bx
        insb
        outsw
        shlw    $4, %ax
        shrb    $2, %al
        rclw    $3, (%bx)
        .byte   0xC1, 0xE0, 0x01        // shl by an immediate 1: the 80186 form
        enter   $4, $0
        leave
        movl    %eax, %ebx              // operand size
        movw    (%eax), %ax             // address size
        movw    %fs:0, %ax
        movw    %gs:(%bx), %ax
        movw    %ax, %fs
        movw    %gs, %ax
        pushw   %fs
        movzbw  %al, %ax                // 0Fh opcodes
        movsbw  %al, %ax
        setz    %al
        .byte   0x0F, 0x84, 0x00, 0x00  // jz near
        clts
        lgdt    (%bx)
        rep movsl
        es movsl
        pushl   %eax
        .byte   0xD6                    // salc
        .byte   0xF1                    // int1
        fldz                            // coprocessor
        pushw   %sp                     // pushes the decremented SP on an 8086
        .byte   0x8E, 0xC8              // mov %ax, %cs
