// Timing calibration (placeholder).
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

        .globl  probe_machine_class
        .type   probe_machine_class, @function
probe_machine_class:
        ret
        .size   probe_machine_class, .-probe_machine_class

        .globl  probe_loop_speed
        .type   probe_loop_speed, @function
probe_loop_speed:
        ret
        .size   probe_loop_speed, .-probe_loop_speed

        .globl  calibrate_period
        .type   calibrate_period, @function
calibrate_period:
        ret
        .size   calibrate_period, .-calibrate_period

        .globl  apply_speed_factor
        .type   apply_speed_factor, @function
apply_speed_factor:
        ret
        .size   apply_speed_factor, .-apply_speed_factor

        .globl  wait_for_countdown
        .type   wait_for_countdown, @function
wait_for_countdown:
        ret
        .size   wait_for_countdown, .-wait_for_countdown
