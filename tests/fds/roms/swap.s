; Boot file of the two-sided test disk: it asks the BIOS for side B (by the
; disk ID of that side) and loads its file, the way a game moves on after its
; title. Results in CPU RAM: $0300 = $42 (booted), $0303 = the byte side B's
; file put at $6900, $0304 = $01 once the BIOS returned.

.segment "CODE"
start:
  lda #$42
  sta $0300
  lda #<side_b
  sta $00
  lda #>side_b
  sta $01
  lda #0             ; files with ID 0
  sta $02
  jsr $E000
  lda $6900
  sta $0303
  lda #$01
  sta $0304
forever:
  jmp forever

; Manufacturer, name, type, version, side 1, disk, disk type, boot file.
side_b:
  .byte $00, "TST", " ", $00, $01, $00, $00, $00
