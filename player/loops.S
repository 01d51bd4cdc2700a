// The four output loops: play_banks / probe_loop (byte-count: 8-bit spins, private remaining count,
// ended by rewriting their own closing branch) and play_banks_wide / probe_loop_wide (word-count:
// 16-bit spins, the shared remaining count, which a handler sets to 1).
//
// Routines of the player's convention (near call/ret; the probes return the probe count in AX; every
// other register is kept, ES is DS again at return).
//
// Registers inside a cycle:
//   ES:SI  the sample (bank base : offset). SI is the current sample offset; the player's INT 08h
//          stub (play_timer_stub) keeps it as each tick finds it for drift_tick_handler, so the
//          cycle does nothing to publish it.
//   BX     BH = 0, BL = sample with bit 0 cleared: the byte offset of its pulse entry in the page
//          the entry read's displacement addresses (select_page rewrites it in both play loops,
//          so that a correction switches pages from the next cycle at no cost to the cycle).
//   CX     the pulse entry (byte-count: CL = first count, CH = second), then the advance mask.
//   DX     output port.
//   AL/AH  the two values written; xchg swaps them around the writes, twice per cycle. In play the
//          speaker is on for the first count and off for the second in both loops, so a sample
//          value of 0 (level 0, a first count of 1) is the speaker-off end of the range.
//   BP     working copy of the step pattern.
//   DI     byte-count: the private remaining count; word-count: the second count.
//
// The advance step is branch-free: ror moves the pattern's bit 0 into CF and bit 15, sbb turns CF
// into a mask of 0 or -1, which advances the offset and counts the remaining count down.
//
// A probe does per cycle exactly what its play twin does: the same instructions in the same bytes
// and the same memory reads (sample byte, table entry, and in the word-count pair the pulse
// period). Only the clearing mask differs (same encoding, same cost), so a probe always uses
// entry 0. Both probes write the off value in both writes: the same instructions, and silence.
#include "player/player_asm.h"

// The drift handler's countdown values the play routines set (ARMED_TICK, SYNCHRONISING_TICK,
// FIRST_MEASURED_TICK) come from the layout header (player/drift_ticks.h).

        .code16
        .arch   i8086
        .text

// The entry read: movw disp16(%bx), %cx (8B 8F disp16), written out so that DISP names its
// displacement, the page's address, which select_page rewrites in the play loops. The probes read
// page 0 through the same encoding.
.macro  entry_read disp
        .byte   0x8B, 0x8F
        .globl  \disp
\disp:  .word   PS(PULSE_TABLE)
.endm

// Sample byte -> pulse entry offset in BX. MASK is 0xFE in play, 0 in a probe (same encoding).
.macro  read_entry mask, disp
        movb    %es:(%si), %bl
        andb    $\mask, %bl
        entry_read \disp
.endm

// The same for the byte-count cycle, with a 16-bit mask (one byte longer, the same cost), which
// puts its first spin head on an even address: 0x00FE in play, 0xFF00 in a probe, which keeps only
// BH, 0. Neither fits a sign-extended byte, so both take the same encoding.
.macro  read_entry_word mask, disp
        movb    %es:(%si), %bl
        andw    $\mask, %bx
        entry_read \disp
.endm

// A spin of n: n decrements with a branch back while not zero. HEAD names its first instruction,
// the branch target, which the link checks to be even.
.macro  spin reg, head
        .globl  \head
\head:  dec     \reg
        jnz     \head
.endm

// Advance step up to the flags of the remaining count; the closing branch follows.
.macro  advance remaining
        rorw    $1, %bp
        sbbw    %cx, %cx
        subw    %cx, %si
        addw    %cx, \remaining
.endm

// The cycles, each written once for a play routine and its probe twin: the same instructions in
// the same bytes at the same alignment, the mask's immediate apart, so that they cost the same on
// any processor, also where the prefetch or a taken branch's alignment counts. Every branch
// target in them (the cycle's head, each spin's head) lies on an even address: the heads are
// aligned with padding outside the cycle, the instructions between them keep the evenness, and
// the link checks it (player.ld).
//
// The byte-count cycle: the first write, the first spin, the second write, the second spin. The
// nop, run in every cycle of play and probe alike, keeps the second spin head even: between the
// two heads there is one 1-byte out and otherwise 2-byte instructions.
.macro  byte_count_cycle mask, head1, head2, disp
        read_entry_word \mask, \disp
        outb    %al, %dx                // play: on, speaker data 1 for the first count
        spin    %cl, \head1
        xchgb   %al, %ah
        outb    %al, %dx                // play: off, 0 for the second count
        nop
        spin    %ch, \head2
        xchgb   %al, %ah
        advance %di
.endm

// The word-count cycle: the entry and the period read, the first spin (the previous cycle's on
// value stays for it), the off write, the second spin, the on write. PERIOD_READ names the read
// of the period: a tick between it and the entry read restarts the cycle (play_timer_stub).
.macro  word_count_cycle mask, head1, head2, period_read, disp
        read_entry \mask, \disp
        .globl  \period_read
\period_read:
        movw    PS(PULSE_PERIOD), %di
        subw    %cx, %di                // second count = period - first
        spin    %cx, \head1
        outb    %al, %dx                // off for the second count
        xchgb   %al, %ah
        movw    %di, %cx
        spin    %cx, \head2
        outb    %al, %dx                // on
        xchgb   %al, %ah
        advance PS(REMAINING_COUNT)     // one read-modify-write: a handler's 1 is never lost
.endm

// An even cycle head, padded with nops that run once, before the first cycle.
.macro  cycle_head label
        .balign 2, 0x90
        .globl  \label
\label:
.endm

// Copies the 4 closing bytes at CLOSE into the saved loop bytes; only then publishes the loop
// patch, both halves with interrupts disabled.
.macro  publish_patch close
        movw    \close, %ax
        movw    %ax, PS(SAVED_LOOP_BYTES)
        movw    \close+2, %ax
        movw    %ax, PS(SAVED_LOOP_BYTES)+2
        pushfw
        cli
        movw    $\close, PS(LOOP_PATCH_OFF)
        movw    %cs, PS(LOOP_PATCH_SEG)
        popfw
.endm

// Withdraws the patch (both halves with interrupts disabled); only then writes the saved bytes back.
.macro  withdraw_patch close
        pushfw
        cli
        movw    $0, PS(LOOP_PATCH_OFF)
        movw    $0, PS(LOOP_PATCH_SEG)
        popfw
        movw    PS(SAVED_LOOP_BYTES), %ax
        movw    %ax, \close
        movw    PS(SAVED_LOOP_BYTES)+2, %ax
        movw    %ax, \close+2
.endm

// Everything a cycle uses but AX, which carries the probes' result.
.macro  save_registers
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %bp
        pushw   %es
.endm

.macro  restore_registers
        popw    %es
        popw    %bp
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
.endm

// start_play (internal: AX and CX are not kept): the steps common to both play routines before the
// first bank: countdown 4, then drift_tick_handler; wait for the synchronising tick, so that output
// starts right after a tick. Until output starts every tick synchronises (drift_tick_handler
// holds the countdown at 3), yet the wait does not count on seeing 3: it ends at 3 or below, and
// at a stop request, so that ticks the foreground missed (back to back, or inside a long BIOS
// routine) cannot hold it for ever; and no tick at all ends the run at the tick bound, as in
// wait_for_countdown. If the countdown is below 3 all the same, output did not start right after a
// tick: the countdown goes to 2, so that the part tick until the next one only measures.
        .type   start_play, @function
start_play:
        movb    $0, play_output_started
        movw    $ARMED_TICK, PS(TICK_COUNTDOWN)
        call    hook_timer
        movw    $drift_tick_handler, %ax
        call    hook_tick
        call    start_tick_bound
3:      movw    $TICK_WAIT_PASSES, %cx
        .globl  play_wait
play_wait:
        cmpw    $SYNCHRONISING_TICK, PS(TICK_COUNTDOWN)
        jbe     1f
        cmpb    $0, PS(STOP_REQUEST)
        loope   play_wait               // on while no stop request, for the passes CX counts
        jne     1f                      // a stop request: LOOPE keeps the flags of the comparison
        call    check_tick_bound
        jmp     3b
1:      pushfw
        cli                             // a tick now would not follow the countdown's test
        cmpw    $SYNCHRONISING_TICK, PS(TICK_COUNTDOWN)
        jae     2f
        movw    $FIRST_MEASURED_TICK, PS(TICK_COUNTDOWN)
2:      movw    $0, PS(LAST_TICK_OFFSET)
        movw    $0, PS(CURRENT_BANK)
        movb    $FLAG_SET, play_output_started
        popfw
        ret
        .size   start_play, .-start_play

// Bank set-up common to both play routines: ES = bank base, DI = bank length, offset 0, a fresh
// copy of the pattern (each bank starts at its beginning), BH = 0, the port, and the values of the
// first and second writes.
.macro  set_up_bank first, second
        movw    PS(CURRENT_BANK), %bx
        shlw    $1, %bx
        movw    PS(BANK_BASES)(%bx), %es
        movw    PS(BANK_LENGTHS)(%bx), %di
        xorw    %si, %si
        movw    PS(STEP_PATTERN), %bp
        xorw    %bx, %bx
        movw    PS(OUTPUT_PORT), %dx
        movb    \first, %al
        movb    \second, %ah
.endm

// Next bank, if one remains: jumps to TARGET.
.macro  next_bank target
        incw    PS(CURRENT_BANK)
        movw    PS(CURRENT_BANK), %cx
        cmpw    PS(BANK_COUNT), %cx
        jb      \target
.endm

// The end of play: countdown 4 first, so that a tick arriving during the removal only brings it
// to 3 and the drift handler returns at once; then the tick handler goes, also when the drift
// handler has removed itself already.
.macro  end_play
        movw    $ARMED_TICK, PS(TICK_COUNTDOWN)
        pushw   %ds
        popw    %es
        call    unhook_tick
        call    unhook_timer
.endm

// ---------------------------------------------------------------------------------------------
// play_banks: every bank, first to last, with the byte-count loop.
        .globl  play_banks
        .type   play_banks, @function
play_banks:
        cmpb    $0, PS(FAST_MODE)
        jne     play_banks_wide
        save_registers
        publish_patch play_close
        call    start_play
play_bank:
        set_up_bank PS(ON_VALUE), PS(OFF_VALUE)
        cmpb    $0, PS(STOP_REQUEST)
        jne     play_end
        cycle_head play_cycle
        byte_count_cycle 0x00FE, play_spin1, play_spin2, play_page
        .globl  play_close
play_close:
        jnz     play_cycle              // the loop patch turns these 4 bytes into nops
        nop
        nop
        next_bank play_bank
play_end:
        end_play
        withdraw_patch play_close
        restore_registers
        ret
        .size   play_banks, .-play_banks

// ---------------------------------------------------------------------------------------------
// play_banks_wide: the same with the word-count loop. The bank length goes into the shared
// remaining count before the stop request is examined, so a request raised after the examination
// finds the count in place and ends the bank at its next advance.
        .globl  play_banks_wide
        .type   play_banks_wide, @function
play_banks_wide:
        save_registers
        call    start_play
wide_bank:
        set_up_bank PS(OFF_VALUE), PS(ON_VALUE)
        movw    %di, PS(REMAINING_COUNT)
        cmpb    $0, PS(STOP_REQUEST)
        jne     wide_end
        cycle_head wide_cycle
        word_count_cycle 0xFE, wide_spin1, wide_spin2, wide_period_read, wide_page
        .globl  wide_close
wide_close:
        jnz     wide_cycle
        next_bank wide_bank
wide_end:
        movw    PS(OUTPUT_PORT), %dx    // a cycle ends on the on value: off until the port is put back
        inb     %dx, %al
        testb   $SPEAKER_DATA, %al
        jz      1f
        movb    PS(OFF_VALUE), %al
        outb    %al, %dx
1:      end_play
        restore_registers
        ret
        .size   play_banks_wide, .-play_banks_wide

// Result of a probe in AX: the offset reached is the number of advances; 0 counts as 65535.
.macro  probe_result
        movw    %si, %ax
        testw   %ax, %ax
        jnz     1f
        decw    %ax
1:
.endm

// ---------------------------------------------------------------------------------------------
// probe_loop (-> AX): one timing run on bank 0 with pulse entry 0, byte-count; the tick handler
// ends it through the loop patch. Both writes carry the off value (AL = AH): silence.
        .globl  probe_loop
        .type   probe_loop, @function
probe_loop:
        cmpb    $0, PS(FAST_MODE)
        jne     probe_loop_wide
        save_registers
        publish_patch probe_close
        movw    PS(BANK_BASES), %es
        xorw    %si, %si
        movw    $0xFFFF, %di
        movw    PS(STEP_PATTERN), %bp
        xorw    %bx, %bx
        movw    PS(OUTPUT_PORT), %dx
        movb    PS(OFF_VALUE), %al
        movb    %al, %ah
        cycle_head probe_cycle
        byte_count_cycle 0xFF00, probe_spin1, probe_spin2, probe_page
        .globl  probe_close
probe_close:
        jnz     probe_cycle
        nop
        nop
probe_done:
        withdraw_patch probe_close
        probe_result
        restore_registers
        ret
        .size   probe_loop, .-probe_loop

// ---------------------------------------------------------------------------------------------
// probe_loop_wide (-> AX): the same with the word-count cycle; the tick handler ends it by
// writing 1 into the remaining count. Both writes carry the off value: silence.
        .globl  probe_loop_wide
        .type   probe_loop_wide, @function
probe_loop_wide:
        save_registers
        movw    PS(BANK_BASES), %es
        xorw    %si, %si
        movw    $0xFFFF, PS(REMAINING_COUNT)
        movw    PS(STEP_PATTERN), %bp
        xorw    %bx, %bx
        movw    PS(OUTPUT_PORT), %dx
        movb    PS(OFF_VALUE), %al
        movb    %al, %ah
        cycle_head probe_wide_cycle
        word_count_cycle 0, probe_wide_spin1, probe_wide_spin2, probe_wide_period_read, probe_wide_page
        .globl  probe_wide_close
probe_wide_close:
        jnz     probe_wide_cycle
probe_wide_done:
        probe_result
        restore_registers
        ret
        .size   probe_loop_wide, .-probe_loop_wide
