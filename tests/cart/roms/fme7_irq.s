; Sunsoft FME-7 test cartridge (board 69): the 16-bit CPU-cycle IRQ counter
; timed by the program, a repeating IRQ reloaded by its handler, and ROM or
; RAM at $6000 through command 8.
;
; Checks, reported at $6000: 1/2 counter $00FF and $017F each raise exactly
; one IRQ; 3 the two differ by 128 CPU cycles (a 5-cycle loop counts 25 or 26
; more); 4 counting without the IRQ enable raises none; 5 command 8 = 3 shows
; the last 8 KB of ROM at $6000 and $C0 brings the RAM back; 6 a handler that
; reloads 1000 cycles sees 27-30 IRQs a frame.
.include "report.inc"
.include "common.inc"

CMD   = $8000
PARAM = $A000

.macro fme7 command, value
        lda #command
        sta CMD
        lda #value
        sta PARAM
.endmacro

.segment "HEADER"
        .byte "NES", $1A
        .byte 2                 ; 32 KB program ROM
        .byte 2                 ; 16 KB character ROM (blank)
        .byte $50               ; mapper 69 (low nibble 5)
        .byte $48               ; mapper 69 high nibble, NES 2.0
        .byte 0, 0
        .byte $07               ; 8 KB work RAM
        .byte 0, 0, 0, 0, 0

.segment "ZEROPAGE"
        timer_zeropage
repeat:   .res 1

.segment "CODE"
reset:  cart_reset
        sta frames
        sta repeat
        fme7 8, $C0             ; work RAM bank 0 at $6000
        report_start
        bit $2002
:       bit $2002
        bpl :-

        fme7 14, $FF            ; counter $00FF
        fme7 15, $00
        lda #$81
        jsr cycle_run
        expect_a 1, 1
        lda ylog
        sta y1
        fme7 14, $7F            ; counter $017F: 128 cycles later
        fme7 15, $01
        lda #$81
        jsr cycle_run
        expect_a 1, 2
        lda ylog
        sec
        sbc y1
        expect_128_cycles 3
        fme7 14, $FF
        fme7 15, $00
        lda #$80                ; counting, no IRQ
        jsr cycle_run
        cmp #0
        beq :+
        lda #4
        jmp fail

:       fme7 8, $03             ; ROM bank 3 (the code) at $6000
        lda $6000
        cmp $E000
        bne bad5
        lda $7FFF
        cmp $FFFF
        bne bad5
        fme7 8, $C0
        lda STATUS+1
        cmp #$DE
        beq :+
bad5:   fme7 8, $C0
        lda #5
        jmp fail

:       lda #1                  ; the handler reloads 1000 cycles each time
        sta repeat
        fme7 14, <999
        fme7 15, >999
        lda #13
        sta CMD
        lda #$81
        sta PARAM
        cli
        lda #$80
        sta $2000
        lda #6
:       cmp frames
        bne :-
        lda lastcount
        cmp #27
        bcc bad6
        cmp #31
        bcc :+
bad6:   lda #6
        jmp fail
:       lda #0
        report_end passed
forever:
        jmp forever

fail:   sei
        report_end failed
        jmp forever

; Starts the counter with IRQ control A and counts in Y, 5 cycles a step,
; until Y wraps; the IRQ handler logs Y. Returns the IRQ count in A.
cycle_run:
        ldx #13
        stx CMD
        ldx #0
        stx irqs
        ldy #0
        sta PARAM
        cli
:       iny
        bne :-
        sei
        fme7 13, 0
        lda irqs
        rts

nmi:    pha
        count_frame_irqs
        pla
        rti

irq:    pha
        sty ylog
        inc irqs
        lda repeat
        bne @again
        fme7 13, 0              ; acknowledge and stop
        pla
        rti
@again: fme7 14, <999
        fme7 15, >999
        fme7 13, $81            ; acknowledge, keep counting
        pla
        rti

passed: .byte "FME-7 passed", 10, 0
failed: .byte "FME-7 failed", 10, 0

.segment "VECTORS"
        .word nmi, reset, irq
