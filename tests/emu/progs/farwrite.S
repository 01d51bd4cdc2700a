// Writes a far CALL through a register (FF D8, CALL FAR AX: an invalid opcode) far ahead of
// itself, a byte at a time, and jumps to it, all in one stretch of code.
        .code16
        .text
        .globl  _start
_start:
        .byte   0x2E, 0xC6, 0x06, 0xFF, 0x1E, 0xFF  // movb $0xFF, %cs:0x1EFF
        .byte   0x2E, 0xC6, 0x06, 0x00, 0x1F, 0xD8  // movb $0xD8, %cs:0x1F00
        .byte   0xE9, 0xF0, 0x1E                    // jmp 0x1EFF
