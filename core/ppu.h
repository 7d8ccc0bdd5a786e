// 2C02 picture unit: state record, picture buffers, registers and the half-dot step.
//
// The record is a save-state file format ("PPU ", 4656 bytes, little-endian); the
// picture ("PICI"), the line records ("PICL") and the background-opacity map
// ("PICB") sit beside it. The bus drives the unit in half-dots: ppu_step_dot runs
// the first half of the next dot, ppu_finish_dot the second half of the same dot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct CycPpu {
  uint16_t scanline;  // 0..261 NTSC, 0..311 PAL
  uint16_t dot;       // 0..340
  uint8_t odd_frame;
  uint8_t skipped_dot;  // 1: line 0 dot 1..2 of a frame whose dot 0 was skipped; 2: the skip is due
  uint8_t nmi_enable;   // $2000.7
  uint8_t inc32;        // $2000.2
  uint8_t sprite16;     // $2000.5
  uint8_t sprite_table; // $2000.3
  uint8_t bg_table;     // $2000.4
  uint8_t greyscale;    // $2001.0 (effective)
  uint8_t emphasis;     // $2001.5-7 as bits 0..2 (effective)
  uint8_t show_bg8;     // $2001.1
  uint8_t show_spr8;    // $2001.2
  uint8_t show_bg;      // $2001.3 (effective)
  uint8_t show_spr;     // $2001.4 (effective)
  uint8_t eval_bg;      // show_bg copied once per dot
  uint8_t eval_spr;
  uint8_t instant_bg;   // follows show_bg from the $2001 write on
  uint8_t instant_spr;
  uint8_t render_count; // dots since rendering was enabled, saturating at 5
  uint8_t w2001_value;
  uint8_t w2001_delay;
  uint8_t w2001_emph_delay;
  uint8_t w2001_oam_delay;
  uint8_t w2001_was_rendering;
  uint8_t w2005_value;
  uint8_t w2005_delay;
  uint8_t w2006_delay;
  uint8_t copy_v;  // $2006 copy to v happened in the latest first half
  uint8_t reserved0;
  uint16_t w2006_value;
  uint16_t w2006_old_v;
  uint16_t v;  // 15-bit VRAM address
  uint16_t t;  // 15-bit temporary address
  uint8_t fine_x;
  uint8_t addr_latch;  // $2005/$2006 write toggle
  uint8_t vblank;
  uint8_t s0hit;
  uint8_t s0hit_late;  // $2002.6
  uint8_t s0hit_pending1;
  uint8_t s0hit_pending2;
  uint8_t can_s0hit;
  uint8_t overflow;
  uint8_t overflow_late;  // $2002.5
  uint8_t vset;
  uint8_t vset_latch1;
  uint8_t vset_latch2;
  uint8_t vblank_pending;
  uint8_t read2002;
  uint8_t io_bus;  // open-bus latch of the register port
  uint64_t io_decay_clock;
  uint64_t io_decay_deadline[8];
  uint64_t io_decay_next;  // all ones = none
  uint8_t read_buffer;
  uint8_t oam_addr;
  uint16_t vbus;  // address bits 8..13 high, address/data bits 0..7 low
  uint8_t octal_latch;
  uint8_t ale, rd, wr;
  uint8_t rd_sr, wr_sr;  // $2007 read / write requests
  uint8_t rl[5];
  uint8_t wl[5];
  uint8_t pd_rb;
  uint8_t rd_ale, wr_ale;
  uint8_t db_par;
  uint8_t tstep_latch;
  uint8_t blnk_latch;
  uint8_t pal_enable;
  uint8_t write_data;
  uint16_t par_chr;
  uint8_t fetch_data;
  uint8_t commit;  // 1 tile, 2 attribute, 4 low plane, 8 high plane
  uint8_t lo_plane, hi_plane;
  uint8_t attribute, attr_latch;
  uint16_t bg_lo, bg_hi, attr_lo, attr_hi;
  uint8_t oam2[32];
  uint8_t oam2_addr;
  uint8_t oam2_full;
  uint8_t oam2_reset;
  uint8_t eval_tick;
  uint8_t eval_wrapped;
  uint8_t eval_nine;
  uint8_t eval_odd_corrupt;
  uint8_t reserved1;
  uint16_t sprite_row;
  uint8_t oam_buffer_in;
  uint8_t oam_buffer;
  uint8_t oam_latch;
  uint8_t spr_lo[8], spr_hi[8], spr_attr[8], spr_x[8];
  uint8_t load_tile, load_attr;
  uint8_t next_has_s0, cur_has_s0;
  uint8_t oamc_disabled, oamc_disabled_now, oamc_pending, oamc_index, oamc_reenabled;
  uint8_t palc_disabled, palc_v_left;
  uint8_t color[4];  // output pipeline, stage 0 newest
  uint8_t oam[256];
  uint8_t palette[32];  // 6-bit values
  uint8_t ciram[4096];  // 2 KB nametable RAM, plus 2 KB for four-screen boards
};
static_assert(sizeof(CycPpu) == 4656, "PPU section is 4656 bytes");
static_assert(offsetof(CycPpu, reserved0) == 31 && offsetof(CycPpu, w2006_value) == 32 && offsetof(CycPpu, v) == 36 &&
                  offsetof(CycPpu, io_bus) == 55 && offsetof(CycPpu, io_decay_clock) == 56 &&
                  offsetof(CycPpu, io_decay_deadline) == 64 && offsetof(CycPpu, io_decay_next) == 128 &&
                  offsetof(CycPpu, read_buffer) == 136 && offsetof(CycPpu, vbus) == 138 && offsetof(CycPpu, rl) == 146 &&
                  offsetof(CycPpu, wl) == 151 && offsetof(CycPpu, pd_rb) == 156 && offsetof(CycPpu, par_chr) == 164 &&
                  offsetof(CycPpu, bg_lo) == 172 && offsetof(CycPpu, oam2) == 180 && offsetof(CycPpu, reserved1) == 219 &&
                  offsetof(CycPpu, sprite_row) == 220 && offsetof(CycPpu, spr_lo) == 225 && offsetof(CycPpu, spr_x) == 249 &&
                  offsetof(CycPpu, load_tile) == 257 && offsetof(CycPpu, palc_v_left) == 267 &&
                  offsetof(CycPpu, color) == 268 && offsetof(CycPpu, oam) == 272 && offsetof(CycPpu, palette) == 528 &&
                  offsetof(CycPpu, ciram) == 560,
              "PPU section layout");

// One record per visible line, written at dot 1 ("PICL", 6 bytes each).
struct CycPpuLine {
  uint16_t v;
  uint8_t fine_x;
  uint8_t tables;  // bit 3 sprite_table, bit 4 bg_table, bit 5 sprite16
  uint8_t mask;    // bit 0 greyscale, 1 show_bg8, 2 show_spr8, 3 show_bg, 4 show_spr, 5..7 emphasis
  uint8_t zero;
};
static_assert(sizeof(CycPpuLine) == 6 && offsetof(CycPpuLine, mask) == 4, "PICL record layout");

enum : uint32_t { CYC_PPU_WIDTH = 256, CYC_PPU_HEIGHT = 240, CYC_PPU_PIXELS = 256 * 240 };
enum : uint64_t { CYC_PPU_IO_DECAY_DOTS = 1786830 };

extern CycPpu cyc_ppu;
extern uint16_t cyc_ppu_picture[CYC_PPU_PIXELS];   // "PICI": colour | emphasis << 6
extern CycPpuLine cyc_ppu_lines[CYC_PPU_HEIGHT];   // "PICL"
extern uint8_t cyc_ppu_bg_opaque[CYC_PPU_PIXELS];  // "PICB"
static_assert(sizeof(cyc_ppu_picture) == 122880 && sizeof(cyc_ppu_lines) == 1440 && sizeof(cyc_ppu_bg_opaque) == 61440,
              "picture buffer sections");

// Stepping mode of the fast paths (0 undecided); every register access resets it.
extern uint8_t ppu_step_mode;
// 1 while the $2007 access pipeline rests; its updates are then skipped.
extern uint8_t ppu_io_idle;
// Batched steady runs and the dots they covered, since power-on.
extern uint64_t cyc_ppu_sprite_output_spans[2];
// Background tiles loaded into the output shifters (34 per rendering line),
// since power-on, on every stepping path: the run report's raster output.
extern uint64_t cyc_ppu_raster_output_tiles;
// Times the stepping chose a fast mode (idle, steady, quiet vertical blank),
// since power-on: tests read it to know the fast halves actually ran.
extern uint64_t cyc_ppu_fast_mode_entries;
// Idle spans (rendering off, batched) and the dots they covered, since
// power-on: tests read it to know the bulk form ran.
extern uint64_t cyc_ppu_idle_spans[2];

// The picture unit's NMI output, which the CPU samples.
inline uint8_t cyc_ppu_nmi_output() { return (cyc_ppu.nmi_enable && cyc_ppu.vblank) ? 1 : 0; }

// Half-dot step (bus master clock).
void ppu_step_dot();    // advance one dot and run its first half
void ppu_finish_dot();  // second half of the current dot
// Offers ticks 1..11 of an NTSC cycle to the steady-rendering fast path; false declines.
bool ppu_run_cpu_cycle_fast(uint32_t align);

// CPU side ($2000-$3FFF, address & 7 selects the register).
uint8_t ppu_read_register(uint16_t address);
void ppu_write_register(uint16_t address, uint8_t value);

void cyc_ppu_power_on();
const char* cyc_ppu_implementation_name();
void cyc_ppu_reset_fast_path();
const CycPpuLine* cyc_ppu_line_states();
const uint8_t* cyc_ppu_bg_opaque_map();

// Write watch: (register 6 or 7, 14-bit address, value, increment 1 or 32).
using CycPpuWriteWatch = void (*)(int reg, uint16_t address, uint8_t value, int increment);
void cyc_ppu_set_write_watch(CycPpuWriteWatch watch);

// Digest and "ppu." dump lines over the named fields of the record.
uint64_t ppu_state_hash(uint64_t seed);
void cyc_ppu_dump_state(FILE* stream);

// Internal steps shared by the picture-unit modules.
uint8_t ppu_memory_access();
void ppu_fetch_background();
void ppu_commit_fetch();
void ppu_increment_fine_y();
void ppu_pattern_address();
void ppu_sprite_step();
void ppu_sprite_clear_step(uint8_t pre);
void ppu_sprite_eval_step(uint8_t pre);
void ppu_shift_sprites();
void ppu_compose_pixel();
void ppu_output_pixel();
void ppu_apply_2005_delayed();     // the delayed scroll write, flipping the toggle
void ppu_io_refresh(uint8_t bits);  // open bus: restart the decay of the given bits
void ppu_palette_corrupt(uint8_t c, uint8_t o);
// Native-interval batching: CPU cycles that may be batched from now (0 = none),
// and the catch-up by n CPU cycles run without per-cycle stepping.
uint64_t cyc_ppu_batch_budget();
// Dots from here to the pre-render line while in NTSC vertical blank (0 elsewhere):
// a register store made within them lands as in any vertical blank.
uint32_t cyc_ppu_vblank_dots_left();
void cyc_ppu_run_cycles(uint32_t n, uint8_t align);
// Batched steady rendering (dots 9..249 of a visible line, rendering on, no skipped
// dot): one sprite code per dot for the next `dots` dots, 0 = no sprite pixel, else
// 4 * slot + pixel value of the lowest opaque slot; the sprite shifters are advanced
// as `dots` calls of ppu_shift_sprites would leave them.
void ppu_prepare_sprite_codes(uint32_t dots, uint8_t* codes);
// ppu_compose_pixel with the sprite scan replaced by a prepared code.
void ppu_compose_pixel_code(uint8_t code);
// The eight dots of one sprite slot's fetch on a settled visible line, whole
// (dot 256 + 8 * slot finished on entry): the OAM buffer pipeline, the slot's
// Y/tile/attribute/X, its flipped or blanked pattern bytes, the garbage
// nametable read and the pattern-address latches, as the halves leave them.
// Returns the low-plane address, whose A12 the board's watch sees on the slot's
// dots 4..7 (the first four show a nametable address). The garbage nametable
// read may be left out (name_read false) where the caller runs another whole
// group of fetches next, on a board whose nametable reads have no side effects.
uint16_t ppu_fetch_sprite_slot(bool name_read);
// `count` such slots in a row from slot `first`, as one call each leaves them;
// only the last one's garbage nametable read is asked about.
void ppu_fetch_sprite_slots(uint32_t first, uint32_t count, bool name_read);
// n whole steady dots of a batched span (first and second halves) that the
// board's bus watch cannot act on, their sprite pixels given by codes. From
// dot 0 (the line's first pixels, left-column masks applied to the codes by
// the caller) only where ppu_steady_passes_possible().
void ppu_run_steady_pairs(uint32_t n, const uint8_t* codes);
// Whether ppu_run_steady_pairs runs as passes rather than dot by dot.
bool ppu_steady_passes_possible();
// colour[i] = palette[index[i]] & 0x3F for i < n (every index below 32). Works in
// steps of 16: index is read and colour written up to 15 bytes past n.
void ppu_palette_colours(const uint8_t* palette, const uint8_t* index, uint8_t* colour, uint32_t n);
// Steady halves whose board watch, latch update and light gun cannot act (dot
// 8..252 entered, every first half staying within 9..253): an optional second
// half of the dot entered, `whole` dots, then an optional first half; at most
// kPpuQuietSteadyDots first halves.
inline constexpr uint32_t kPpuQuietSteadyDots = 24;
void ppu_run_quiet_steady_halves(uint32_t lead_finish, uint32_t whole, uint32_t trail_step);
