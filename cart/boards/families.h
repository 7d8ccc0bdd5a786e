// Entry points of the board families, called by the dispatch in cart/board.cpp.
#pragma once
#include <cstdint>

struct CycEeprom;

// MMC3 family: 4, 118, 119 and the Namco 118 / DxROM boards 88, 95, 154, 206.
void cyc_mmc3_power_on();
void cyc_mmc3_sync();
void cyc_mmc3_write(uint16_t address, uint8_t value);
// Follows PPU A12; true on a rising edge after A12 stayed low for at least three
// CPU cycles (the M2-based edge filter of the MMC3 and the chips modelled on it).
bool cyc_a12_filtered_rise(uint16_t address);
void cyc_mmc3_a12_watch(uint16_t address);
// CPU cycles, at most budget, a batch may run before the counter's interrupt could rise.
uint64_t cyc_mmc3_batch_room(uint64_t budget);

// MMC1 family: 1, 155.
void cyc_mmc1_power_on();
void cyc_mmc1_sync();
void cyc_mmc1_write(uint16_t address, uint8_t value);
void cyc_mmc1_a12_watch(uint16_t address);

// MMC2 (9) and MMC4 (10).
void cyc_mmc24_power_on();
void cyc_mmc24_write(uint16_t address, uint8_t value);
void cyc_mmc24_chr_update();
void cyc_mmc24_latch_check();

// Discrete and simple boards.
void cyc_discrete_power_on();  // also every board without a listed state
// Registers below $8000; returns whether the board claimed the write.
bool cyc_discrete_write_low(uint16_t address, uint8_t value);
void cyc_discrete_write(uint16_t address, uint8_t value);  // $8000-$FFFF
void cyc_discrete_ntdec_write(uint16_t address, uint8_t value);
void cyc_discrete_ntdec_tick();
void cyc_discrete_oeka_watch(uint16_t address);
void cyc_discrete_sync_228();
// Value after a bus conflict with the byte the CPU would read at the address.
uint8_t cyc_bus_conflict(uint16_t address, uint8_t value);

// Cycle and scanline counters of the other families (cycle_counters.cpp).
void cyc_counter_m2_tick();
void cyc_counter_a12_watch(uint16_t address);
// The CYC_MMC3_TRACE line after an MMC3-family counter clock.
void cyc_mmc3_trace_clock(uint16_t address);

// Konami VRC family: 21-26, 73, 75, 85 (vrc.cpp).
bool cyc_vrc2_mode();  // board 22, or 23 / 25 with submapper 3
void cyc_vrc_power_on();
void cyc_vrc_sync();
void cyc_vrc_write(uint16_t address, uint8_t value);  // $8000-$FFFF
// $6000-$7FFF of VRC2/VRC4; `common` is the board framework's work RAM write or read.
void cyc_vrc_wram_write(uint16_t address, uint8_t value, void (*common)(uint16_t, uint8_t));
bool cyc_vrc_wram_read(uint16_t address, uint8_t* value, bool (*common)(uint16_t, uint8_t*));
// The 1 KB CHR bank VRC6 shows at nametable n (0-3) when nametables come from CHR.
uint16_t cyc_board_vrc6_nametable_bank(uint32_t n);
// VRC6 nametable access from CHR; false when the board leaves it to CIRAM.
bool cyc_vrc6_nametable_read(uint16_t address, uint8_t rd, uint8_t* value);
bool cyc_vrc6_nametable_write(uint16_t address, uint8_t value);

// Jaleco SS88006: 18 (ss88006.cpp).
void cyc_ss88006_sync();
void cyc_ss88006_write(uint16_t address, uint8_t value);

// Irem G-101 (32) and H3001 (65) (irem.cpp).
void cyc_irem_power_on();
void cyc_irem_sync();
void cyc_irem_write(uint16_t address, uint8_t value);

// MMC5: 5. CPU side (mmc5.cpp).
void cyc_mmc5_power_on();
void cyc_mmc5_write(uint16_t address, uint8_t value);  // every CPU write, $2000/$2001 included
bool cyc_mmc5_read(uint16_t address, uint8_t* value);  // $4020-$7FFF
bool cyc_mmc5_irq_line();
void cyc_mmc5_m2_tick();
// Picture side (mmc5_picture.cpp).
void cyc_mmc5_write_ppumask(uint8_t value);
void cyc_mmc5_track_fetch(uint16_t address);
void cyc_mmc5_idle_tick();
void cyc_mmc5_prg_read_snoop(uint16_t address);
uint32_t cyc_mmc5_chr_offset(uint16_t address);
uint8_t cyc_mmc5_chr_read(uint16_t address);
void cyc_mmc5_nametable_read(uint16_t address, uint8_t rd, uint8_t* value);
void cyc_mmc5_nametable_write(uint16_t address, uint8_t value);

// The board framework's work RAM path at $6000-$7FFF (cart/board.cpp).
void cyc_common_wram_write(uint16_t address, uint8_t value);
bool cyc_common_wram_read(uint16_t address, uint8_t* value);

// Namco 163 (19) and 175 / 340 (210) (namco.cpp).
void cyc_namco_power_on();
void cyc_namco_sync();
void cyc_namco_write(uint16_t address, uint8_t value);      // $8000-$FFFF
void cyc_namco_write_low(uint16_t address, uint8_t value);  // $4020-$7FFF
bool cyc_namco_read(uint16_t address, uint8_t* value);      // $4800-$5FFF of board 19

// Sunsoft FME-7 (69), Sunsoft-3 (67), Sunsoft-4 (68) (sunsoft.cpp).
void cyc_sunsoft_power_on();
void cyc_sunsoft_sync();
void cyc_sunsoft_write(uint16_t address, uint8_t value);  // $8000-$FFFF
bool cyc_fme7_rom_read(uint16_t address, uint8_t* value);

// Bandai FCG / LZ93D50: 16, 153, 157, 159 (bandai.cpp).
void cyc_bandai_sync();
void cyc_bandai_write(uint16_t address, uint8_t value);  // $6000-$FFFF
bool cyc_bandai_read(uint16_t address, uint8_t* value);
void cyc_bandai_ppu_watch(uint16_t address);  // 153 and 157
// Ends an EEPROM page write: the pending bytes are stored.
void cyc_eeprom_commit(CycEeprom& e);

// Tengen RAMBO-1 (64, 158) and Taito TC0190 (33) / TC0690 (48) (rambo_taito.cpp).
void cyc_rambo_sync();
void cyc_rambo_write(uint16_t address, uint8_t value);
void cyc_taito_tc_sync();
void cyc_taito_tc_write(uint16_t address, uint8_t value);

// Taito X1-005 (80, 207) and X1-017 (82, 552) (taito_x1.cpp).
void cyc_taito_x1_sync();
void cyc_taito_x1_write(uint16_t address, uint8_t value);  // $4020-$7FFF
bool cyc_taito_x1_read(uint16_t address, uint8_t* value);
