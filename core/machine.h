// Machine interface: power-on, region and extra scanlines, side-effect-free
// views of the memories, controller bytes, the Datach barcode, battery data,
// constant queries, the picture, and the machine's digests and dumps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// "REGN" section (8 bytes), written only on PAL.
struct CycRegion {
  uint8_t pal;    // 1 = PAL (the region in effect since the last power-on)
  uint8_t phase;  // PAL clock phase 0..4; 0 on NTSC
  uint8_t reserved[6];
};
static_assert(sizeof(CycRegion) == 8, "REGN section is 8 bytes");

// "TIME" section (8 bytes).
struct CycExtraLines {
  uint16_t scanlines;  // extra scanlines per frame (MMC1/MMC3 only), 0..262
  uint16_t line;       // extra scanline being run, 0 when none
  uint8_t active;      // 1 while extra lines run: the audio unit is not clocked
  uint8_t reserved[3];
};
static_assert(sizeof(CycExtraLines) == 8 && offsetof(CycExtraLines, line) == 2 && offsetof(CycExtraLines, active) == 4,
              "TIME section layout");

extern CycRegion cyc_region;
extern CycExtraLines cyc_extra;

// Power-on, after a cartridge or disk program is loaded; the CPU is reset
// separately afterwards (cyc_exec_reset).
void cyc_machine_power_on(uint32_t align);
bool cyc_machine_set_region(uint32_t region);  // for the next power-on
int cyc_machine_region();
double cyc_machine_cpu_hz();
double cyc_machine_frame_seconds();
bool cyc_machine_extra_scanlines_supported();
bool cyc_machine_set_extra_scanlines(uint32_t n);
uint16_t cyc_machine_extra_scanlines();
bool cyc_machine_header_says_pal();
// Whether a region and extra-line pair read from a save state is consistent.
bool cyc_machine_time_consistent(const CycExtraLines* extra);

uint8_t* cyc_machine_view_cpu_ram();
uint8_t* cyc_machine_view_wram(uint64_t* size);
uint8_t* cyc_machine_view_ciram(uint64_t* size);
uint8_t* cyc_machine_view_palette();
uint8_t* cyc_machine_view_oam();
uint8_t* cyc_machine_view_chr_ram(uint64_t* size);
// Reads memory without running a cycle or touching a register; false (and 0 in
// *out) for every address that cannot be read that way.
bool cyc_machine_peek(uint16_t address, uint8_t* out);

void cyc_pad_set(int port, uint8_t buttons);
// The longest module the barcode reader takes, in CPU cycles.
constexpr uint32_t CYC_BARCODE_MODULE_CYCLES_MAX = 1000000;
bool cyc_datach_set_barcode(const char* digits, uint32_t module_cycles);

uint32_t cyc_cart_battery_size(uint32_t region);
bool cyc_cart_battery_export(uint32_t region, uint8_t* dst, uint64_t size);
bool cyc_cart_battery_import(uint32_t region, const uint8_t* src, uint64_t size);

uint32_t cyc_machine_hash_prg();
const char* cyc_machine_backend_name();
const char* cyc_machine_console_name(int setting);

// Picture access and machine digests and dumps.
const uint16_t* cyc_machine_view_picture();
const uint32_t* cyc_machine_render_argb();
uint64_t cyc_machine_hash_memory();
uint64_t cyc_machine_hash_hw();
void cyc_machine_dump_memory(FILE* f);
void cyc_machine_dump_state(FILE* f);
