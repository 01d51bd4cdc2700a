// What every assembler source of the player includes: the DOS-side constants and macros, the
// layout generated from the C++ headers, and PS(field), the address of a PlayerState field.
#ifndef PLAYER_PLAYER_ASM_H
#define PLAYER_PLAYER_ASM_H

#include "dos/dos.h"
#include "player/layout.h"

#define PS(field) player_state+PS_##field

#endif
