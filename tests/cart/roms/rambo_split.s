; Tengen RAMBO-1 test cartridge (board 64): the IRQ counter in its CPU-cycle
; mode timed by the program, then in its A12 mode as a scanline split (the
; handler scrolls the lower part of the screen) and as a repeating IRQ.
;
; Checks, reported at $6000: 1/2 cycle mode raises exactly one IRQ with latch
; $3F and with latch $5F; 3 the two differ by 128 CPU cycles (a 5-cycle loop
; counts 25 or 26 more); 4 the split raises one IRQ per frame; 5 latch 15
; re-enabled in the handler raises 14-16 IRQs per frame.
.include "report.inc"
.include "common.inc"

IRQ_LATCH  = $C000
IRQ_RELOAD = $C001          ; bit 0: count CPU cycles instead of scanlines
IRQ_OFF    = $E000          ; disable and acknowledge
IRQ_ON     = $E001

.segment "HEADER"
        .byte "NES", $1A
        .byte 2                 ; 32 KB program ROM
        .byte 2                 ; 16 KB character ROM
        .byte $00               ; mapper 64 (low nibble 0)
        .byte $48               ; mapper 64 high nibble, NES 2.0
        .byte 0, 0
        .byte $07               ; 8 KB work RAM
        .byte 0, 0, 0, 0, 0

.segment "ZEROPAGE"
        timer_zeropage
mode:     .res 1                ; 0 split (scroll), 1 repeat (re-enable), 2 acknowledge only
latch:    .res 1
row:      .res 1
bad:      .res 1

.segment "CODE"
reset:  cart_reset
        sta frames
        sta bad
        lda #1                  ; horizontal mirroring: the scrolled part wraps onto itself
        sta $A000
        report_start
        bit PPUSTATUS
:       bit PPUSTATUS
        bpl :-

        ; Cycle mode, latch $3F: one IRQ after 64 steps of 4 cycles.
        lda #$3F
        jsr cycle_run
        expect_a 1, 1
        lda ylog
        sta y1
        lda #$5F                ; 32 steps (128 cycles) later
        jsr cycle_run
        expect_a 1, 2
        lda ylog
        sec
        sbc y1
        expect_128_cycles 3
        bit PPUSTATUS
:       bit PPUSTATUS
        bpl :-
        draw_screen

        ; Scanline mode: background at $0000, sprites at $1000 (A12 rises once a line).
        lda #0
        sta mode
        lda #100
        sta latch
        sta IRQ_LATCH
        sta IRQ_RELOAD
        sta IRQ_ON
        cli
        bit PPUSTATUS
:       bit PPUSTATUS
        bpl :-
        lda #$88
        sta PPUCTRL
        lda #$0A                ; background on, left column too; no sprites
        sta PPUMASK
        lda #10
:       cmp frames
        bne :-
        lda lastcount
        expect_a 1, 4
        lda #15                 ; a repeating IRQ every 16 lines
        sta latch
        lda #1
        sta mode
        lda #14
:       cmp frames
        bne :-
        lda lastcount
        cmp #14
        bcc bad5
        cmp #17
        bcc :+
bad5:   lda #5
        jmp fail
:       lda #100                ; back to the split for the picture
        sta latch
        lda #0
        sta mode
        lda #18
:       cmp frames
        bne :-
        lda lastcount
        expect_a 1, 4
        lda #0
        report_end passed
forever:
        jmp forever

fail:   sei
        report_end failed
        jmp forever

; Cycle mode with the latch in A; counts in Y, 5 cycles a step, until Y
; wraps; the IRQ handler logs Y. Returns the IRQ count in A.
cycle_run:
        sta IRQ_LATCH
        lda #0
        sta irqs
        lda #2                  ; one IRQ: the handler only acknowledges
        sta mode
        ldy #0
        lda #1
        sta IRQ_RELOAD          ; odd value: cycle mode
        sta IRQ_ON
        cli
:       iny
        bne :-
        sei
        sta IRQ_OFF
        lda irqs
        rts

nmi:    pha
        lda #0
        sta PPUSCROLL
        sta PPUSCROLL
        lda #$88
        sta PPUCTRL
        lda latch               ; restart the counter for this frame
        sta IRQ_LATCH
        lda #0
        sta IRQ_RELOAD
        sta IRQ_OFF
        sta IRQ_ON
        count_frame_irqs
        pla
        rti

irq:    pha
        sty ylog
        inc irqs
        sta IRQ_OFF
        lda mode
        beq @split
        cmp #1
        bne @done
        sta IRQ_ON              ; repeat: enabled again for the next zero
@done:  pla
        rti
@split: lda #40                 ; the lower part scrolls 40 pixels
        sta PPUSCROLL
        lda #0
        sta PPUSCROLL
        pla
        rti

        screen_tables
passed: .byte "RAMBO-1 passed", 10, 0
failed: .byte "RAMBO-1 failed", 10, 0

.segment "VECTORS"
        .word nmi, reset, irq

; Tiles 0-3: solid colours 0-3.
.segment "CHARS"
.repeat 256, n
  .repeat 8
        .byte (n & 1) * $FF
  .endrepeat
  .repeat 8
        .byte ((n >> 1) & 1) * $FF
  .endrepeat
.endrepeat
