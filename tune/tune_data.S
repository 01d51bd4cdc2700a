// TuneData: the melody as text lines built into the program. Each line record is a 16-bit
// little-endian line number, the line's characters and a 0x00 terminator; the line number 0xFFFF
// ends the block and carries no text. The first item is the note count, then (frequency in Hz,
// duration in BIOS ticks) pairs. The line numbers are stepped over when read and mean nothing else.
#include "tune/tune.h"

        .code16
        .arch   i8086

// One line record.
.macro  line number, text
        .word   \number
        .ascii  "\text"
        .byte   TUNE_LINE_TERMINATOR
.endm

        .section .rodata
        .globl  TuneData, TuneDataEnd
        .type   TuneData, @object
TuneData:
        line    122, " 23"
        line    123, " 262, 2, 294, 2, 330, 2, 262, 2, 294, 4, 349, 4"
        line    124, " 330, 2, 349, 2, 392, 2, 330, 2, 294, 4, 349, 4"
        line    125, " 330, 2, 349, 2, 392, 2, 330, 2"
        line    126, " 349, 2, 392, 2, 440, 2, 494, 2"
        line    127, " 523, 4, 494, 4, 523, 4"
TuneDataEnd:                            // the end marker
        .word   TUNE_END_OF_BLOCK
        .size   TuneData, .-TuneData
