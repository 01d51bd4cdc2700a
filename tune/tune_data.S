// TuneData: the melody (tune/melody.h) as text lines built into the program. Each line record is
// a 16-bit little-endian line number, the line's characters and a 0x00 terminator; the line number
// 0xFFFF ends the block and carries no text. The first item is the note count, then (frequency in
// Hz, duration in BIOS ticks) pairs. The line numbers are stepped over when read and mean nothing
// else.
#include "tune/melody.h"
#include "tune/tune.h"

        .code16
        .arch   i8086

// One line record.
.macro  line number, text
        .word   \number
        .ascii  "\text"
        .byte   TUNE_LINE_TERMINATOR
.endm
// A line of TUNE_MELODY; the semicolon ends the statement, as the expansion is all on one line.
#define TUNE_LINE(number, text) line number, text;

        .section .rodata
        .globl  TuneData, TuneDataEnd
        .type   TuneData, @object
TuneData:
        TUNE_MELODY(TUNE_LINE)
TuneDataEnd:                            // the end marker
        .word   TUNE_END_OF_BLOCK
        .size   TuneData, .-TuneData
