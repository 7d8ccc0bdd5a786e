; A stand-in for the disk system's BIOS, written for the tests. At the level
; the drive sees it boots a disk the way the real one does: it waits for a
; disk, starts the motor, reads the disk-info block, the file count and every
; file's header and data block through $4030/$4031, loads the files whose ID
; is at most the disk's boot file code (CPU memory, or the picture unit's for
; file types 1 and 2), and jumps through the game's reset vector at $DFFC.
; NMI and IRQ go through the game's vectors at $DFFA and $DFFE.
;
; Zero page $F0-$FF is the loader's; $FE holds the block code it was waiting
; for when a block did not match or failed its CRC (then it stops).

dest    = $F0  ; destination pointer (2)
size    = $F2  ; bytes left (2)
files   = $F4  ; files left
boot    = $F5  ; boot file code
fid     = $F6  ; file ID
ftype   = $F7  ; file type
load    = $F8  ; 1 when the file is loaded
code    = $F9  ; block code expected
failed  = $FE

MOTOR_READ  = $25  ; motor on, read mode, no transfer reset, vertical mirroring
READ_BLOCK  = $65  ; ... and read/write start: the drive looks for the block mark
READ_CRC    = $75  ; ... and CRC control: the drive checks the block's CRC
MOTOR_OFF   = $26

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

  lda #1             ; disk-info block: keep the boot file code (byte 25)
  jsr begin_block
  ldx #1
info:
  jsr read_byte
  cpx #25
  bne :+
  sta boot
: inx
  cpx #56
  bne info
  jsr end_block

  lda #2             ; file count
  jsr begin_block
  jsr read_byte
  sta files
  jsr end_block

next_file:
  lda files
  bne :+
  jmp booted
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
