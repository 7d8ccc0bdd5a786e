; Boot file of the test disks, loaded by the BIOS at $6000. It leaves its
; results in CPU RAM for the tests to read:
;   $0300 = $42 (booted), $0301 = the byte the BIOS loaded from the second
;   data file at $6800, $0302 = $01 once its drive write has finished.
; Built with -D WAVE it instead plays a sawtooth wave on the disk sound unit.

.segment "CODE"
start:
  lda #$42
  sta $0300
  lda $6800
  sta $0301
.ifdef WAVE
  lda #$80
  sta $4089          ; waveform RAM writable, master volume full
  ldx #0
fill:
  txa
  sta $4040,x        ; a rising sawtooth, 0..63
  inx
  cpx #64
  bne fill
  lda #$00
  sta $4089          ; play
  lda #$BF           ; direct volume, gain 63 (plays at 32)
  sta $4080
  lda #$80
  sta $4087          ; modulator off
  lda #$00
  sta $4082
  lda #$02           ; pitch $200
  sta $4083
.else
  ; Write four bytes at the start of the side.
  lda #0
  sta $04
  lda #$A0
  jsr write_side
  lda #$01
  sta $0302
.endif
forever:
  jmp forever
.ifndef WAVE
.include "write_side.inc"
.endif
