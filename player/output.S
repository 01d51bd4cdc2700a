// PulseTable, speaker values, RateClass (placeholder).
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

        .globl  build_pulse_table
        .type   build_pulse_table, @function
build_pulse_table:
        ret
        .size   build_pulse_table, .-build_pulse_table

        .globl  save_speaker_port
        .type   save_speaker_port, @function
save_speaker_port:
        ret
        .size   save_speaker_port, .-save_speaker_port

        .globl  set_speaker_values
        .type   set_speaker_values, @function
set_speaker_values:
        ret
        .size   set_speaker_values, .-set_speaker_values

        .globl  restore_speaker_port
        .type   restore_speaker_port, @function
restore_speaker_port:
        ret
        .size   restore_speaker_port, .-restore_speaker_port

        .globl  choose_rate_class
        .type   choose_rate_class, @function
choose_rate_class:
        ret
        .size   choose_rate_class, .-choose_rate_class

        .globl  rate_class_for
        .type   rate_class_for, @function
rate_class_for:
        ret
        .size   rate_class_for, .-rate_class_for

        .globl  step_pattern_for
        .type   step_pattern_for, @function
step_pattern_for:
        ret
        .size   step_pattern_for, .-step_pattern_for
