// The tune's constants, for TUNE.EXE's assembler and for the host model of its logic (model/tune):
// preprocessor definitions only, so that both sides take them from here.
#ifndef TUNE_TUNE_H
#define TUNE_TUNE_H

// TuneData: line records of a 16-bit line number, the line's characters and a terminator; the line
// number TUNE_END_OF_BLOCK ends the block and carries no text.
#define TUNE_END_OF_BLOCK       0xFFFF
#define TUNE_LINE_TERMINATOR    0x00
#define TUNE_LINE_NUMBER_SIZE   2
#define TUNE_BLANK              0x20
#define TUNE_COMMA              0x2C    // ','
#define TUNE_MINUS              0x2D    // '-'
#define TUNE_DIGIT_0            0x30    // '0'
#define TUNE_RADIX              10

// Control word for port 0x43: select channel 2, low byte then high byte, mode 3 (square wave),
// binary count.
#define TUNE_PIT_SELECT_CHANNEL2 0x80
#define TUNE_PIT_ACCESS_LOW_HIGH 0x30
#define TUNE_PIT_MODE_SQUARE     0x06
#define TUNE_PIT_BINARY          0x00
#define TUNE_PIT_CHANNEL2_SQUARE (TUNE_PIT_SELECT_CHANNEL2 | TUNE_PIT_ACCESS_LOW_HIGH | TUNE_PIT_MODE_SQUARE | TUNE_PIT_BINARY)

// The timer count is worked out against 1,190,000 rather than the timer's true input clock of
// 1,193,182 Hz, so every note sounds about 0.27 % sharp: that is how this tune sounds.
#define TUNE_TONE_CLOCK         1190000
// Notes below this frequency (taken as unsigned) are skipped: no tone and no wait. From it up, the
// count 1,190,000 / frequency fits 16 bits (at most 32,162), so the division cannot overflow.
#define TUNE_LOWEST_FREQUENCY   37

// The note index stops here: a note count of 32,767 would otherwise step it past its largest value
// and never end.
#define TUNE_LAST_INDEX         0x7FFF

#define TUNE_EXIT_SUCCESS       0

#endif  // TUNE_TUNE_H
