// Interrupt entry stubs (placeholder).
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

        .globl  countdown_tick_handler
        .type   countdown_tick_handler, @function
countdown_tick_handler:
        ret
        .size   countdown_tick_handler, .-countdown_tick_handler

        .globl  drift_tick_handler
        .type   drift_tick_handler, @function
drift_tick_handler:
        ret
        .size   drift_tick_handler, .-drift_tick_handler

        .globl  key_stop_handler
        .type   key_stop_handler, @function
key_stop_handler:
        ret
        .size   key_stop_handler, .-key_stop_handler
