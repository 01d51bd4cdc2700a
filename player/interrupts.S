// Hooks on INT 1Ch, INT 08h and INT 09h through DOS, the interrupt mask the run works with, the
// bodies of the three handlers, the stop protocol, and the run's end. The bodies run at interrupt
// level with interrupts disabled, so each of their writes to the shared fields is complete before
// the foreground resumes.
//
// Routines of the player's convention. The bodies are called by the entry stubs (handlers.S) on
// the player's own stack with DS = ES = CS.
#include "player/player_asm.h"

// FLAG_SET, NOP_PAIR (the loop patch's store) and the drift handler's countdown values come from
// the layout header (player/state.h, player/drift_ticks.h).

        .code16
        .arch   i8086
        .text

// hook_tick (AX = offset of a tick handler in this code segment): INT 1Ch, unless a tick handler
// of ours is in place.
        .globl  hook_tick
        .type   hook_tick, @function
hook_tick:
        cmpb    $0, PS(TICK_HANDLER_INSTALLED)
        jne     1f
        movb    $FLAG_SET, PS(TICK_HANDLER_INSTALLED)
        pushw   %bx
        pushw   %es
        pushw   %ax
        dos_get_vector INT_USER_TICK
        movw    %es, PS(SAVED_TICK_VECTOR_SEG)
        movw    %bx, PS(SAVED_TICK_VECTOR_OFF)
        popw    %bx
        dos_set_vector INT_USER_TICK, %cs, %bx
        popw    %es
        popw    %bx
1:      ret
        .size   hook_tick, .-hook_tick

// unhook_tick: puts the saved vector back whether or not a handler is installed: removing twice is
// harmless.
        .globl  unhook_tick
        .type   unhook_tick, @function
unhook_tick:
        dos_set_vector INT_USER_TICK, PS(SAVED_TICK_VECTOR_SEG), PS(SAVED_TICK_VECTOR_OFF)
        movb    $0, PS(TICK_HANDLER_INSTALLED)
        ret
        .size   unhook_tick, .-unhook_tick

// hook_timer: INT 08h to play_timer_stub, for the time of play; the vector found is kept first, so
// that the stub can pass its first interrupt on.
        .globl  hook_timer
        .type   hook_timer, @function
hook_timer:
        pushw   %bx
        pushw   %es
        dos_get_vector INT_TIMER
        movw    %bx, saved_timer_vector
        movw    %es, saved_timer_vector+2
        movw    $play_timer_stub, %bx
        dos_set_vector INT_TIMER, %cs, %bx
        movb    $FLAG_SET, PS(TIMER_HOOKED)
        popw    %es
        popw    %bx
        ret
        .size   hook_timer, .-hook_timer

// unhook_timer: INT 08h back to the vector hook_timer found.
        .globl  unhook_timer
        .type   unhook_timer, @function
unhook_timer:
        dos_set_vector INT_TIMER, saved_timer_vector+2, saved_timer_vector
        movb    $0, PS(TIMER_HOOKED)
        ret
        .size   unhook_timer, .-unhook_timer

// hook_keyboard (DX:AX = the handler): INT 09h. The vector found is kept first, so that the handler
// can chain to it from its first interrupt on.
        .globl  hook_keyboard
        .type   hook_keyboard, @function
hook_keyboard:
        pushw   %bx
        pushw   %cx
        pushw   %es
        movw    %dx, %cx                // the set-vector macro needs DX for itself
        pushw   %ax
        dos_get_vector INT_KEYBOARD
        movw    %bx, PS(SAVED_KEYBOARD_VECTOR_OFF)
        movw    %es, PS(SAVED_KEYBOARD_VECTOR_SEG)
        popw    %bx
        dos_set_vector INT_KEYBOARD, %cx, %bx
        movb    $FLAG_SET, PS(KEYBOARD_HOOKED)
        popw    %es
        popw    %cx
        popw    %bx
        ret
        .size   hook_keyboard, .-hook_keyboard

        .globl  unhook_keyboard
        .type   unhook_keyboard, @function
unhook_keyboard:
        dos_set_vector INT_KEYBOARD, PS(SAVED_KEYBOARD_VECTOR_SEG), PS(SAVED_KEYBOARD_VECTOR_OFF)
        movb    $0, PS(KEYBOARD_HOOKED)
        ret
        .size   unhook_keyboard, .-unhook_keyboard

// enable_run_interrupts: keeps the interrupt mask the run found, for end_run to write back, and
// enables the two interrupts the run needs: the timer's ticks time calibration and play, and the
// keyboard's stop them.
        .globl  enable_run_interrupts
        .type   enable_run_interrupts, @function
enable_run_interrupts:
        inb     $PIC_MASK, %al
        movb    %al, PS(ORIGINAL_PIC_MASK)
        movb    $FLAG_SET, PS(ORIGINAL_PIC_MASK_KEPT)
        andb    $~(PIC_IRQ0 | PIC_IRQ1) & 0xFF, %al
        outb    %al, $PIC_MASK
        ret
        .size   enable_run_interrupts, .-enable_run_interrupts

// end_run (AL = the exit code): the one end of every run past the notice check, from any stage
// and any depth of calls. What the run still has changed goes back: INT 1Ch, INT 08h and INT 09h
// to the vectors found, port 0x61 as kept, the interrupt mask as the run found it. Then the
// program ends with the code. Never returns.
        .globl  end_run
        .type   end_run, @function
end_run:
        movb    %al, %bl
        cmpb    $0, PS(TICK_HANDLER_INSTALLED)
        je      1f
        call    unhook_tick
1:      cmpb    $0, PS(TIMER_HOOKED)
        je      2f
        call    unhook_timer
2:      cmpb    $0, PS(KEYBOARD_HOOKED)
        je      3f
        call    unhook_keyboard
3:      call    restore_speaker_port    // only if it was kept
        cmpb    $0, PS(ORIGINAL_PIC_MASK_KEPT)
        je      4f
        movb    PS(ORIGINAL_PIC_MASK), %al
        outb    %al, $PIC_MASK
4:      movb    %bl, %al
        dos_exit_al
        .size   end_run, .-end_run

// ---------------------------------------------------------------------------------------------
// count_down (-> AX): the tick countdown decreased by 1, saturating at 0, and its new value.
        .type   count_down, @function
count_down:
        movw    PS(TICK_COUNTDOWN), %ax
        testw   %ax, %ax
        jz      1f
        decw    %ax
        movw    %ax, PS(TICK_COUNTDOWN)
1:      ret
        .size   count_down, .-count_down

// pull_stop_levers: all three levers, whichever loop runs: no further bank starts, a word-count
// loop ends at its next advance, and a byte-count loop (when one has published its closing bytes)
// after the cycle in progress.
        .type   pull_stop_levers, @function
pull_stop_levers:
        pushw   %bx
        pushw   %es
        movw    PS(LOOP_PATCH_OFF), %bx
        movw    PS(LOOP_PATCH_SEG), %ax
        movw    %ax, %es
        orw     %bx, %ax
        jz      1f                      // 0:0: no byte-count loop runs
        movw    $NOP_PAIR, %es:(%bx)
        movw    $NOP_PAIR, %es:2(%bx)
1:      movb    $FLAG_SET, PS(STOP_REQUEST)
        movw    $1, PS(REMAINING_COUNT)
        popw    %es
        popw    %bx
        ret
        .size   pull_stop_levers, .-pull_stop_levers

// finish_drift: the drift handler's end: it masks the timer for the rest of play, keeping the mask
// it found for the playback stage to put back. It stays installed (the play routine removes it
// at the end of play, as it does anyway): a call to DOS here would hold the speaker longer than
// any measuring tick. A tick after the end (only if someone unmasked the timer) does nothing.
        .type   finish_drift, @function
finish_drift:
        inb     $PIC_MASK, %al
        movb    %al, PS(SAVED_PIC_MASK)
        movb    $FLAG_SET, PS(SAVED_PIC_MASK_STORED)
        orb     $PIC_IRQ0, %al
        outb    %al, $PIC_MASK
        ret
        .size   finish_drift, .-finish_drift

// count_down_tick: every tick at countdown 0 pulls the levers again until the handler is removed;
// between probes the loop patch is null, so no code changes then.
        .globl  count_down_tick
        .type   count_down_tick, @function
count_down_tick:
        call    count_down
        testw   %ax, %ax
        jnz     1f
        call    pull_stop_levers
1:      ret
        .size   count_down_tick, .-count_down_tick

// stop_on_key: a key stops the run in whatever stage it comes: the levers end a probe or play, and
// key_stopped, which no stage clears, makes the run skip what remains of calibration and play.
// Before the playback stage a release stops nothing: it is that of the key that started the
// program (a key pressed since has stopped the run with its press).
        .globl  stop_on_key
        .type   stop_on_key, @function
stop_on_key:
        cmpb    $0, PS(RELEASES_STOP)
        jne     1f
        inb     $KBD_DATA, %al          // the BIOS reads the byte again after us
        testb   $KBD_BREAK, %al
        jnz     2f
1:      movb    $FLAG_SET, PS(KEY_STOPPED)
        call    pull_stop_levers
2:      ret
        .size   stop_on_key, .-stop_on_key

// correct_drift: the drift handler's body. Active for at most four ticks: 3 synchronises, 2
// measures and may correct or finish, 1 only measures, 0 measures, may correct, and finishes in
// any case. It measures the play loop's sample offset that play_timer_stub kept at this tick.
// Every tick before the play routine has started output is a synchronising one: the countdown
// stays at 3, whatever ticks the foreground missed. A tick that found other code than the
// player's running (a BIOS routine with interrupts enabled, after a key) has no offset to measure:
// the handler finishes there without a correction. A correction only switches to a pulse page
// built before play. The previous INT 1Ch handler is never called.
        .globl  correct_drift
        .type   correct_drift, @function
correct_drift:
        cmpb    $0, play_output_started
        jne     3f
        movw    $SYNCHRONISING_TICK, PS(TICK_COUNTDOWN) // no output yet: every tick synchronises
        ret
3:      cmpb    $0, PS(SAVED_PIC_MASK_STORED)
        jne     4f                      // finished
        pushw   %bx
        pushw   %dx
        call    count_down
        cmpw    $SYNCHRONISING_TICK, %ax
        je      2f
        cmpb    $0, play_tick_offset_known
        je      1f
        movw    %ax, %dx                // the countdown
        movw    play_tick_offset, %ax
        call    drift_difference
        cmpw    $MEASURE_ONLY_TICK, %dx
        je      2f
        movw    %ax, %bx                // within the tolerance of the playback target: done
        subw    PS(PLAYBACK_TARGET), %bx
        jae     5f
        negw    %bx
5:      cmpw    $DRIFT_TOLERANCE, %bx
        jbe     1f
        call    choose_page
        cmpw    $LAST_TICK, %dx
        jne     2f
1:      call    finish_drift
2:      popw    %dx
        popw    %bx
4:      ret
        .size   correct_drift, .-correct_drift

        .data
// Set by the play routine once output starts (start_play): until then no tick measures.
        .globl  play_output_started
play_output_started:
        .byte   0
