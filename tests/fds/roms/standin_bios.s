; A stand-in for the disk system's BIOS, written for the tests. At the level
; the drive sees it boots a disk the way the real one does: it waits for a
; disk, starts the motor, reads the disk-info block, the file count and every
; file's header and data block through $4030/$4031, loads the files whose ID
; is at most the disk's boot file code (CPU memory, or the picture unit's for
; file types 1 and 2), and jumps through the game's reset vector at $DFFC.
; A reset with the soft-reset marker set ($0102 = $35, $0103 = $AC: the game
; is in memory and asks to restart) skips the disk and jumps there at once.
; NMI and IRQ go through the game's vectors at $DFFA and $DFFE.
;
; A game loads from another side with JSR $E000: $00/$01 point at the 10-byte
; disk ID it wants (bytes 15-24 of the disk-info block; $FF matches any byte)
; and $02 is the highest file ID to load. The ID comparison is called from
; $E003, where the sidecar of this BIOS tells the automatic side handling to
; watch. A disk with another ID is refused: the BIOS waits until it is taken
; out and a disk is put in, then reads again.
;
; Zero page $F0-$FF is the loader's, $E0-$E9 the ID read from the disk; $FE
; holds the block code it was waiting for when a block did not match or failed
; its CRC (then it stops).

dest    = $F0  ; destination pointer (2)
size    = $F2  ; bytes left (2)
files   = $F4  ; files left
boot    = $F5  ; boot file code
fid     = $F6  ; file ID
ftype   = $F7  ; file type
load    = $F8  ; 1 when the file is loaded
code    = $F9  ; block code expected
failed  = $FE
idbuf   = $E0  ; the disk's ID (10)
want    = $00  ; the game's pointer to the ID it wants (2)
maxid   = $02  ; the highest file ID the game wants loaded

MOTOR_READ  = $25  ; motor on, read mode, no transfer reset, vertical mirroring
READ_BLOCK  = $65  ; ... and read/write start: the drive looks for the block mark
READ_CRC    = $75  ; ... and CRC control: the drive checks the block's CRC
MOTOR_OFF   = $26

.segment "ENTRY"
  jmp load_files     ; $E000
id_check:
  jsr compare_id     ; $E003: the disk-ID comparison
  rts

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $2000
  sta $2001
  sta failed
  lda #$83
  sta $4023          ; disk and sound registers on
  lda #MOTOR_OFF
  sta $4025
  lda $0102
  cmp #$35
  bne wait_disk
  lda $0103
  cmp #$AC
  bne wait_disk
  jmp ($DFFC)
wait_disk:
  lda $4032
  and #$01
  bne wait_disk
  lda #MOTOR_READ
  sta $4025
wait_ready:
  lda $4032
  and #$02
  bne wait_ready

  jsr read_info
  jsr read_files
  jmp booted

; Reads the disk-info block: its ID into idbuf, its boot file code into boot.
read_info:
  lda #1
  jsr begin_block
  ldx #1
info:
  jsr read_byte
  cpx #15
  bcc info_next
  cpx #25
  bcc info_id
  bne info_next
  sta boot
  jmp info_next
info_id:
  sta idbuf-15,x
info_next:
  inx
  cpx #56
  bne info
  jmp end_block

; Reads the file count and every file, loading those with an ID up to boot.
read_files:
  lda #2             ; file count
  jsr begin_block
  jsr read_byte
  sta files
  jsr end_block

next_file:
  lda files
  bne :+
  rts
:
  dec files
  lda #3             ; file header: number, ID, name, address, size, type
  jsr begin_block
  jsr read_byte
  jsr read_byte
  sta fid
  ldx #8
name:
  jsr read_byte
  dex
  bne name
  jsr read_byte
  sta dest
  jsr read_byte
  sta dest+1
  jsr read_byte
  sta size
  jsr read_byte
  sta size+1
  jsr read_byte
  sta ftype
  jsr end_block

  lda #4             ; file data
  jsr begin_block
  lda boot
  cmp fid            ; carry set when the ID is at most the boot code
  lda #0
  rol a
  sta load
  lda ftype
  beq data
  lda dest+1
  sta $2006
  lda dest
  sta $2006
data:
  lda size
  ora size+1
  beq data_done
  jsr read_byte
  ldx load
  beq counted
  ldx ftype
  bne to_ppu
  ldy #0
  sta (dest),y
  inc dest
  bne counted
  inc dest+1
  jmp counted
to_ppu:
  sta $2007
counted:
  lda size
  bne :+
  dec size+1
: dec size
  jmp data
data_done:
  jsr end_block
  jmp next_file

booted:
  lda #MOTOR_OFF
  sta $4025
  jmp ($DFFC)

; The game's call: wait for the disk it asks for and load its files.
load_files:
  lda #MOTOR_OFF
  sta $4025
: lda $4032          ; a disk in the drive
  and #$01
  bne :-
  lda #MOTOR_READ
  sta $4025
: lda $4032
  and #$02
  bne :-
  jsr read_info
  jsr id_check
  beq right_disk
  lda #MOTOR_OFF     ; the wrong disk: wait until it is taken out
  sta $4025
: lda $4032
  and #$01
  beq :-
  jmp load_files
right_disk:
  lda maxid
  sta boot
  jsr read_files
  lda #MOTOR_OFF
  sta $4025
  rts

; A = 0 when the disk's ID matches the one the game wants.
compare_id:
  ldy #0
: lda (want),y
  cmp #$FF
  beq :+
  cmp idbuf,y
  bne id_differs
: iny
  cpy #10
  bne :--
  lda #0
  rts
id_differs:
  lda #1
  rts

; Waits for the block mark, then reads the block code; A = the code expected.
begin_block:
  sta code
  lda #READ_BLOCK
  sta $4025
  jsr read_byte      ; the mark
  jsr read_byte
  cmp code
  bne fail
  rts

; Reads the two CRC bytes, lets the drive check the CRC at the next byte,
; then returns the drive to the gap.
end_block:
  jsr read_byte
  jsr read_byte
  lda #READ_CRC
  sta $4025
  jsr read_byte
  lda $4030
  and #$10
  bne fail
  lda #MOTOR_READ
  sta $4025
  ldy #80            ; let a gap byte pass (over 150 cycles)
: dey
  bne :-
  rts

; The next byte from the drive (X and Y kept).
read_byte:
  lda $4030
  and #$02
  beq read_byte
  lda $4031
  rts

fail:
  lda code
  sta failed
  lda #MOTOR_OFF
  sta $4025
: jmp :-

nmi:
  jmp ($DFFA)
irq:
  jmp ($DFFE)

.segment "VECTORS"
  .word nmi, reset, irq
