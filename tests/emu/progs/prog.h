// Constants shared by the assembler test programs (preprocessor only: no symbols).
#define PIC_COMMAND 0x20
#define PIC_MASK 0x21
#define PIC_IRQ0 0x01
#define PIT_CHANNEL2 0x42
#define PIT_CONTROL 0x43
#define PIT_CH2_SQUARE 0xB6          // channel 2, low then high byte, mode 3, binary
#define SPEAKER_PORT 0x61
#define SPEAKER_BITS 0x03            // timer 2 gate, speaker data
#define SPEAKER_DATA 0x02
#define KBD_DATA 0x60

#define BDA_SEG 0x0040
#define BDA_TICKS 0x6C

#define INT_KEYBOARD 0x09
#define INT_SYSTEM 0x15
#define INT_USER_TICK 0x1C
#define INT_DOS 0x21
#define DOS_SET_VECTOR 0x25
#define DOS_GET_VECTOR 0x35
#define DOS_EXIT 0x4C
#define SYS_CONFIG 0xC0

// DS = CS: the programs keep their data in their one segment.
.macro data_is_code
        movw    %cs, %ax
        movw    %ax, %ds
.endm

// Waits until the low byte of the BIOS tick count has changed \count times (uses AL, CX, ES).
.macro wait_ticks count
        movw    $BDA_SEG, %ax
        movw    %ax, %es
        movw    \count, %cx
91:     movb    %es:BDA_TICKS, %al
92:     cmpb    %es:BDA_TICKS, %al
        je      92b
        loop    91b
.endm

.macro exit_with_al
        movb    $DOS_EXIT, %ah
        int     $INT_DOS
.endm
