// Mean level, LevelTable and its smoothing. Unsigned 16-bit arithmetic with 32-bit products; every
// division drops its remainder except where it says it rounds.
#include "player/player_asm.h"

// The volume bounds, knees, levels and smoothing figures come from the layout header
// (player/level_limits.h).
#define WORK_EXTENSION    (SMOOTH_WORK - LEVELS)  // copies of entry 255 behind the work array

        .code16
        .arch   i8086
        .text

// Quotient rounded to nearest, halves up: AX = DX:AX / CX, plus 1 when twice the remainder is at
// least CX. The caller ensures DX < CX (the quotient fits 16 bits). Internal helper of this file;
// changes DX.
        .type   rounded, @function
rounded:
        divw    %cx
        shlw    $1, %dx                 // twice the remainder: 17 bits, the top one in CF
        jc      1f
        cmpw    %cx, %dx
        jb      2f
1:      incw    %ax
2:      ret
        .size   rounded, .-rounded

// The rounded mean of bank 0. A sound without samples (bank count 0) has no mean; its table is
// built as for the middle level 128, and nothing divides by 0.
        .globl  mean_level
        .type   mean_level, @function
mean_level:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %es
        movw    $MEAN_OF_NOTHING, %ax
        movw    PS(BANK_LENGTHS), %cx   // n
        cmpw    $0, PS(BANK_COUNT)
        je      2f
        jcxz    2f
        movw    PS(BANK_BASES), %es
        xorw    %si, %si
        xorw    %bx, %bx                // the total in DX:BX, 32 bits
        xorw    %dx, %dx
        xorb    %ah, %ah
1:      movb    %es:(%si), %al
        incw    %si
        addw    %ax, %bx
        adcw    $0, %dx
        loop    1b
        movw    %bx, %ax
        movw    PS(BANK_LENGTHS), %cx
        call    rounded                 // the total is at most 255 n: the quotient fits
2:      popw    %es
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   mean_level, .-mean_level

// Settings 0-100 (AX): entry i = i v / 100 + 127 - 255 v / 200. Keeps every register but AX.
        .type   shape_linear, @function
shape_linear:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        movw    %ax, %bx                // v
        movw    $LINEAR_MID_SCALE, %ax
        mulw    %bx
        movw    $VOLUME_MAX, %cx
        divw    %cx
        movw    $MIDDLE_LEVEL, %si
        subw    %ax, %si                // offset
        movw    $VOLUME_IDENTITY, %cx
        xorw    %di, %di                // i
1:      movw    %di, %ax
        mulw    %bx                     // i v, 32 bits
        divw    %cx
        addw    %si, %ax
        movb    %al, PS(LEVEL_TABLE)(%di)
        incw    %di
        cmpw    $LEVELS, %di
        jb      1b
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   shape_linear, .-shape_linear

// One straight segment of the contrast curve: entries i = \from … \to - 1 become
// (i - \from) × \rise / BX + \level, with BX the segment's divisor (at least 1, and the quotient
// below \rise, so no division overflows). Uses AX, CX, DX, DI.
.macro  fill_segment from, to, rise, level
        movw    \from, %di
        movw    $\rise, %cx
1:      cmpw    \to, %di
        jae     2f
        movw    %di, %ax
.ifnc   \from,$0
        subw    \from, %ax
.endif
        mulw    %cx
        divw    %bx
.if     \level
        addw    $\level, %ax
.endif
        movb    %al, PS(LEVEL_TABLE)(%di)
        incw    %di
        jmp     1b
2:
.endm

// Settings 101-200 (BX) with the mean (AX): three straight segments through (0, 0), (x1, 24),
// (x2, 231) and (255, 255), the knees centred on the mean and clamped. Keeps every register but AX.
        .type   shape_curve, @function
shape_curve:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %bp
        movw    %ax, %si
        subw    $CURVE_CENTRE, %si      // shift, signed: -128 … 127
        movw    %bx, %ax
        subw    $VOLUME_IDENTITY, %ax
        movw    $KNEE_SPREAD, %cx
        mulw    %cx                     // 103 (v - 100), 32 bits
        movw    $VOLUME_IDENTITY, %cx
        divw    %cx
        addw    $LOW_KNEE, %ax          // d
        movw    $LEVELS, %bp
        subw    %ax, %bp
        addw    %si, %bp                // x2 = 256 - d + shift: from d, not from the centred x1
        addw    %ax, %si                // x1 = d + shift
        cmpw    $LOW_KNEE_MIN, %si      // the knees as signed values, clamped
        jge     1f
        movw    $LOW_KNEE_MIN, %si
1:      cmpw    $LOW_KNEE_MAX, %si
        jle     2f
        movw    $LOW_KNEE_MAX, %si
2:      cmpw    $HIGH_KNEE_MIN, %bp
        jge     3f
        movw    $HIGH_KNEE_MIN, %bp
3:      cmpw    $HIGH_KNEE_MAX, %bp
        jle     4f
        movw    $HIGH_KNEE_MAX, %bp
        // Now 1 <= x1 (SI) < x2 (BP) <= 254: every segment holds an entry and no divisor is 0.
4:      movw    %si, %bx
        fill_segment $0, %si, LOW_KNEE, 0
        movw    %bp, %bx
        subw    %si, %bx
        fill_segment %si, %bp, CURVE_RISE, LOW_KNEE
        movw    $TOP_LEVEL, %bx
        subw    %bp, %bx
        fill_segment %bp, $LEVELS, LOW_KNEE, HIGH_KNEE
        popw    %bp
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   shape_curve, .-shape_curve

// All 256 entries for the volume setting (already at most 200) and the mean in AX, without
// smoothing. Keeps every register but AX.
        .type   shape_level_table, @function
shape_level_table:
        pushw   %bx
        movw    PS(VOLUME_SETTING), %bx
        cmpw    $VOLUME_IDENTITY, %bx
        ja      1f
        movw    %bx, %ax
        call    shape_linear
        jmp     2f
1:      call    shape_curve
2:      popw    %bx
        ret
        .size   shape_level_table, .-shape_level_table

// AX = the smoothing half-width k for a volume setting of 101-200 in AX: (v - 100) 30 / 100 + 10.
// Keeps every register but AX.
        .type   smoothing_half_width, @function
smoothing_half_width:
        pushw   %cx
        pushw   %dx
        subw    $VOLUME_IDENTITY, %ax
        movw    $HALF_WIDTH_RANGE, %cx
        mulw    %cx
        movw    $VOLUME_IDENTITY, %cx
        divw    %cx
        addw    $MIN_HALF_WIDTH, %ax
        popw    %dx
        popw    %cx
        ret
        .size   smoothing_half_width, .-smoothing_half_width

        .globl  build_level_table
        .type   build_level_table, @function
build_level_table:
        pushw   %bx
        pushw   %cx
        cmpw    $VOLUME_MAX, PS(VOLUME_SETTING)
        jbe     1f
        movw    $VOLUME_MAX, PS(VOLUME_SETTING)
1:      call    mean_level
        call    shape_level_table
        movw    PS(VOLUME_SETTING), %ax
        cmpw    $VOLUME_IDENTITY, %ax
        jbe     3f
        call    smoothing_half_width
        movw    %ax, %bx                // k
        movw    $SMOOTHING_PASSES, %cx
2:      movw    %bx, %ax
        call    smooth_level_table
        loop    2b
3:      popw    %cx
        popw    %bx
        ret
        .size   build_level_table, .-build_level_table

// One moving-average pass with a window of k + 1 values (k in AX), centred (h = k / 2 ahead), cut
// short at the left edge and continued past entry 255 with copies of it. The window sum runs: one
// value enters and one leaves per position, so the cost per entry does not grow with k.
        .globl  smooth_level_table
        .type   smooth_level_table, @function
smooth_level_table:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %bp
        cmpw    $SMOOTH_RING, %ax       // the ring and the work array bound the window
        jb      1f
        movw    $SMOOTH_RING-1, %ax
1:      movw    %ax, %bp                // k
        movw    $PS(LEVEL_TABLE), %si   // ES = DS
        movw    $PS(SMOOTHING_WORK), %di
        movw    $LEVELS, %cx
        rep movsb
        movb    PS(LEVEL_TABLE)+LEVELS-1, %al
        movw    $WORK_EXTENSION, %cx
        rep stosb

        movw    $PS(RING), %di
        movw    $SMOOTH_RING, %cx
        xorb    %al, %al
        rep stosb
        movw    $0, PS(WINDOW_SUM)
        movw    $0, PS(WRITE_POSITION)
        movb    $0, PS(WINDOW_FULL)

        movw    %bp, %bx
        shrw    $1, %bx                 // h
        xorw    %si, %si                // p
2:      xorw    %ax, %ax
        movb    PS(SMOOTHING_WORK)(%si), %al    // w enters the window
        movw    PS(WRITE_POSITION), %di
        xorw    %cx, %cx
        movb    PS(RING)(%di), %cl      // ... and what the slot held leaves it (0 before it fills)
        addw    %ax, PS(WINDOW_SUM)
        subw    %cx, PS(WINDOW_SUM)
        movb    %al, PS(RING)(%di)
        cmpw    %bp, %di
        jne     3f
        movw    $0, PS(WRITE_POSITION)
        movb    $1, PS(WINDOW_FULL)
        jmp     4f
3:      incw    PS(WRITE_POSITION)
4:      movw    %si, %cx                // the divisor: the values in the window
        incw    %cx
        cmpb    $0, PS(WINDOW_FULL)
        je      5f
        movw    %bp, %cx
        incw    %cx
5:      cmpw    %bx, %si
        jb      6f
        movw    PS(WINDOW_SUM), %ax
        xorw    %dx, %dx
        call    rounded
        movw    %si, %di
        subw    %bx, %di
        movb    %al, PS(LEVEL_TABLE)(%di)
6:      incw    %si
        movw    %bx, %ax
        addw    $LEVELS, %ax
        cmpw    %ax, %si
        jb      2b
        popw    %bp
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   smooth_level_table, .-smooth_level_table
