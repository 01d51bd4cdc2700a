// The output stage's table work and speaker values, and the RateClass chosen from the sample rate
// with the StepPattern each class selects. The loops that use them are in loops.S.
#include "player/player_asm.h"


        .code16
        .arch   i8086
        .text

// Entry i serves sample values 2i and 2i + 1, so only the even levels are read. AX = the pulse
// period; the table is the page pulse_page selects.
        .globl  build_pulse_table
        .type   build_pulse_table, @function
build_pulse_table:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        movw    %ax, %bx                // period
        movb    PS(FAST_MODE), %ch      // wide entries in fast mode
        movb    PS(PULSE_PAGE), %dh
        xorb    %dl, %dl
        movw    %dx, %di                // the page's offset: 256 bytes a page
        xorw    %si, %si                // 2i: the level's index and the entry's byte offset
1:      xorw    %ax, %ax
        movb    PS(LEVEL_TABLE)(%si), %al
        mulw    %bx                     // level × period, 32 bits (at most 255 × 65535)
        movb    %ah, %al                // / 256, a level being a share of the period in
        movb    %dl, %ah                // 256ths: the quotient fits 16 bits
        incw    %ax                     // first
        cmpw    %bx, %ax
        jb      2f
        movw    %bx, %ax
        decw    %ax
2:      testb   %ch, %ch
        jnz     3f
        movb    %bl, %cl                // second, 8 bits, in the high byte
        subb    %al, %cl
        movb    %cl, %ah
3:      movw    %ax, PS(PULSE_TABLE)(%di)
        addw    $2, %si
        addw    $2, %di
        cmpw    $2*PULSE_ENTRIES, %si
        jb      1b
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   build_pulse_table, .-build_pulse_table

// Port 0x61 is read once per run; later calls keep the first value.
        .globl  save_speaker_port
        .type   save_speaker_port, @function
save_speaker_port:
        cmpb    $0, PS(SPEAKER_PORT_KEPT)
        jne     1f
        inb     $SPEAKER_PORT, %al
        movb    %al, PS(KEPT_SPEAKER_PORT)
        movb    $FLAG_SET, PS(SPEAKER_PORT_KEPT)
1:      ret
        .size   save_speaker_port, .-save_speaker_port

// Gate of timer 2 and speaker data both 0 in the off value; data 1 in the on value. The other bits
// of the port keep what was read.
        .globl  set_speaker_values
        .type   set_speaker_values, @function
set_speaker_values:
        movb    PS(KEPT_SPEAKER_PORT), %al
        andb    $~SPEAKER_BITS & 0xFF, %al
        movb    %al, PS(OFF_VALUE)
        orb     $SPEAKER_DATA, %al
        movb    %al, PS(ON_VALUE)
        movw    $SPEAKER_PORT, PS(OUTPUT_PORT)
        ret
        .size   set_speaker_values, .-set_speaker_values

        .globl  restore_speaker_port
        .type   restore_speaker_port, @function
restore_speaker_port:
        cmpb    $0, PS(SPEAKER_PORT_KEPT)
        je      1f
        movb    PS(KEPT_SPEAKER_PORT), %al
        outb    %al, $SPEAKER_PORT
1:      ret
        .size   restore_speaker_port, .-restore_speaker_port

// Sets the RateClass and the StepPattern from the sample rate.
        .globl  choose_rate_class
        .type   choose_rate_class, @function
choose_rate_class:
        movw    PS(SAMPLE_RATE), %ax
        call    rate_class_for
        movw    %ax, PS(RATE_CLASS)
        call    step_pattern_for
        movw    %ax, PS(STEP_PATTERN)
        ret
        .size   choose_rate_class, .-choose_rate_class

// AX = the class of the sample rate in AX, by the first bound the rate is above.
        .globl  rate_class_for
        .type   rate_class_for, @function
rate_class_for:
        cmpw    $RATE_ABOVE_22000, %ax
        jbe     1f
        movw    $RATE_CLASS_22000, %ax
        ret
1:      cmpw    $RATE_ABOVE_11000, %ax
        jbe     2f
        movw    $RATE_CLASS_11000, %ax
        ret
2:      cmpw    $RATE_ABOVE_7333, %ax
        jbe     3f
        movw    $RATE_CLASS_7333, %ax
        ret
3:      movw    $RATE_CLASS_5500, %ax
        ret
        .size   rate_class_for, .-rate_class_for

// AX = the step pattern of the class in AX, by equality: any class value other than the first three
// advances every fourth cycle.
        .globl  step_pattern_for
        .type   step_pattern_for, @function
step_pattern_for:
        cmpw    $RATE_CLASS_22000, %ax
        jne     1f
        movw    $PATTERN_EVERY, %ax
        ret
1:      cmpw    $RATE_CLASS_11000, %ax
        jne     2f
        movw    $PATTERN_SECOND, %ax
        ret
2:      cmpw    $RATE_CLASS_7333, %ax
        jne     3f
        movw    $PATTERN_THIRDS, %ax
        ret
3:      movw    $PATTERN_FOURTH, %ax
        ret
        .size   step_pattern_for, .-step_pattern_for
