; Boot file of the two-sided test disk: it asks the BIOS for side B (by the
; disk ID of that side) and loads its file, the way a game moves on after its
; title. Results in CPU RAM: $0300 = $42 (booted), $0303 = the byte side B's
; file put at $6900, $0304 = $01 once the BIOS returned.
; Built with -D WRITE it then writes five bytes to side B, asks for side A
; again (its files are this program and its vectors, so reloading them changes
; nothing) and writes five bytes to side A: $5A $B4 $B3 $B2 $B1 on B, $5A $A4
; $A3 $A2 $A1 on A, each well behind the side's last block, where the BIOS
; never reads; $0305 = $01 when both writes are done.

.segment "CODE"
start:
  lda #$42
  sta $0300
  lda #<side_b
  ldx #>side_b
  jsr load_side
  lda $6900
  sta $0303
  lda #$01
  sta $0304
.ifdef WRITE
  lda #3             ; write well behind the side's last block
  sta $04
  lda #$B0
  jsr write_side
  lda #<side_a
  ldx #>side_a
  jsr load_side
  lda #3
  sta $04
  lda #$A0
  jsr write_side
  lda #$01
  sta $0305
.endif
forever:
  jmp forever

; Loads the files with ID 0 of the side whose disk ID is at X:A.
load_side:
  sta $00
  stx $01
  lda #0
  sta $02
  jmp $E000

.ifdef WRITE
.include "write_side.inc"

side_a:
  .byte $00, "TST", " ", $00, $00, $00, $00, $00
.endif

; Manufacturer, name, type, version, side 1, disk, disk type, boot file.
side_b:
  .byte $00, "TST", " ", $00, $01, $00, $00, $00
