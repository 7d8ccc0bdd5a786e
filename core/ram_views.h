// RAM views: native code compiled for RAM-resident 6502 code, valid only while
// the RAM holds the bytes it was compiled from; plus the capture log that
// collects the material such views are generated from.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstdio>

struct CycRamRun {
  uint16_t addr;
  uint16_t len;
};

// One declared view: constant data of the generated program.
struct CycRamView {
  void (*entry)();          // runs the view's code from the CPU's pc (window-function contract)
  const uint16_t* entries;  // CPU addresses at which the view can be entered
  const CycRamRun* runs;    // byte ranges the view was compiled from
  const uint8_t* bytes;     // expected contents of all runs, concatenated
  uint16_t entry_count;
  uint16_t run_count;
  uint32_t hash;   // identification in the view list
  uint32_t image;  // identification of the code image (volatile captures)
};

enum CycViewState : uint8_t { CYC_VIEW_UNKNOWN = 0, CYC_VIEW_VALID = 1, CYC_VIEW_INVALID = 2, CYC_VIEW_UNUSABLE = 3 };

// Run totals of the view runner, zeroed by cyc_exec_views_reset.
struct CycRamViewTotals {
  uint64_t views_entered, views_validated, views_rejected, views_invalidated, view_exits;
};

// Key space: CPU RAM $0000-$07FF = keys 0..2047, cartridge RAM $6000-$DFFF = address - $5800.
constexpr uint32_t CYC_VIEW_KEYS = 0x8800;

void cyc_exec_views_reset();
// Views were declared (by the program or a test): only then can a lookup find one.
extern bool cyc_exec_views_declared;
int32_t cyc_exec_view_lookup(uint16_t pc);
void cyc_exec_views_run(int32_t view);
void cyc_exec_view_store_hook(uint32_t key, uint8_t value);
void cyc_exec_views_end_frame();
uint32_t cyc_exec_views_usable();
uint64_t cyc_exec_views_state_size();
void cyc_exec_views_save_state(uint8_t* buffer);
void cyc_exec_views_load_state(const uint8_t* buffer);
void cyc_exec_views_reset_state();
void cyc_exec_write_view_list(FILE* f);
const CycRamViewTotals* cyc_exec_views_totals();
// The seven RAM-view counters (the five totals, then this frame's entries and
// validations) and the view-invalidated flag, as snapshots keep them.
void cyc_exec_views_get_counters(uint64_t counters[7], uint8_t* invalidated);
void cyc_exec_views_set_counters(const uint64_t counters[7], uint8_t invalidated);
uint8_t cyc_exec_view_state(uint32_t view);  // CYC_VIEW_* (UNKNOWN when no state array exists)

// The views come from the program descriptor; a test program may declare its
// own (null restores the descriptor's). Takes effect at the next reset.
void cyc_exec_views_declare(const CycRamView* views, uint32_t count);

void cyc_exec_enable_capture();
bool cyc_exec_capture_enabled();
// Capture off and every capture forgotten (where a run begins).
void cyc_exec_capture_reset();
void cyc_exec_note_ram_instruction(uint16_t pc);
// The capture log: a previous log's records merged into the captures (the
// runtime reads the file and its numbers; a record that names no captured RAM
// code does nothing, as does any with capture off), and the whole log written
// (-1 when capture is off or a write fails). The runtime replaces the file.
void cyc_exec_capture_merge_insn(uint32_t address, const uint8_t* bytes, uint8_t length, uint32_t count);
// A 1 KiB chunk at address, its 1026 bytes and the instruction starts seen in it.
void cyc_exec_capture_merge_code(uint32_t address, uint32_t count, const uint32_t* pcs, size_t pc_count,
                                 const uint8_t data[1026]);
void cyc_exec_capture_merge_volatile(uint32_t address, uint32_t value, uint32_t image, uint32_t count);
int64_t cyc_exec_capture_write(FILE* f, const char* program);
// The log's first line as written: a file holding it is one of these logs.
#define CYC_CAPTURE_LOG_TITLE "# RAM code that ran on the interpreter with no compiled view (cycle backend)."
uint32_t cyc_exec_captures_dropped();

// Byte length of an instruction by its opcode (BRK 2, JAM 1).
uint8_t cyc_exec_opcode_length(uint8_t opcode);
