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
        .globl  distance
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

// ---------------------------------------------------------------------------------------------
// A cycle's cost: its spin steps plus a fixed part, in steps << FIXED_COST_SHIFT in normal mode
// (periods up to 258, where the fixed part is a large share) and in whole steps in fast mode (so
// that periods up to 65535 stay 16-bit). The probes at two periods measure the fixed part.

// cycle_cost (internal: AX = period, DX = fixed part -> AX): the whole cost, saturating.
        .globl  cycle_cost
        .type   cycle_cost, @function
cycle_cost:
        cmpb    $0, PS(FAST_MODE)
        jne     1f
        cmpw    $LONGEST_SHIFTED_PERIOD, %ax
        ja      2f
        pushw   %cx
        movb    $FIXED_COST_SHIFT, %cl
        shlw    %cl, %ax
        popw    %cx
1:      addw    %dx, %ax
        jnc     3f
2:      movw    $SATURATED, %ax
3:      ret
        .size   cycle_cost, .-cycle_cost

// fixed_cost (internal: AX = p1, BX = c1, CX = p2, DX = c2 -> AX): the fixed part two probes
// measured. count x (period + fixed) is the same for both, so with p1 < p2 (and c1 > c2)
// fixed = (c2 p2 - c1 p1) / (c1 - c2). Where the counts do not fall with the period, or the part
// would be negative, the cost is taken as spin steps alone (0). Keeps the other registers.
        .globl  fixed_cost
        .type   fixed_cost, @function
fixed_cost:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        cmpw    %cx, %ax
        je      8f                      // one period shows no fixed part
        jb      1f
        xchgw   %ax, %cx
        xchgw   %bx, %dx
1:      cmpw    %dx, %bx
        jbe     8f
        movw    %bx, %si
        subw    %dx, %si                // c1 - c2, the divisor
        movw    %dx, %di
        mulw    %bx                     // p1 c1
        pushw   %dx
        pushw   %ax
        movw    %cx, %ax
        mulw    %di                     // p2 c2
        popw    %cx
        subw    %cx, %ax
        popw    %cx
        sbbw    %cx, %dx                // c2 p2 - c1 p1
        jc      8f
        cmpb    $0, PS(FAST_MODE)
        jne     3f
        movw    $FIXED_COST_SHIFT, %cx  // at most 28 bits: counts x periods up to 258
2:      shlw    $1, %ax
        rclw    $1, %dx
        loop    2b
3:      cmpw    %si, %dx
        jae     9f                      // the quotient would not fit 16 bits
        divw    %si
        jmp     7f
8:      xorw    %ax, %ax
        jmp     7f
9:      movw    $SATURATED, %ax
7:      popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   fixed_cost, .-fixed_cost

// rescaled_period (internal: AX = count, BX = period, CX = target, DX = fixed part -> AX): the
// period at which a loop that counted AX at BX would count the target: the cost scales by
// count / target, nearest(count x cost / target), and the period is what remains beside the
// fixed part, to the nearest step; 0 where nothing remains. Keeps the other registers.
        .globl  rescaled_period
        .type   rescaled_period, @function
rescaled_period:
        pushw   %bx
        pushw   %si
        movw    %dx, %si                // the fixed part
        xchgw   %ax, %bx                // AX = period, BX = count
        call    cycle_cost
        mulw    %bx
        call    nearest                 // the cost at the target
        cmpw    %si, %ax
        jbe     8f
        subw    %si, %ax
        cmpb    $0, PS(FAST_MODE)
        jne     9f
        addw    $(1 << (FIXED_COST_SHIFT - 1)), %ax // to the nearest step: + a half, 17 bits
        rcrw    $1, %ax
        pushw   %cx
        movb    $(FIXED_COST_SHIFT - 1), %cl
        shrw    %cl, %ax
        popw    %cx
        jmp     9f
8:      xorw    %ax, %ax
9:      movw    %si, %dx
        popw    %si
        popw    %bx
        ret
        .size   rescaled_period, .-rescaled_period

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

// calibrate_period (AX = sample rate). So that no machine and no sound makes it hang or fault, and
// the sound plays as near its rate as the machine allows:
// - the period kept is always one a probe measured, the one whose count came nearest the target
//   (the newer of equals); before calibration ends, the neighbour of that period towards the
//   target is probed too, unless a probe measured it already;
// - the next period comes from the last probe with the cycle's fixed cost, which that probe and
//   the probe farthest from it in period measure: on a slow machine the fixed part is most of a
//   cycle, and scaling the period alone would stop a step short;
// - calibration ends when a count is within 1 of the target, when the next period would be the
//   last one's or lie within 1 of the best one (after the neighbour's probe), or after
//   CALIBRATION_PASS_LIMIT probes (one tick each, under 2 s);
// - a probe runs at a period the loop times exactly (hold_probe_period); where the machine cannot
//   reach the rate even at the shortest, that is the period kept, slower than asked;
// - a sample rate below 10 Hz (a target of 0) is calibrated as 10 Hz, a target of 1;
// - a quotient beyond 16 bits saturates at 65535.
// It leaves for the drift correction the period kept, its count and the fixed part they measure;
// how it ended goes to calibration_outcome, with the probes run and the count kept, for whoever
// watches the player (pcspk run's report).
//
// Its steps share its frame (BP): the probe of a pass in BX (count) and CX (period).
#define CAL_PATTERN         -2(%bp)
#define CAL_TARGET          -4(%bp)
#define CAL_PASS            -6(%bp)
#define CAL_FINAL           -8(%bp)     // 1 once the neighbour's probe is the last
#define CAL_OUTCOME         -10(%bp)
#define CAL_BEST_PERIOD     -12(%bp)    // the probe nearest the target so far
#define CAL_BEST_COUNT      -14(%bp)
#define CAL_BEST_ERROR      -16(%bp)
#define CAL_SHORT_PERIOD    -18(%bp)    // the probes at the shortest and longest periods (0: none)
#define CAL_SHORT_COUNT     -20(%bp)
#define CAL_LONG_PERIOD     -22(%bp)
#define CAL_LONG_COUNT      -24(%bp)
#define CAL_PREVIOUS_PERIOD -26(%bp)    // the probe before this pass's
#define CAL_LOCALS          26

// record_probe (calibrate_period's step: BX = count, CX = period -> AX = its distance from the
// target): the best, shortest and longest probes.
        .type   record_probe, @function
record_probe:
        pushw   %dx
        movw    %bx, %ax
        movw    CAL_TARGET, %dx
        call    distance
        cmpw    CAL_BEST_ERROR, %ax
        ja      1f
        movw    %ax, CAL_BEST_ERROR     // as good or better (the newer of equals)
        movw    %cx, CAL_BEST_PERIOD
        movw    %bx, CAL_BEST_COUNT
1:      cmpw    $0, CAL_SHORT_PERIOD
        je      2f
        cmpw    CAL_SHORT_PERIOD, %cx
        jae     3f
2:      movw    %cx, CAL_SHORT_PERIOD
        movw    %bx, CAL_SHORT_COUNT
3:      cmpw    CAL_LONG_PERIOD, %cx
        jbe     4f
        movw    %cx, CAL_LONG_PERIOD
        movw    %bx, CAL_LONG_COUNT
4:      popw    %dx
        ret
        .size   record_probe, .-record_probe

// fixed_from (calibrate_period's step: AX = period, BX = count -> AX): the fixed part that this
// pair and the probe farthest from it in period measure.
        .type   fixed_from, @function
fixed_from:
        pushw   %cx
        pushw   %dx
        pushw   %si
        movw    %ax, %si
        movw    CAL_SHORT_PERIOD, %dx
        call    distance
        movw    %ax, %cx                // from the shortest
        movw    %si, %ax
        movw    CAL_LONG_PERIOD, %dx
        call    distance                // from the longest
        cmpw    %ax, %cx
        jbe     1f
        movw    CAL_SHORT_PERIOD, %cx
        movw    CAL_SHORT_COUNT, %dx
        jmp     2f
1:      movw    CAL_LONG_PERIOD, %cx
        movw    CAL_LONG_COUNT, %dx
2:      movw    %si, %ax
        call    fixed_cost
        popw    %si
        popw    %dx
        popw    %cx
        ret
        .size   fixed_from, .-fixed_from

// next_period (calibrate_period's step: BX = count, CX = period -> AX = the next probe's period, 0
// when calibration ends): rescaled with the fixed part; once that settles (the same period, or
// within 1 of the best), the best period's neighbour towards the target, if no probe measured it,
// as the last probe (CAL_FINAL).
        .type   next_period, @function
next_period:
        pushw   %bx
        pushw   %dx
        movw    %cx, %ax
        call    fixed_from
        movw    %ax, %dx
        movw    %bx, %ax                // the count
        pushw   %cx
        movw    %cx, %bx                // the period
        movw    CAL_TARGET, %cx
        call    rescaled_period
        popw    %cx
        call    hold_probe_period
        cmpw    %cx, %ax
        je      1f
        pushw   %ax
        movw    CAL_BEST_PERIOD, %dx
        call    distance
        cmpw    $CLOSE_ENOUGH_STEP, %ax
        popw    %ax
        jae     9f
1:      movw    $1, CAL_FINAL           // settled
        movw    CAL_BEST_PERIOD, %ax
        movw    CAL_BEST_COUNT, %dx
        cmpw    CAL_TARGET, %dx
        ja      2f
        decw    %ax                     // too few samples a tick: a shorter period
        jmp     3f
2:      incw    %ax                     // too many: a longer one (none past 65535)
3:      jz      8f
        call    hold_probe_period
        cmpw    CAL_BEST_PERIOD, %ax
        je      8f
        cmpw    %cx, %ax
        je      8f
        cmpw    CAL_PREVIOUS_PERIOD, %ax
        je      8f
        cmpw    CAL_SHORT_PERIOD, %ax
        je      8f
        cmpw    CAL_LONG_PERIOD, %ax
        jne     9f
8:      xorw    %ax, %ax                // measured already, or none: calibration ends
9:      popw    %dx
        popw    %bx
        ret
        .size   next_period, .-next_period

// probe_at (calibrate_period's step: CX = period -> BX = count): one probe of the rate's pattern
// with entry 0 of the period, from the tick that ended the last.
        .type   probe_at, @function
probe_at:
        movw    %cx, PS(PULSE_PERIOD)
        movw    %cx, %ax
        call    calibration_entry
        movw    %ax, PS(PULSE_TABLE)
        call    arm_probe
        movw    CAL_PATTERN, %ax
        movw    %ax, PS(STEP_PATTERN)
        call    probe_loop
        call    probe_count
        movw    %ax, %bx
        movb    $0, PS(STOP_REQUEST)
        ret
        .size   probe_at, .-probe_at

// start_calibration (calibrate_period's step: AX = the rate -> CX = the first period): the target,
// the pattern, no probe yet.
        .type   start_calibration, @function
start_calibration:
        pushw   %bx
        pushw   %dx
        movw    %ax, %bx
        call    rate_class_for
        call    step_pattern_for
        movw    %ax, CAL_PATTERN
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
        movw    $SATURATED, CAL_BEST_ERROR  // every probe's error beats it
        xorw    %ax, %ax
        movw    %ax, CAL_BEST_PERIOD
        movw    %ax, CAL_BEST_COUNT
        movw    %ax, CAL_SHORT_PERIOD
        movw    %ax, CAL_LONG_PERIOD
        movw    %ax, CAL_PREVIOUS_PERIOD
        movw    %ax, CAL_FINAL
        movw    $CALIBRATION_CONVERGED, CAL_OUTCOME
        movw    $1, CAL_PASS
        movw    $SLOW_START_PERIOD, %cx
        cmpb    $0, PS(SLOW_MACHINE)
        jne     2f
        movw    $NORMAL_START_PERIOD, %cx
        cmpb    $0, PS(FAST_MODE)
        je      2f
        movw    $FAST_START_PERIOD, %cx
2:      popw    %dx
        popw    %bx
        ret
        .size   start_calibration, .-start_calibration

// end_calibration (calibrate_period's step): the best probe's period for play, with its count and
// fixed part for the drift correction, and the figures for those who watch.
        .type   end_calibration, @function
end_calibration:
        movw    CAL_BEST_PERIOD, %cx
        movw    CAL_BEST_COUNT, %bx
        movw    %cx, PS(PULSE_PERIOD)
        movw    %cx, PS(CALIBRATED_PERIOD)
        movw    %bx, PS(CALIBRATED_COUNT)
        movw    %bx, calibration_count
        movw    %cx, %ax
        call    fixed_from
        movw    %ax, PS(FIXED_COST)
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
        ret
        .size   end_calibration, .-end_calibration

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
        call    start_calibration
        pic_mask_set PIC_IRQ1
        call    start_at_tick
calibration_pass:
        movw    %cx, %ax
        call    hold_probe_period
        movw    %ax, %cx
        call    probe_at
        call    record_probe
        cmpw    $0, CAL_FINAL
        jne     calibration_done
        cmpw    $CLOSE_ENOUGH_STEP, %ax
        jb      calibration_done        // on target
        cmpw    $CALIBRATION_PASS_LIMIT, CAL_PASS
        jb      1f
        movw    $CALIBRATION_PASS_LIMIT_REACHED, CAL_OUTCOME
        jmp     calibration_done
1:      call    next_period
        movw    %cx, CAL_PREVIOUS_PERIOD
        testw   %ax, %ax
        jz      calibration_done
        movw    %ax, %cx
        incw    CAL_PASS
        jmp     calibration_pass
calibration_done:
        call    end_calibration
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
