; MMC5 test cartridge: a background with the scanline IRQ at line 120, whose
; handler moves the lower half's horizontal scroll, and sprites from their own
; CHR bank. Built twice: with SPLIT defined the left eight columns are a
; vertical split from ExRAM (CHR bank 2, palettes from ExRAM's attribute
; area); without it ExRAM is in extended-attribute mode and every tile takes
; its 4 KB CHR bank and palette from ExRAM.
;
; Checks, reported at $6000: 1 one scanline IRQ per frame, 2 the in-frame bit
; of $5204 clear in vertical blank, 3 $5204 reads $C0 in the IRQ, 4 the
; multiplier.
.include "report.inc"
.include "common.inc"

OAMDMA    = $4014
oam       = $0200

.segment "HEADER"
        .byte "NES", $1A
        .byte 2                 ; 32 KB program ROM
        .byte 2                 ; 16 KB character ROM
        .byte $50               ; mapper 5
        .byte $08               ; NES 2.0
        .byte 0, 0
        .byte $07               ; 8 KB work RAM
        .byte 0, 0, 0, 0, 0

.segment "ZEROPAGE"
frames:   .res 1
irqs:     .res 1
bad:      .res 1
row:      .res 1
ptr:      .res 2

.segment "CODE"
reset:  sei
        cld
        ldx #$FF
        txs
        lda #$40                ; no frame-counter IRQ: every IRQ is the MMC5's
        sta $4017
        lda #0
        sta $4010
        lda #2                  ; unlock work RAM writes, bank 0 at $6000
        sta $5102
        lda #1
        sta $5103
        lda #0
        sta $5113
        report_start
        lda #0
        sta PPUCTRL
        sta PPUMASK
        sta frames
        sta irqs
        sta bad
        bit PPUSTATUS
:       bit PPUSTATUS
        bpl :-
:       bit PPUSTATUS
        bpl :-

        lda #1                  ; 4 KB CHR banks: background 0, sprites 1
        sta $5101
        lda #0
        sta $5123
        lda #1
        sta $5127
        lda #0                  ; every quadrant from CIRAM page 0
        sta $5105

        draw_screen

        ; ExRAM as plain RAM while it is filled: byte i = palette (row / 4) AND 3
        ; in bits 6-7, CHR bank (column / 8) AND 3 in bits 0-1.
        lda #2
        sta $5104
        lda #$00
        sta ptr
        lda #$5C
        sta ptr+1
        ldy #0
@ex:    lda ptr+1               ; bits 6-7: ((H AND 3) * 2 + (L >> 7)) AND 3
        and #1
        asl a
        sta row
        tya
        asl a                   ; L bit 7 into carry
        lda row
        adc #0
        and #3
        lsr a
        ror a
        ror a
        sta row                 ; palette bits in 6-7
        tya
        lsr a
        lsr a
        lsr a
        and #3
        ora row
        sta (ptr),y
        iny
        bne @ex
        inc ptr+1
        lda ptr+1
        cmp #$60
        bne @ex

.ifdef SPLIT
        lda #0                  ; ExRAM holds the split's tiles and attributes
        sta $5104
        lda #$88                ; split on the left, columns 0-7
        sta $5200
        lda #0
        sta $5201
        lda #2
        sta $5202
.else
        lda #1                  ; extended attributes
        sta $5104
.endif

        ; Four sprites from CHR bank 1.
        ldx #0
@spr:   lda sprites,x
        sta oam,x
        inx
        cpx #16
        bne @spr
        lda #$F0
@hide:  sta oam,x
        inx
        bne @hide

        lda #120                ; scanline IRQ at line 120
        sta $5203
        lda #$80
        sta $5204
        cli
        bit PPUSTATUS
:       bit PPUSTATUS
        bpl :-
        lda #$88                ; NMI on, sprites at $1000
        sta PPUCTRL
        lda #$1E
        sta PPUMASK

wait_frames:  lda frames
        cmp #60
        bcc wait_frames

        lda #200                ; the multiplier
        sta $5205
        lda #100
        sta $5206
        lda $5205
        cmp #$20
        bne mul_bad
        lda $5206
        cmp #$4E
        beq checks_done
mul_bad:
        lda #4
        sta bad
checks_done:  lda bad
        bne fail_path
        report_end passed
        jmp forever
fail_path:  report_end failed
forever:
        jmp forever

nmi:    pha
        lda $5204               ; vertical blank: out of the frame
        and #$40
        beq :+
        lda #2
        sta bad
:       lda #>oam
        sta OAMDMA
        lda #0
        sta PPUSCROLL
        sta PPUSCROLL
        lda #$88
        sta PPUCTRL
        lda frames
        cmp #2                  ; the first frames start with rendering already running
        bcc :+
        lda irqs
        cmp #1
        beq :+
        lda #1
        sta bad
:       lda #0
        sta irqs
        inc frames
        pla
        rti

irq:    pha
        lda $5204
        cmp #$C0
        beq :+
        lda #3
        sta bad
:       inc irqs
        lda #40                 ; the lower half scrolls 40 pixels
        sta PPUSCROLL
        lda #0
        sta PPUSCROLL
        pla
        rti

        screen_tables
sprites:
        .byte 40, 1, 0, 60
        .byte 60, 2, 1, 120
        .byte 150, 3, 2, 180
        .byte 200, 1, 3, 220
passed: .byte "MMC5 passed", 10, 0
failed: .byte "MMC5 failed", 10, 0

.segment "VECTORS"
        .word nmi, reset, irq

; Four 4 KB CHR banks of 256 tiles: 0 solid colours, 1 half tiles (sprites),
; 2 a checker (the split), 3 stripes.
.segment "CHARS"
.repeat 256, n
  .repeat 8
        .byte (n & 1) * $FF
  .endrepeat
  .repeat 8
        .byte ((n >> 1) & 1) * $FF
  .endrepeat
.endrepeat
.repeat 256, n
  .repeat 8
        .byte $F0
  .endrepeat
  .repeat 8
        .byte (n & 1) * $F0 + $0F
  .endrepeat
.endrepeat
.repeat 256
  .repeat 4
        .byte $AA, $55
  .endrepeat
  .repeat 8
        .byte $00
  .endrepeat
.endrepeat
.repeat 256, n
  .repeat 4
        .byte $FF, $00
  .endrepeat
  .repeat 8
        .byte (n & 2) * $7F
  .endrepeat
.endrepeat
