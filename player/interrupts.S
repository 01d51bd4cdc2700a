// Hooks and handler bodies (placeholder).
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

        .globl  hook_tick
        .type   hook_tick, @function
hook_tick:
        ret
        .size   hook_tick, .-hook_tick

        .globl  unhook_tick
        .type   unhook_tick, @function
unhook_tick:
        ret
        .size   unhook_tick, .-unhook_tick

        .globl  hook_keyboard
        .type   hook_keyboard, @function
hook_keyboard:
        ret
        .size   hook_keyboard, .-hook_keyboard

        .globl  unhook_keyboard
        .type   unhook_keyboard, @function
unhook_keyboard:
        ret
        .size   unhook_keyboard, .-unhook_keyboard

        .globl  count_down_tick
        .type   count_down_tick, @function
count_down_tick:
        ret
        .size   count_down_tick, .-count_down_tick

        .globl  stop_on_key
        .type   stop_on_key, @function
stop_on_key:
        ret
        .size   stop_on_key, .-stop_on_key

        .globl  correct_drift
        .type   correct_drift, @function
correct_drift:
        ret
        .size   correct_drift, .-correct_drift
