// Plays a tone from timer channel 2 until a key reaches the BIOS keyboard buffer (or about 5 s
// pass), then turns the speaker off, takes the key out of the buffer and exits with 0.
#include "tests/dosbox/progs/pc.h"
#include "tests/dosbox/progs/pittone.h"

        .code16
        .arch   i8086
        .text
        .globl  program_main
        .type   program_main, @function
program_main:
        pushw   %bx
        pushw   %si
        movw    $PITTONE_COUNT, %ax
        call    set_tone
        call    speaker_on
        movw    %ax, %si                // SI: port 0x61 as it was
        call    ticks
        movw    %ax, %bx                // BX: the tick count at the start
        movw    $BDA_SEG, %ax
        movw    %ax, %es
1:      movw    %es:BDA_KEY_HEAD, %ax   // a key is waiting when head and tail differ
        cmpw    %es:BDA_KEY_TAIL, %ax
        jne     2f
        call    ticks
        subw    %bx, %ax
        cmpw    $KEYTONE_WAIT_TICKS, %ax
        jb      1b
2:      movw    %si, %ax
        call    speaker_off
        movw    %es:BDA_KEY_TAIL, %ax   // empties the buffer
        movw    %ax, %es:BDA_KEY_HEAD
        movw    %ds, %ax
        movw    %ax, %es
        popw    %si
        popw    %bx
        xorb    %al, %al
        ret
        .size   program_main, .-program_main
