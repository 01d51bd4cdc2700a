// Writes to standard output what a program that hooks the keyboard and the timer must leave as it
// found it, one NAME=hex line each: the INT 09h and INT 1Ch vectors as DOS reports them, the 8259
// mask, port 0x61, and the BIOS keyboard buffer's head and tail offsets with the word at the head
// (the next key, if head and tail differ). Run before and after a program, the two outputs compare.
#include "tests/dosbox/progs/pc.h"

        .code16
        .arch   i8086
        .text
        .globl  program_main
        .type   program_main, @function
program_main:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        movw    $text, out_end

        movw    $label_int09, %ax
        call    put_text
        dos_get_vector INT_KEYBOARD
        call    put_vector
        movw    $label_int1c, %ax
        call    put_text
        dos_get_vector INT_USER_TICK
        call    put_vector

        movw    $label_pic, %ax
        call    put_text
        inb     $PIC_MASK, %al
        call    put_hex_byte
        movw    $label_port61, %ax
        call    put_text
        inb     $SPEAKER_PORT, %al
        call    put_hex_byte

        movw    $BDA_SEG, %ax
        movw    %ax, %es
        movw    %es:BDA_KEY_HEAD, %bx
        movw    %es:BDA_KEY_TAIL, %cx
        movw    %es:(%bx), %dx          // the word at the head
        movw    %ds, %ax
        movw    %ax, %es
        movw    $label_head, %ax
        call    put_text
        movw    %bx, %ax
        call    put_hex_word
        movw    $label_tail, %ax
        call    put_text
        movw    %cx, %ax
        call    put_hex_word
        movw    $label_key, %ax
        call    put_text
        movw    %dx, %ax
        call    put_hex_word
        movw    $label_end, %ax
        call    put_text

        movb    $DOS_WRITE, %ah
        movw    $STDOUT_HANDLE, %bx
        movw    out_end, %cx
        subw    $text, %cx
        movw    $text, %dx
        int     $INT_DOS
        popw    %dx
        popw    %cx
        popw    %bx
        xorb    %al, %al
        ret
        .size   program_main, .-program_main

// put_vector: appends ES:BX (as dos_get_vector leaves them) as SSSS:OOOO; ES is DS again after.
        .type   put_vector, @function
put_vector:
        movw    %es, %ax
        pushw   %ds
        popw    %es
        call    put_hex_word
        movb    $':', %al
        call    put_char
        movw    %bx, %ax
        call    put_hex_word
        ret
        .size   put_vector, .-put_vector

// put_text: appends the zero-terminated string at offset AX.
        .type   put_text, @function
put_text:
        pushw   %si
        movw    %ax, %si
1:      lodsb
        testb   %al, %al
        jz      2f
        call    put_char
        jmp     1b
2:      popw    %si
        ret
        .size   put_text, .-put_text

// put_hex_word: appends AX as four hex digits.
        .type   put_hex_word, @function
put_hex_word:
        pushw   %ax
        movb    %ah, %al
        call    put_hex_byte
        popw    %ax
        call    put_hex_byte
        ret
        .size   put_hex_word, .-put_hex_word

// put_hex_byte: appends AL as two hex digits.
        .type   put_hex_byte, @function
put_hex_byte:
        pushw   %cx
        pushw   %ax
        movb    $4, %cl
        shrb    %cl, %al
        call    put_hex_digit
        popw    %ax
        call    put_hex_digit
        popw    %cx
        ret
        .size   put_hex_byte, .-put_hex_byte

// put_hex_digit: appends the low four bits of AL as a hex digit.
        .type   put_hex_digit, @function
put_hex_digit:
        andb    $0x0F, %al
        addb    $'0', %al
        cmpb    $'9', %al
        jbe     1f
        addb    $'A' - '9' - 1, %al
1:      call    put_char
        ret
        .size   put_hex_digit, .-put_hex_digit

// put_char: appends AL to the text.
        .type   put_char, @function
put_char:
        pushw   %bx
        movw    out_end, %bx
        movb    %al, (%bx)
        incw    out_end
        popw    %bx
        ret
        .size   put_char, .-put_char

        .section .rodata
label_int09:    .asciz  "INT09="
label_int1c:    .asciz  "\r\nINT1C="
label_pic:      .asciz  "\r\nPIC="
label_port61:   .asciz  "\r\nPORT61="
label_head:     .asciz  "\r\nKEYHEAD="
label_tail:     .asciz  "\r\nKEYTAIL="
label_key:      .asciz  "\r\nKEY="
label_end:      .asciz  "\r\n"

        .bss
        .balign 2
out_end:        .skip   2               // offset past the last character appended
text:           .skip   128
