// Constants of the DOSBox test programs' helpers (pc.S), beside those of dos/dos.h.
#ifndef TESTS_DOSBOX_PROGS_PC_H
#define TESTS_DOSBOX_PROGS_PC_H

#include "dos/dos.h"

// Control word for port 0x43: channel 2, low byte then high byte, mode 3 (square wave).
#define PC_SELECT_CHANNEL2      0x80
#define PC_ACCESS_LOW_HIGH      0x30
#define PC_MODE_SQUARE          0x06
#define PC_CHANNEL2_SQUARE      (PC_SELECT_CHANNEL2 | PC_ACCESS_LOW_HIGH | PC_MODE_SQUARE)

// BIOS data area: the keyboard buffer's head and tail offsets.
#define BDA_KEY_HEAD            0x001A
#define BDA_KEY_TAIL            0x001C

// DOS function 40h: writes CX bytes from DS:DX to handle BX.
#define DOS_WRITE               0x40
#define STDOUT_HANDLE           1

#endif  // TESTS_DOSBOX_PROGS_PC_H
