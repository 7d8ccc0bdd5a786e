; Expansion-sound test cartridges: each plays its board's sound chip in a few
; phases of about two thirds of a second, for a WAV written by the headless
; driver (two seconds at 120 frames). Built once per chip, selected with -D:
;   MMC5  board 5:  pulse 1 at 441 Hz (50 %), then the PCM level as a 777 Hz
;                   sawtooth written by the CPU loop.
;   VRC6  board 24: pulse 1 at 441 Hz (50 %), then the sawtooth at 220 Hz,
;                   then the pulse again with the chip halted ($9003 = 1).
;   VRC7  board 85: channel 0 a custom sine patch at 440 Hz, then channel 1
;                   the built-in guitar at 220 Hz, then both keys released.
;   S5B   board 69: tone A at 440 Hz, then the envelope's triangle (shape $0E)
;                   on tone A, then the noise on channel B.
;   N163  board 19: one wavetable channel (a 32-step sine) at 440 Hz, then all
;                   eight channels time-multiplexed at 110-880 Hz.
; Nothing is reported: the sound itself is the result.

.segment "HEADER"
        .byte "NES", $1A
        .byte 2                 ; 32 KB program ROM
        .byte 2                 ; 16 KB character ROM (blank)
.if .defined(MMC5)
        .byte $50, $00
.elseif .defined(VRC6)
        .byte $80, $10          ; mapper 24
.elseif .defined(VRC7)
        .byte $50, $50          ; mapper 85
.elseif .defined(S5B)
        .byte $50, $40          ; mapper 69
.elseif .defined(N163)
        .byte $30, $10          ; mapper 19
.endif
        .byte 0, 0, 0, 0, 0, 0, 0, 0

.segment "ZEROPAGE"
count:  .res 1

.segment "CODE"
reset:  sei
        cld
        ldx #$FF
        txs
        lda #$40
        sta $4017
        lda #0
        sta $4010
        sta $2000
        sta $2001
        jsr play
forever:
        jmp forever

; Waits for A vertical blanks.
wait_frames:
        sta count
:       bit $2002
        bpl :-
        dec count
        bne :-
        rts

.if .defined(MMC5)
play:   lda #3
        sta $5015
        lda #$BF                ; duty 2 (50 %), halt, constant volume 15
        sta $5000
        lda #253                ; 1789773 / (16 x 254) = 440.4 Hz
        sta $5002
        lda #$08
        sta $5003
        lda #40
        jsr wait_frames
        lda #0
        sta $5015               ; pulses off
        sta $5010               ; PCM write mode
        tax
saw:    inx                     ; 9 cycles per step: 256 x 9 cycles a period
        stx $5011
        jmp saw
.endif

.if .defined(VRC6)
play:   lda #$7F                ; duty 7 (8/16), volume 15
        sta $9000
        lda #253
        sta $9001
        lda #$80
        sta $9002
        lda #40
        jsr wait_frames
        lda #0
        sta $9002               ; pulse off
        lda #$2A                ; saw rate 42: the accumulator peaks at 252
        sta $B000
        lda #<580               ; 1789773 / (14 x 581) = 220.0 Hz
        sta $B001
        lda #$80 | >580
        sta $B002
        lda #40
        jsr wait_frames
        lda #0
        sta $B002
        lda #$80
        sta $9002               ; pulse on again, then halted mid-wave
        lda #5
        jsr wait_frames
        lda #1
        sta $9003
        rts
.endif

.if .defined(VRC7)
; Writes A to FM register X.
fm_write:
        stx $9010
        nop
        nop
        sta $9030
        ldy #8                  ; the chip wants 42 cycles between data writes
:       dey
        bne :-
        rts

; Custom instrument: the modulator silent (total level 63), the carrier a
; plain sustained sine at multiplier 1, instant attack, no decay.
custom: .byte $20, $21, $3F, $00, $F0, $F0, $0F, $0F

play:   ldx #0
:       lda custom,x
        jsr fm_write
        inx
        cpx #8
        bne :-
        ldx #$10
        lda #<290               ; 290 x 49716 x 2^4 / 2^19 = 440.0 Hz
        jsr fm_write
        ldx #$30
        lda #$00                ; instrument 0, volume 0 (loudest)
        jsr fm_write
        ldx #$20
        lda #$10 | (4 << 1) | >290
        jsr fm_write
        lda #40
        jsr wait_frames
        ldx #$20
        lda #(4 << 1) | >290    ; channel 0 released
        jsr fm_write
        ldx #$11
        lda #<290
        jsr fm_write
        ldx #$31
        lda #$20                ; instrument 2 (guitar), volume 0
        jsr fm_write
        ldx #$21
        lda #$10 | (3 << 1) | >290
        jsr fm_write
        lda #40
        jsr wait_frames
        ldx #$21
        lda #(3 << 1) | >290
        jsr fm_write
        rts
.endif

.if .defined(S5B)
; Writes A to 5B register X.
psg_write:
        stx $C000
        sta $E000
        rts

play:   ldx #0
        lda #127                ; 1789773 / (32 x 127) = 440.4 Hz
        jsr psg_write
        ldx #1
        lda #0
        jsr psg_write
        ldx #7
        lda #$3E                ; tone A only
        jsr psg_write
        ldx #8
        lda #$0F
        jsr psg_write
        lda #40
        jsr wait_frames
        ldx #11
        lda #175                ; envelope steps every 175 x 16 cycles
        jsr psg_write
        ldx #12
        lda #0
        jsr psg_write
        ldx #8
        lda #$10                ; tone A from the envelope
        jsr psg_write
        ldx #13
        lda #$0E                ; continue, attack, alternate: a triangle
        jsr psg_write
        lda #40
        jsr wait_frames
        ldx #6
        lda #$10
        jsr psg_write
        ldx #9
        lda #$0F
        jsr psg_write
        ldx #7
        lda #$2F                ; noise B only
        jsr psg_write
        rts
.endif

.if .defined(N163)
; A 32-step sine, two 4-bit samples a byte (low nibble first).
wave:   .byte $98, $BA, $DC, $EE, $FF, $EE, $DC, $BA
        .byte $67, $45, $23, $11, $00, $11, $23, $45
; Frequencies (18 bits) of channels 0-7 with eight channels on: each channel
; is updated once per 120 cycles, so f = F x 1789773 / (120 x 65536 x 32),
; 110 Hz x (channel + 1).
freq_lo: .byte <15467, <30934, <46401, <61868, <77335, <92802, <108269, <123736
freq_mid: .byte >15467, >30934, >46401, >61868, >77335, >92802, >108269, >123736
freq_hi: .byte ^15467, ^30934, ^46401, ^61868, ^77335, ^92802, ^108269, ^123736

play:   lda #$80                ; RAM address 0, auto-increment
        sta $F800
        ldx #0
:       lda wave,x
        sta $4800
        inx
        cpx #16
        bne :-
        lda #$80 | $78          ; channel 7 alone: updated every 15 cycles
        sta $F800
        lda #<7733              ; 7733 x 1789773 / (15 x 65536 x 32) = 440.0 Hz
        sta $4800
        lda #0
        sta $4800
        lda #>7733
        sta $4800
        lda #0
        sta $4800
        lda #$E0                ; length 32
        sta $4800
        lda #0
        sta $4800
        sta $4800               ; wave at 0
        lda #$0F                ; volume 15, one channel
        sta $4800
        lda #40
        jsr wait_frames
        lda #$80 | $40
        sta $F800
        ldx #0
:       lda freq_lo,x
        sta $4800
        lda #0
        sta $4800
        lda freq_mid,x
        sta $4800
        lda #0
        sta $4800
        lda freq_hi,x
        ora #$E0
        sta $4800
        lda #0
        sta $4800
        sta $4800
        lda #$07                ; volume 7 each
        cpx #7
        bne :+
        lda #$77                ; channel 7 carries the count: eight channels
:       sta $4800
        inx
        cpx #8
        bne :--
        rts
.endif

nmi:
irq:    rti

.segment "VECTORS"
        .word nmi, reset, irq
