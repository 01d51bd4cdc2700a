// 8086 instructions that look like later ones (shifts, pushes, segment registers, string
// instructions, far transfers): the check must pass every one. The assembler refuses any of them
// that the 8086 lacks.
        .code16
        .arch   i8086
        .text
forms_8086:
        shlw    %ax                     // by 1: D1h
        shlw    $1, %ax
        shrb    %cl, %al                // by CL: D2h
        rclw    %cl, %bx
        sarw    %cl, (%si)
        pushw   %ax
        pushw   %cs
        popw    %ds
        pushw   (%bx)
        pushfw
        popfw
        movw    %es:0x6C, %ax           // segment overrides
        movb    %cs:(%bx, %si), %al
        movw    %ss:-2(%bp), %dx
        movw    %ds:4(%di), %cx
        movw    %ax, %es
        movw    %dx, %ss
        movw    %ds, %ax
        rep movsb
        rep stosw
        repne scasb
        lodsb
        cmpsw
        lock incw (%bx)
        inb     $0x61, %al
        outb    %al, $0x43
        inw     %dx, %ax
        outb    %al, %dx
        lesw    (%bx), %si
        ldsw    4(%bx), %di
        leaw    -1(%bx, %si), %ax
        mulw    -4(%bp)
        divw    %bx
        imulb   %cl
        idivw   (%si)
        cbtw
        cwtd
        xlat
        aam
        aad
        daa
        sahf
        lahf
        cli
        sti
        cld
        hlt
        int     $0x21
        int3
        into
        iret
        lcall   $0x1234, $0x5678
        ljmp    $0x1234, $0x5678
        lcall   *(%bx)
        ljmp    *4(%si)
        call    *%ax
        jmp     *(%bx)
1:      jcxz    1b
        loop    1b
        loopne  1b
        jz      1b
        jmp     1b
        call    1b
        lret
        lret    $2
        ret     $4
        ret
        xchgw   %ax, %bx
        nop
        wait
