// Expansion sound of the cartridge boards, as the audio unit's mixer sees it.
#pragma once
#include <cstdint>

// The board's expansion sample for this mixer step (0 for boards without sound).
double cyc_expaudio_sample();
// A write to a sound register: MMC5 $5000-$5015, VRC6 $9000-$B002 (the address
// comes with the register index already decoded, so board 26's swapped lines
// arrive as board 24's), VRC7 $9010/$9030 (only while the chip is not muted),
// Sunsoft 5B $C000-$FFFF (address and data port). Namco 163 $4800-$4FFF and
// $F800-$FFFF arrive after the board has stored them: its sound RAM (the first
// 128 bytes of exram) and the port address are the board's own registers.
void cyc_expaudio_write(uint16_t address, uint8_t value);
// The sound chip's clock in the board's M2 tick: MMC5 after its timer, VRC6
// and VRC7 before their IRQ counter, Namco 163 and FME-7 after theirs.
void cyc_expaudio_m2_tick();
// VRC7 $E000 bit 6 rising: the FM synthesiser is recreated.
void cyc_expaudio_vrc7_recreate();
