// Mean level, LevelTable, smoothing (placeholder).
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

        .globl  mean_level
        .type   mean_level, @function
mean_level:
        ret
        .size   mean_level, .-mean_level

        .globl  build_level_table
        .type   build_level_table, @function
build_level_table:
        ret
        .size   build_level_table, .-build_level_table

        .globl  smooth_level_table
        .type   smooth_level_table, @function
smooth_level_table:
        ret
        .size   smooth_level_table, .-smooth_level_table
