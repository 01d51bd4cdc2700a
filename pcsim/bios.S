// The ROM BIOS of the emulated PC, linked at F000:0000 (bios.ld). It holds what a program can see of
// the BIOS: the timer and keyboard interrupt routines, the keyboard, time-of-day, equipment and
// memory-size services, the system-configuration service, an `iret` for every other vector, and
// stubs for the services the host carries out itself (DOS, INT 20h, the divide-error report, video
// text and the report of a BIOS function this ROM lacks). The host finds every entry point through this file's symbol table and
// patches the configuration values into the image at power-on.
//
// Register discipline: a routine saves every register it changes, and INT 08h changes nothing but
// AX and DS before it calls INT 1Ch, so a tick handler sees the interrupted program's other
// registers as they were.
//
// Interrupts are enabled where IBM's routines enable them, each before its end of interrupt: INT 08h
// around its INT 1Ch call (as the AT BIOS does), INT 09h right after it has saved its registers. The
// 8259 still holds every request of the level in service and below until the EOI, so only a tick
// can arrive inside the keyboard routine, and nothing inside the timer routine.
#include "pcsim/bios_layout.h"  // BDA_* offsets and TICKS_PER_DAY_*, from bios_data_area.h

        .code16
        .arch   i8086                   // the XT's processor: the assembler refuses anything later
        .text

#define PIC_COMMAND 0x20
#define PIC_EOI 0x20 // non-specific end of interrupt
#define KBD_DATA 0x60
#define SCAN_BREAK 0x80 // set in the scan code of a key release

#define INT_USER_TICK 0x1C
#define SYS_CONFIG 0xC0 // INT 15h function: system configuration table
#define SYS_UNSUPPORTED 0x86 // AH for a function this BIOS does not have
#define FLAG_CARRY 0x0001
#define FLAG_ZERO 0x0040

// INT 16h functions, in AH, and their enhanced-keyboard twins.
#define KEY_READ 0x00
#define KEY_PEEK 0x01
#define KEY_SHIFTS 0x02
#define KEY_READ_ENHANCED 0x10
#define KEY_PEEK_ENHANCED 0x11
// INT 1Ah functions, in AH.
#define CLOCK_READ 0x00
#define CLOCK_SET 0x01
#define NOT_FILED 0xFF // scan-to-ASCII entry of a key that puts nothing in the buffer

// Every vector without a routine of its own.
        .globl  rom_default_iret
rom_default_iret:
        iret

// Services of the host. The host recognises the INT instruction at each of these labels (its
// address, not the vector) and carries the service out there, with the caller's frame on the stack;
// a program that chains to the saved vector thus reaches the same service.
        .globl  rom_int00
rom_int00:                              // divide overflow: the host ends the run with an error
        int     $0x00
        iret
        .globl  rom_int20
rom_int20:                              // terminate
        int     $0x20
        iret
        .globl  rom_int21
rom_int21:                              // DOS services
        int     $0x21
        iret
        .globl  rom_int10
rom_int10:                              // video: teletype and string output, mode and cursor queries
        int     $0x10
        iret
// A function this ROM does not have: the host notes the call (vector and AH) and sets CF in the
// caller's FLAGS. Each routine below jumps here with the caller's frame on top of the stack.
        .globl  rom_lacking_int13, rom_lacking_int14, rom_lacking_int16, rom_lacking_int17, rom_lacking_int1a
rom_lacking_int13:
        int     $0x13
        iret
rom_lacking_int14:
        int     $0x14
        iret
rom_lacking_int16:
        int     $0x16
        iret
rom_lacking_int17:
        int     $0x17
        iret
rom_lacking_int1a:
        int     $0x1A
        iret

// INT 11h: AX = the equipment word.
        .globl  rom_int11
rom_int11:
        pushw   %ds
        movw    $BDA_SEG, %ax
        movw    %ax, %ds
        movw    BDA_EQUIPMENT, %ax
        popw    %ds
        iret

// INT 12h: AX = conventional memory in KiB.
        .globl  rom_int12
rom_int12:
        pushw   %ds
        movw    $BDA_SEG, %ax
        movw    %ax, %ds
        movw    BDA_MEMORY_KIB, %ax
        popw    %ds
        iret

// INT 16h, keyboard. 00h: wait for a key and take it from the buffer, AX = scan << 8 | ASCII.
// 01h: AX = the oldest key, left in the buffer, ZF clear; ZF set when there is none. 02h: AL = the
// shift flags. 10h and 11h as 00h and 01h. The wait halts with interrupts enabled, so that time
// passes until INT 09h files a key; the host names a run that ends inside it.
        .globl  rom_int16, rom_key_wait, rom_key_wait_end
rom_int16:
        cmpb    $KEY_READ, %ah
        je      key_read
        cmpb    $KEY_READ_ENHANCED, %ah
        je      key_read
        cmpb    $KEY_PEEK, %ah
        je      key_peek
        cmpb    $KEY_PEEK_ENHANCED, %ah
        je      key_peek
        cmpb    $KEY_SHIFTS, %ah
        jne     rom_lacking_int16
        pushw   %ds
        pushw   %bx
        movw    $BDA_SEG, %bx
        movw    %bx, %ds
        movb    BDA_SHIFT_FLAGS, %al
        popw    %bx
        popw    %ds
        iret
key_read:
        pushw   %ds
        pushw   %bx
        movw    $BDA_SEG, %bx
        movw    %bx, %ds
rom_key_wait:
        cli
        movw    BDA_KBD_HEAD, %bx
        cmpw    BDA_KBD_TAIL, %bx
        jne     1f
        sti                             // HLT runs in STI's shadow: no tick slips in between
        hlt
        jmp     rom_key_wait
rom_key_wait_end:
1:      movw    (%bx), %ax
        addw    $2, %bx
        cmpw    BDA_KBD_END, %bx
        jne     2f
        movw    BDA_KBD_START, %bx
2:      movw    %bx, BDA_KBD_HEAD
        popw    %bx
        popw    %ds
        iret
key_peek:
        pushw   %bp
        movw    %sp, %bp                // 2(%bp) IP, 4(%bp) CS, 6(%bp) FLAGS
        pushw   %ds
        pushw   %bx
        movw    $BDA_SEG, %bx
        movw    %bx, %ds
        cli
        movw    BDA_KBD_HEAD, %bx
        cmpw    BDA_KBD_TAIL, %bx
        je      1f
        movw    (%bx), %ax
        andw    $~FLAG_ZERO, 6(%bp)
        jmp     2f
1:      orw     $FLAG_ZERO, 6(%bp)
2:      popw    %bx
        popw    %ds
        popw    %bp
        iret

// INT 1Ah, time of day. 00h: CX:DX = the tick count, AL = the midnight flag, which the read
// clears. 01h: the tick count = CX:DX, the midnight flag cleared.
        .globl  rom_int1a
rom_int1a:
        cmpb    $CLOCK_READ, %ah
        je      1f
        cmpb    $CLOCK_SET, %ah
        jne     rom_lacking_int1a
        pushw   %ds
        pushw   %ax
        movw    $BDA_SEG, %ax
        movw    %ax, %ds
        cli
        movw    %dx, BDA_TICKS
        movw    %cx, BDA_TICKS+2
        movb    $0, BDA_MIDNIGHT
        popw    %ax
        popw    %ds
        iret
1:      pushw   %ds
        movw    $BDA_SEG, %ax
        movw    %ax, %ds
        cli
        movw    BDA_TICKS, %dx
        movw    BDA_TICKS+2, %cx
        movb    BDA_MIDNIGHT, %al
        movb    $0, BDA_MIDNIGHT
        popw    %ds
        iret

// INT 13h (disks), 14h (serial ports) and 17h (printers): this machine has none to serve.
        .globl  rom_int13, rom_int14, rom_int17
rom_int13:
        jmp     rom_lacking_int13
rom_int14:
        jmp     rom_lacking_int14
rom_int17:
        jmp     rom_lacking_int17

// INT 08h, IRQ0: count the tick, roll over at midnight, call the user tick with interrupts enabled,
// acknowledge the PIC.
        .globl  rom_int08
rom_int08:
        pushw   %ds
        pushw   %ax
        movw    $BDA_SEG, %ax
        movw    %ax, %ds
        addw    $1, BDA_TICKS
        adcw    $0, BDA_TICKS+2
        cmpw    $TICKS_PER_DAY_HIGH, BDA_TICKS+2
        jne     1f
        cmpw    $TICKS_PER_DAY_LOW, BDA_TICKS
        jne     1f
        movw    $0, BDA_TICKS
        movw    $0, BDA_TICKS+2
        movb    $1, BDA_MIDNIGHT
1:      sti
        int     $INT_USER_TICK
        cli
        movb    $PIC_EOI, %al
        outb    %al, $PIC_COMMAND
        popw    %ax
        popw    %ds
        iret

// INT 09h, IRQ1: with interrupts enabled, read the scan code; file a key press as scan << 8 | ASCII
// in the BIOS buffer unless it is full; ignore releases; acknowledge the PIC. The keyboard needs no
// acknowledgement on port 0x61 here, so the speaker port is never touched.
        .globl  rom_int09
rom_int09:
        pushw   %ds
        pushw   %ax
        pushw   %bx
        pushw   %si
        sti
        inb     $KBD_DATA, %al
        testb   $SCAN_BREAK, %al
        jnz     9f
        cmpb    $(scan_ascii_end - scan_ascii), %al
        jae     9f
        movb    %al, %ah
        movb    %al, %bl
        movb    $0, %bh
        movb    %cs:scan_ascii(%bx), %al
        cmpb    $NOT_FILED, %al
        je      9f
        movw    $BDA_SEG, %bx
        movw    %bx, %ds
        movw    BDA_KBD_TAIL, %bx
        leaw    2(%bx), %si
        cmpw    BDA_KBD_END, %si
        jne     1f
        movw    BDA_KBD_START, %si
1:      cmpw    BDA_KBD_HEAD, %si
        je      9f                      // full: the key is lost
        movw    %ax, (%bx)
        movw    %si, BDA_KBD_TAIL
9:      cli
        movb    $PIC_EOI, %al
        outb    %al, $PIC_COMMAND
        popw    %si
        popw    %bx
        popw    %ax
        popw    %ds
        iret

// INT 15h. Function C0h: ES:BX = the configuration table, AH = 0, CF clear. Any other function,
// or C0h on a machine configured without it: AH = 86h, CF set, ES:BX untouched. CF goes back in
// the caller's FLAGS on the stack, so its other flags (IF above all) come back as they were.
        .globl  rom_int15
rom_int15:
        pushw   %bp
        movw    %sp, %bp                // 2(%bp) IP, 4(%bp) CS, 6(%bp) FLAGS
        cmpb    $SYS_CONFIG, %ah
        jne     8f
        cmpb    $0, %cs:rom_config_supported
        je      8f
        pushw   %cs
        popw    %es
        movw    $rom_config_table, %bx
        movb    $0, %ah
        andw    $~FLAG_CARRY, 6(%bp)
        popw    %bp
        iret
8:      movb    $SYS_UNSUPPORTED, %ah
        orw     $FLAG_CARRY, 6(%bp)
        popw    %bp
        iret

        .section .rodata
// The system configuration table of INT 15h C0h. The host patches the model and submodel bytes
// and the supported flag from the machine's configuration.
        .globl  rom_config_table, rom_config_model, rom_config_submodel, rom_config_supported
rom_config_table:
        .word   8                       // bytes that follow
rom_config_model:
        .byte   0xFC
rom_config_submodel:
        .byte   0x00
        .byte   0x01                    // BIOS revision
        .byte   0x00                    // feature byte 1: one 8259, no real-time clock, no 4Fh intercept
        .byte   0, 0, 0, 0              // feature bytes 2-5
rom_config_supported:
        .byte   1

// Scan code (set 1, US layout) to ASCII. 0 files the key with ASCII 0 (function and cursor keys);
// NOT_FILED marks the shift, control, alt and lock keys.
scan_ascii:
        .byte   NOT_FILED, 0x1B                                         // 00, Esc
        .ascii  "1234567890-="                                          // 02-0D
        .byte   0x08, 0x09                                              // Backspace, Tab
        .ascii  "qwertyuiop[]"                                          // 10-1B
        .byte   0x0D, NOT_FILED                                         // Enter, Ctrl
        .ascii  "asdfghjkl;'`"                                          // 1E-29
        .byte   NOT_FILED                                               // left Shift
        .ascii  "\\zxcvbnm,./"                                          // 2B-35
        .byte   NOT_FILED, '*', NOT_FILED, ' ', NOT_FILED               // right Shift, *, Alt, space, Caps Lock
        .byte   0, 0, 0, 0, 0, 0, 0, 0, 0, 0                            // F1-F10
        .byte   NOT_FILED, NOT_FILED                                    // Num Lock, Scroll Lock
        .byte   0, 0, 0, '-', 0, '5', 0, '+', 0, 0, 0, 0, 0             // keypad 47-53
        .byte   NOT_FILED, NOT_FILED, NOT_FILED, 0, 0                   // 54-56, F11, F12
scan_ascii_end:

        .text
// Nothing ever starts the machine from here (the host sets it up as the power-on code would), but a
// jump to the reset address stops with a clear error instead of running into empty ROM.
rom_halt:
        cli
        hlt

        .section .reset, "ax"
        .globl  rom_reset, rom_model_byte
rom_reset:                              // F000:FFF0
        ljmp    $0xF000, $rom_halt

        .section .rom_id, "a"           // F000:FFF5, right after the reset jump
        .ascii  "01/01/24"              // the BIOS date
        .byte   0
rom_model_byte:                         // F000:FFFE, the model byte where old programs look
        .byte   0xFC
        .byte   0
