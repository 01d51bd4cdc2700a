// The bound on the waits for a timer tick (player/tick_wait.h): timer channel 0, read through its
// latch, tells how long a wait has lasted without the tick itself. A wait starts the bound, then
// checks it every TICK_WAIT_PASSES passes; the check that sees the channel's wrap number
// TICK_WAIT_WRAP_LIMIT ends the run (end_run, EXIT_NO_TICK). A channel whose count cannot be read
// (a port that reads the same at every latch) shows no wrap: its wait lasts until the tick, as a
// wait without a bound would.
//
// Routines of the player's convention.
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

// read_channel0 (-> AX): channel 0's count, latched so that its two bytes belong together, with
// interrupts held off so that no handler's access to the timer comes between the three.
        .type   read_channel0, @function
read_channel0:
        pushfw
        cli
        movb    $PIT_LATCH_CHANNEL0, %al
        outb    %al, $PIT_CONTROL
        inb     $PIT_CHANNEL0, %al
        movb    %al, %ah
        inb     $PIT_CHANNEL0, %al
        xchgb   %al, %ah
        popfw
        ret
        .size   read_channel0, .-read_channel0

// start_tick_bound: a wait begins: the channel's count now, no wrap yet.
        .globl  start_tick_bound
        .type   start_tick_bound, @function
start_tick_bound:
        pushw   %ax
        call    read_channel0
        movw    %ax, PS(TICK_WAIT_COUNT)
        movw    $0, PS(TICK_WAIT_WRAPS)
        popw    %ax
        ret
        .size   start_tick_bound, .-start_tick_bound

// check_tick_bound: one more reading. The count runs down between wraps, so a reading above the
// one before is a wrap; at the limit the run ends here, and the routine does not return.
        .globl  check_tick_bound
        .type   check_tick_bound, @function
check_tick_bound:
        pushw   %ax
        call    read_channel0
        cmpw    PS(TICK_WAIT_COUNT), %ax
        movw    %ax, PS(TICK_WAIT_COUNT)  // mov keeps the flags of the comparison
        jbe     1f
        incw    PS(TICK_WAIT_WRAPS)
        cmpw    $TICK_WAIT_WRAP_LIMIT, PS(TICK_WAIT_WRAPS)
        jb      1f
        movb    $EXIT_NO_TICK, %al
        jmp     end_run
1:      popw    %ax
        ret
        .size   check_tick_bound, .-check_tick_bound
