// Reading TuneData item by item. Items are separated by commas and by line ends; the reader keeps
// its place in `read_state` and only ever moves forward. Once the end marker is reached it stays on
// it and every further item is empty.
#include "tune/tune.h"

        .code16
        .arch   i8086
        .text

// next_item: the next item, advancing the read state. Returns AX = the address of the item's first
// character and CX = its length (an item is not terminated); keeps every other register. An item
// runs up to the next comma or line end, with the blanks around it dropped; the last item of a line
// is followed by the next line's first.
        .globl  next_item
        .type   next_item, @function
next_item:
        pushw   %bx
        pushw   %si
        movw    read_position, %si
        addw    $TuneData, %si          // SI: the read position's address
        cmpb    $0, read_new_line
        je      1f
        // At the end marker the flag stays set and the position stays put, so every later read
        // arrives here again.
        movw    %si, %ax
        xorw    %cx, %cx
        cmpw    $TUNE_END_OF_BLOCK, (%si)
        je      5f
        movb    $0, read_new_line
        addw    $TUNE_LINE_NUMBER_SIZE, %si
1:      cmpb    $TUNE_BLANK, (%si)
        jne     2f
        incw    %si
        jmp     1b
2:      movw    %si, %ax                // the item's start
        movb    (%si), %bl
        cmpb    $TUNE_LINE_TERMINATOR, %bl
        je      3f
        cmpb    $TUNE_COMMA, %bl
        je      3f
6:      incw    %si                     // the item runs up to a comma or the line's end
        movb    (%si), %bl
        cmpb    $TUNE_COMMA, %bl
        je      3f
        cmpb    $TUNE_LINE_TERMINATOR, %bl
        jne     6b
3:      // SI at the comma or terminator (BL) that ends the item; the new-line flag is clear.
        cmpb    $TUNE_LINE_TERMINATOR, %bl
        jne     4f
        movb    $1, read_new_line
4:      movw    %si, %bx                // past the item's last character
        incw    %si
        subw    $TuneData, %si
        movw    %si, read_position
7:      cmpw    %ax, %bx                // blanks at the end of the item are dropped
        je      8f
        cmpb    $TUNE_BLANK, -1(%bx)
        jne     8f
        decw    %bx
        jmp     7b
8:      movw    %bx, %cx
        subw    %ax, %cx
5:      popw    %si
        popw    %bx
        ret
        .size   next_item, .-next_item

// item_to_int: the decimal value of an item (AX = the address of its text, CX = its length) as a
// 32-bit signed value in DX:AX; keeps every other register. Optional leading blanks, an optional
// "-", then the digits up to the first other character; anything else, or nothing, gives 0.
        .globl  item_to_int
        .type   item_to_int, @function
item_to_int:
        pushw   %bx
        pushw   %cx
        pushw   %si
        pushw   %di
        pushw   %bp
        movw    %sp, %bp
        movw    %ax, %si                // SI: the next character
        movw    %ax, %di
        addw    %cx, %di                // DI: past the item
1:      cmpw    %di, %si
        jae     2f
        cmpb    $TUNE_BLANK, (%si)
        jne     2f
        incw    %si
        jmp     1b
2:      xorw    %bx, %bx                // 1 after a "-"
        cmpw    %di, %si
        jae     3f
        cmpb    $TUNE_MINUS, (%si)
        jne     3f
        incw    %bx
        incw    %si
3:      pushw   %bx                     // negative: -2(%bp)
        movw    %si, %bx                // BX: the first digit
4:      cmpw    %di, %si
        jae     5f
        movb    (%si), %al
        subb    $TUNE_DIGIT_0, %al
        cmpb    $TUNE_RADIX - 1, %al
        ja      5f                      // not a digit (below '0' wraps round above 9)
        incw    %si
        jmp     4b
5:      // Summed from the last digit back, in 32 bits that wrap (as the low bits of the value are
        // all that is kept): DI:CX = sum, -6(%bp):-4(%bp) = the place value.
        xorw    %cx, %cx
        xorw    %di, %di
        movw    $1, %ax
        pushw   %ax                     // place, low word: -4(%bp)
        xorw    %ax, %ax
        pushw   %ax                     // place, high word: -6(%bp)
6:      cmpw    %bx, %si
        jbe     7f
        decw    %si
        movb    (%si), %al
        subb    $TUNE_DIGIT_0, %al
        xorb    %ah, %ah
        pushw   %ax
        mulw    -4(%bp)                 // digit x place, low word of the place
        addw    %ax, %cx
        adcw    %dx, %di
        popw    %ax
        mulw    -6(%bp)                 // and the high word, of which the low 16 bits count
        addw    %ax, %di
        movw    $TUNE_RADIX, %ax        // place x 10, modulo 2^32
        mulw    -4(%bp)
        movw    %ax, -4(%bp)
        pushw   %dx
        movw    $TUNE_RADIX, %ax
        mulw    -6(%bp)
        popw    %dx
        addw    %dx, %ax
        movw    %ax, -6(%bp)
        jmp     6b
7:      cmpw    $0, -2(%bp)
        je      8f
        negw    %cx                     // DI:CX = -DI:CX
        adcw    $0, %di
        negw    %di
8:      movw    %cx, %ax
        movw    %di, %dx
        movw    %bp, %sp
        popw    %bp
        popw    %di
        popw    %si
        popw    %cx
        popw    %bx
        ret
        .size   item_to_int, .-item_to_int

// read_int: the next item's value, kept to its low 16 bits, stored into the variable whose address
// is in AX.
        .globl  read_int
        .type   read_int, @function
read_int:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        movw    %ax, %bx
        call    next_item
        call    item_to_int
        movw    %ax, (%bx)
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   read_int, .-read_int

// The read state: the offset of the read position within TuneData, which starts at the first
// record, and the new-line flag, set when the next read starts by stepping over a line number.
        .data
        .balign 2
        .globl  read_state, read_position, read_new_line
        .type   read_state, @object
read_state:
read_position:
        .word   0
read_new_line:
        .byte   1
        .size   read_state, .-read_state
