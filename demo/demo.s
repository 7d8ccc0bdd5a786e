; Demo cartridge: a small MMC3 program that shows bouncing sprites and a
; convoy of twelve on one line over a playfield that scrolls two pixels every
; other frame above a fixed status bar, beeps, plays a DMC sample and follows
; the pad. The status bar carries its title and the keys that drive it.
; Before it starts it checks itself and reports like blargg's test ROMs at
; $6000 (status $80 while running, 0 passed, else the failing check), with
; the signature $DE $B0 $61 at $6001 and a text from $6004.
;
; It is also the native-code generator's proof: its code sits in the same
; 4 KB banks and CPU pages as the game's and contains what the generator must
; get right: instructions spilling into the next page at a switchable and at
; fixed page ends, a branch into the middle of another instruction, a (zp),Y
; store that reaches $8000 on one iteration, constant MMC3 register stores and
; the RTI in the fixed banks, JSR/RTS within and across windows, indexed page
; crossings, OAM DMA, a DMC sample from a switchable bank, a scanline-IRQ
; raster split, the controller, RAM code and an indirect jump.
;
; Labels named ns_BB_* are extra entry points for the generator: BB is the
; 4 KB bank (hex) they live in. The build turns them into its seed file.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
SNDCHN    = $4015
JOY1      = $4016
MMC3_SEL  = $8000       ; bank select (mode 0, no CHR inversion: $00-$07)
MMC3_DATA = $8001
MMC3_MIR  = $A000
MMC3_WRAM = $A001
MMC3_LAT  = $C000
MMC3_RLD  = $C001
MMC3_OFF  = $E000
MMC3_ON   = $E001

STATUS    = $6000
oam       = $0200       ; sprite page for OAM DMA
ramcode   = $0700       ; routine copied into RAM and run on the interpreter

SPLIT_LINE = 191        ; the IRQ fires at the end of this scanline: the status bar below
NSPR       = 8
NROW       = 12         ; the convoy: more sprites on one line than the console draws
ROW_Y      = 150
NT_STATUS  = $2000 + 24 * 32 ; first name-table row under the raster split

; Selects 8 KB bank \n for the switchable $8000 (reg 6) or $A000 (reg 7) page.
.macro setbank reg, n
        lda #reg
        sta MMC3_SEL
        lda #n
        sta MMC3_DATA
.endmacro

.segment "HEADER"
        .byte "NES", $1A
        .byte 8                 ; 8 x 16 KB program ROM
        .byte 1                 ; 1 x 8 KB character ROM
        .byte $40               ; mapper 4, horizontal mirroring bit unused by MMC3, no battery
        .byte $00
        .res 8, 0

.segment "ZEROPAGE"
frame:     .res 1
nmi_done:  .res 1
pad:       .res 1
pad_prev:  .res 1
ptr:       .res 2
err:       .res 1
tmp:       .res 1
scroll_x:  .res 1
split_x:   .res 1
color:     .res 1
jvec:      .res 2
acc:       .res 1
spr_x:     .res NSPR
spr_y:     .res NSPR
spr_dx:    .res NSPR
spr_dy:    .res NSPR
row_x:     .res 1
zp_ad = $AD                     ; $AD and $AE: what the spilling LDA $AD,X reads
zp_ae = $AE
zp_d0 = $D0                     ; written by the STA $00D0 that spills into $E000

.segment "BSS"
counter42a = $042A              ; decremented by the DEC $042A that spills into $F000

; ---------------------------------------------------------------------------
; 8 KB bank 4 at $8000: 4 KB banks 8 and 9.
.segment "BANK04"
; Sum of 64 bytes read with LDA abs,Y across a 256-byte page boundary.
ns_08_sum_cross:
        lda #0
        ldy #$E0
@loop:  clc
        adc ramp+$10,y          ; crosses into the next page for y >= $F0
        iny
        cpy #$20
        bne @loop
        sta acc
        rts
ramp:
        .repeat 256, i
        .byte i
        .endrepeat
        .repeat 64, i
        .byte i
        .endrepeat

; The spilling instruction: LDA $AD,X at $9FFF, its operand in the first byte
; of whatever bank is at $A000 ($AD in bank 10, $AE in bank 18).
.segment "B09TAIL"
ns_09_spill:
        nop                     ; $9FFC
        ldx #0                  ; $9FFD
        .byte $B5               ; $9FFF: LDA zp,X

; 8 KB bank 5 at $A000: 4 KB banks 10 and 11.
.segment "BANK05"
        .byte $AD               ; $A000: operand of the spilling LDA
ns_0A_after_spill:
        rts                     ; $A001
; Nested calls in bank 11 ($B000): JSR within the window, then back.
ns_0A_nest:
        lda #1
        jsr @double
        jsr @double
        jsr ns_0B_add3          ; another window of the same page
        rts
@double:
        asl a
        rts

.segment "BANK05B"
ns_0B_add3:                     ; $B000
        clc
        adc #3
        rts

; ---------------------------------------------------------------------------
; 8 KB bank 8 at $8000: 4 KB bank 16 moves the bouncing sprites.
.segment "BANK08"
ns_10_bounce:
        ldx #1
@next:  lda spr_x,x
        clc
        adc spr_dx,x
        sta spr_x,x
        cmp #8
        bcc @flipx
        cmp #240
        bcc @ydir
@flipx: lda spr_dx,x
        eor #$FF
        clc
        adc #1
        sta spr_dx,x
@ydir:  lda spr_y,x
        clc
        adc spr_dy,x
        sta spr_y,x
        cmp #16
        bcc @flipy
        cmp #216
        bcc @done
@flipy: lda spr_dy,x
        eor #$FF
        clc
        adc #1
        sta spr_dy,x
@done:  inx
        cpx #NSPR
        bne @next
        rts

; 8 KB bank 9 at $A000: 4 KB banks 18 and 19.
.segment "BANK09"
        .byte $AE               ; $A000: what the LDA at $9FFF reads with bank 18 here
ns_12_after_spill:
        rts                     ; $A001
; A branch into the middle of another instruction: the first pass jumps to
; the operand byte of LDA #$E8 and runs it as INX.
ns_12_mid:
        ldx #0
        ldy #0
@again: iny
        cpy #2
        beq @inner + 1          ; second pass: into the operand byte
@inner: lda #$E8                ; $A9 $E8: the $E8 alone is INX
        cpy #2
        bne @again
        rts                     ; x = 1, a = $E8

; ---------------------------------------------------------------------------
; 8 KB bank 10 at $8000: 4 KB bank 20 cycles the colour and scrolls: the
; camera steps two pixels on even frames, the convoy two on odd ones.
.segment "BANK10"
ns_14_scroll:
        lda frame
        lsr a
        bcs @convoy
        inc scroll_x
        inc scroll_x
        bcc @colour             ; INC leaves the carry clear
@convoy:
        inc row_x
        inc row_x
@colour:
        lda frame
        and #$07
        bne @keep
        lda color
        clc
        adc #$01
        cmp #$0D
        bcc @ok
        lda #$01
@ok:    sta color
@keep:  rts

; ---------------------------------------------------------------------------
; 8 KB bank 12 at $8000: 4 KB banks 24 and 25. The DMC plays its first bytes
; from $C000 when bank 12 is mapped there in program mode 1.
.segment "BANK12"
dmc_sample:
        .byte $00, $FF, $00, $FF, $0F, $F0, $0F, $F0, $33, $CC, $33, $CC, $55, $AA, $55, $AA, $FF
ns_18_jmp_spill:
        lda #0
        jmp $8FFF               ; on to the JMP whose operand lies in bank 25

.segment "B24TAIL"
        .byte $4C               ; $8FFF: JMP $9006, operand at $9000-$9001

.segment "BANK12B"
        .byte $06, $90          ; $9000
        .byte $EA, $EA, $EA, $EA
ns_19_jmp_target:               ; $9006
        lda #$24
        rts

; 8 KB bank 13 at $A000: 4 KB banks 26 and 27. Beep on the pad's A button and
; every 32 frames.
.segment "BANK13"
ns_1A_sound:
        lda pad
        eor pad_prev
        and pad
        and #$80
        bne @beep
        lda frame
        and #$1F
        bne @quiet
        lda frame
        lsr a
        lsr a
        and #$38
        ora #$40
        bne @tone
@beep:  lda #$30
@tone:  sta tmp
        lda #$8C
        sta $4000
        lda #$00
        sta $4001
        lda tmp
        sta $4002
        lda #$10
        sta $4003
@quiet: rts

; ---------------------------------------------------------------------------
; 8 KB bank 14 at $C000 (fixed in mode 0): 4 KB banks 28 and 29.
.segment "BANK14"
; Stores A through (ptr),Y for y = 0..$10 with ptr = $7FF0: the last store
; reaches $8000 (bank select), which must end the native run.
ns_1C_zpy_store:
        lda #$F0
        sta ptr
        lda #$7F
        sta ptr+1
        ldy #0
        lda #$06
@loop:  sta (ptr),y
        iny
        cpy #$11
        bne @loop
        rts

; Copies sprite state into the OAM page.
ns_1C_build_oam:
        ldx #0
        ldy #0
@spr:   lda spr_y,x
        sta oam,y
        lda #3
        sta oam+1,y
        txa
        and #3
        sta oam+2,y
        lda spr_x,x
        sta oam+3,y
        iny
        iny
        iny
        iny
        inx
        cpx #NSPR
        bne @spr
        ldx #0
@row:   lda #ROW_Y
        sta oam,y
        lda #3
        sta oam+1,y
        lda #2
        sta oam+2,y
        txa
        asl a
        asl a
        asl a
        asl a
        adc row_x               ; carry clear: x * 16 is below 256
        sta oam+3,y
        iny
        iny
        iny
        iny
        inx
        cpx #NROW
        bne @row
        rts

; Pad moves sprite 0.
ns_1C_steer:
        lda pad
        lsr a
        bcc :+
        inc spr_x               ; right
:       lsr a
        bcc :+
        dec spr_x               ; left
:       lsr a
        bcc :+
        inc spr_y               ; down
:       lsr a
        bcc :+
        dec spr_y               ; up
:       rts

; STA $00D0 at $DFFE spills its last byte into $E000 (fixed bank 30).
.segment "B29TAIL"
ns_1D_spill:
        lda #$5A                ; $DFF9
        ldx #0                  ; $DFFB
        nop                     ; $DFFD
        .byte $8D, $D0          ; $DFFE: STA $00D0

; ---------------------------------------------------------------------------
; 8 KB bank 15 at $E000 (fixed): 4 KB banks 30 and 31.
.segment "BANK15"
        .byte $00               ; $E000: last byte of the STA at $DFFE
ns_1E_after_spill:
        rts                     ; $E001

nmi:
        pha
        txa
        pha
        tya
        pha
        lda #0
        sta OAMADDR
        lda #>oam
        sta OAMDMA              ; OAM DMA: no exit from native code
        lda PPUSTATUS
        lda #$3F
        sta PPUADDR
        lda #$01
        sta PPUADDR
        lda color
        ora #$10
        sta PPUDATA
        lda scroll_x
        sta PPUSCROLL
        lda #0
        sta PPUSCROLL
        lda #$88
        sta PPUCTRL
        ; scanline IRQ for the raster split
        lda #SPLIT_LINE
        sta MMC3_LAT
        sta MMC3_RLD
        sta MMC3_ON
        inc frame
        lda #1
        sta nmi_done
        pla
        tay
        pla
        tax
        pla
        rti

irq:
        pha
        sta MMC3_OFF            ; acknowledge and disable
        lda split_x
        sta PPUSCROLL
        lda #0
        sta PPUSCROLL
        lda #$89                ; the status bar from the other nametable: its own fixed position
        sta PPUCTRL
        pla
        rti

; The indirect jump of the self-check lands here.
ns_1E_ijmp_target:
        lda #$77
        sta tmp
        jmp ns_1F_ijmp_back

.segment "TBL30"
; 256-byte table at $EC64: LDA $EC64,X crosses into $ED00 for x >= $9C.
tbl30:
        .repeat 256, i
        .byte (i * 7) & $FF
        .endrepeat

; DEC $042A at $EFFE spills its last byte into $F000 (fixed bank 31).
.segment "B30TAIL"
ns_1E_spill:
        lda #$10                ; $EFF9
        sta counter42a          ; $EFFB
        .byte $CE, $2A          ; $EFFE: DEC $042A

.segment "BANK15B"
        .byte $04               ; $F000
ns_1F_after_spill:
        rts                     ; $F001

; Sum of tbl30[x] for x = $90..$AF, crossing $ED00 at x = $9C.
ns_1F_tbl_sum:
        lda #0
        ldx #$90
@loop:  clc
        adc tbl30,x
        inx
        cpx #$B0
        bne @loop
        rts

fail:
        sta err
        sta STATUS
        ldx #0
@t:     lda failed_text,x
        sta STATUS+4,x
        beq @h
        inx
        bne @t
@h:     jmp main_setup

failed_text: .byte "Failed", $0A, 0
passed_text: .byte "Passed", $0A, 0

ramcode_rom:
        inc acc                 ; $E6 acc
        lda acc
        rts
ramcode_end:

read_pad:
        lda pad
        sta pad_prev
        lda #1
        sta JOY1
        sta pad
        lsr a
        sta JOY1
@bit:   lda JOY1
        lsr a
        rol pad
        bcc @bit
        rts

; The DMC plays 17 bytes from $C000 with bank 12 mapped there (program mode
; 1 swaps $8000 and $C000), then mode 0 comes back. Runs from $E000-$FFFF,
; which no mode changes.
play_dmc:
        lda #$46
        sta MMC3_SEL
        lda #12
        sta MMC3_DATA
        lda #$0F
        sta $4010
        lda #$00
        sta $4012
        lda #$01
        sta $4013
        lda #$1F
        sta SNDCHN
@wait:  lda SNDCHN
        and #$10
        bne @wait
        lda #$06
        sta MMC3_SEL
        lda #4
        sta MMC3_DATA
        rts

; Blanks the status-bar rows of nametable 0 and writes the title lines there,
; so the picture says what it is and how to drive it. Rendering is off.
; Text bytes are ASCII, which is also their tile number in the font.
draw_title:
        lda #>NT_STATUS
        sta PPUADDR
        lda #<NT_STATUS
        sta PPUADDR
        lda #0
        ldx #6*32               ; rows 24-29
@clr:   sta PPUDATA
        dex
        bne @clr
@line:  lda title_text,x        ; name-table address, high byte first; 0 ends
        beq @done
        sta PPUADDR
        inx
        lda title_text,x
        sta PPUADDR
        inx
@ch:    lda title_text,x
        inx
        tay
        beq @line
        sta PPUDATA
        bne @ch                 ; always: the byte was not 0
@done:  rts

.macro text_line row, col, str
        .byte >($2000 + row * 32 + col), <($2000 + row * 32 + col), str, 0
.endmacro
title_text:
        text_line 25, 3, "CINDERFIST2 DEMO CARTRIDGE"
        text_line 27, 2, "ARROWS/D-PAD MOVE  Z/A BEEPS"
        .byte 0

; ---------------------------------------------------------------------------
; Reset, self-checks and the main loop live in the last quarter of bank 31,
; so calls to the routines above cross windows.
.segment "B31HI"
reset:
        sei
        cld
        ldx #$FF
        txs
        inx
        stx PPUCTRL
        stx PPUMASK
        stx $4010
        lda #$40
        sta $4017
        bit PPUSTATUS
@vbl1:  bit PPUSTATUS
        bpl @vbl1
        lda #0
        tax
@clr:   sta $00,x
        sta $0300,x
        sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $0700,x
        inx
        bne @clr
        lda #$F0
@hide:  sta oam,x
        inx
        bne @hide
@vbl2:  bit PPUSTATUS
        bpl @vbl2

        ; MMC3: horizontal mirroring (the scroll wraps onto the same picture),
        ; work RAM on, CHR 1:1, program banks 4 and 5.
        ldx #0
@regs:  stx MMC3_SEL
        lda bank_init,x
        sta MMC3_DATA
        inx
        cpx #8
        bne @regs
        lda #1
        sta MMC3_MIR
        lda #$80
        sta MMC3_WRAM
        sta MMC3_OFF

        lda #$80
        sta STATUS
        lda #$DE
        sta STATUS+1
        lda #$B0
        sta STATUS+2
        lda #$61
        sta STATUS+3
        lda #0
        sta STATUS+4

; --- self-checks; each failure stores its number ---
        ; 2: the spilling LDA with bank 10 at $A000 (runs natively)
        lda #$37
        sta zp_ad
        lda #$38
        sta zp_ae
        jsr ns_09_spill
        cmp #$37
        beq :+
        lda #2
        jmp fail
        ; 3: the same instruction with bank 18 at $A000 reads $AE instead
:       setbank 7, 9
        jsr ns_09_spill
        cmp #$38
        beq :+
        lda #3
        jmp fail
:       setbank 7, 5
        ; 4: STA $00D0 spilling into fixed bank 30
        jsr ns_1D_spill
        lda zp_d0
        cmp #$5A
        beq :+
        lda #4
        jmp fail
        ; 5: DEC $042A spilling into fixed bank 31
:       jsr ns_1E_spill
        lda counter42a
        cmp #$0F
        beq :+
        lda #5
        jmp fail
        ; 6: JMP $9006 spilling two bytes into bank 25
:       setbank 6, 12
        jsr ns_18_jmp_spill
        cmp #$24
        beq :+
        lda #6
        jmp fail
        ; 7: branch into the middle of an instruction
:       setbank 7, 9
        jsr ns_12_mid
        cpx #1
        bne @f7
        cmp #$E8
        beq :+
@f7:    lda #7
        jmp fail
        ; 8: (zp),Y stores reaching $8000
:       jsr ns_1C_zpy_store
        lda $7FFF
        cmp #$06
        beq :+
        lda #8
        jmp fail
:       setbank 6, 4
        setbank 7, 5
        ; 9: indexed reads across pages, abs,Y and abs,X
        jsr ns_08_sum_cross
        lda acc
        cmp #$E0                ; ($F0..$FF) + ($00..$0F) + ($10..$2F) = $13E0
        beq :+
        lda #9
        jmp fail
:       jsr ns_1F_tbl_sum
        cmp #<(7 * ($90 + $AF) * 16)
        beq :+
        lda #9
        jmp fail
        ; 10: nested calls within and across windows: ((1*2)*2)+3
:       jsr ns_0A_nest
        cmp #7
        beq :+
        lda #10
        jmp fail
        ; 11: RAM code runs on the interpreter
:       ldx #ramcode_end - ramcode_rom - 1
@copy:  lda ramcode_rom,x
        sta ramcode,x
        dex
        bpl @copy
        lda #$41
        sta acc
        jsr ramcode
        cmp #$42
        beq :+
        lda #11
        jmp fail
        ; 12: indirect jump
:       lda #<ns_1E_ijmp_target
        sta jvec
        lda #>ns_1E_ijmp_target
        sta jvec+1
        lda #0
        sta tmp
        jmp (jvec)
ns_1F_ijmp_back:
        lda tmp
        cmp #$77
        beq :+
        lda #12
        jmp fail
        ; 13: ADC and SBC flags
:       lda #$50
        clc
        adc #$50
        bvc @f13
        bcs @f13
        cmp #$A0
        bne @f13
        lda #$50
        sec
        sbc #$F0
        bvs @f13
        bcs @f13
        cmp #$60
        beq :+
@f13:   lda #13
        jmp fail
:       lda #0
        sta STATUS
        ldx #0
@t:     lda passed_text,x
        sta STATUS+4,x
        beq main_setup
        inx
        bne @t

; --- picture and main loop ---
main_setup:
        setbank 6, 4
        setbank 7, 5
        lda #$3F
        sta PPUADDR
        lda #$00
        sta PPUADDR
        ldx #0
@pal:   lda palette,x
        sta PPUDATA
        inx
        cpx #32
        bne @pal
        ; nametable 0: a 2x2-tile checker of two tiles
        lda #$20
        sta PPUADDR
        lda #$00
        sta PPUADDR
        ldy #0
@row:   ldx #0
@col:   tya
        lsr a
        sta tmp
        txa
        lsr a
        eor tmp
        and #1
        clc
        adc #1
        sta PPUDATA
        inx
        cpx #32
        bne @col
        iny
        cpy #30
        bne @row
        ldx #0
@attr:  txa
        and #$18
        lsr a
        lsr a
        lsr a
        tay
        lda attr_bytes,y
        sta PPUDATA
        inx
        cpx #64
        bne @attr
        jsr draw_title
        ; sprites start spread out with different speeds
        ldx #0
@init:  txa
        asl a
        asl a
        asl a
        asl a
        adc #40
        sta spr_x,x
        sta spr_y,x
        txa
        and #3
        clc
        adc #1
        sta spr_dx,x
        txa
        lsr a
        and #1
        adc #1
        sta spr_dy,x
        inx
        cpx #NSPR
        bne @init
        lda #$0F
        sta SNDCHN
        lda #1
        sta color
        lda #$88
        sta PPUCTRL
        lda #$1E
        sta PPUMASK
        cli

main_loop:
        lda nmi_done
        beq main_loop
        lda #0
        sta nmi_done
        jsr read_pad
        jsr ns_1C_steer
        setbank 6, 8
        jsr ns_10_bounce
        setbank 6, 10
        jsr ns_14_scroll
        setbank 7, 13
        jsr ns_1A_sound
        setbank 6, 4
        setbank 7, 5
        jsr ns_1C_build_oam
        lda frame
        and #$3F
        cmp #$20
        bne main_loop
        jsr play_dmc
        jmp main_loop

bank_init:   .byte 0, 2, 4, 5, 6, 7, 4, 5
attr_bytes:  .byte $00, $55, $AA, $FF
palette:
        .byte $0F, $11, $21, $31,  $0F, $16, $26, $36,  $0F, $19, $29, $39,  $0F, $13, $23, $33
        .byte $0F, $30, $27, $16,  $0F, $30, $2A, $1A,  $0F, $30, $21, $12,  $0F, $30, $25, $15

.segment "VECTORS"
        .word nmi, reset, irq

; ---------------------------------------------------------------------------
.segment "CHARS"
; A 5x7 font, one glyph per row list (bit 4 = left column), drawn in colour 3
; (both planes) with a one-pixel margin on the left and a blank bottom row.
.macro glyph r0, r1, r2, r3, r4, r5, r6
        .byte (r0) << 2, (r1) << 2, (r2) << 2, (r3) << 2, (r4) << 2, (r5) << 2, (r6) << 2, 0
        .byte (r0) << 2, (r1) << 2, (r2) << 2, (r3) << 2, (r4) << 2, (r5) << 2, (r6) << 2, 0
.endmacro
.define BLANK glyph 0, 0, 0, 0, 0, 0, 0
FONT_FIRST = $20                ; ' ': tile number = ASCII code
FONT_LAST  = $5A                ; 'Z'
.macro font
        BLANK                                                                       ; ' '
        glyph %00100, %00100, %00100, %00100, %00100, %00000, %00100                ; !
        BLANK                                                                       ; "
        BLANK                                                                       ; #
        BLANK                                                                       ; $
        BLANK                                                                       ; %
        BLANK                                                                       ; &
        glyph %00100, %00100, %01000, %00000, %00000, %00000, %00000                ; '
        glyph %00010, %00100, %01000, %01000, %01000, %00100, %00010                ; (
        glyph %01000, %00100, %00010, %00010, %00010, %00100, %01000                ; )
        BLANK                                                                       ; *
        glyph %00000, %00100, %00100, %11111, %00100, %00100, %00000                ; +
        glyph %00000, %00000, %00000, %00000, %01100, %00100, %01000                ; ,
        glyph %00000, %00000, %00000, %11111, %00000, %00000, %00000                ; -
        glyph %00000, %00000, %00000, %00000, %00000, %01100, %01100                ; .
        glyph %00001, %00010, %00010, %00100, %01000, %01000, %10000                ; /
        glyph %01110, %10001, %10011, %10101, %11001, %10001, %01110                ; 0
        glyph %00100, %01100, %00100, %00100, %00100, %00100, %01110                ; 1
        glyph %01110, %10001, %00001, %00110, %01000, %10000, %11111                ; 2
        glyph %11111, %00010, %00100, %00010, %00001, %10001, %01110                ; 3
        glyph %00010, %00110, %01010, %10010, %11111, %00010, %00010                ; 4
        glyph %11111, %10000, %11110, %00001, %00001, %10001, %01110                ; 5
        glyph %00110, %01000, %10000, %11110, %10001, %10001, %01110                ; 6
        glyph %11111, %00001, %00010, %00100, %01000, %01000, %01000                ; 7
        glyph %01110, %10001, %10001, %01110, %10001, %10001, %01110                ; 8
        glyph %01110, %10001, %10001, %01111, %00001, %00010, %01100                ; 9
        glyph %00000, %01100, %01100, %00000, %01100, %01100, %00000                ; :
        BLANK                                                                       ; ;
        BLANK                                                                       ; <
        glyph %00000, %00000, %11111, %00000, %11111, %00000, %00000                ; =
        BLANK                                                                       ; >
        glyph %01110, %10001, %00001, %00010, %00100, %00000, %00100                ; ?
        BLANK                                                                       ; @
        glyph %01110, %10001, %10001, %11111, %10001, %10001, %10001                ; A
        glyph %11110, %10001, %10001, %11110, %10001, %10001, %11110                ; B
        glyph %01110, %10001, %10000, %10000, %10000, %10001, %01110                ; C
        glyph %11100, %10010, %10001, %10001, %10001, %10010, %11100                ; D
        glyph %11111, %10000, %10000, %11110, %10000, %10000, %11111                ; E
        glyph %11111, %10000, %10000, %11110, %10000, %10000, %10000                ; F
        glyph %01110, %10001, %10000, %10111, %10001, %10001, %01111                ; G
        glyph %10001, %10001, %10001, %11111, %10001, %10001, %10001                ; H
        glyph %01110, %00100, %00100, %00100, %00100, %00100, %01110                ; I
        glyph %00111, %00010, %00010, %00010, %00010, %10010, %01100                ; J
        glyph %10001, %10010, %10100, %11000, %10100, %10010, %10001                ; K
        glyph %10000, %10000, %10000, %10000, %10000, %10000, %11111                ; L
        glyph %10001, %11011, %10101, %10101, %10001, %10001, %10001                ; M
        glyph %10001, %10001, %11001, %10101, %10011, %10001, %10001                ; N
        glyph %01110, %10001, %10001, %10001, %10001, %10001, %01110                ; O
        glyph %11110, %10001, %10001, %11110, %10000, %10000, %10000                ; P
        glyph %01110, %10001, %10001, %10001, %10101, %10010, %01101                ; Q
        glyph %11110, %10001, %10001, %11110, %10100, %10010, %10001                ; R
        glyph %01111, %10000, %10000, %01110, %00001, %00001, %11110                ; S
        glyph %11111, %00100, %00100, %00100, %00100, %00100, %00100                ; T
        glyph %10001, %10001, %10001, %10001, %10001, %10001, %01110                ; U
        glyph %10001, %10001, %10001, %10001, %10001, %01010, %00100                ; V
        glyph %10001, %10001, %10001, %10101, %10101, %10101, %01010                ; W
        glyph %10001, %10001, %01010, %00100, %01010, %10001, %10001                ; X
        glyph %10001, %10001, %10001, %01010, %00100, %00100, %00100                ; Y
        glyph %11111, %00001, %00010, %00100, %01000, %10000, %11111                ; Z
.endmacro
.macro tiles
        .res 16, 0                                              ; 0: blank
        .byte $81, $42, $24, $18, $18, $24, $42, $81            ; 1: cross in a frame
        .byte $FF, $81, $81, $81, $81, $81, $81, $FF
        .byte $FF, $80, $80, $80, $FF, $08, $08, $08            ; 2: bricks
        .byte $00, $7F, $7F, $7F, $00, $F7, $F7, $F7
        .byte $3C, $7E, $FF, $FF, $FF, $FF, $7E, $3C            ; 3: ball
        .byte $00, $18, $3C, $7E, $7E, $3C, $18, $00
        .res FONT_FIRST * 16 - 64, 0
        font
        .res $1000 - (FONT_LAST + 1) * 16, 0
.endmacro
        tiles                   ; background table $0000
        tiles                   ; sprite table $1000
