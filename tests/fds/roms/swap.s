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
  lda #$B0
  jsr write_side
  lda #<side_a
  ldx #>side_a
  jsr load_side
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
; Writes $5A, then the four bytes 4..1 or'ed with A: rewind, wait for the
; head, let about a million cycles of the side pass (some 6,600 bytes: past
; the lead-in and the blocks of these short sides), then write mode with
; read/write start.
write_side:
  sta $03
  lda #$26
  sta $4025
  lda #$25
  sta $4025
ready:
  lda $4032
  and #$02
  bne ready
  lda #3
  sta $04
  ldx #0
  ldy #0
pass:
  dey
  bne pass
  dex
  bne pass
  dec $04
  bne pass
  lda #$5A
  sta $4024
  lda #$61
  sta $4025
  ldx #4
write:
  lda $4030
  and #$02
  beq write
  txa
  ora $03
  sta $4024
  dex
  bne write
  lda #$26
  sta $4025          ; motor off: the write run ends
  rts

side_a:
  .byte $00, "TST", " ", $00, $00, $00, $00, $00
.endif

; Manufacturer, name, type, version, side 1, disk, disk type, boot file.
side_b:
  .byte $00, "TST", " ", $00, $01, $00, $00, $00
