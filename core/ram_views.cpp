/*
 * Tracks RAM views: declared stretches of code in CPU RAM or cartridge RAM that are run through
 * each view's own entry function instead of being interpreted, but only while every byte the view
 * was built from still matches memory. cyc_exec_views_reset turns the declared views into two
 * per-key compressed tables, one mapping a pc to the views it can enter and one mapping a stored
 * byte to the views covering it. cyc_exec_view_lookup checks a view lazily against memory on first
 * use, cyc_exec_view_store_hook sends it back to unknown on any store to a covered byte, and
 * cyc_exec_views_run chains views while execution keeps landing in them. A separate capture side
 * counts instructions interpreted from RAM, 1 KB code snapshots and unexpected stores, merges such
 * records from earlier logs and writes them out as a log.
 */
#include "core/ram_views.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cart/board.h"
#include "cart/board_wram_watch.h"
#include "cart/cart.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/digest.h"
#include "core/event_ring.h"
#include "core/exec.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "core/fast/native_interval.h"
#include "core/run_control.h"
#include "native/program.h"
#include "core/hooks.h"

namespace {

// ---------------------------------------------------------------------------
// View tables, rebuilt by cyc_exec_views_reset.

struct WatchEntry {
  // Index of the view whose run covers the key, and the byte that run expects there.
  uint32_t view;
  uint8_t expected;
};

// All state the view side shares; rebuilt by cyc_exec_views_reset. A key is a RAM address folded
// into one range: CPU RAM 0..0x7FF as is, 0x6000 and up minus 0x5800.
struct CycRamViewTables {
  const CycRamView* views;
  uint32_t view_count;
  bool have_state;                  // a state array exists (views were declared)
  std::vector<uint8_t> view_state;  // CycViewState per declared view
  // Per key, compressed: entries of key k are entry_list[entry_first[k] .. entry_first[k + 1]).
  std::vector<uint32_t> entry_first, entry_list;
  // Same compressed layout as entry_first/entry_list, but over the bytes of every usable view's
  // runs.
  std::vector<uint32_t> watch_first;
  std::vector<WatchEntry> watch_list;
  uint32_t usable_views;
  // Cartridge regions that views may use: MMC1 fixed WRAM at 0x6000..0x7FFF, or disk RAM at
  // 0x6000..0xDFFF.
  uint8_t mmc1_fixed;
  uint8_t is_disk;
  // Set by the store hook when a store turns a valid view back to unknown; cyc_exec_views_run
  // clears it before each entry and records an exit event when it is set afterwards.
  uint8_t store_exit;
  CycRamViewTotals totals;
  // Per-frame counts, reported and cleared by cyc_exec_views_end_frame.
  uint32_t frame_view_entries, frame_view_validated;
};
CycRamViewTables vt;

const CycRamView* declared_views;  // test override of the descriptor's views
uint32_t declared_count;
bool declared_override;

// Saturation ceiling for counters, and also the marker for unused slots in entry_list.
constexpr uint32_t SAT = 0xFFFFFFFFu;
uint32_t sat_add(uint32_t a, uint32_t b) { return a > SAT - b ? SAT : a + b; }

// Inverse of the key folding: key 0x800 gives 0x6000, key 0x87FF gives 0xDFFF.
uint32_t address_of_key(uint32_t key) { return key < 0x800 ? key : key + 0x5800; }

// Byte of CPU RAM or cartridge RAM that a view or a capture covers.
uint8_t covered_byte(uint32_t address) {
  if (address < 0x800) return cyc_hw.ram[address];
  // Cartridge RAM is indexed from 0x6000, wrapping at 128 KB.
  return cyc_cart.wram[(address - 0x6000) & 0x1FFFF];
}

// Allowed region of an address for view declarations: 1 CPU RAM, 2 cartridge RAM, 0 none.
int view_region(uint32_t address) {
  if (address < 0x800) return 1;
  if (vt.mmc1_fixed && address >= 0x6000 && address <= 0x7FFF) return 2;
  if (vt.is_disk && address >= 0x6000 && address <= 0xDFFF) return 2;
  return 0;
}

// A view is usable only if it has entries, its run arrays exist when it has runs, every entry and
// every run lies inside one allowed region, and no run touches the stack page.
bool view_usable(const CycRamView& v) {
  // A view without entries cannot be entered or listed.
  if (v.entry_count == 0 || !v.entries) return false;
  if (v.run_count && (!v.runs || !v.bytes)) return false;
  for (uint32_t i = 0; i < v.entry_count; i++)
    if (!view_region(v.entries[i])) return false;
  for (uint32_t r = 0; r < v.run_count; r++) {
    uint32_t first = v.runs[r].addr, len = v.runs[r].len;
    if (len == 0) return false;
    uint32_t last = first + len - 1;
    int region = view_region(first);
    if (!region || view_region(last) != region) return false;
    // Example: a run at 0xF0 of length 0x20 ends at 0x10F and overlaps the stack page, so the view
    // is unusable.
    if (region == 1 && first <= 0x1FF && last >= 0x100) return false;  // the stack page
  }
  return true;
}

// bytes holds all runs back to back in run order, so k walks it alongside the addresses.
bool runs_match(const CycRamView& v) {
  uint32_t k = 0;
  for (uint32_t r = 0; r < v.run_count; r++)
    for (uint32_t i = 0; i < v.runs[r].len; i++, k++)
      if (covered_byte(uint32_t(v.runs[r].addr) + i) != v.bytes[k]) return false;
  return true;
}

// Key of a pc for lookup, or -1.
int32_t lookup_key(uint16_t pc) {
  // Fixed WRAM counts only while the board reports it mapped right now; with native code off, only
  // such WRAM pcs get a key.
  bool wram = vt.mmc1_fixed && pc >= 0x6000 && pc <= 0x7FFF && cyc_board_mmc1_fixed_wram_now();
  if (cyc_exec_flags.native_off) return wram ? pc - 0x5800 : -1;
  if (pc < 0x800) return pc;
  if (wram) return pc - 0x5800;
  if (vt.is_disk && pc >= 0x6000 && pc <= 0xDFFF) return pc - 0x5800;
  return -1;
}

void set_state(uint32_t view, uint8_t state) { vt.view_state[view] = state; }

// ---------------------------------------------------------------------------
// Capture tables; they live from cyc_exec_enable_capture to the process end.

struct Variant {
  // Raw instruction bytes as interpreted (1..3), with a saturating execution count.
  uint8_t len;
  uint8_t bytes[3];
  uint32_t count;
};

// data is one 1 KB chunk plus two bytes, so a three-byte instruction at the chunk's last offsets
// can still be compared; pcs holds one bit per chunk offset (1024 bits).
struct Snapshot {
  uint8_t data[1026];
  uint8_t pcs[128];
  uint32_t count;
};

// One distinct (address, value, image) store; image comes from the first view watching the
// address. used marks an occupied hash slot.
struct VolatileStore {
  uint32_t image;
  uint32_t count;
  uint16_t addr;
  uint8_t value;
  uint8_t used;
};

// Caps per key and per chunk; anything past them counts as dropped.
constexpr uint32_t MAX_VARIANTS = 32768;
constexpr uint32_t MAX_SNAPSHOTS = 256;
constexpr uint32_t CHUNKS = CYC_VIEW_KEYS / 1024;  // 34

// on stays false until both per-key and per-chunk vectors are allocated; everything else assumes
// they exist when on is set.
struct CycCapture {
  bool on;
  std::vector<std::vector<Variant>> variants;    // per key
  std::vector<std::vector<Snapshot>> snapshots;  // per 1 KB chunk of keys
  std::vector<VolatileStore> volatiles;          // open addressing, power-of-two capacity
  uint32_t volatile_count;
  uint32_t dropped;
};
CycCapture cap;

// Chunks 0 and 1 are CPU RAM (0x000, 0x400); chunk 2 starts at 0x6000 (2*1024 + 0x5800).
uint32_t chunk_base(uint32_t chunk) { return chunk < 2 ? chunk * 1024 : chunk * 1024 + 0x5800; }

// Key of a capture address, or -1 (the stack page is never captured unless allowed).
int32_t capture_key(uint32_t pc, bool allow_stack) {
  // Stack-page instructions are skipped for live capture but accepted when merging records.
  if (pc < 0x800) return (!allow_stack && pc >= 0x100 && pc <= 0x1FF) ? -1 : int32_t(pc);
  if (vt.mmc1_fixed && pc >= 0x6000 && pc <= 0x7FFF && cyc_board_mmc1_fixed_wram_now()) return int32_t(pc - 0x5800);
  if (vt.is_disk && pc >= 0x6000 && pc <= 0xDFFF) return int32_t(pc - 0x5800);
  return -1;
}

// Finds an identical variant by linear search and adds n to it, else appends one; the cap and
// failed allocations only bump the dropped count.
void add_variant(uint32_t key, const uint8_t* bytes, uint8_t len, uint32_t n) {
  std::vector<Variant>& list = cap.variants[key];
  for (Variant& v : list)
    if (v.len == len && std::memcmp(v.bytes, bytes, len) == 0) {
      v.count = sat_add(v.count, n);
      return;
    }
  if (list.size() >= MAX_VARIANTS) {
    cap.dropped = sat_add(cap.dropped, 1);
    return;
  }
  try {
    Variant v{len, {0, 0, 0}, n};
    std::memcpy(v.bytes, bytes, len);
    list.push_back(v);
  } catch (const std::bad_alloc&) {
    cap.dropped = sat_add(cap.dropped, 1);
  }
}

// Whether all variants of the key that begin with this opcode are identical.
bool variants_agree(uint32_t key, uint8_t opcode) {
  const Variant* first = nullptr;
  for (const Variant& v : cap.variants[key]) {
    if (v.bytes[0] != opcode) continue;
    if (!first) first = &v;
    else if (v.len != first->len || std::memcmp(v.bytes, first->bytes, v.len) != 0) return false;
  }
  return true;
}

// Attaches pc to an existing snapshot whose bytes at that offset match, newest first, else stores
// a new snapshot of the whole chunk. Only the opcode byte is compared when this opcode has been
// seen with different operands at this key, so code whose operands change in place still shares
// one snapshot.
void add_snapshot(uint32_t chunk, uint32_t pc, const uint8_t* source, const uint8_t* bytes, uint8_t len,
                  uint32_t n) {
  uint32_t base = chunk_base(chunk);
  uint32_t offset = pc - base;
  uint32_t key = pc < 0x800 ? pc : pc - 0x5800;
  uint32_t cmp = variants_agree(key, bytes[0]) ? len : 1;
  std::vector<Snapshot>& list = cap.snapshots[chunk];
  for (size_t i = list.size(); i-- > 0;) {
    Snapshot& s = list[i];
    // The length check keeps the comparison inside the 1026-byte data.
    if (offset + cmp <= sizeof s.data && std::memcmp(s.data + offset, bytes, cmp) == 0) {
      s.pcs[offset / 8] |= uint8_t(1u << (offset % 8));
      s.count = sat_add(s.count, n);
      return;
    }
  }
  if (list.size() >= MAX_SNAPSHOTS) {
    cap.dropped = sat_add(cap.dropped, 1);
    return;
  }
  try {
    list.emplace_back();
  } catch (const std::bad_alloc&) {
    cap.dropped = sat_add(cap.dropped, 1);
    return;
  }
  Snapshot& s = list.back();
  // Cleared first so that bytes cyc_machine_peek cannot read remain zero.
  std::memset(&s, 0, sizeof s);
  // Merged records bring their own chunk image; live capture reads the chunk from the machine.
  if (source) {
    std::memcpy(s.data, source, sizeof s.data);
  } else {
    for (uint32_t i = 0; i < sizeof s.data; i++) {
      uint8_t b = 0;
      if (cyc_machine_peek(uint16_t(base + i), &b)) s.data[i] = b;
    }
  }
  s.pcs[offset / 8] = uint8_t(1u << (offset % 8));
  s.count = n;
}

uint32_t volatile_hash(uint32_t image, uint8_t value, uint16_t address) {
  return image ^ (uint32_t(value) * 0x9E37u) ^ (uint32_t(address) * 0x9E3779B1u);
}

// Open-addressing table with linear probing. It grows before the load passes one half, so a probe
// always reaches a free slot and ends.
void add_volatile(uint16_t address, uint8_t value, uint32_t image, uint32_t n) {
  std::vector<VolatileStore>& t = cap.volatiles;
  if (!t.empty()) {
    uint32_t mask = uint32_t(t.size() - 1);
    for (uint32_t i = volatile_hash(image, value, address) & mask;; i = (i + 1) & mask) {
      VolatileStore& r = t[i];
      if (!r.used) break;
      if (r.image == image && r.addr == address && r.value == value) {
        r.count = sat_add(r.count, n);
        return;
      }
    }
  }
  // Example: at 511 entries with 1024 slots, 2*512 = 1024 is not above 1024, so the entry goes in;
  // at 512 entries, 1026 > 1024 and the table doubles to 2048, rehashing every used slot.
  if (2 * (uint64_t(cap.volatile_count) + 1) > t.size()) {
    std::vector<VolatileStore> grown;
    try {
      grown.assign(t.empty() ? 1024 : t.size() * 2, VolatileStore{});
    } catch (const std::bad_alloc&) {
      cap.dropped = sat_add(cap.dropped, 1);
      return;
    }
    uint32_t mask = uint32_t(grown.size() - 1);
    for (const VolatileStore& r : t) {
      if (!r.used) continue;
      uint32_t i = volatile_hash(r.image, r.value, r.addr) & mask;
      while (grown[i].used) i = (i + 1) & mask;
      grown[i] = r;
    }
    t.swap(grown);
  }
  uint32_t mask = uint32_t(t.size() - 1);
  uint32_t i = volatile_hash(image, value, address) & mask;
  while (t[i].used) i = (i + 1) & mask;
  t[i] = VolatileStore{image, n, address, value, 1};
  cap.volatile_count += 1;
}

// Takes only a merged code record whose address is the start of a capture chunk. The first pc
// inside the chunk carries the count and the others add zero, so the snapshot's count is not
// multiplied by its pc list.
void merge_code(uint32_t address, uint32_t count, const uint32_t* pcs, size_t pc_count, const uint8_t data[1026]) {
  int32_t key = capture_key(address, true);
  if (key < 0 || (key & 1023) != 0 || address > 0xFFFF) return;
  uint32_t chunk = uint32_t(key) >> 10;
  uint32_t base = chunk_base(chunk);
  bool first = true;
  for (size_t k = 0; k < pc_count; k++) {
    const uint32_t pc = pcs[k];
    if (pc < base || pc >= base + 1024) continue;
    uint32_t offset = pc - base;
    uint8_t len = cyc_exec_opcode_length(data[offset]);
    uint8_t bytes[3] = {0, 0, 0};
    // Bytes past the 1026 of data stay zero.
    for (uint32_t i = 0; i < len && offset + i < 1026; i++) bytes[i] = data[offset + i];
    add_snapshot(chunk, pc, data, bytes, len, first ? count : 0);
    first = false;
  }
}

// Writes the whole log; false on the first failed write.
bool write_capture(FILE* f, const char* program, int64_t* lines_out) {
  // Writes a header, then insn lines by key, code and data line pairs by chunk, volatile lines in
  // table order and, if any, a dropped-count note. lines counts only insn lines.
  bool ok = std::fprintf(f,
                         CYC_CAPTURE_LOG_TITLE "\n"
                         "# Written by %s --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
                         "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR "
                         "VALUE IMAGE COUNT\n",
                         program ? program : "cyc_interp") >= 0;
  int64_t lines = 0;
  for (uint32_t key = 0; ok && key < CYC_VIEW_KEYS; key++)
    for (const Variant& v : cap.variants[key]) {
      ok = ok && std::fprintf(f, "insn %04X ", address_of_key(key)) >= 0;
      for (uint32_t i = 0; ok && i < v.len; i++) ok = std::fprintf(f, "%02X", v.bytes[i]) >= 0;
      ok = ok && std::fprintf(f, " %u\n", v.count) >= 0;
      lines++;
    }
  for (uint32_t chunk = 0; ok && chunk < CHUNKS; chunk++)
    for (const Snapshot& s : cap.snapshots[chunk]) {
      uint32_t base = chunk_base(chunk);
      ok = ok && std::fprintf(f, "code %04X %08X %u ", base, cyc_fnv1a32(s.data, sizeof s.data), s.count) >= 0;
      bool first = true;
      for (uint32_t off = 0; ok && off < 1024; off++)
        if (s.pcs[off / 8] & (1u << (off % 8))) {
          ok = std::fprintf(f, "%s%04X", first ? "" : ",", base + off) >= 0;
          first = false;
        }
      ok = ok && std::fprintf(f, "\ndata ") >= 0;
      for (uint32_t i = 0; ok && i < sizeof s.data; i++) ok = std::fprintf(f, "%02X", s.data[i]) >= 0;
      ok = ok && std::fputc('\n', f) != EOF;
    }
  for (const VolatileStore& r : cap.volatiles)
    if (ok && r.used) ok = std::fprintf(f, "volatile %04X %02X %08X %u\n", r.addr, r.value, r.image, r.count) >= 0;
  if (ok && cap.dropped)
    ok = std::fprintf(f, "# %u captures dropped (too many snapshots of one chunk)\n", cap.dropped) >= 0;
  *lines_out = lines;
  return ok;
}

// A declared override, even an empty one, replaces the program descriptor's views.
const CycRamView* program_views(uint32_t* count) {
  if (declared_override) {
    *count = declared_count;
    return declared_views;
  }
  *count = cyc_program_descriptor.ram_views ? cyc_program_descriptor.ram_view_count : 0;
  return cyc_program_descriptor.ram_views;
}

}  // namespace

// A null pointer removes the override and goes back to the descriptor's views; takes effect at the
// next cyc_exec_views_reset.
void cyc_exec_views_declare(const CycRamView* views, uint32_t count) {
  declared_override = views != nullptr;
  declared_views = views;
  declared_count = views ? count : 0;
}

// Must run after the cartridge is set up, since the board type and the MMC1 fixed-WRAM test decide
// which addresses views may use.
void cyc_exec_views_reset() {
  vt.totals = CycRamViewTotals{};
  vt.frame_view_entries = 0;
  vt.frame_view_validated = 0;
  vt.store_exit = 0;
  cyc_exec_stats.view_cycles = 0;
  cyc_exec_stats.ram_instr_total = 0;
  vt.is_disk = cyc_cart.board == CYC_BOARD_DISK;
  vt.mmc1_fixed = cyc_board_mmc1_fixed_wram() ? 1 : 0;
  cyc_board_wram_watch_armed = 0;
  // Every store watch flag is cleared here and set again below only for bytes of usable views.
  std::memset(cyc_bus_store_watch, 0, sizeof cyc_bus_store_watch);
  cyc_bus_store_watch_cb = cyc_exec_view_store_hook;
  vt.views = program_views(&vt.view_count);
  vt.view_state.assign(vt.view_count, CYC_VIEW_UNKNOWN);
  vt.have_state = vt.view_count > 0;
  cyc_exec_views_declared = vt.have_state;
  vt.usable_views = 0;
  vt.entry_first.assign(CYC_VIEW_KEYS + 1, 0);
  vt.watch_first.assign(CYC_VIEW_KEYS + 1, 0);
  vt.entry_list.clear();
  vt.watch_list.clear();
  // With no views the offset tables stay all zero, so each key's range is empty.
  if (!vt.have_state) return;

  for (uint32_t i = 0; i < vt.view_count; i++) {
    const CycRamView& v = vt.views[i];
    if (!view_usable(v)) {
      set_state(i, CYC_VIEW_UNUSABLE);
      continue;
    }
    vt.usable_views += 1;
    // Only a view's first entry decides whether the board's WRAM watch is armed.
    if (v.entries[0] >= 0x6000) cyc_board_wram_watch_armed = 1;
  }
  // Two passes per list: count per key, then fill in view order.
  auto key_of = [](uint32_t a) { return a < 0x800 ? a : a - 0x5800; };
  for (uint32_t i = 0; i < vt.view_count; i++) {
    if (vt.view_state[i] == CYC_VIEW_UNUSABLE) continue;
    const CycRamView& v = vt.views[i];
    for (uint32_t e = 0; e < v.entry_count; e++) vt.entry_first[key_of(v.entries[e]) + 1] += 1;
    for (uint32_t r = 0; r < v.run_count; r++)
      for (uint32_t b = 0; b < v.runs[r].len; b++) vt.watch_first[key_of(v.runs[r].addr + b) + 1] += 1;
  }
  // Prefix sum: with counts 0,2,0,1 per key after the leading zero slot, the starts become
  // 0,2,2,3, and key k's range ends at the next key's start.
  for (uint32_t k = 0; k < CYC_VIEW_KEYS; k++) {
    vt.entry_first[k + 1] += vt.entry_first[k];
    vt.watch_first[k + 1] += vt.watch_first[k];
  }
  vt.entry_list.assign(vt.entry_first[CYC_VIEW_KEYS], 0);
  vt.watch_list.assign(vt.watch_first[CYC_VIEW_KEYS], WatchEntry{});
  // Fill cursors, one per key, starting at each range's first slot.
  std::vector<uint32_t> efill(vt.entry_first.begin(), vt.entry_first.end() - 1);
  std::vector<uint32_t> wfill(vt.watch_first.begin(), vt.watch_first.end() - 1);
  for (uint32_t i = 0; i < vt.view_count; i++) {
    if (vt.view_state[i] == CYC_VIEW_UNUSABLE) continue;
    const CycRamView& v = vt.views[i];
    for (uint32_t e = 0; e < v.entry_count; e++) {
      uint32_t k = key_of(v.entries[e]);
      // A view listing one entry twice is entered through its first listing.
      bool dup = false;
      for (uint32_t j = vt.entry_first[k]; j < efill[k]; j++) dup = dup || vt.entry_list[j] == i;
      if (!dup) vt.entry_list[efill[k]++] = i;
    }
    uint32_t off = 0;
    for (uint32_t r = 0; r < v.run_count; r++)
      for (uint32_t b = 0; b < v.runs[r].len; b++, off++) {
        uint32_t k = key_of(v.runs[r].addr + b);
        vt.watch_list[wfill[k]++] = WatchEntry{i, v.bytes[off]};
        // Flags the key so that stores to it reach cyc_exec_view_store_hook.
        cyc_bus_store_watch[k] = 1;
      }
  }
  // Duplicate entries leave unused slots at the end of a key's range; mark them.
  for (uint32_t k = 0; k < CYC_VIEW_KEYS; k++)
    for (uint32_t j = efill[k]; j < vt.entry_first[k + 1]; j++) vt.entry_list[j] = SAT;
}

bool cyc_exec_views_declared;

// Returns a view already valid at this pc first. Otherwise each unknown view there is checked
// against memory in view order: the first match becomes valid, and each mismatch becomes invalid,
// so it is not compared again until a store to one of its bytes resets it.
int32_t cyc_exec_view_lookup(uint16_t pc) {
  if (!vt.have_state) return -1;
  int32_t key = lookup_key(pc);
  if (key < 0) return -1;
  uint32_t first = vt.entry_first[key], last = vt.entry_first[key + 1];
  for (uint32_t j = first; j < last; j++) {
    uint32_t v = vt.entry_list[j];
    if (v != SAT && vt.view_state[v] == CYC_VIEW_VALID) return int32_t(v);
  }
  for (uint32_t j = first; j < last; j++) {
    uint32_t v = vt.entry_list[j];
    if (v == SAT || vt.view_state[v] != CYC_VIEW_UNKNOWN) continue;
    if (runs_match(vt.views[v])) {
      set_state(v, CYC_VIEW_VALID);
      vt.totals.views_validated += 1;
      vt.frame_view_validated += 1;
      cyc_ring_record(CYC_EV_VIEW_VALID, pc, v);
      return int32_t(v);
    }
    set_state(v, CYC_VIEW_INVALID);
    vt.totals.views_rejected += 1;
    cyc_ring_record(CYC_EV_VIEW_REJECT, pc, v);
  }
  return -1;
}

// Enters views back to back while the pc after each one lands on another valid view; ends on a
// stop, break request, CPU jam or a pc with no view.
void cyc_exec_views_run(int32_t view) {
  while (view >= 0 && uint32_t(view) < vt.view_count) {
    vt.totals.views_entered += 1;
    vt.frame_view_entries += 1;
    vt.store_exit = 0;
    uint16_t pc = cyc_cpu.pc;
    uint64_t before = cyc_machine_cycles();
    // Fixed-WRAM entries run inside a native bus interval that is opened before and closed after
    // the entry call.
    bool batched = vt.mmc1_fixed && pc >= 0x6000 && pc <= 0x7FFF;
    if (batched) cyc_bus_update_native_interval();
    vt.views[view].entry();
    if (batched) cyc_bus_end_native_interval();
    if (vt.store_exit) {
      vt.totals.view_exits += 1;
      cyc_ring_record(CYC_EV_VIEW_EXIT, cyc_cpu.pc, uint32_t(view));
    }
    if (cyc_run.stop || cyc_break_request || cyc_cpu.jammed) return;
    // A view that neither moved nor ran a cycle would be entered forever.
    if (cyc_cpu.pc == pc && cyc_machine_cycles() == before) return;
    view = cyc_exec_view_lookup(cyc_cpu.pc);
  }
}

// Any store to a watched key resets its valid and invalid views to unknown, whatever the value, so
// the next lookup checks them again. A store is captured as volatile only when no view covering
// that byte expects the value written.
void cyc_exec_view_store_hook(uint32_t key, uint8_t value) {
  if (key >= CYC_VIEW_KEYS || vt.watch_first.empty()) return;
  uint32_t first = vt.watch_first[key], last = vt.watch_first[key + 1];
  bool expected = false;
  for (uint32_t j = first; j < last; j++) {
    const WatchEntry& w = vt.watch_list[j];
    if (w.expected == value) expected = true;
    if (vt.view_state[w.view] == CYC_VIEW_VALID) {
      set_state(w.view, CYC_VIEW_UNKNOWN);
      vt.totals.views_invalidated += 1;
      vt.store_exit = 1;
      cyc_ring_record(CYC_EV_VIEW_INVALID, int32_t(address_of_key(key)), w.view);
    } else if (vt.view_state[w.view] == CYC_VIEW_INVALID) {
      set_state(w.view, CYC_VIEW_UNKNOWN);
    }
  }
  if (cap.on && last > first && !expected)
    add_volatile(uint16_t(address_of_key(key)), value, vt.views[vt.watch_list[first].view].image, 1);
}

// The validated count is clamped to 65535 for the event's first field.
void cyc_exec_views_end_frame() {
  if (vt.frame_view_entries || vt.frame_view_validated)
    cyc_ring_record(CYC_EV_VIEW_FRAME, int32_t(vt.frame_view_validated > 65535 ? 65535 : vt.frame_view_validated),
                    vt.frame_view_entries);
  vt.frame_view_entries = 0;
  vt.frame_view_validated = 0;
}

uint32_t cyc_exec_views_usable() { return vt.usable_views; }

uint64_t cyc_exec_views_state_size() { return vt.have_state ? vt.view_count : 0; }

// The buffer must hold one byte per view, as cyc_exec_views_state_size gives.
void cyc_exec_views_save_state(uint8_t* buffer) {
  if (vt.have_state && buffer) std::memcpy(buffer, vt.view_state.data(), vt.view_count);
}

void cyc_exec_views_load_state(const uint8_t* buffer) {
  if (!vt.have_state || !buffer) return;
  for (uint32_t i = 0; i < vt.view_count; i++) {
    // Usability is a property of the loaded machine, never of the snapshot.
    if (vt.view_state[i] == CYC_VIEW_UNUSABLE) continue;
    // States above invalid, including a saved unusable, load as unknown.
    vt.view_state[i] = buffer[i] <= CYC_VIEW_INVALID ? buffer[i] : uint8_t(CYC_VIEW_UNKNOWN);
  }
}

// Leaves the tables built and only forgets which views were checked.
void cyc_exec_views_reset_state() {
  for (uint32_t i = 0; i < vt.view_state.size(); i++)
    if (vt.view_state[i] != CYC_VIEW_UNUSABLE) vt.view_state[i] = CYC_VIEW_UNKNOWN;
  vt.store_exit = 0;
}

void cyc_exec_write_view_list(FILE* f) {
  static const char* const names[] = {"unknown", "valid", "invalid", "unusable"};
  std::fprintf(f, "# RAM views: index hash first-last entries folded-bytes runs state\n");
  uint32_t count = 0;
  // Before the first reset the descriptor's views are listed, with "-" as every state.
  const CycRamView* views = vt.views ? vt.views : program_views(&count);
  if (vt.views) count = vt.view_count;
  for (uint32_t i = 0; i < count; i++) {
    const CycRamView& v = views[i];
    uint32_t bytes = 0;
    for (uint32_t r = 0; v.runs && r < v.run_count; r++) bytes += v.runs[r].len;
    unsigned first = v.entry_count && v.entries ? v.entries[0] : 0;
    unsigned last = v.entry_count && v.entries ? v.entries[v.entry_count - 1] : 0;
    const char* state = vt.have_state && i < vt.view_state.size() ? names[vt.view_state[i] & 3] : "-";
    std::fprintf(f, "view %u %08X %04X-%04X %u %u %u %s\n", i, v.hash, first, last, v.entry_count, bytes,
                 v.run_count, state);
  }
}

const CycRamViewTotals* cyc_exec_views_totals() { return &vt.totals; }

// Counter order: entered, validated, rejected, invalidated, exits, then the two frame counts; the
// same order cyc_exec_views_set_counters reads.
void cyc_exec_views_get_counters(uint64_t counters[7], uint8_t* invalidated) {
  const CycRamViewTotals& t = vt.totals;
  const uint64_t values[7] = {t.views_entered, t.views_validated, t.views_rejected, t.views_invalidated,
                              t.view_exits,    vt.frame_view_entries, vt.frame_view_validated};
  for (int i = 0; i < 7; i++) counters[i] = values[i];
  *invalidated = vt.store_exit;
}

void cyc_exec_views_set_counters(const uint64_t counters[7], uint8_t invalidated) {
  vt.totals = CycRamViewTotals{counters[0], counters[1], counters[2], counters[3], counters[4]};
  vt.frame_view_entries = static_cast<uint32_t>(counters[5]);
  vt.frame_view_validated = static_cast<uint32_t>(counters[6]);
  vt.store_exit = invalidated;
}

// Unknown is also the answer for a bad index or when no views are declared.
uint8_t cyc_exec_view_state(uint32_t view) {
  return vt.have_state && view < vt.view_state.size() ? vt.view_state[view] : uint8_t(CYC_VIEW_UNKNOWN);
}

// If allocation fails, capture stays off and a later call tries again.
void cyc_exec_enable_capture() {
  if (cap.on) return;
  try {
    cap.variants.resize(CYC_VIEW_KEYS);
    cap.snapshots.resize(CHUNKS);
  } catch (const std::bad_alloc&) {
    return;
  }
  cap.on = true;
}

bool cyc_exec_capture_enabled() { return cap.on; }

// Clears every record and turns capture off; cyc_exec_enable_capture must run again before
// anything is recorded.
void cyc_exec_capture_reset() { cap = CycCapture{}; }

uint32_t cyc_exec_captures_dropped() { return cap.dropped; }

// Counts every RAM instruction interpreted and records an event; with capture on, also records the
// instruction and its chunk. Operand bytes that cannot be peeked stay zero.
void cyc_exec_note_ram_instruction(uint16_t pc) {
  cyc_exec_stats.ram_instr_total += 1;
  cyc_ring_record(CYC_EV_RAM_INTERP, pc, pc & 0xFC00u);
  if (!cap.on) return;
  int32_t key = capture_key(pc, false);
  if (key < 0) return;
  uint8_t bytes[3] = {0, 0, 0};
  if (!cyc_machine_peek(pc, &bytes[0])) return;
  uint8_t len = cyc_exec_opcode_length(bytes[0]);
  for (uint8_t i = 1; i < len; i++) cyc_machine_peek(uint16_t(pc + i), &bytes[i]);
  add_variant(uint32_t(key), bytes, len, 1);
  // The key's chunk is key / 1024, the same numbering chunk_base uses.
  add_snapshot(uint32_t(key) >> 10, pc, nullptr, bytes, len, 1);
}

// Rejects lengths outside 1..3, which the Variant byte array cannot hold.
void cyc_exec_capture_merge_insn(uint32_t address, const uint8_t* bytes, uint8_t length, uint32_t count) {
  if (!cap.on || address > 0xFFFF || length < 1 || length > 3) return;
  const int32_t key = capture_key(address, true);
  if (key >= 0) add_variant(uint32_t(key), bytes, length, count);
}

void cyc_exec_capture_merge_code(uint32_t address, uint32_t count, const uint32_t* pcs, size_t pc_count,
                                 const uint8_t data[1026]) {
  if (cap.on) merge_code(address, count, pcs, pc_count, data);
}

void cyc_exec_capture_merge_volatile(uint32_t address, uint32_t value, uint32_t image, uint32_t count) {
  if (cap.on && address <= 0xFFFF && value <= 0xFF) add_volatile(uint16_t(address), uint8_t(value), image, count);
}

int64_t cyc_exec_capture_write(FILE* f, const char* program) {
  if (!cap.on || !f) return -1;
  int64_t lines = 0;
  return write_capture(f, program, &lines) ? lines : -1;
}

// Length used for every capture record, so that live and merged lengths agree.
uint8_t cyc_exec_opcode_length(uint8_t op) {
  // The one opcode table, except that BRK counts its padding byte here: the
  // capture log keeps it with the instruction.
  return op == 0x00 ? 2 : cyc_opcodes[op].length;
}
