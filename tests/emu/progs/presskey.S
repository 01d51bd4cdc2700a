// What a small DOS program does between its messages: "Press a key: " by BIOS teletype, INT 16h 00h
// to wait for the key, the key's character echoed, CR LF. Exits with the key's scan code.
#include "prog.h"
        .code16
        .arch   i8086
        .text
        .globl  _start
#define INT_VIDEO 0x10
#define VIDEO_TELETYPE 0x0E
#define INT_KEY 0x16
#define KEY_READ 0x00
_start:
        data_is_code
        movw    $prompt, %si
        call    print
        movb    $KEY_READ, %ah
        int     $INT_KEY
        pushw   %ax
        movb    $VIDEO_TELETYPE, %ah
        int     $INT_VIDEO
        movw    $newline, %si
        call    print
        popw    %ax
        movb    %ah, %al
        exit_with_al

// Teletype output of the 0-terminated string at DS:SI.
print:
        cld
1:      lodsb
        testb   %al, %al
        jz      2f
        movb    $VIDEO_TELETYPE, %ah
        xorw    %bx, %bx
        int     $INT_VIDEO
        jmp     1b
2:      ret

        .data
prompt:
        .asciz  "Press a key: "
newline:
        .byte   0x0D, 0x0A, 0
