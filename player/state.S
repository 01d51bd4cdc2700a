// The run sequence: every stage once, in a fixed order, everything passed through player_state;
// calibrate and run_playback, each putting back what it changed; and the notice check. Every run
// past the notice check ends through end_run, which puts back what the run as a whole changed.
#include "player/player_asm.h"

// The notice's integrity check is a Fletcher-16 checksum over the whole notice field (text and zero
// fill); NOTICE_CHECKSUM is its value for the notice the player was built with (both, and
// FLETCHER_MODULUS, from player/notice.h through the layout header).

        .code16
        .arch   i8086
        .text

// Fletcher-16 of the notice field in player_state: AX = sum of sums << 8 | sum, each kept below
// the modulus after every byte. Internal helper of this file; keeps every other register.
        .type   notice_checksum, @function
notice_checksum:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        xorw    %bx, %bx                // sum
        xorw    %dx, %dx                // sum of sums
        movw    $PS(NOTICE_TEXT), %si
        movw    $NOTICE_LENGTH, %cx
        xorb    %ah, %ah
1:      lodsb
        addw    %ax, %bx                // below 2 × the modulus: one subtraction reduces it
        cmpw    $FLETCHER_MODULUS, %bx
        jb      2f
        subw    $FLETCHER_MODULUS, %bx
2:      addw    %bx, %dx
        cmpw    $FLETCHER_MODULUS, %dx
        jb      3f
        subw    $FLETCHER_MODULUS, %dx
3:      loop    1b
        movb    %bl, %al
        movb    %dl, %ah
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   notice_checksum, .-notice_checksum

// AX = 1 when player_state holds the notice it was built with, else 0.
        .globl  notice_intact
        .type   notice_intact, @function
notice_intact:
        call    notice_checksum
        cmpw    $NOTICE_CHECKSUM, %ax
        movw    $1, %ax                 // mov keeps the flags of the comparison
        je      1f
        xorw    %ax, %ax
1:      ret
        .size   notice_intact, .-notice_intact

// The run's use of the machine begins here (the key handler is in place since the start, so that
// a key in any phase stops the run): the timer and the keyboard enabled, whatever mask the run
// found, so that a key held at the 8259 reaches the handler too (end_run puts both back). Then
// speaker values, loop-speed probe and period calibration, each putting back what it changed. A
// key that came before (while the sound was unpacked) leaves calibration out; one that came by the
// end of the speed probe (the keyboard is masked during the probes, so it is taken at the probe's
// unmask) leaves the period calibration out.
        .globl  calibrate
        .type   calibrate, @function
calibrate:
        pushw   %dx
        call    enable_run_interrupts
        cmpb    $0, PS(KEY_STOPPED)
        jne     2f
        call    save_speaker_port
        call    set_speaker_values
        call    probe_loop_speed
        cmpb    $0, PS(KEY_STOPPED)
        jne     1f
        movw    PS(SAMPLE_RATE), %ax
        call    calibrate_period
1:      call    restore_speaker_port
2:      popw    %dx
        ret
        .size   calibrate, .-calibrate

// Plays the sound once and puts back what play changed. From here on a key's release stops too. Once
// play is over there is nothing left for a key to stop: the key handler goes, and a key from then
// on reaches the BIOS alone.
        .globl  run_playback
        .type   run_playback, @function
run_playback:
        movb    $FLAG_SET, PS(RELEASES_STOP)
        call    choose_rate_class
        call    apply_speed_factor
        call    build_level_table
        call    set_speaker_values
        call    build_pulse_pages
        call    save_speaker_port
        movb    $0, PS(SAVED_PIC_MASK_STORED)  // set by drift_tick_handler when it masks the timer
        sti
        call    play_banks
        call    unhook_keyboard
        cmpb    $0, PS(SAVED_PIC_MASK_STORED)
        je      1f
        movb    PS(SAVED_PIC_MASK), %al
        outb    %al, $PIC_MASK
1:      sti
        call    restore_speaker_port
        ret
        .size   run_playback, .-run_playback

        .globl  run_player
        .type   run_player, @function
run_player:
        // An altered notice: the player plays nothing and says so only through its exit code.
        call    notice_intact
        testw   %ax, %ax
        jnz     1f
        movb    $EXIT_NOTICE_ALTERED, %al
        dos_exit_al

        // The size of the player image, fixed when the player is linked: the SoundHeader follows
        // it. Held as 32 bits, as set_up_banks works on it.
1:      movw    $__sound_position, PS(SOUND_POSITION)
        movw    $0, PS(SOUND_POSITION)+2
        // From here a key stops the run in any phase: while the sound is unpacked too, which takes
        // a good part of a second on an XT (key releases stop nothing before play).
        movw    $key_stop_handler, %ax
        movw    %cs, %dx
        call    hook_keyboard
        call    probe_machine_class
        call    read_sound_header
        call    set_up_banks
        cmpb    $PACKED_FLAG_PACKED, PS(PACKED_FLAG)
        jne     2f
        call    unpack_samples
2:      call    build_level_table
        // A sound without samples (sample length 0, or none of it inside the memory block) has
        // nothing to calibrate against or to play: the program ends normally at once.
        cmpw    $0, PS(BANK_COUNT)
        je      3f
        call    calibrate
        cmpb    $0, PS(KEY_STOPPED)     // a key before play: the sound never starts
        jne     3f
        call    run_playback
3:      movb    $EXIT_NORMAL, %al
        jmp     end_run
        .size   run_player, .-run_player
