// Program entry for small-model DOS programs (tiny model: code, data and stack in one segment that
// starts at offset 0 of the load module). DOS enters with CS = the load segment, DS = ES = the PSP
// and SS:SP from the MZ header. Moves the stack onto the program's segment without moving it,
// keeps the PSP segment in `dos_psp`, calls `program_main` and ends with its result as exit code.
        .code16
        .text
        .globl  _start
        .type   _start, @function
_start:
        movw    %cs, %ax
        movw    %ds, %cs:dos_psp
        cli
        movw    %ss, %dx
        subw    %ax, %dx                // SS - CS, in paragraphs
        shlw    $4, %dx
        addw    %dx, %sp
        movw    %ax, %ss
        sti
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp               // compiled code addresses the stack through ESP
        cld
        calll   program_main
        movb    $0x4C, %ah
        int     $0x21
        .size   _start, .-_start

        .data
        .globl  dos_psp
        .balign 2
dos_psp:
        .word   0
