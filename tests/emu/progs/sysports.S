// Reads the system board's ports 0x61 and 0x62 as DOS programs do. The test patches `mode`:
// - MODE_REFRESH: waits for `toggles` flips of port 0x61 bit 4, the refresh request toggle (AT);
// - MODE_TIMER2: programs timer channel 2 with `control` and `count` while its gate is low, opens
//   the gate (speaker data off), waits for the output, bit 5 of `status_port`, to change, and keeps
//   the bit as then read in `level`;
// - MODE_READBACK: writes each of the `probe_count` bytes at `probes` to port 0x61 and keeps what
//   ports 0x61 and 0x62 then read in `seen61` and `seen62`.
// The waits start at `wait_start` and end at `wait_done`. Exits with 0.
#include "prog.h"

#define MODE_REFRESH 0
#define MODE_TIMER2 1
#define MODE_READBACK 2
#define SYSTEM_STATUS 0x62     // the XT's 8255 port C
#define REFRESH_TOGGLE 0x10    // port 0x61 bit 4
#define TIMER2_OUTPUT 0x20     // bit 5 of port 0x61 (AT) and of port 0x62 (XT)
#define TIMER2_GATE 0x01
#define MAX_PROBES 8

        .code16
        .arch   i8086
        .text
        .globl  _start, wait_start, wait_done
_start:
        data_is_code
        cmpb    $MODE_REFRESH, mode
        je      refresh
        cmpb    $MODE_TIMER2, mode
        je      timer2
        jmp     readback

refresh:
        movw    toggles, %cx
wait_start:
        inb     $SPEAKER_PORT, %al
        andb    $REFRESH_TOGGLE, %al
        movb    %al, %ah                // the level last seen
1:      inb     $SPEAKER_PORT, %al
        andb    $REFRESH_TOGGLE, %al
        cmpb    %ah, %al
        je      1b
        movb    %al, %ah
        loop    1b
        jmp     wait_done

timer2:
        movb    control, %al
        outb    %al, $PIT_CONTROL
        movw    count, %ax
        outb    %al, $PIT_CHANNEL2
        movb    %ah, %al
        outb    %al, $PIT_CHANNEL2
        movw    status_port, %dx
        inb     $SPEAKER_PORT, %al
        andb    $~SPEAKER_DATA & 0xFF, %al
        orb     $TIMER2_GATE, %al
        outb    %al, $SPEAKER_PORT      // the gate opens: channel 2 starts counting
        inb     %dx, %al
        andb    $TIMER2_OUTPUT, %al
        movb    %al, %ah
1:      inb     %dx, %al
        andb    $TIMER2_OUTPUT, %al
        cmpb    %ah, %al
        je      1b
        movb    %al, level
        jmp     wait_done

readback:
        movw    probe_count, %cx
        xorw    %bx, %bx
1:      movb    probes(%bx), %al
        outb    %al, $SPEAKER_PORT
        inb     $SPEAKER_PORT, %al
        movb    %al, seen61(%bx)
        inb     $SYSTEM_STATUS, %al
        movb    %al, seen62(%bx)
        incw    %bx
        loop    1b

wait_done:
        movb    $0, %al
        exit_with_al

        .data
        .globl  mode, toggles, control, count, status_port, level, probe_count, probes, seen61, seen62
mode:
        .byte   MODE_REFRESH
control:
        .byte   PIT_CH2_SQUARE
level:
        .byte   0
        .balign 2
toggles:
        .word   100
count:
        .word   1000
status_port:
        .word   SPEAKER_PORT
probe_count:
        .word   1
probes:
        .fill   MAX_PROBES, 1, 0
seen61:
        .fill   MAX_PROBES, 1, 0
seen62:
        .fill   MAX_PROBES, 1, 0
