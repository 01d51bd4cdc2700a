// Waits two BIOS ticks and exits: run before the program under test, so that DOSBox's wave
// capture is on when it starts, and after it, so that its last output is captured before `exit`.
        .code16
        .arch   i8086

#define SETTLE_TICKS 2

        .text
        .globl  program_main
        .type   program_main, @function
program_main:
        movw    $SETTLE_TICKS, %ax
        call    wait_ticks
        xorb    %al, %al
        ret
        .size   program_main, .-program_main
