// The run sequence (placeholder).
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

        .globl  calibrate
        .type   calibrate, @function
calibrate:
        ret
        .size   calibrate, .-calibrate

        .globl  run_playback
        .type   run_playback, @function
run_playback:
        ret
        .size   run_playback, .-run_playback

        .globl  run_player
        .type   run_player, @function
run_player:
        movb    $EXIT_NORMAL, %al
        dos_exit_al
        .size   run_player, .-run_player
