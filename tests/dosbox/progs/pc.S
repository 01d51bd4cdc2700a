// Tick waits and timer-2 tones for the small DOS programs of the DOSBox tests (routines in the
// convention of dos/dos.h).
#include "tests/dosbox/progs/pc.h"

        .code16
        .arch   i8086
        .text

// ticks: AX = the low word of the BIOS tick count at 0040:006C.
        .globl  ticks
        .type   ticks, @function
ticks:
        pushw   %es
        movw    $BDA_SEG, %ax
        movw    %ax, %es
        movw    %es:BDA_TICKS, %ax
        popw    %es
        ret
        .size   ticks, .-ticks

// wait_ticks: returns after the low word of the tick count has changed AX times.
        .globl  wait_ticks
        .type   wait_ticks, @function
wait_ticks:
        pushw   %bx
        pushw   %cx
        movw    %ax, %cx                // CX: changes still to come
        call    ticks
        movw    %ax, %bx                // BX: the count last seen
1:      jcxz    3f
2:      call    ticks
        cmpw    %bx, %ax
        je      2b
        movw    %ax, %bx
        decw    %cx
        jmp     1b
3:      popw    %cx
        popw    %bx
        ret
        .size   wait_ticks, .-wait_ticks

// set_tone: timer channel 2 as a square wave of count AX.
        .globl  set_tone
        .type   set_tone, @function
set_tone:
        pushw   %ax
        movb    $PC_CHANNEL2_SQUARE, %al
        outb    %al, $PIT_CONTROL
        popw    %ax
        outb    %al, $PIT_CHANNEL2
        movb    %ah, %al
        outb    %al, $PIT_CHANNEL2
        ret
        .size   set_tone, .-set_tone

// speaker_on: gates timer 2 onto the speaker; AX = port 0x61 as it was, for speaker_off.
        .globl  speaker_on
        .type   speaker_on, @function
speaker_on:
        inb     $SPEAKER_PORT, %al
        xorb    %ah, %ah
        pushw   %ax
        orb     $SPEAKER_BITS, %al
        outb    %al, $SPEAKER_PORT
        popw    %ax
        ret
        .size   speaker_on, .-speaker_on

// speaker_off: port 0x61 := AX (what speaker_on returned) with the speaker's two bits clear.
        .globl  speaker_off
        .type   speaker_off, @function
speaker_off:
        andb    $~SPEAKER_BITS & 0xFF, %al
        outb    %al, $SPEAKER_PORT
        ret
        .size   speaker_off, .-speaker_off
