// One note on the speaker: timer channel 2 as a square-wave generator, gated onto the speaker
// through port 0x61, timed by the BIOS tick count.
#include "dos/dos.h"
#include "tune/tune.h"

        .code16
        .arch   i8086
        .text

// play_tone: sounds AX = frequency (Hz) for DX = duration (BIOS ticks), two arguments; returns when
// the note has ended. A frequency below 37, taken as unsigned, skips the note: nothing but the
// control word is written and no time is waited. A duration of 0 or less switches the speaker on
// and straight off.
        .globl  play_tone
        .type   play_tone, @function
play_tone:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        movw    %ax, %bx                // BX: the frequency
        movw    %dx, %cx                // CX: the duration
        movb    $TUNE_PIT_CHANNEL2_SQUARE, %al
        outb    %al, $PIT_CONTROL
        cmpw    $TUNE_LOWEST_FREQUENCY, %bx
        jb      1f
        // The quotient fits 16 bits: the dividend's high word (18) is below every divisor here.
        movw    $(TUNE_TONE_CLOCK >> 16), %dx
        movw    $(TUNE_TONE_CLOCK & 0xFFFF), %ax
        divw    %bx
        outb    %al, $PIT_CHANNEL2      // the count, low byte first
        movb    %ah, %al
        outb    %al, $PIT_CHANNEL2
        inb     $SPEAKER_PORT, %al
        orb     $SPEAKER_BITS, %al
        outb    %al, $SPEAKER_PORT
        movw    %cx, %ax
        call    wait_ticks
        inb     $SPEAKER_PORT, %al
        andb    $~SPEAKER_BITS & 0xFF, %al
        outb    %al, $SPEAKER_PORT
1:      popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   play_tone, .-play_tone

// wait_ticks: returns after AX = count changes of the BIOS tick count (at once for 0 or less); the
// first tick is whatever is left of the current one.
        .globl  wait_ticks
        .type   wait_ticks, @function
wait_ticks:
        pushw   %cx
        pushw   %es
        movw    %ax, %cx
        cmpw    $0, %cx
        jle     3f
        movw    $BDA_SEG, %ax
        movw    %ax, %es
        // The low byte of the tick count is enough to see it change.
1:      movb    %es:BDA_TICKS, %al
2:      cmpb    %es:BDA_TICKS, %al
        je      2b
        loop    1b
3:      popw    %es
        popw    %cx
        ret
        .size   wait_ticks, .-wait_ticks
