// Interrupt entry stubs of the player's three handlers. Each keeps every register and flag of the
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
// own, because a key can arrive while drift_tick_handler is inside DOS.
#include "player/player_asm.h"

        .code16
        .arch   i8086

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

// INT 1Ch during the first ticks of play. SI is the play loop's current sample offset: the BIOS
// timer routine does not touch it before it calls INT 1Ch, and enter_player leaves it alone, so it
// is still the interrupted value.
        .globl  drift_tick_handler
        .type   drift_tick_handler, @function
drift_tick_handler:
        cli
        enter_player tick_stack_top, tick_saved_stack
        movw    %si, %ax
        call    correct_drift
        leave_player tick_saved_stack
        iret
        .size   drift_tick_handler, .-drift_tick_handler

// INT 09h during play: pulls the stop levers, then passes the interrupt on to the handler found
// at installation as an interrupt would (flags, then a far call), with the interrupted registers
// back in place. That handler files the key and acknowledges keyboard and interrupt controller.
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
