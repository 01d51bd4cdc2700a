// Sound header, banks, unpacking (placeholder).
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

        .globl  read_sound_header
        .type   read_sound_header, @function
read_sound_header:
        ret
        .size   read_sound_header, .-read_sound_header

        .globl  set_up_banks
        .type   set_up_banks, @function
set_up_banks:
        ret
        .size   set_up_banks, .-set_up_banks

        .globl  unpack_samples
        .type   unpack_samples, @function
unpack_samples:
        ret
        .size   unpack_samples, .-unpack_samples
