/*
 * Keeps one process-wide ring of fixed-size event records that every subsystem appends to, plus
 * per-kind totals. record is the single way in. It checks the kind and the suppression flag,
 * counts the total, allocates the records on first use, and then either folds a repeat of a
 * high-rate kind into the newest record or appends a new one stamped with the cycle and the ring
 * frame. Readers address records by a running index. Only the newest CYC_RING_CAPACITY indices are
 * held, and slot maps an index to its place. Dumps print the held records of an inclusive frame
 * range as text, either straight from the ring or from a copy taken so that formatting can run
 * elsewhere.
 */
#include "core/event_ring.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bus.h"
#include "core/fast/native_interval.h"

uint8_t cyc_ring_suppressed;

namespace {

// Ring state for the process. The records are allocated on the first record
// and kept; a power-on only rewinds count, frame and totals, so stale memory
// beyond count is never shown.
struct CycRing {
  // Calls per kind since the last reset, counted before folding, so totals exceed the records held
  // once runs fold or the ring wraps.
  uint64_t totals[CYC_EV_KIND_COUNT];
  // Records appended since reset. It keeps rising past the capacity, and count - 1 is always the
  // index of the newest record.
  uint64_t count;
  CycEvent* records;
  // Stamped into each new record and compared when folding, so a folded run never spans two
  // frames.
  uint32_t frame;
};
CycRing ring;

// Indexed by CycEventKind, so the order must follow the enum; any entry left out of the
// initializer would be a null pointer.
const char* const kind_names[CYC_EV_KIND_COUNT] = {
    "none",       "fds.read",  "fds.write",   "fds.irq",      "fds.ack",    "fds.byte",   "fds.motor",
    "fds.rewind", "fds.ready", "fds.end",     "fds.side",     "fds.crc",    "fds.wrun",   "fds.wblock",
    "fds.save",   "fds.load",  "view.valid",  "view.reject",  "view.invalid", "view.exit", "ram.interp",
    "view.frame", "fds.env",   "fds.audio",   "fds.idreq",    "fds.idbytes", "fds.span",  "fds.hle",
    "mod.hook",   "mod.call",  "mod.fail",    "state",        "video",      "cheat",      "replay",
};

// High-rate kinds whose runs fold into one record per frame.
bool kind_folds(uint32_t kind) {
  return kind == CYC_EV_FDS_READ || kind == CYC_EV_RAM_INTERP || kind == CYC_EV_FDS_ENV;
}

// Kinds whose extra is a repeat count (the rest print it in their detail).
bool extra_is_repeat(uint32_t kind) {
  // Kinds 12 through 15, 24 through 32, and 34 are excluded because write_detail prints their
  // extra itself. For the rest, a nonzero extra prints as xN with N = extra + 1.
  return kind <= 11 || (kind >= 16 && kind <= 23) || kind == 33;
}

// Indices that differ by CYC_RING_CAPACITY share a slot, so once the ring is full each new record
// overwrites the oldest; index 1048577 lands in slot 1.
CycEvent& slot(uint64_t index) { return ring.records[index % CYC_RING_CAPACITY]; }

bool ensure_records() {
  // Allocation is retried on every record until it succeeds; while records is null, the readers
  // return before touching slots.
  if (!ring.records) ring.records = static_cast<CycEvent*>(std::calloc(CYC_RING_CAPACITY, sizeof(CycEvent)));
  return ring.records != nullptr;
}

// Returns whether an event was stored (appended or folded).
bool record(uint32_t kind, int32_t arg, uint32_t value) {
  // Kinds past the table are dropped before totals is indexed, so totals and kind_names stay in
  // range.
  if (kind >= CYC_EV_KIND_COUNT || cyc_ring_suppressed) return false;
  // Counted before allocation and before folding, so a repeat folded into the previous record
  // still adds one here.
  ring.totals[kind] += 1;
  if (!ensure_records()) return false;
  // arg is truncated to 16 bits before it is compared and stored: -1 becomes 0xFFFF.
  uint16_t arg16 = static_cast<uint16_t>(arg);
  // A repeat folds only into the newest record, and only if it has the same kind and frame and is
  // not marked CYC_EV_NO_FOLD. FDS read must match both arg and value, RAM interp ignores arg, and
  // FDS env ignores value. Three equal fds.read calls in one frame leave one record with extra 2.
  if (kind_folds(kind) && ring.count > 0) {
    CycEvent& last = slot(ring.count - 1);
    if (last.kind == kind && last.frame == ring.frame && last.extra != CYC_EV_NO_FOLD &&
        (kind == CYC_EV_RAM_INTERP || last.arg == arg16) && (kind == CYC_EV_FDS_ENV || last.value == value)) {
      last.extra += 1;
      // The folded record keeps the cycle of the run's first event but takes the latest value.
      last.value = value;
      return true;
    }
  }
  CycEvent& e = slot(ring.count);
  // An open batch has not reached the clock yet; its cycles happened all the same.
  e.cycle = cyc_machine_cycles();
  e.frame = ring.frame;
  e.kind = static_cast<uint16_t>(kind);
  e.arg = arg16;
  e.value = value;
  // A new record counts as one event; cyc_ring_record_detail may overwrite extra right after.
  e.extra = 0;
  ring.count += 1;
  return true;
}

// Codes past the table print as "?" rather than reading beyond it.
const char* pick(const char* const* names, uint32_t count, uint32_t index) {
  return index < count ? names[index] : "?";
}

// Unpacks each kind's fields from arg, value and extra as its recorder packed them; CYC_EV_NONE
// and unlisted kinds print the raw arg and value.
void write_detail(FILE* f, const CycEvent& e) {
  uint32_t a = e.arg, v = e.value, x = e.extra;
  switch (e.kind) {
    case 1:
    case 2: std::fprintf(f, "%04X %02X", a, v & 0xFF); break;
    case 3: std::fprintf(f, "%s%s", (v & 1) ? "timer" : "", (v & 2) ? "disk" : ""); break;
    case 4: std::fprintf(f, "%04X cleared=%s%s", a, (v & 1) ? "timer " : "", (v & 2) ? "disk" : ""); break;
    case 5:
      // value holds the disk position in its low 24 bits and the byte in its top 8, so value
      // 0x41000123 with arg 0 prints "pos=291 read=41".
      std::fprintf(f, "pos=%u %s=%02X%s%s%s%s%s", v & 0xFFFFFF, (a & 1) ? "wrote" : "read", v >> 24,
                   (a & 2) ? " gap-end" : "", (a & 4) ? " transfer" : "", (a & 8) ? " irq" : "",
                   (a & 16) ? " crc" : "", (a & 32) ? " stored" : "");
      break;
    case 6: std::fprintf(f, "%s%s", v ? "on" : "off", a ? " (end of side)" : ""); break;
    case 7: std::fprintf(f, "delay=%u", v); break;
    case 8: std::fprintf(f, "pos=%u", v); break;
    case 9: std::fprintf(f, "length=%u", v); break;
    case 10:
      if (v == 255) std::fprintf(f, "ejected");
      else std::fprintf(f, "side %u inserted", v);
      if (a == 1) std::fprintf(f, " (power-on)");
      else if (a == 2) std::fprintf(f, " (hle)");
      break;
    case 11: std::fprintf(f, "%s acc=%04X", a ? "bad" : "good", v & 0xFFFF); break;
    case 12: std::fprintf(f, "side=%u from=%u stored=%u changed=%u", v >> 24, v & 0xFFFFFF, x, a); break;
    case 13: std::fprintf(f, "side=%u code=%u mark=%u length=%u", a >> 8, a & 0xFF, v, x); break;
    case 14: {
      static const char* const reasons[] = {"?", "idle", "eject", "exit", "timeout"};
      // The a <= 9 guard keeps a >> 1 within the five reasons, so a = 3 prints "saved (idle)" and
      // a = 10 prints "?".
      std::fprintf(f, "%s (%s) sides=%u bytes=%u", (a & 1) ? "saved" : "FAILED", a <= 9 ? reasons[a >> 1] : "?", v,
                   x);
      break;
    }
    case 15: std::fprintf(f, "%s sides=%u bytes=%u", a == 0 ? "save-file" : "mesen-ips", v, x); break;
    case 16:
    case 17:
    case 19: std::fprintf(f, "pc=%04X view=%u", a, v); break;
    case 18: std::fprintf(f, "store=%04X view=%u", a, v); break;
    case 20: std::fprintf(f, "pc=%04X chunk=%04X", a, v); break;
    case 21: std::fprintf(f, "entries=%u validated=%u", v, a); break;
    case 22: std::fprintf(f, "%s gain=%u", a == 0 ? "volume" : "mod", v); break;
    case 23: std::fprintf(f, "wave_steps=%u mod_steps=%u", v, a); break;
    case 24:
      std::fprintf(f, "id@%04X matches=%X drive=", a, v);
      if (x == 255) std::fprintf(f, "empty");
      else std::fprintf(f, "%u", x);
      break;
    case 25: {
      // The ten ID bytes are packed little-endian: bytes 0 to 3 in value, 4 to 7 in extra, 8 and 9
      // in arg.
      uint8_t bytes[10] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24), uint8_t(x),
                           uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24), uint8_t(a), uint8_t(a >> 8)};
      std::fprintf(f, "id=");
      for (int i = 0; i < 10; i++) std::fprintf(f, "%s%02X", i ? " " : "", bytes[i]);
      break;
    }
    // arg carries the load frame count in its low 15 bits and a fast flag in bit 15.
    case 26: std::fprintf(f, "first=%u frames=%u load_frames=%u%s", v, x, a & 0x7FFF, (a & 0x8000) ? " fast" : ""); break;
    case 27:
      switch (a) {
        case 1: std::fprintf(f, "config auto_swap=%u fast_load=%u id_check=%04X", v & 1, (v >> 1) & 1, x); break;
        case 2: std::fprintf(f, "keep side=%u matches=%X", v, x); break;
        case 3: std::fprintf(f, "swap side=%u matches=%X", v, x); break;
        case 4: std::fprintf(f, "ambiguous matches=%X drive=%u", v, x); break;
        case 5: std::fprintf(f, "nomatch drive=%u", x); break;
        case 6: std::fprintf(f, "wait put_back=%u poll_frames=%u", v, x); break;
        case 7: std::fprintf(f, "eject side=%u hold=%u", v, x); break;
        case 8: std::fprintf(f, "insert side=%u round=%u", v, x); break;
        case 9: std::fprintf(f, "cancel side=%u step=%u", v, x); break;
        default: std::fprintf(f, "code=%u value=%u length=%u", a, v, x); break;
      }
      break;
    case 28: std::fprintf(f, "site=%u pc=%04X fired=%u handled=%u", v & 0xFFFF, a, x, v >> 16); break;
    case 29: std::fprintf(f, "routine=%04X calls=%u instructions=%u", a, v, x); break;
    case 30: {
      static const char* const reasons[] = {"?", "budget", "stack", "jam"};
      std::fprintf(f, "routine=%04X %s instructions=%u", a, pick(reasons, 4, v), x);
      break;
    }
    case 31: {
      static const char* const actions[] = {"save", "load", "refused"};
      std::fprintf(f, "%s frame=%u bytes=%u", pick(actions, 3, a), v, x);
      break;
    }
    case 32: std::fprintf(f, "width=%u mode=%u drawable=%u", a, v, x); break;
    case 33: {
      static const char* const ops[] = {"poke", "hold", "hold_max", "hold_min"};
      // value bits 16 and 17 pick the operation, bits 8 to 15 hold the old byte, and bits 0 to 7
      // hold the new byte. For example, 0x012A05 prints "hold old=2A new=05"; anything above
      // 0x3FFFF prints "?".
      std::fprintf(f, "%s addr=%04X old=%02X new=%02X", v <= 0x3FFFF ? ops[v >> 16] : "?", a, (v >> 8) & 0xFF,
                   v & 0xFF);
      break;
    }
    case 34: {
      static const char* const events[] = {"open", "close", "discontinuity", "FAILED", "suspended", "evict"};
      std::fprintf(f, "%s segment=%u frame=%u", pick(events, 6, a), v, x);
      break;
    }
    default: std::fprintf(f, "addr=%04X value=%08X", a, v); break;
  }
}

}  // namespace

void cyc_ring_record(uint32_t kind, int32_t arg, uint32_t value) { record(kind, arg, value); }

void cyc_ring_record_detail(uint32_t kind, int32_t arg, uint32_t value, uint32_t detail) {
  // A suppressed or refused call must leave the previous record untouched.
  if (!record(kind, arg, value)) return;
  CycEvent& last = slot(ring.count - 1);
  if (last.kind == kind) last.extra = detail;
}

uint64_t cyc_ring_count() { return ring.count; }

void cyc_ring_window(uint64_t* oldest, uint64_t* capacity) {
  // Held indices run from oldest to count - 1: a count of 1048586 gives an oldest index of 10.
  if (oldest) *oldest = ring.count > CYC_RING_CAPACITY ? ring.count - CYC_RING_CAPACITY : 0;
  if (capacity) *capacity = CYC_RING_CAPACITY;
}

uint64_t cyc_ring_kind_total(uint32_t kind) { return kind < CYC_EV_KIND_COUNT ? ring.totals[kind] : 0; }

bool cyc_ring_get(uint64_t index, CycEvent* out) {
  uint64_t oldest = 0;
  cyc_ring_window(&oldest, nullptr);
  // Rejects indices already overwritten and indices not yet written.
  if (!ring.records || index < oldest || index >= ring.count) return false;
  if (out) *out = slot(index);
  return true;
}

const char* cyc_ring_kind_name(uint32_t kind) { return kind < CYC_EV_KIND_COUNT ? kind_names[kind] : "?"; }

namespace {

void dump_head(FILE* f, uint64_t count, uint64_t oldest, const uint64_t* totals) {
  std::fprintf(f, "# cyc event ring: %llu events recorded, %llu held (oldest index %llu), capacity %u\n",
               (unsigned long long)count, (unsigned long long)(count - oldest), (unsigned long long)oldest,
               (unsigned)CYC_RING_CAPACITY);
  std::fprintf(f, "# totals since power-on (repeats included):");
  // Kind 0 and kinds with a zero total are left out of the totals line.
  for (uint32_t k = 1; k < CYC_EV_KIND_COUNT; k++)
    if (totals[k]) std::fprintf(f, " %s=%llu", kind_names[k], (unsigned long long)totals[k]);
  std::fprintf(f, "\n# index frame cycle kind detail [xN folded repeats]\n");
}

void dump_record(FILE* f, uint64_t index, const CycEvent& e) {
  std::fprintf(f, "%llu %u %llu %s ", (unsigned long long)index, e.frame, (unsigned long long)e.cycle,
               cyc_ring_kind_name(e.kind));
  write_detail(f, e);
  if (e.extra != 0 && extra_is_repeat(e.kind)) std::fprintf(f, " x%u", e.extra + 1);
  std::fputc('\n', f);
}

}  // namespace

void cyc_ring_dump(FILE* f, uint32_t first_frame, uint32_t last_frame) {
  uint64_t oldest = 0;
  cyc_ring_window(&oldest, nullptr);
  dump_head(f, ring.count, oldest, ring.totals);
  if (!ring.records) return;
  for (uint64_t i = oldest; i < ring.count; i++) {
    const CycEvent& e = slot(i);
    // Both frame bounds are inclusive; passing 0 and 0xFFFFFFFF dumps every held record.
    if (e.frame >= first_frame && e.frame <= last_frame) dump_record(f, i, e);
  }
}

bool cyc_ring_copy(CycRingCopy* out, uint32_t first_frame, uint32_t last_frame) {
  *out = CycRingCopy{};
  cyc_ring_window(&out->oldest, nullptr);
  out->count = ring.count;
  std::memcpy(out->totals, ring.totals, sizeof out->totals);
  // With no records held, the copy keeps records null and held at 0.
  if (!ring.records || ring.count == out->oldest) return true;
  // Room for every held record, in one pass; pages a narrow range leaves
  // untouched cost nothing.
  out->records = static_cast<CycRingCopyRecord*>(std::malloc((ring.count - out->oldest) * sizeof(CycRingCopyRecord)));
  if (!out->records) return false;
  for (uint64_t i = out->oldest; i < ring.count; i++) {
    const CycEvent& e = slot(i);
    // Each record keeps its ring index so that cyc_ring_dump_copy prints the same numbers as
    // cyc_ring_dump.
    if (e.frame >= first_frame && e.frame <= last_frame) out->records[out->held++] = CycRingCopyRecord{i, e};
  }
  return true;
}

void cyc_ring_copy_free(CycRingCopy* copy) {
  std::free(copy->records);
  // Nulling records makes a second call pass null to std::free, which does nothing.
  copy->records = nullptr;
  copy->held = 0;
}

void cyc_ring_dump_copy(FILE* f, const CycRingCopy& copy) {
  dump_head(f, copy.count, copy.oldest, copy.totals);
  for (uint64_t i = 0; i < copy.held; i++) dump_record(f, copy.records[i].index, copy.records[i].event);
}

void cyc_ring_reset() {
  // The records block stays allocated and unchanged. With count at zero, every reader's window is
  // empty until new records overwrite the slots.
  ring.count = 0;
  ring.frame = 0;
  std::memset(ring.totals, 0, sizeof ring.totals);
}

uint32_t cyc_ring_frame() { return ring.frame; }
// Only records appended later take the new frame; held records keep the frames they were stamped
// with.
void cyc_ring_set_frame(uint32_t frame) { ring.frame = frame; }
// Wraps to 0 after 0xFFFFFFFF frames, as unsigned arithmetic does.
void cyc_ring_advance_frame() { ring.frame += 1; }
