// Output loops (placeholder).
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

        .globl  play_banks
        .type   play_banks, @function
play_banks:
        ret
        .size   play_banks, .-play_banks

        .globl  play_banks_wide
        .type   play_banks_wide, @function
play_banks_wide:
        ret
        .size   play_banks_wide, .-play_banks_wide

        .globl  probe_loop
        .type   probe_loop, @function
probe_loop:
        ret
        .size   probe_loop, .-probe_loop

        .globl  probe_loop_wide
        .type   probe_loop_wide, @function
probe_loop_wide:
        ret
        .size   probe_loop_wide, .-probe_loop_wide
