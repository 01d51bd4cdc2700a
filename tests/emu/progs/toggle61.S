// Toggles the speaker data bit of port 61h as fast as the processor can, for ever: a sound
// program's heaviest load on the recording of the speaker.
#include "prog.h"
#define PORT61_AT_REST 0x30
        .code16
        .text
        .globl  _start
_start:
        movb    $PORT61_AT_REST, %al
1:      xorb    $SPEAKER_DATA, %al
        outb    %al, $SPEAKER_PORT
        jmp     1b
