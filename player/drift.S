// The drift correction's arithmetic and its pulse pages. Before play, a page of the pulse table is
// built for each period a correction can choose: the period play starts with, and the period the
// calibrated probe and the cycle's fixed cost expect for the playback target, with PAGE_WINDOW
// periods either side. At a correcting tick the drift handler only switches pages (the loops
// read their entry at the page's address, which select_page writes into their code): nothing is
// rebuilt while the loop waits, so a correction holds the speaker about as long as a tick that
// only measures.
//
// Routines of the player's convention, but for the internal helpers whose comment states their
// registers.
#include "player/player_asm.h"

        .code16
        .arch   i8086
        .text

// drift_difference (AX = current offset -> AX): the samples advanced since the previous tick;
// updates the last tick offset. Below the last offset the loop has moved into the next bank, a
// full bank playing 65535: cur + (65535 - last), which is cur - last - 1 modulo 65536.
        .globl  drift_difference
        .type   drift_difference, @function
drift_difference:
        pushw   %bx
        movw    PS(LAST_TICK_OFFSET), %bx
        movw    %ax, PS(LAST_TICK_OFFSET)
        subw    %bx, %ax
        sbbw    $0, %ax                 // the borrow of a bank change: one less
        popw    %bx
        ret
        .size   drift_difference, .-drift_difference

// choose_page (AX = difference -> AX = 1 if the period changed, else 0): from the page that
// measured the difference, up or down its row of bounds to the page whose expected difference
// comes nearest the playback target; that page and its period are played from the next cycle. A
// page of the same period is no change. Runs at interrupt level, inside a tick that holds the
// speaker: kept short.
        .globl  choose_page
        .type   choose_page, @function
choose_page:
        pushw   %bx
        pushw   %si
        pushw   %di
        xorw    %bx, %bx
        movb    PS(PULSE_PAGE), %bl
        shlw    $1, %bx                 // BX = 2k, from k = the page that measured
        movw    %bx, %di                // DI = its word
        movw    %bx, %si
        shlw    $1, %si
        shlw    $1, %si
        shlw    $1, %si                 // SI = its row of bounds, 2 x PULSE_PAGES bytes a row
        cmpw    PS(PAGE_BOUNDS)(%bx,%si), %ax
        jbe     2f
1:      addw    $2, %bx                 // up: the last bound is 65535, which no difference passes
        cmpw    PS(PAGE_BOUNDS)(%bx,%si), %ax
        ja      1b
        jmp     3f
2:      testw   %bx, %bx                // down, while the bound below still holds the difference
        jz      3f
        cmpw    PS(PAGE_BOUNDS)-2(%bx,%si), %ax
        ja      3f
        subw    $2, %bx
        jmp     2b
3:      movw    PS(PAGE_PERIODS)(%bx), %ax
        cmpw    PS(PAGE_PERIODS)(%di), %ax
        je      4f
        movw    %ax, PS(PULSE_PERIOD)   // with the page, before the loop resumes
        movw    %bx, %ax
        shrw    $1, %ax
        call    select_page
        movw    $1, %ax
        jmp     5f
4:      xorw    %ax, %ax
5:      popw    %di
        popw    %si
        popw    %bx
        ret
        .size   choose_page, .-choose_page

// select_page (AX = page): the page the play loops read their entries from, from their next
// entry read: its address goes into both loops' entry-read displacement (play_page, wide_page).
// The loop resumes after an interrupt or a call, either of which empties the prefetch queue, so
// it never runs the old displacement again.
        .globl  select_page
        .type   select_page, @function
select_page:
        pushw   %ax
        movb    %al, PS(PULSE_PAGE)
        movb    %al, %ah
        xorb    %al, %al                // 256 bytes a page
        addw    $PS(PULSE_TABLE), %ax
        movw    %ax, play_page
        movw    %ax, wide_page
        popw    %ax
        ret
        .size   select_page, .-select_page

// window_period (internal: AX = the expected period, BX = the spacing, CX = the window slot 0 to
// 2 x PAGE_WINDOW -> AX): the expected period moved by 1, 2 and 4 spacings for slots 1, 2 and 3
// away from the middle (the farther pages reach a larger drift, the nearer keep the steps fine),
// within 0 and 65535, held to what the loops play. Keeps the other registers.
        .type   window_period, @function
window_period:
        pushw   %cx
        pushw   %dx
        pushw   %si
        movw    %ax, %si
        movw    %cx, %ax
        subw    $PAGE_WINDOW, %ax
        pushfw                          // below the middle: borrow
        jae     5f
        negw    %ax
5:      testw   %ax, %ax
        jz      6f
        movw    %ax, %cx                // spacings: 1 << (slots away - 1)
        decw    %cx
        movw    $1, %ax
        shlw    %cl, %ax
6:      popfw
        jb      1f
        mulw    %bx                     // above the expected period
        testw   %dx, %dx
        jnz     3f
        addw    %si, %ax
        jnc     4f
3:      movw    $SATURATED, %ax
        jmp     4f
1:      mulw    %bx                     // below it
        testw   %dx, %dx
        jnz     2f
        xchgw   %ax, %si
        subw    %si, %ax
        jae     4f
2:      xorw    %ax, %ax
4:      call    hold_playback_period
        popw    %si
        popw    %dx
        popw    %cx
        ret
        .size   window_period, .-window_period

// plan_pulse_pages: the pages' periods, ascending, the start period's page, the counts a tick
// each page is expected to play (the calibrated count scaled by cost), and row j of bounds: between
// pages k and k + 1 lies the difference at which page j's measurement makes both as far from the
// target, 2 x target x count j / (count k + count k + 1), the remainder dropped (a difference
// above it chooses k + 1).
        .globl  plan_pulse_pages
        .type   plan_pulse_pages, @function
plan_pulse_pages:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %bp
        movw    PS(PLAYBACK_TARGET), %cx
        testw   %cx, %cx
        jnz     1f
        incw    %cx                     // it divides: never 0
1:      movw    %cx, %bp                // BP = the target
        movw    PS(CALIBRATED_COUNT), %ax
        movw    PS(CALIBRATED_PERIOD), %bx
        movw    PS(FIXED_COST), %dx
        call    rescaled_period
        call    hold_playback_period
        movw    %ax, %di                // DI = the expected period
        call    cycle_cost              // DX = the fixed part
        movw    $DRIFT_TOLERANCE, %dx
        call    mul_div                 // CX = the target
        cmpb    $0, PS(FAST_MODE)
        jne     2f
        movb    $FIXED_COST_SHIFT, %cl
        shrw    %cl, %ax
2:      testw   %ax, %ax
        jnz     3f
        incw    %ax
3:      movw    %ax, %bx                // BX = the spacing

        // The window into pages 0 to 6; then the start period in its place among them.
        xorw    %cx, %cx
        xorw    %si, %si
4:      movw    %di, %ax
        call    window_period
        movw    %ax, PS(PAGE_PERIODS)(%si)
        addw    $2, %si
        incw    %cx
        cmpw    $PULSE_PAGES - 1, %cx
        jb      4b
        movw    PS(PULSE_PERIOD), %ax
        xorw    %si, %si
5:      cmpw    %ax, PS(PAGE_PERIODS)(%si)
        ja      6f
        addw    $2, %si
        cmpw    $2 * (PULSE_PAGES - 1), %si
        jb      5b
6:      movw    $2 * (PULSE_PAGES - 1), %bx
7:      cmpw    %si, %bx                // the periods above it move up one page
        jbe     8f
        movw    PS(PAGE_PERIODS)-2(%bx), %dx
        movw    %dx, PS(PAGE_PERIODS)(%bx)
        subw    $2, %bx
        jmp     7b
8:      movw    %ax, PS(PAGE_PERIODS)(%si)
        shrw    $1, %si
        movw    %si, %ax
        movb    %al, PS(PULSE_PAGE)

        // The expected counts: calibrated count x its cost / each page's cost.
        xorw    %si, %si
9:      movw    PS(CALIBRATED_PERIOD), %ax
        movw    PS(FIXED_COST), %dx
        call    cycle_cost
        mulw    PS(CALIBRATED_COUNT)
        pushw   %dx
        pushw   %ax
        movw    PS(PAGE_PERIODS)(%si), %ax
        movw    PS(FIXED_COST), %dx
        call    cycle_cost
        movw    %ax, %cx
        popw    %ax
        popw    %dx
        call    nearest
        movw    %ax, PS(PAGE_COUNTS)(%si)
        addw    $2, %si
        cmpw    $2 * PULSE_PAGES, %si
        jb      9b

        // The bounds, row by row (SI = row j's byte offset, DI = page j's word).
        xorw    %si, %si
        xorw    %di, %di
10:     xorw    %bx, %bx
11:     movw    %bp, %ax
        mulw    PS(PAGE_COUNTS)(%di)    // target x count j
        movw    PS(PAGE_COUNTS)(%bx), %cx
        addw    PS(PAGE_COUNTS)+2(%bx), %cx // counts k + k + 1: 2 x target x count j / their sum
        jc      12f
        shlw    $1, %ax
        rclw    $1, %dx
        jnc     13f
        jmp     14f
12:     rcrw    $1, %cx                 // a sum past 16 bits: its half, the product whole
13:     jcxz    14f
        cmpw    %cx, %dx
        jae     14f                     // the quotient would not fit 16 bits
        divw    %cx
        jmp     15f
14:     movw    $SATURATED, %ax
15:     pushw   %si
        addw    %bx, %si
        movw    %ax, PS(PAGE_BOUNDS)(%si)
        popw    %si
        addw    $2, %bx
        cmpw    $2 * (PULSE_PAGES - 1), %bx
        jb      11b
        addw    %bx, %si
        movw    $SATURATED, PS(PAGE_BOUNDS)(%si) // no difference passes the last
        subw    %bx, %si
        addw    $2 * PULSE_PAGES, %si
        addw    $2, %di
        cmpw    $2 * PULSE_PAGES, %di
        jb      10b
        popw    %bp
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %bx
        ret
        .size   plan_pulse_pages, .-plan_pulse_pages

// build_pulse_pages: the plan, and every page's table; pulse_page is then the start period's.
        .globl  build_pulse_pages
        .type   build_pulse_pages, @function
build_pulse_pages:
        pushw   %bx
        pushw   %cx
        call    plan_pulse_pages
        movb    PS(PULSE_PAGE), %cl
        xorw    %bx, %bx
1:      movw    %bx, %ax
        movb    %al, PS(PULSE_PAGE)
        shlw    $1, %bx
        movw    PS(PAGE_PERIODS)(%bx), %ax
        shrw    $1, %bx
        call    build_pulse_table
        incw    %bx
        cmpw    $PULSE_PAGES, %bx
        jb      1b
        movb    %cl, %al
        call    select_page
        popw    %cx
        popw    %bx
        ret
        .size   build_pulse_pages, .-build_pulse_pages
