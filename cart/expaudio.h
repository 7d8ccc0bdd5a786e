// Expansion sound of the cartridge boards: the MMC5's pulses and PCM level,
// the VRC6's pulses and sawtooth, the Sunsoft 5B's tone, noise and envelope
// channels, the Namco 163's time-multiplexed wavetable channels and the VRC7's
// FM synthesiser (fm_synth.h). Every chip's state lives in the cartridge
// record, except the VRC7's FM core object, which this unit owns.
#pragma once
#include <cstdint>

struct CycFm;

// The board's expansion sample for this mixer step (0 for boards without sound),
// scaled by the chip's fixed weight against the audio unit's own channels.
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
// MMC5 PCM read mode: a CPU read of $8000-$BFFF and the value read.
void cyc_expaudio_mmc5_pcm_read(uint16_t address, uint8_t value);
// VRC7 $E000 bit 6 rising: the FM synthesiser is reset in place.
void cyc_expaudio_vrc7_recreate();

// --- VRC7 FM core ---
// create 1 (every board power-on): drops the core and, on board 85, makes a
// new one; create 0: resets the existing core in place, keeping its vibrato
// phase. Either way the core is set up as a VRC7 (tone set, six channels) and
// the VRC7 register shadow, address latch and output are cleared. When no
// core can be made the VRC7 plays silent, and says so once on stderr.
void cyc_vrc7_core_create(uint8_t create);
// After a save state has restored the record: the core restarts from reset
// and hears the register shadow again ($00-$07, $0F, $10-$15, $20-$25, $30-$35).
void cyc_vrc7_core_rebuild();
// Machine checkpoints copy the whole core (plain data, no pointers): its size
// while a core exists, else 0; save and load do nothing without a core.
uint64_t cyc_vrc7_core_state_size();
void cyc_vrc7_core_state_save(uint8_t* out);
void cyc_vrc7_core_state_load(const uint8_t* in);
// The live core, or null (the digest reads its fields; tests look inside).
CycFm* cyc_vrc7_core();
