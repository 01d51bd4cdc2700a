// Timing calibration. The BIOS timer tick (18.2 per second) is the only clock: probes count output
// cycles between two ticks, and the pulse period is rescaled until one tick advances the sample
// rate / 18.2 samples. Figures per second and per tick convert by 182 / 10 and 10 / 182.
//
// All values are unsigned 16-bit, products of two of them 32-bit (DX:AX from mul), rounding only
// where `nearest` says so. Every division is guarded: a divisor of 0 or a quotient that does not
// fit 16 bits, where the 8086's div would fault, gives 65535 instead.
//
// Routines of the player's convention, but for the internal helpers whose comment states their
// registers.
#include "player/player_asm.h"

// The tick, the machine class, the probes' and calibration's limits and the playable periods come
// from the layout header (player/timing_limits.h, player/drift_ticks.h).

        .code16
        .arch   i8086
        .text

// ---------------------------------------------------------------------------------------------
// The guarded arithmetic.

// nearest (internal: DX:AX = n, CX = d -> AX): the quotient of n / d plus one when twice the
// remainder is at least d (halves go up). Saturates at 65535 (also for d = 0). Keeps DX.
        .globl  nearest
        .type   nearest, @function
nearest:
        pushw   %dx
        jcxz    2f
        cmpw    %cx, %dx
        jae     2f                      // the quotient would not fit 16 bits
        divw    %cx                     // AX = quotient, DX = remainder
        shlw    $1, %dx                 // twice the remainder, bit 16 in CF
        jc      1f
        cmpw    %cx, %dx
        jb      3f
1:      addw    $1, %ax                 // up, but 65535 stays 65535
        sbbw    $0, %ax
        jmp     3f
2:      movw    $SATURATED, %ax
3:      popw    %dx
        ret
        .size   nearest, .-nearest

// mul_div (internal: AX = a, DX = b, CX = d -> AX): a x b / d, the remainder dropped. Saturates at
// 65535 (also for d = 0). Keeps DX.
        .globl  mul_div
        .type   mul_div, @function
mul_div:
        pushw   %dx
        mulw    %dx
        jcxz    1f
        cmpw    %cx, %dx
        jae     1f                      // the quotient would not fit 16 bits
        divw    %cx
        jmp     2f
1:      movw    $SATURATED, %ax
2:      popw    %dx
        ret
        .size   mul_div, .-mul_div

// distance (internal: AX, DX -> AX): |AX - DX|, the unsigned distance.
        .type   distance, @function
distance:
        subw    %dx, %ax
        jae     1f
        negw    %ax
1:      ret
        .size   distance, .-distance

// hold_playback_period (AX = period -> AX): what the output loops play exactly and audibly: at
// least 3, and in normal mode (8-bit spin counts) at most 255. At period 2 every pulse entry is
// 1 and 1, whatever the level: the speaker would carry the carrier and nothing of the sound. Held
// so by the speed factor and by the drift correction alike, so that neither makes a sound silent
// on a machine that calibration found able to play it only at period 3.
        .globl  hold_playback_period
        .type   hold_playback_period, @function
hold_playback_period:
        cmpw    $SHORTEST_PERIOD, %ax
        jae     1f
        movw    $SHORTEST_PERIOD, %ax
        ret
1:      cmpb    $0, PS(FAST_MODE)
        jne     2f
        cmpw    $LONGEST_NORMAL_PERIOD, %ax
        jbe     2f
        movw    $LONGEST_NORMAL_PERIOD, %ax
2:      ret
        .size   hold_playback_period, .-hold_playback_period

// hold_probe_period (AX = period -> AX): the period a calibration probe may run. Entry 0 spins 2
// and then the period - 2, which is exact only from 3 on, and in normal mode (8-bit counts, 0
// spinning 256) only up to 258. Outside that a probe would time a different cycle than it stands
// for, so the probe runs at the nearest period the loop can time. The period kept for playback is
// not held here (apply_speed_factor holds it).
        .globl  hold_probe_period
        .type   hold_probe_period, @function
hold_probe_period:
        cmpw    $SHORTEST_PROBE_PERIOD, %ax
        jae     1f
        movw    $SHORTEST_PROBE_PERIOD, %ax
        ret
1:      cmpb    $0, PS(FAST_MODE)
        jne     2f
        cmpw    $LONGEST_NORMAL_PROBE_PERIOD, %ax
        jbe     2f
        movw    $LONGEST_NORMAL_PROBE_PERIOD, %ax
2:      ret
        .size   hold_probe_period, .-hold_probe_period

// Drift correction, called by drift_tick_handler (correct_drift):
// drift_difference (AX = current offset -> AX): the samples advanced since the previous tick;
// updates the last tick offset. Below the last offset the loop has moved into the next bank, a
// full bank playing 65535: cur + (65535 - last), which is cur - last - 1 modulo 65536.
        .globl  drift_difference
        .type   drift_difference, @function
drift_difference:
        pushw   %bx
        movw    PS(LAST_TICK_OFFSET), %bx
        movw    %ax, PS(LAST_TICK_OFFSET)
        subw    %bx, %ax
        sbbw    $0, %ax                 // the borrow of a bank change: one less
        popw    %bx
        ret
        .size   drift_difference, .-drift_difference

// ... drift_close_enough (AX = difference -> AX = 1 if within 3 of the playback target, else 0) ...
        .globl  drift_close_enough
        .type   drift_close_enough, @function
drift_close_enough:
        pushw   %dx
        movw    PS(PLAYBACK_TARGET), %dx
        call    distance
        cmpw    $DRIFT_TOLERANCE, %ax
        movw    $0, %ax                 // keeps the flags
        ja      1f
        incw    %ax
1:      popw    %dx
        ret
        .size   drift_close_enough, .-drift_close_enough

// ... drift_corrected_period (AX = difference -> AX): nearest(difference x pulse period / playback
// target), held to the speed factor's bounds. Rounded to the nearest, not down: dropping the
// remainder can move a right period a whole step away (16.72 played as 16). The playback target
// drives the division; never let it be 0.
        .globl  drift_corrected_period
        .type   drift_corrected_period, @function
drift_corrected_period:
        pushw   %cx
        pushw   %dx
        movw    PS(PLAYBACK_TARGET), %cx
        testw   %cx, %cx
        jnz     1f
        incw    %cx
1:      mulw    PS(PULSE_PERIOD)
        call    nearest
        call    hold_playback_period
        popw    %dx
        popw    %cx
        ret
        .size   drift_corrected_period, .-drift_corrected_period

// ---------------------------------------------------------------------------------------------
// Helpers of the probes.

// wait_for_countdown (AX = value): busy-waits until a tick handler has brought the tick countdown
// to the value. The handlers change it at interrupt level, so every pass reads it from memory. A
// pass is the compare and a LOOPNE that counts the passes, so the wait sees the tick within a few
// clocks; every TICK_WAIT_PASSES passes the tick bound is checked, which ends the run when no tick
// comes.
        .globl  wait_for_countdown
        .type   wait_for_countdown, @function
wait_for_countdown:
        pushw   %cx
        call    start_tick_bound
1:      movw    $TICK_WAIT_PASSES, %cx
2:      cmpw    PS(TICK_COUNTDOWN), %ax
        loopne  2b
        je      3f                      // the tick: LOOPNE keeps the flags of the comparison
        call    check_tick_bound
        jmp     1b
3:      popw    %cx
        ret
        .size   wait_for_countdown, .-wait_for_countdown

// start_at_tick: installs countdown_tick_handler and returns right after the next tick.
        .type   start_at_tick, @function
start_at_tick:
        movw    $countdown_tick_handler, %ax
        call    hook_tick
        movw    $1, PS(TICK_COUNTDOWN)
        xorw    %ax, %ax
        call    wait_for_countdown
        ret
        .size   start_at_tick, .-start_at_tick

// arm_probe: arms the countdown handler for the next tick and clears the stop request it raised at
// the last.
        .type   arm_probe, @function
arm_probe:
        movw    $1, PS(TICK_COUNTDOWN)
        movb    $0, PS(STOP_REQUEST)
        ret
        .size   arm_probe, .-arm_probe

// probe_count (AX = probe result -> AX): a probe that advanced no sample counts as 65535, so the
// arithmetic never receives a zero count.
        .type   probe_count, @function
probe_count:
        testw   %ax, %ax
        jnz     1f
        decw    %ax
1:      ret
        .size   probe_count, .-probe_count

// calibration_entry (AX = period -> AX): entry 0 for a calibration probe: a first spin of 2, then
// the rest of the period (modulo 256 in the byte-count format).
        .type   calibration_entry, @function
calibration_entry:
        cmpb    $0, PS(FAST_MODE)
        je      1f
        movw    $CALIBRATION_FIRST_COUNT, %ax
        ret
1:      subw    $CALIBRATION_FIRST_COUNT, %ax
        movb    %al, %ah
        movb    $CALIBRATION_FIRST_COUNT, %al
        ret
        .size   calibration_entry, .-calibration_entry

// ---------------------------------------------------------------------------------------------
// probe_machine_class: slow machine unless the BIOS reports an AT or a PS/2 model 70 or 80.
        .globl  probe_machine_class
        .type   probe_machine_class, @function
probe_machine_class:
        pushw   %bx
        pushw   %es
        xorw    %bx, %bx
        movw    %bx, %es                // the table pointer stays 0000:0000 where the service is missing
        movw    $(SYS_CONFIG << 8), %ax
        int     $INT_SYSTEM             // the carry flag is not trusted: some BIOSes lie
        movw    %es, %ax
        orw     %bx, %ax
        jz      1f
        movb    %es:MODEL_BYTE_OFFSET(%bx), %al
        cmpb    $MODEL_AT, %al
        je      2f
        cmpb    $MODEL_PS2_80, %al
        je      2f
1:      movb    $FLAG_SET, PS(SLOW_MACHINE)
        jmp     3f
2:      movb    $0, PS(SLOW_MACHINE)
3:      popw    %es
        popw    %bx
        ret
        .size   probe_machine_class, .-probe_machine_class

// probe_loop_speed: the word-count probe at period 6 for one tick, in either mode: its count
// decides fast mode and gives the loop speed.
        .globl  probe_loop_speed
        .type   probe_loop_speed, @function
probe_loop_speed:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pic_mask_set PIC_IRQ1
        movw    $SPEED_PROBE_PERIOD, PS(PULSE_PERIOD)
        movw    $SPEED_PROBE_ENTRY, PS(PULSE_TABLE)
        sti
        movw    $PATTERN_EVERY, PS(STEP_PATTERN)
        movw    $0, PS(LOOP_PATCH_OFF)
        movw    $0, PS(LOOP_PATCH_SEG)

        call    start_at_tick
        call    arm_probe
        call    probe_loop_wide         // the word-count probe in either mode
        call    probe_count
        movw    %ax, %bx                // N
        call    unhook_tick
        call    restore_speaker_port
        movb    $0, PS(STOP_REQUEST)

        cmpw    $FAST_MODE_COUNT_LIMIT, %bx
        jbe     1f
        movb    $FLAG_SET, PS(FAST_MODE)
1:      movw    $SATURATED, %ax
        cmpw    $LOOP_SPEED_COUNT_LIMIT, %bx
        jae     2f
        movw    %bx, %ax
        movw    $TICKS_PER_TEN_SECONDS, %dx
        mulw    %dx
        movw    $TENTHS, %cx
        call    nearest
2:      movw    %ax, PS(LOOP_SPEED)
        pic_mask_clear PIC_IRQ1
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   probe_loop_speed, .-probe_loop_speed

// calibrate_period (AX = sample rate). So that no machine and no sound makes it hang or fault,
// and no sound plays faster than asked:
// - the pair that ends calibration is always one a probe of this loop measured: the starting
//   pair (the loop speed's count at period 6, from the speed probe) serves only as the first error
//   to beat, and a probe next to its period does not end calibration (the count would be rescaled
//   from a pair never measured, or, out of reach, reported at a period it was not measured at);
// - at most CALIBRATION_PASS_LIMIT probes (one tick each, under 2 s); a run that reaches the limit
//   without settling ends from the best pair measured;
// - a run whose next probe would repeat the period just probed has settled, but the rescaling
//   rounds as if the cycle were all spin, so the period next to it, towards the target, may play
//   closer: that one is probed once, and the closer of the two, as measured, is kept;
// - the period kept is at least SHORTEST_PROBE_PERIOD, the shortest a probe times: where the
//   arithmetic asks for less, the machine cannot reach the rate and plays, slower than asked, at
//   the shortest period measured (a period below 3 holds one level only: silence), and the count
//   kept is one measured at that period (where the pair that ends calibration has a longer period,
//   the shortest is probed once more);
// - a probe runs at a period the loop times exactly (hold_probe_period); the period kept for
//   playback is the arithmetic's, which apply_speed_factor then holds to the playable bounds;
// - a sample rate below 10 Hz (a target of 0) is calibrated as 10 Hz, a target of 1;
// - a quotient beyond 16 bits saturates at 65535.
// How it ended goes to calibration_outcome, with the probes run and the count of the pair the
// period came from, for whoever watches the player (pcspk run's report).
//
// Registers: BX = probe count C, CX = period P, SI = best count, DI = best period; the rest are
// locals under BP.
#define CAL_PATTERN     -2(%bp)
#define CAL_TARGET      -4(%bp)
#define CAL_PASS        -6(%bp)
#define CAL_LAST        -8(%bp)
#define CAL_ERROR       -10(%bp)
#define CAL_BEST_ERROR  -12(%bp)
#define CAL_PROBED      -14(%bp)        // the period the probe of this pass ran
#define CAL_MEASURED_COUNT  -16(%bp)    // the best pair a probe measured, and its error
#define CAL_MEASURED_PERIOD -18(%bp)
#define CAL_MEASURED_ERROR  -20(%bp)
#define CAL_BEST_MEASURED   -22(%bp)    // 1 once the best pair is a measured one
#define CAL_OUTCOME     -24(%bp)
#define CAL_NEIGHBOUR   -26(%bp)        // 1 in the pass that probes the settled period's neighbour
#define CAL_SETTLED_PERIOD  -28(%bp)    // the settled period, its count and error
#define CAL_SETTLED_COUNT   -30(%bp)
#define CAL_SETTLED_ERROR   -32(%bp)
#define CAL_PAIR_PERIOD     -34(%bp)    // the period of the pair the next period comes from
#define CAL_LOCALS      34

        .globl  calibrate_period
        .type   calibrate_period, @function
calibrate_period:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %bp
        movw    %sp, %bp
        subw    $CAL_LOCALS, %sp
        movw    %ax, %bx                // the rate
        call    rate_class_for
        call    step_pattern_for
        movw    %ax, CAL_PATTERN
        pic_mask_set PIC_IRQ1

        movw    %bx, %ax
        movw    $TENTHS, %dx
        mulw    %dx
        movw    $TICKS_PER_TEN_SECONDS, %cx
        call    nearest
        testw   %ax, %ax
        jnz     1f
        incw    %ax
1:      movw    %ax, CAL_TARGET
        movw    %ax, PS(TARGET_PER_TICK)

        movw    PS(LOOP_SPEED), %ax
        movw    $TENTHS, %dx
        mulw    %dx
        call    nearest                 // CX is still 182
        movw    %ax, %si                // best count: the starting pair, not measured here
        movw    $SPEED_PROBE_PERIOD, %di // best period
        movw    $0, CAL_BEST_MEASURED
        movw    $SATURATED, CAL_MEASURED_ERROR // every probe's error beats it
        movw    $0, CAL_NEIGHBOUR
        movw    $CALIBRATION_CONVERGED, CAL_OUTCOME

        movw    $SLOW_START_PERIOD, %cx
        cmpb    $0, PS(SLOW_MACHINE)
        jne     2f
        movw    $NORMAL_START_PERIOD, %cx
        cmpb    $0, PS(FAST_MODE)
        je      2f
        movw    $FAST_START_PERIOD, %cx
2:      movw    %cx, PS(PULSE_PERIOD)

        call    start_at_tick
        movw    $1, CAL_PASS
calibration_pass:
        movw    %cx, %ax
        call    hold_probe_period
        movw    %ax, %cx
        movw    %cx, PS(PULSE_PERIOD)
        movw    %cx, CAL_PROBED
        call    calibration_entry
        movw    %ax, PS(PULSE_TABLE)
        call    arm_probe
        movw    CAL_PATTERN, %ax
        movw    %ax, PS(STEP_PATTERN)
        call    probe_loop
        call    probe_count
        movw    %ax, %bx                // C
        movb    $0, PS(STOP_REQUEST)

        movw    CAL_TARGET, %dx
        movw    %si, %ax
        call    distance
        movw    %ax, CAL_BEST_ERROR
        movw    %bx, %ax
        call    distance
        movw    %ax, CAL_ERROR
        cmpw    CAL_MEASURED_ERROR, %ax
        ja      1f
        movw    %ax, CAL_MEASURED_ERROR // as good or better (the newer of equals): the best measured
        movw    %bx, CAL_MEASURED_COUNT
        movw    %cx, CAL_MEASURED_PERIOD
1:      cmpw    $0, CAL_NEIGHBOUR
        je      2f
        cmpw    CAL_SETTLED_ERROR, %ax  // the neighbour: kept if it measured closer
        jb      calibration_done
        movw    CAL_SETTLED_PERIOD, %cx
        movw    CAL_SETTLED_COUNT, %bx
        jmp     calibration_done

2:      movw    $0, CAL_LAST
        cmpw    $0, CAL_BEST_MEASURED   // the starting pair's period ends nothing
        je      3f
        movw    %cx, %ax
        movw    %di, %dx
        call    distance                // the step from the best period
        cmpw    $CLOSE_ENOUGH_STEP, %ax
        jae     3f
        movw    $1, CAL_LAST            // within 1 of the best period a probe measured: the last pass
        movw    CAL_ERROR, %ax
        cmpw    CAL_BEST_ERROR, %ax
        jbe     3f
        movw    %si, %bx                // worse: the probe is dropped in favour of the best pair
        movw    %di, %cx
        jmp     4f
3:      movw    CAL_ERROR, %ax
        cmpw    CAL_BEST_ERROR, %ax
        ja      4f
        movw    %bx, %si                // as good or better (the newer of equals): the best pair
        movw    %cx, %di
        movw    $1, CAL_BEST_MEASURED
4:      movw    %bx, %ax
        movw    CAL_TARGET, %dx
        call    distance
        cmpw    $CLOSE_ENOUGH_STEP, %ax
        jae     5f
        movw    $1, CAL_LAST            // on target
5:      cmpw    $0, CAL_LAST
        jne     6f
        cmpw    $CALIBRATION_PASS_LIMIT, CAL_PASS
        jb      6f
        movw    CAL_MEASURED_COUNT, %bx // out of passes: the best pair measured
        movw    CAL_MEASURED_PERIOD, %cx
        movw    $1, CAL_LAST
        movw    $CALIBRATION_PASS_LIMIT_REACHED, CAL_OUTCOME
6:      pushw   %bx
        movw    %cx, CAL_PAIR_PERIOD
        movw    %bx, %ax
        mulw    %cx
        movw    CAL_TARGET, %cx
        call    nearest
        cmpw    $SHORTEST_PROBE_PERIOD, %ax
        jae     7f
        movw    $SHORTEST_PROBE_PERIOD, %ax // out of reach: the shortest period a probe measures
7:      movw    %ax, %cx                // the period, from the pair whose count is on the stack
        popw    %bx
        cmpw    $0, CAL_LAST
        je      10f
        // Out of reach from a pair measured at a longer period: the shortest period is probed
        // once, so that the count kept is the one measured where the sound plays.
        cmpw    $SHORTEST_PROBE_PERIOD, %cx
        jne     calibration_done
        cmpw    $SHORTEST_PROBE_PERIOD, CAL_PAIR_PERIOD
        je      calibration_done
        movw    %bx, %ax
        addw    $CLOSE_ENOUGH_STEP, %ax
        jc      calibration_done
        cmpw    CAL_TARGET, %ax
        ja      calibration_done
        cmpw    $CALIBRATION_PASS_LIMIT, CAL_PASS
        jae     calibration_done
        movw    %cx, CAL_SETTLED_PERIOD
        movw    %bx, CAL_SETTLED_COUNT
        movw    CAL_TARGET, %dx
        movw    %bx, %ax
        call    distance
        movw    %ax, CAL_SETTLED_ERROR
        movw    $1, CAL_NEIGHBOUR
        jmp     9f
10:
        call    hold_probe_period       // AX = P
        cmpw    CAL_PROBED, %ax
        jne     9f
        // Settled: the next probe would repeat this one. Its neighbour towards the target, unless
        // no probe can run it (the shortest or the longest period a probe times).
        movw    CAL_PROBED, %ax
        movw    %ax, CAL_SETTLED_PERIOD
        movw    %bx, CAL_SETTLED_COUNT
        movw    CAL_ERROR, %dx
        movw    %dx, CAL_SETTLED_ERROR
        incw    %ax                     // too many samples a tick: a longer period
        cmpw    CAL_TARGET, %bx
        ja      8f
        subw    $2, %ax                 // too few: a shorter one
8:      testw   %ax, %ax                // past 65535 there is no longer period
        jz      calibration_settled
        movw    %ax, %cx
        call    hold_probe_period
        cmpw    CAL_PROBED, %ax
        je      calibration_settled     // no neighbour to probe
        movw    $1, CAL_NEIGHBOUR
9:      movw    %cx, PS(PULSE_PERIOD)
        incw    CAL_PASS
        jmp     calibration_pass

calibration_settled:
        movw    CAL_SETTLED_PERIOD, %cx
        movw    CAL_SETTLED_COUNT, %bx
calibration_done:                       // CX = the period kept, BX = the count it came from
        movw    %cx, PS(PULSE_PERIOD)
        movw    %bx, calibration_count
        cmpw    $SHORTEST_PROBE_PERIOD, %cx
        jne     1f
        movw    %bx, %ax
        addw    $CLOSE_ENOUGH_STEP, %ax
        jc      1f
        cmpw    CAL_TARGET, %ax
        ja      1f
        movw    $CALIBRATION_OUT_OF_REACH, CAL_OUTCOME // slower than asked at the shortest period
1:      movb    CAL_OUTCOME, %al
        movb    %al, calibration_outcome
        movw    CAL_PASS, %ax
        movw    %ax, calibration_passes
        call    unhook_tick
        pic_mask_clear PIC_IRQ1
        call    restore_speaker_port
        movw    %bp, %sp
        popw    %bp
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   calibrate_period, .-calibrate_period

// apply_speed_factor: the calibrated period scaled by the speed setting's percentage, and the
// playback target by the inverse ratio, so that the drift correction holds the changed speed.
// Speed settings of 210 and more play as the last entry, at 50 percent of the period.
        .globl  apply_speed_factor
        .type   apply_speed_factor, @function
apply_speed_factor:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        movw    PS(SPEED_SETTING), %ax
        xorw    %dx, %dx
        movw    $SPEED_SETTINGS_PER_ENTRY, %cx
        divw    %cx                     // DX = 0: the quotient fits
        cmpw    $LAST_SPEED_INDEX, %ax
        jbe     1f
        movw    $LAST_SPEED_INDEX, %ax
1:      movw    %ax, %bx
        movb    SpeedTable(%bx), %al
        xorb    %ah, %ah                // the percentage
        movw    PS(PULSE_PERIOD), %bx   // old
        movw    %bx, %dx
        movw    $PERCENT, %cx
        call    mul_div
        call    hold_playback_period
        movw    %ax, PS(PULSE_PERIOD)
        movw    %ax, %cx                // the new period, at least 2
        movw    PS(TARGET_PER_TICK), %ax
        movw    %bx, %dx
        call    mul_div
        testw   %ax, %ax
        jnz     2f
        incw    %ax                     // the drift correction divides by it
2:      movw    %ax, PS(PLAYBACK_TARGET)
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   apply_speed_factor, .-apply_speed_factor

        .data
// How the period calibration ended (CALIBRATION_*), the probes it ran, and the count of the pair
// its period came from: read by those who watch the player, never by the player itself.
        .globl  calibration_outcome, calibration_passes, calibration_count
calibration_outcome:
        .byte   0
        .balign 2
calibration_passes:
        .word   0
calibration_count:
        .word   0
