// Interrupt entry stubs of the player's three handlers. Each keeps every register and flag of the
// interrupted code (full 32-bit registers and the segment registers), addresses PlayerState
// through DS = CS (code, data and stack share one segment), switches to a stack of its own before
// it calls the C++ body, clears DF, and returns with a 16-bit iret. The interrupted stack may be
// DOS's or the BIOS's, so the bodies never run on it.
//
// The tick handlers share one stack: only one of them is installed at a time, and IRQ0 cannot
// nest (the BIOS acknowledges it after INT 1Ch returns). The keyboard handler has a stack of its
// own, because a key can arrive while drift_tick_handler is inside DOS.
#include "player/state_offsets.h"

#define PS(field) player_state+PS_##field

        .code16

// Saves the interrupted state and enters the player's segment on STACK_TOP; the interrupted
// SS:ESP goes to SAVED (a 32-bit offset, then the segment, as lss reads it).
.macro  enter_player stack_top, saved
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movl    %esp, %cs:\saved
        movw    %ss, %cs:\saved+4
        movw    %cs, %ax
        movw    %ax, %ss
        movl    $\stack_top, %esp
        movw    %ax, %ds
        movw    %ax, %es
        cld
.endm

.macro  leave_player saved
        lssl    %cs:\saved, %esp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
.endm

        .text

// INT 1Ch during calibration: ends a probe at the tick that brings the countdown to 0.
        .globl  countdown_tick_handler
        .type   countdown_tick_handler, @function
countdown_tick_handler:
        enter_player tick_stack_top, tick_saved_stack
        calll   count_down_tick
        leave_player tick_saved_stack
        iretw
        .size   countdown_tick_handler, .-countdown_tick_handler

// INT 1Ch during the first ticks of play. SI is the play loop's current sample offset: the BIOS
// timer routine does not touch it before it calls INT 1Ch, so it is still the interrupted value.
        .globl  drift_tick_handler
        .type   drift_tick_handler, @function
drift_tick_handler:
        cli
        enter_player tick_stack_top, tick_saved_stack
        movzwl  %si, %eax
        pushl   %eax
        calll   correct_drift
        addl    $4, %esp
        leave_player tick_saved_stack
        iretw
        .size   drift_tick_handler, .-drift_tick_handler

// INT 09h during play: pulls the stop levers, then passes the interrupt on to the handler found
// at installation as an interrupt would (flags, then a far call), with the interrupted registers
// back in place. That handler files the key and acknowledges keyboard and interrupt controller.
        .globl  key_stop_handler
        .type   key_stop_handler, @function
key_stop_handler:
        enter_player key_stack_top, key_saved_stack
        calll   stop_on_key
        leave_player key_saved_stack
        pushfw
        lcallw  *%cs:PS(SAVED_KEYBOARD_VECTOR)
        iretw
        .size   key_stop_handler, .-key_stop_handler

        .data
        .balign 4
tick_saved_stack:
        .long   0
        .word   0
        .balign 4
key_saved_stack:
        .long   0
        .word   0

        .bss
        .balign 16
tick_stack:
        .skip   512
tick_stack_top:
key_stack:
        .skip   256
key_stack_top:
