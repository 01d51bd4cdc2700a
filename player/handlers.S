// Interrupt entry stubs of the player's three handlers, and the INT 08h stub of play. Each keeps every register and flag of the
// interrupted code (the general, index and pointer registers, DS, ES and SS: the 8086 has no
// others), addresses PlayerState through DS = CS (code, data and stack share one segment),
// switches to a stack of its own before it calls the body, clears DF, and returns with iret,
// which also puts back the interrupted flags (DF and IF among them).
//
// The interrupted stack may be DOS's or the BIOS's, so the bodies never run on it: only the
// interrupt's own three words and the nine registers pushed here land there.
//
// The tick handlers share one stack: only one of them is installed at a time, and IRQ0 cannot
// nest (the BIOS acknowledges it after INT 1Ch returns). The keyboard handler has a stack of its
// own, so that neither relies on the other being idle: the BIOS routines they chain to may enable
// interrupts.
#include "player/player_asm.h"

        .code16
        .arch   i8086

// The interrupt frame under a saved BP.
#define FRAME_IP        2
#define FRAME_CS        4

// Saves the interrupted registers on the interrupted stack and enters the player's segment on
// STACK_TOP; the interrupted SS:SP goes to SAVED (the offset, then the segment). Interrupts are
// disabled throughout (the interrupt cleared IF), so SS and SP never disagree where one could
// land.
.macro  enter_player stack_top, saved
        pushw   %ax
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %bp
        pushw   %ds
        pushw   %es
        movw    %sp, %cs:\saved
        movw    %ss, %cs:\saved+2
        movw    %cs, %ax
        movw    %ax, %ss
        movw    $\stack_top, %sp
        movw    %ax, %ds
        movw    %ax, %es
        cld
.endm

// Back onto the interrupted stack (a load of SS holds off interrupts for the next instruction,
// the load of SP), and the interrupted registers back in place.
.macro  leave_player saved
        movw    %cs:\saved+2, %ss
        movw    %cs:\saved, %sp
        popw    %es
        popw    %ds
        popw    %bp
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        popw    %ax
.endm

        .text

// INT 1Ch during calibration: ends a probe at the tick that brings the countdown to 0.
        .globl  countdown_tick_handler
        .type   countdown_tick_handler, @function
countdown_tick_handler:
        enter_player tick_stack_top, tick_saved_stack
        call    count_down_tick
        leave_player tick_saved_stack
        iret
        .size   countdown_tick_handler, .-countdown_tick_handler

// INT 08h while play runs, ahead of the BIOS and of every other program's INT 08h hook, so that
// it sees the interrupted code as it was:
// - it keeps the interrupted SI, the play loop's current sample offset, for drift_tick_handler,
//   with a flag that says whether the interrupted code was the player's (SI is someone else's when
//   the tick lands in a BIOS routine, the keyboard's for one);
// - a tick that finds the word-count cycle between its reads of the pulse entry and of the pulse
//   period moves the interrupted IP back to the cycle's head, so that the cycle reads both again
//   after any correction this tick makes: a new period never meets an old entry, whose difference
//   would wrap the second count to about 65,536 spin steps. The cycle repeats three instructions
//   once, and only at a tick.
// Then it passes the interrupt on to the handler found at installation, with every register back.
        .globl  play_timer_stub
        .type   play_timer_stub, @function
play_timer_stub:
        pushw   %bp
        movw    %sp, %bp
        pushw   %ax
        movb    $0, %cs:play_tick_offset_known
        movw    %cs, %ax
        cmpw    %ax, FRAME_CS(%bp)
        jne     1f                      // not the player's code
        movw    %si, %cs:play_tick_offset
        movb    $FLAG_SET, %cs:play_tick_offset_known
        cmpw    $wide_period_read, FRAME_IP(%bp)
        jne     1f
        movw    $wide_cycle, FRAME_IP(%bp)
1:      popw    %ax
        popw    %bp
        ljmp    *%cs:saved_timer_vector
        .size   play_timer_stub, .-play_timer_stub

// INT 1Ch during the first ticks of play. The offset it measures is the one play_timer_stub kept
// at this tick's IRQ0, before the BIOS or any other INT 08h hook could change SI.
        .globl  drift_tick_handler
        .type   drift_tick_handler, @function
drift_tick_handler:
        cli
        enter_player tick_stack_top, tick_saved_stack
        call    correct_drift
        leave_player tick_saved_stack
        iret
        .size   drift_tick_handler, .-drift_tick_handler

// INT 09h during calibration and play: stop_on_key, then passes the interrupt on to the handler
// found at installation as an interrupt would (flags, then a far call), with the interrupted
// registers back in place. That handler files the key and acknowledges keyboard and interrupt
// controller.
        .globl  key_stop_handler
        .type   key_stop_handler, @function
key_stop_handler:
        enter_player key_stack_top, key_saved_stack
        call    stop_on_key
        leave_player key_saved_stack
        pushfw
        lcall   *%cs:PS(SAVED_KEYBOARD_VECTOR_OFF)
        iret
        .size   key_stop_handler, .-key_stop_handler

        .data
        .balign 2
// INT 08h as play_timer_stub found it (offset, then segment: the target of a far jump).
        .globl  saved_timer_vector
saved_timer_vector:
        .word   0, 0
// The interrupted SI at the last IRQ0 of play, and 1 if the interrupted code was the player's.
        .globl  play_tick_offset, play_tick_offset_known
play_tick_offset:
        .word   0
play_tick_offset_known:
        .byte   0
        .balign 2
tick_saved_stack:
        .word   0, 0
key_saved_stack:
        .word   0, 0

        .bss
        .balign 16
tick_stack:
        .skip   512
tick_stack_top:
key_stack:
        .skip   256
key_stack_top:
