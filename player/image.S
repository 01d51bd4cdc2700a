// Reading the SoundHeader, placing the banks and unpacking 4-bit samples in place.
//
// Positions in the sample area are counted from bank base 0: position p is offset p mod 65,536 of
// bank p / 65,536. The load module begins at CS (one segment from offset 0).
#include "player/player_asm.h"

// FULL_BANK, BANK_PARAGRAPHS, MAX_PACKED_BANKS, HIGH_NIBBLE and NIBBLE_SHIFT come from the layout
// header (player/bank_layout.h).
#define PARAGRAPH_MASK  0x000F  // offset within a paragraph
#define EVEN_MASK       0xFFFE  // clears bit 0

        .code16
        .arch   i8086
        .text

// ES:BX = the SoundHeader: paragraph CS + (low word of the sound position) / 16, offset its
// remainder. Internal helper of this file; changes only BX and ES.
        .type   header_address, @function
header_address:
        pushw   %ax
        pushw   %cx
        movw    PS(SOUND_POSITION), %bx
        movw    %bx, %ax
        movb    $PARAGRAPH_SHIFT, %cl
        shrw    %cl, %ax
        movw    %cs, %cx
        addw    %cx, %ax
        movw    %ax, %es
        andw    $PARAGRAPH_MASK, %bx
        popw    %cx
        popw    %ax
        ret
        .size   header_address, .-header_address

// DX:AX = bytes from bank base 0 to the end of the program's memory block (the paragraph in the
// PSP's word at 0002h), 0 when bank 0 lies past it. Internal helper of this file (a 32-bit result);
// keeps every other register.
        .type   room_from_bank0, @function
room_from_bank0:
        pushw   %es
        movw    player_psp, %es
        movw    %es:PSP_BLOCK_END, %ax
        popw    %es
        xorw    %dx, %dx
        subw    PS(BANK_BASES), %ax     // paragraphs from bank 0 to the block end
        jbe     2f                      // the block ends at or before bank 0
        .rept   PARAGRAPH_SHIFT         // × 16, into 32 bits
        shlw    $1, %ax
        rclw    $1, %dx
        .endr
        ret
2:      xorw    %ax, %ax
        ret
        .size   room_from_bank0, .-room_from_bank0

// DOS may grant less memory than the sound needs (a sample length beyond the file, or a small
// machine). Playing then stops at the end of the memory block: the banks are cut there, and a bank
// that would begin past it is dropped, down to a bank count of 0 (nothing is played).
// Internal helper of set_up_banks; keeps every register but AX.
        .type   fit_banks_to_block, @function
fit_banks_to_block:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        call    room_from_bank0         // DX:AX = room
        xorw    %cx, %cx                // k; bank k starts at k × 65,536: CX:0
        movw    $PS(BANK_LENGTHS), %bx
1:      cmpw    PS(BANK_COUNT), %cx
        jae     9f
        // start >= room: drop this bank and every later one.
        cmpw    %dx, %cx
        ja      3f
        jb      2f
        testw   %ax, %ax
        jz      3f
        // start + length > room (CX:length against DX:AX): cut this bank at the block end.
        cmpw    (%bx), %ax
        jb      4f
2:      incw    %cx
        addw    $2, %bx
        jmp     1b
3:      movw    %cx, PS(BANK_COUNT)
        jmp     9f
4:      movw    %ax, (%bx)              // room - start: its low word, as start's is 0
        incw    %cx
        movw    %cx, PS(BANK_COUNT)
9:      popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   fit_banks_to_block, .-fit_banks_to_block

        .globl  read_sound_header
        .type   read_sound_header, @function
read_sound_header:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %di
        pushw   %es
        call    header_address          // ES:BX
        movw    %es:SH_SPEED(%bx), %ax
        movw    %ax, PS(SPEED_SETTING)
        movw    %es:SH_VOLUME(%bx), %ax
        movw    %ax, PS(VOLUME_SETTING)
        movb    %es:SH_PACKED_FLAG(%bx), %al
        movb    %al, PS(PACKED_FLAG)

        movw    %es:SH_LENGTH_HIGH(%bx), %cx    // full banks
        movw    %es:SH_LENGTH_LOW(%bx), %dx     // the last bank's length
        movw    $PS(BANK_LENGTHS), %di
        cmpw    $MAX_BANKS, %cx
        jb      2f
        // A sound of more than six banks plays its first six: the bank table holds no more, and
        // nothing beyond it is touched.
        movw    $MAX_BANKS, %cx
        movw    %cx, PS(BANK_COUNT)
1:      movw    $FULL_BANK, (%di)
        addw    $2, %di
        loop    1b
        jmp     5f

2:      movw    %cx, %ax
        incw    %ax
        movw    %ax, PS(BANK_COUNT)     // full + 1
        jcxz    4f
3:      movw    $FULL_BANK, (%di)
        addw    $2, %di
        loop    3b
4:      movw    %dx, (%di)              // bank length [full]
        // An empty last bank is dropped. For an empty sound this leaves a bank count of 0, which
        // the later stages take as "nothing to play".
        testw   %dx, %dx
        jnz     5f
        decw    PS(BANK_COUNT)

5:      movw    %dx, PS(LAST_BANK_LENGTH)
        movw    %es:SH_SAMPLE_RATE(%bx), %ax
        movw    %ax, PS(SAMPLE_RATE)
        popw    %es
        popw    %di
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   read_sound_header, .-read_sound_header

        .globl  set_up_banks
        .type   set_up_banks, @function
set_up_banks:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        movw    PS(SOUND_POSITION), %ax
        movw    PS(SOUND_POSITION)+2, %dx
        addw    $SOUND_HEADER_SIZE, %ax         // the end of the header, 32 bits
        adcw    $0, %dx
        xorw    %bx, %bx                        // 1 when the header ends inside a paragraph
        testw   $PARAGRAPH_MASK, %ax
        jz      1f
        incw    %bx
1:      .rept   PARAGRAPH_SHIFT                 // to paragraphs, 32 bits
        shrw    $1, %dx
        rcrw    $1, %ax
        .endr
        movw    %ax, PS(SOUND_POSITION)
        movw    %dx, PS(SOUND_POSITION)+2
        movw    %cs, %cx
        addw    %cx, %ax
        addw    %bx, %ax                        // bank base 0
        xorw    %bx, %bx
        movw    $MAX_BANKS, %cx
2:      movw    %ax, PS(BANK_BASES)(%bx)
        addw    $BANK_PARAGRAPHS, %ax
        addw    $2, %bx
        loop    2b
        // The stored bytes that lie past the memory block are not the sound's (see
        // fit_banks_to_block).
        call    fit_banks_to_block
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   set_up_banks, .-set_up_banks

// Expands two 4-bit samples per stored byte into one sample per byte, back to front, so that every
// stored byte is read before its place is written (destination = 2 × source), and rebuilds the
// BankTable for the result.
        .globl  unpack_samples
        .type   unpack_samples, @function
unpack_samples:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %bp
        // An empty sound has nothing to unpack (and no last bank to start from).
        movw    PS(BANK_COUNT), %si             // SI = banks
        testw   %si, %si
        jz      9f
        movw    %si, %bx
        shlw    $1, %bx
        movw    PS(BANK_LENGTHS)-2(%bx), %di    // DI = last
        cmpw    $MAX_PACKED_BANKS, %si
        jbe     1f
        // More than six banks unpacked: expand only the stored bytes of the first three, which fill
        // the six banks exactly; nothing is written past bank 5.
        movw    $MAX_PACKED_BANKS, %si
        movw    $FULL_BANK, %di

        // The expansion writes 2 × (its start position) + 2 bytes. When the memory block is
        // shorter, only the stored bytes whose samples fit are expanded, so nothing is written past
        // its end, and the rebuilt table plays just those.
1:      movw    %di, %cx
        andw    $EVEN_MASK, %cx
        movw    %si, %bx
        decw    %bx                             // start = BX:CX
        shlw    $1, %cx
        rclw    $1, %bx
        addw    $2, %cx
        adcw    $0, %bx                         // BX:CX = 2 × start + 2
        call    room_from_bank0                 // DX:AX = room
        cmpw    %dx, %bx
        jb      3f
        ja      2f
        cmpw    %ax, %cx
        jbe     3f
2:      testw   %dx, %dx                        // room < 2: nothing fits
        jnz     21f
        cmpw    $2, %ax
        jae     21f
        movw    $0, PS(BANK_COUNT)
        jmp     9f
21:     shrw    $1, %dx                         // the last stored position whose two samples
        rcrw    $1, %ax                         // fit: room / 2 - 1
        subw    $1, %ax
        sbbw    $0, %dx
        movw    %dx, %si
        incw    %si                             // banks = fits / 65,536 + 1
        orw     $1, %ax
        movw    %ax, %di                        // last = fits | 1

3:      pushw   %si                             // banks and last, for the new table
        pushw   %di
        movw    %si, %bx
        decw    %bx
        shlw    $1, %bx                         // BX = 2 × source bank
        movw    %di, %si
        andw    $EVEN_MASK, %si                 // SI = source offset
        movw    %si, %di
        shlw    $1, %di                         // DI = destination offset, CF = bit 15 of SI
        movw    %bx, %bp
        adcw    $0, %bp
        shlw    $1, %bp                         // BP = 2 × (2 × source bank + bit 15 of source)
        movb    $NIBBLE_SHIFT, %cl
        pushw   %ds
        movw    %cs:PS(BANK_BASES)(%bp), %es    // ES:DI = destination
        movw    %cs:PS(BANK_BASES)(%bx), %ds    // DS:SI = source; player_state through CS
4:      movb    (%si), %al
        movb    %al, %ah
        andb    $HIGH_NIBBLE, %al               // the earlier sample, in place
        shlb    %cl, %ah                        // the later one, moved up
        movw    %ax, %es:(%di)                  // DI is even: both bytes in this bank
        testw   %di, %di
        jnz     5f
        testw   %bp, %bp
        jz      7f
        // A position whose offset steps below 0 moves to the end of the bank below.
5:      testw   %si, %si
        jnz     51f
        subw    $2, %bx
        movw    %cs:PS(BANK_BASES)(%bx), %ds
51:     decw    %si
        testw   %di, %di
        jnz     6f
        subw    $2, %bp
        movw    %cs:PS(BANK_BASES)(%bp), %es
6:      subw    $2, %di
        jmp     4b
7:      popw    %ds
        pushw   %ds
        popw    %es

        popw    %dx                             // last
        popw    %ax                             // banks
        decw    %ax
        shlw    $1, %ax
        shlw    $1, %dx                         // DX = the last bank's new length, CF = bit 15
        adcw    $1, %ax                         // bank count = 2 × (banks - 1) + bit 15 + 1
        movw    %ax, PS(BANK_COUNT)
        movw    %ax, %cx
        decw    %cx
        movw    $PS(BANK_LENGTHS), %bx
        jcxz    81f
8:      movw    $FULL_BANK, (%bx)
        addw    $2, %bx
        loop    8b
81:     movw    %dx, (%bx)
        testw   %dx, %dx
        jnz     9f
        decw    PS(BANK_COUNT)
9:      popw    %bp
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   unpack_samples, .-unpack_samples
