/*
 * Keeps a running hash and index of traced bus cycles, with optional text lines and a per-cycle
 * observer. Within a cycle, cyc_trace_latch_access keeps the first access, cyc_trace_mark_halt may
 * tag the cycle as DMA or halted CPU, and cyc_trace_end_cycle folds it into the hash, reports it,
 * then clears the per-cycle fields and advances the index. Instruction boundaries fold the
 * registers in separately, and snapshots keep only the hash and the cycle index.
 */
#include "core/trace.h"

#include "core/digest.h"

uint8_t cyc_trace_on;
FILE* cyc_trace_file;
CycTraceObserver cyc_trace_observer;

namespace {

struct CycTraceState {
  uint64_t hash;
  uint32_t cycle;
  // The first access of the current cycle.
  uint16_t address;
  uint8_t value;
  uint8_t write;
  uint8_t latched;
  // The cycle belongs to a DMA (kind 0) or is the halted CPU's repeated read (kind 1).
  uint8_t halted;
  uint8_t halt_kind;
};
CycTraceState trace;

}  // namespace

void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p) {
  // Bit 48 tags the record as an instruction, with pc in bits 32-47 and A, X, Y and S below, so P
  // goes into a second combine.
  trace.hash = cyc_hash_combine(trace.hash, 1ull << 48 | uint64_t(pc) << 32 | uint64_t(a) << 24 | uint64_t(x) << 16 |
                                                uint64_t(y) << 8 | s);
  trace.hash = cyc_hash_combine(trace.hash, p);
  if (cyc_trace_file)
    std::fprintf(cyc_trace_file, "%u INSN PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X\n", trace.cycle, pc, a, x, y, s,
                 p);
}

void cyc_trace_latch_access(uint16_t address, uint8_t value, bool write) {
  // Only the first access in a cycle is recorded; later ones are ignored until cyc_trace_end_cycle
  // clears the latch.
  if (trace.latched) return;
  trace.address = address;
  trace.value = value;
  trace.write = write ? 1 : 0;
  trace.latched = 1;
}

void cyc_trace_mark_halt(uint8_t kind) {
  trace.halted = 1;
  trace.halt_kind = kind;
}

void cyc_trace_end_cycle(uint8_t last, uint8_t db) {
  // A cycle with no latched access reports address 0, value 0 and the letter '-'.
  uint16_t address = trace.latched ? trace.address : 0;
  uint8_t value = trace.latched ? trace.value : 0;
  char cpu_letter = trace.latched ? (trace.write ? 'W' : 'R') : '-';
  if (cyc_trace_observer) {
    CycTraceCycle rec{trace.cycle, address, value, db, uint8_t(cpu_letter), trace.halted, trace.halt_kind, last};
    cyc_trace_observer(&rec, db);
  }
  // A halted CPU's repeated read adds only a fixed bit-49 tag to the hash; its address shows up
  // only in the text line.
  if (trace.halted && trace.halt_kind == 1) {
    trace.hash = cyc_hash_combine(trace.hash, 1ull << 49);
    if (cyc_trace_file) std::fprintf(cyc_trace_file, "%u H (%04X)\n", trace.cycle, address);
  } else if (trace.halted) {
    // DMA cycles use lower-case letters, or 'M' when nothing was latched, and carry no last flag,
    // so they hash differently from CPU cycles.
    char letter = trace.latched ? (trace.write ? 'w' : 'r') : 'M';
    uint64_t v = uint64_t(address) << 16 | uint64_t(value) << 8 | db | uint64_t(uint8_t(letter)) << 40;
    trace.hash = cyc_hash_combine(trace.hash, v);
    if (cyc_trace_file)
      std::fprintf(cyc_trace_file, "%u %c %04X %02X db=%02X%s\n", trace.cycle, letter, address, value, db, "");
  } else {
    // CPU cycles put the instruction-end flag at bit 48, above the letter.
    uint64_t v = uint64_t(address) << 16 | uint64_t(value) << 8 | db | uint64_t(last) << 48 |
                 uint64_t(uint8_t(cpu_letter)) << 40;
    trace.hash = cyc_hash_combine(trace.hash, v);
    if (cyc_trace_file)
      std::fprintf(cyc_trace_file, "%u %c %04X %02X db=%02X%s\n", trace.cycle, cpu_letter, address, value, db,
                   last ? " done" : "");
  }
  // The per-cycle fields are cleared so that the next cycle starts unlatched and not halted.
  trace.cycle += 1;
  trace.latched = 0;
  trace.halted = 0;
  trace.halt_kind = 0;
}

uint64_t cyc_trace_hash() { return trace.hash; }
uint32_t cyc_trace_cycle() { return trace.cycle; }
void cyc_trace_reset() { trace = CycTraceState{}; }

void cyc_trace_state_save(uint8_t out[CYC_TRAC_SIZE]) {
  // The bytes are little-endian, and loading leaves the latch and halt fields untouched.
  for (int i = 0; i < 8; i++) out[i] = uint8_t(trace.hash >> (8 * i));
  for (int i = 0; i < 4; i++) out[8 + i] = uint8_t(trace.cycle >> (8 * i));
}

void cyc_trace_state_load(const uint8_t in[CYC_TRAC_SIZE]) {
  uint64_t h = 0;
  uint32_t c = 0;
  for (int i = 0; i < 8; i++) h |= uint64_t(in[i]) << (8 * i);
  for (int i = 0; i < 4; i++) c |= uint32_t(in[8 + i]) << (8 * i);
  trace.hash = h;
  trace.cycle = c;
}

namespace {

// Prints len bytes as rows of up to 32, each prefixed by the name and the hex offset; len 40 gives
// rows at 0000 and 0020, and len 0 prints nothing.
void dump_rows(FILE* f, const char* name, const uint8_t* bytes, uint64_t len, uint8_t mask) {
  for (uint64_t off = 0; off < len; off += 32) {
    std::fprintf(f, "%s %04X:", name, unsigned(off));
    for (uint64_t i = off; i < len && i < off + 32; i++) std::fprintf(f, " %02X", bytes[i] & mask);
    std::fputc('\n', f);
  }
}

}  // namespace

void cyc_trace_dump_memory(FILE* f, uint64_t cycles, const uint8_t* ram, const uint8_t* ciram, uint64_t ciram_len,
                           const uint8_t* oam, const uint8_t* palette, const uint8_t* chr_ram, uint64_t chr_len,
                           const uint8_t* wram, uint64_t wram_len, const uint16_t* picture) {
  std::fprintf(f, "cycles %llu\n", (unsigned long long)cycles);
  dump_rows(f, "ram", ram, 2048, 0xFF);
  dump_rows(f, "ciram", ciram, ciram_len, 0xFF);
  dump_rows(f, "oam", oam, 256, 0xFF);
  // Palette bytes print masked to six bits.
  dump_rows(f, "palette", palette, 32, 0x3F);
  if (chr_ram) dump_rows(f, "chr_ram", chr_ram, chr_len, 0xFF);
  if (wram) dump_rows(f, "wram", wram, wram_len, 0xFF);
  // The picture prints as 240 rows of 256 three-digit values.
  for (int y = 0; y < 240; y++) {
    std::fprintf(f, "frame %3d:", y);
    for (int x = 0; x < 256; x++) std::fprintf(f, " %03X", picture[y * 256 + x]);
    std::fputc('\n', f);
  }
}
