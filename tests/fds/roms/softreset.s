; Boot file that restarts itself the way public disk programs do: it sets the
; BIOS's soft-reset marker ($0102 = $35, $0103 = $AC) and jumps through the
; console's reset vector. A BIOS that honours the marker comes back through the
; disk's reset vector without reading the disk; one that boots the disk again
; reloads this file, which clears `stage` and starts over.
;   $0310 counts the starts from a freshly loaded file;
;   $0311 = $5A once the program came back with its work RAM kept.

.segment "CODE"
start:
  lda stage
  bne came_back
  inc $0310
  lda #1
  sta stage
  lda #$35
  sta $0102
  lda #$AC
  sta $0103
  jmp ($FFFC)
came_back:
  lda #$5A
  sta $0311
forever:
  jmp forever

stage:
  .byte 0
