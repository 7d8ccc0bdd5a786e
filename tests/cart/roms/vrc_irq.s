; VRC4 test cartridge (board 21, VRC4a wiring): the VRC IRQ counter timed by
; the program itself.
;
; Checks, reported at $6000: 1/2 cycle mode raises exactly one IRQ with latch
; $00 and with latch $80; 3 the two differ by 128 CPU cycles (a 5-cycle loop
; counts 25 or 26 more); 4 scanline mode with latch $FE raises 130-132 IRQs
; per frame (one per two lines, re-enabled by the acknowledge); 5 control
; without the enable bit stops them.
.include "report.inc"
.include "common.inc"

VRC_WRAM  = $9004       ; x = 2 of the $9000 block: bit 0 opens work RAM
IRQ_LO    = $F000
IRQ_HI    = $F002
IRQ_CTRL  = $F004
IRQ_ACK   = $F006

.segment "HEADER"
        .byte "NES", $1A
        .byte 2                 ; 32 KB program ROM
        .byte 2                 ; 16 KB character ROM (blank)
        .byte $50               ; mapper 21
        .byte $18               ; NES 2.0
        .byte $10               ; submapper 1 (VRC4a)
        .byte 0
        .byte $07               ; 8 KB work RAM
        .byte 0, 0, 0, 0, 0

.segment "ZEROPAGE"
        timer_zeropage
bad:      .res 1

.segment "CODE"
reset:  cart_reset
        sta bad
        sta frames
        lda #1
        sta VRC_WRAM
        report_start
        bit $2002
:       bit $2002
        bpl :-

        ; Cycle mode, latch $00: one IRQ after 256 counted cycles.
        lda #0
        sta IRQ_LO
        sta IRQ_HI
        jsr cycle_run
        expect_a 1, 1
        lda ylog
        sta y1
        ; Latch $80: 128 cycles sooner.
        lda #0
        sta IRQ_LO
        lda #8
        sta IRQ_HI
        jsr cycle_run
        expect_a 1, 2
        lda y1
        sec
        sbc ylog
        expect_128_cycles 3

        ; Scanline mode, latch $FE, acknowledged with re-enable.
        lda #$0E
        sta IRQ_LO
        lda #$0F
        sta IRQ_HI
        lda #0
        sta irqs
        lda #$80
        sta $2000
        lda #$03
        sta IRQ_CTRL
        cli
        lda #4
:       cmp frames
        bne :-
        lda lastcount
        cmp #130
        bcc bad4
        cmp #133
        bcc :+
bad4:   lda #4
        jmp fail
:       lda #0
        sta IRQ_CTRL
        lda #7
:       cmp frames
        bne :-
        lda lastcount
        beq :+
        lda #5
        jmp fail
:       lda #0
        ldx #0
:       lda passed,x
        sta STATUS+4,x
        beq :+
        inx
        bne :-
:       lda #0
        sta STATUS
forever:
        jmp forever

fail:   sei
        pha
        ldx #0
:       lda failed,x
        sta STATUS+4,x
        beq :+
        inx
        bne :-
:       pla
        sta STATUS
        jmp forever

; Enables cycle mode with the latch set and counts in Y, 5 cycles a step,
; until it wraps; the IRQ handler logs Y. Returns the IRQ count in A.
cycle_run:
        lda #0
        sta irqs
        ldy #0
        lda #$06                ; enable, cycle mode, no re-enable on acknowledge
        sta IRQ_CTRL
        cli
:       iny
        bne :-
        sei
        lda irqs
        rts

nmi:    pha
        count_frame_irqs
        pla
        rti

irq:    pha
        sty ylog
        inc irqs
        sta IRQ_ACK
        pla
        rti

passed: .byte "VRC IRQ passed", 10, 0
failed: .byte "VRC IRQ failed", 10, 0

.segment "VECTORS"
        .word nmi, reset, irq
