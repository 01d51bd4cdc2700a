// TUNE.EXE: plays the built-in melody on the speaker and returns to DOS with exit code 0. The
// melody is read from TuneData as it is played: the note count, then that many (frequency,
// duration) pairs, each played as it is read.
#include "tune/tune.h"

        .code16
        .arch   i8086
        .text

// program_main: called by the program entry, which ends the program with the exit code in AL.
        .globl  program_main
        .type   program_main, @function
program_main:
        call    play_tune
        movb    $TUNE_EXIT_SUCCESS, %al
        ret
        .size   program_main, .-program_main

// play_tune: the main sequence. Reads the note count, takes it once as the loop limit, then reads
// and plays a pair for each note index from 1 up to the limit (none for a count of 0 or less).
        .globl  play_tune
        .type   play_tune, @function
play_tune:
        pushw   %dx
        movw    $note_count, %ax
        call    read_int
        movw    note_count, %ax
        movw    %ax, loop_limit
        movw    $1, note_index
1:      movw    note_index, %ax
        cmpw    loop_limit, %ax
        jg      2f
        movw    $frequency, %ax
        call    read_int
        movw    $duration, %ax
        call    read_int
        movw    frequency, %ax
        movw    duration, %dx
        call    play_tone
        // A count of 32,767 would otherwise step the index past its largest value and never end.
        cmpw    $TUNE_LAST_INDEX, note_index
        je      2f
        incw    note_index
        jmp     1b
2:      popw    %dx
        ret
        .size   play_tune, .-play_tune

// The program's variables, signed 16-bit each, under plain symbol names for the emulator tests.
        .bss
        .balign 2
        .globl  tune_variables, note_count, loop_limit, frequency, duration, note_index
        .type   tune_variables, @object
tune_variables:
note_count:
        .skip   2
loop_limit:                             // the note count as it was when the loop started
        .skip   2
frequency:
        .skip   2
duration:
        .skip   2
note_index:
        .skip   2
        .size   tune_variables, .-tune_variables
