// Disk saves. A disk program writes to its disk; the drive changes the raw
// tracks in the disk store. The sides whose track differs from the one built
// from the image go into a save file (the BLFDSAV container), written by
// temporary file and rename so that a failed write keeps the previous save.
//
// Container, little-endian:
//   0  "BLFDSAV" 0x1A      8  u32 version (1)
//   12 u32 identity CRC-32 16 u64 identity FNV-1a 64
//   24 u32 total side bytes 28 u16 side count, 30 u16 side size
//   32 u8 drive profile is not mesen, 33 u8 CRC mode is mesen,
//   34 u8 2 when writes go to the mesen position (these three for information)
//   35 u8 changed sides N  36 u32 0
//   40 N records: u8 side, 3 zero bytes, u32 length L, u32 CRC-32, L track bytes
//   end-4 u32 CRC-32 of every byte before it
#include "runtime/disk_save.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "cart/le_bytes.h"
#include "core/digest.h"
#include "core/event_ring.h"
#include "runtime/disk_control.h"
#include "runtime/driver.h"
#include "runtime/fds_ips.h"
#include "runtime/files/file_access.h"
#include "runtime/files/kept_folders.h"
#include "runtime/files/shown_text.h"
#include "runtime/host_ops.h"
#include "runtime/media_save.h"
#include "runtime/run_stop.h"

namespace {

constexpr uint8_t kMagic[8] = {'B', 'L', 'F', 'D', 'S', 'A', 'V', 0x1A};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 40;
constexpr size_t kRecordHeaderBytes = 12;
constexpr const char* kCorrupt = "corrupt or truncated";
constexpr const char* kOtherImage = "made for a different disk image";

// A write that fails again and again (a full disk) is said once: the tries
// after it that fail the same way are counted, and the count said when the
// run of failures ends (a write, another reason, the run's end).
struct RepeatedFailure {
  std::string said;  // why the last failure said failed; empty after a write
  uint32_t unsaid;   // tries since that failed the same way
  // Whether this failure is to be said (the count before it said first).
  bool say(const char* what, const std::string& why, bool last) {
    if (why == said && !last) {
      ++unsaid;
      return false;
    }
    end(what);
    said = why;
    return true;
  }
  // A write worked, or another reason came: the count goes out. True when a run of failures ended.
  bool end(const char* what) {
    if (unsaid) std::fprintf(stderr, "%s: %u more tr%s failed the same way\n", what, unsaid, unsaid == 1 ? "y" : "ies");
    unsaid = 0;
    const bool failed = !said.empty();
    said.clear();
    return failed;
  }
};

// The bookkeeping between start-up, the policy and the writer.
struct CycDiskSaveState {
  bool active;                // a disk image was loaded
  const char* save_path;      // null: in memory only
  const char* export_path;    // --fds-export-ips, or null
  const uint8_t* image;       // the image as loaded (borrowed for the run)
  size_t image_size;
  CycDiskLayout layout;
  CycDiskIdentity identity;
  CycFdsOptions options;
  uint64_t saved_changes;     // the store's change count at the last save
  int64_t frame;              // the current frame (messages)
  int64_t unsaved_since;      // -1: nothing unsaved
  int64_t unsaved_from;       // the first unsaved change's frame, kept across failed tries; -1: none
  std::vector<uint32_t> kept_crcs;  // each side's track CRC-32 as the save file (or the image) holds it
  uint32_t idle_frames;       // frames without the drive motor
  uint32_t saves_written, saves_failed;
  bool saving_enabled;        // false with --no-save
  bool exported;              // the IPS form was written this run
  uint64_t left_out_told;     // changed bytes outside blocks the last export said it left out
  bool loaded;                // a save was put back
  uint8_t load_source;        // 0 own save, 1 IPS import
  uint32_t load_sides;
  uint64_t load_bytes;
  int exit_write;             // the save among the files the run's end writes (run_stop.h), or -1
  RepeatedFailure save_failure, export_failure;
  char status[96];
};
CycDiskSaveState g_save{};


// The sides as the file holds them now: what a failed write at the end loses is measured from these.
void note_kept_sides() {
  g_save.kept_crcs.assign(cyc_fds_side_count(), 0);
  for (uint32_t s = 0; s < g_save.kept_crcs.size(); ++s) {
    uint32_t length = 0;
    const uint8_t* track = cyc_fds_side_data(s, &length);
    g_save.kept_crcs[s] = track ? cyc_crc32(track, length) : 0;
  }
}

// Which of the disk's writes a failed write at the end leaves out of the
// file: the sides that differ from it, and since when ("" when none do).
std::string lost_writes() {
  std::vector<std::string> names;
  for (uint32_t s = 0; s < g_save.kept_crcs.size(); ++s) {
    uint32_t length = 0;
    const uint8_t* track = cyc_fds_side_data(s, &length);
    if (!track || cyc_crc32(track, length) == g_save.kept_crcs[s]) continue;
    char name[16];
    names.push_back(cyc_disk_side_name(static_cast<int32_t>(s), name, sizeof name));
  }
  if (names.empty()) return "";
  std::string sides = names[0];
  for (size_t k = 1; k < names.size(); ++k) sides += (k + 1 == names.size() ? " and " : ", ") + names[k];
  const int64_t from = g_save.unsaved_from >= 0 ? g_save.unsaved_from : g_save.frame;
  return "this session's disk writes since frame " + std::to_string(from) + " (side" +
         (names.size() == 1 ? " " : "s ") + sides + ") are lost";
}

void set_status(const char* format, long frame = 0) {
  std::snprintf(g_save.status, sizeof g_save.status, format, frame);
}

// Whether the disk holds writes its save lacks: what a signal that ends the
// run at once would leave unwritten.
void note_unsaved() {
  cyc_run_exit_write_pending(g_save.exit_write, g_save.active && cyc_fds_change_count() != g_save.saved_changes);
}

// The sides whose current track differs from the one built from the image.
std::vector<CycDiskSaveSide> changed_sides() {
  std::vector<CycDiskSaveSide> out;
  const uint32_t count = cyc_fds_side_count();
  for (uint32_t s = 0; s < count; ++s) {
    uint32_t length = 0, original_length = 0;
    const uint8_t* track = cyc_fds_side_data(s, &length);
    const uint8_t* original = cyc_fds_side_original(s, &original_length);
    if (!track) continue;
    if (length != original_length || !original || std::memcmp(track, original, length) != 0)
      out.push_back(CycDiskSaveSide{s, track, length});
  }
  return out;
}

// The save's container of the changed sides; false when they do not fit it.
bool encode_changes(std::vector<CycDiskSaveSide>* sides, std::vector<uint8_t>* container) {
  *sides = changed_sides();
  // One byte holds a side index and the record count.
  const bool fits = sides->size() <= 255 && (sides->empty() || sides->back().side <= 255);
  if (fits) *container = cyc_disk_save_encode(g_save.identity, g_save.options, sides->data(), sides->size());
  return fits;
}

// The save as of the last whole frame the window kept, for an end held by
// something that does not return (the main thread keeps, another writes).
struct KeptDiskSave {
  std::mutex mutex;
  uint64_t changes = 0;
  bool kept = false;
  std::vector<uint8_t> container;  // empty: nothing to write
  std::string lost;                // what a failed write of it loses (lost_writes)
};
KeptDiskSave& g_kept_disk = *new KeptDiskSave;

// The IPS form of the current tracks beside the save. A regular file is
// replaced at every save; a FIFO, pipe or device takes one whole patch, of
// the disk as the run ends.
bool write_export(int32_t reason) {
  if (reason != CYC_DISK_SAVE_EXIT && cyc_file_output_kind(g_save.export_path, nullptr, 0) == CYC_OUTPUT_STREAM)
    return true;
  g_save.exported = true;
  std::vector<uint8_t> flat;
  uint64_t left_out = 0;
  const bool whole = cyc_fds_flat_image(g_save.layout.header_length == 16, &flat, &left_out);
  const std::vector<uint8_t> patch = cyc_ips_encode(g_save.image, g_save.image_size, flat.data(), flat.size());
  if (patch.empty()) std::fprintf(stderr, "--fds-export-ips: the disk is too large for an IPS patch\n");
  char why[160] = "";
  const bool ok = !patch.empty() && cyc_file_replace_output(g_save.export_path, patch.data(), patch.size(), why,
                                                            sizeof why);
  if (!whole) std::fprintf(stderr, "--fds-export-ips: a side's blocks exceed 65500 bytes; cut there\n");
  // Said again only when the count changes, not at every save.
  if (ok && left_out != g_save.left_out_told)
    std::fprintf(stderr,
                 "--fds-export-ips %s: the patch holds the disk's blocks only; %llu changed byte%s outside them "
                 "%s left out\n",
                 g_save.export_path, static_cast<unsigned long long>(left_out), left_out == 1 ? "" : "s",
                 left_out == 1 ? "is" : "are");
  if (ok) g_save.left_out_told = left_out;
  const std::string what = std::string("--fds-export-ips ") + g_save.export_path;
  if (ok) g_save.export_failure.end(what.c_str());
  else if (!patch.empty() && g_save.export_failure.say(what.c_str(), why, reason == CYC_DISK_SAVE_EXIT))
    std::fprintf(stderr, "cannot write --fds-export-ips %s: %s\n", g_save.export_path, why);
  return ok;
}

}  // namespace

CycDiskIdentity cyc_disk_identity(const CycDiskLayout& layout) {
  CycDiskIdentity id{};
  const uint64_t total = uint64_t(layout.side_count) * layout.side_size;
  const uint64_t start = layout.header_length;
  const uint64_t present = layout.size > start ? std::min<uint64_t>(layout.size - start, total) : 0;
  uint32_t crc = present ? cyc_crc32(layout.data + start, present) : 0;
  uint64_t fnv = 0xCBF29CE484222325ull;
  for (uint64_t i = 0; i < present; ++i) fnv = (fnv ^ layout.data[start + i]) * 0x100000001B3ull;
  // Missing bytes are zeros: feed them in pieces.
  static const uint8_t zeros[4096] = {};
  for (uint64_t left = total - present; left > 0;) {
    const uint64_t n = std::min<uint64_t>(left, sizeof zeros);
    crc = cyc_crc32(zeros, n, crc);
    for (uint64_t i = 0; i < n; ++i) fnv *= 0x100000001B3ull;  // XOR with 0 changes nothing
    left -= n;
  }
  id.crc32 = crc;
  id.total = static_cast<uint32_t>(total);
  id.fnv64 = fnv;
  id.shape = (layout.side_count & 0xFFFF) | (layout.side_size & 0xFFFF) << 16;
  return id;
}

std::vector<uint8_t> cyc_disk_save_encode(const CycDiskIdentity& id, const CycFdsOptions& options,
                                          const CycDiskSaveSide* sides, size_t count) {
  size_t length = kHeaderBytes + 4;
  for (size_t k = 0; k < count; ++k) length += kRecordHeaderBytes + sides[k].length;
  std::vector<uint8_t> out(length, 0);
  uint8_t* p = out.data();
  std::memcpy(p, kMagic, 8);
  cyc_put_le32(p + 8, kVersion);
  cyc_put_le32(p + 12, id.crc32);
  cyc_put_le64(p + 16, id.fnv64);
  cyc_put_le32(p + 24, id.total);
  cyc_put_le32(p + 28, id.shape);
  p[32] = options.profile != 0 ? 1 : 0;
  p[33] = options.crc_mode == 1 ? 1 : 0;
  p[34] = options.write_at == 1 ? 2 : 0;
  p[35] = static_cast<uint8_t>(count);
  size_t at = kHeaderBytes;
  for (size_t k = 0; k < count; ++k) {
    p[at] = static_cast<uint8_t>(sides[k].side);
    cyc_put_le32(p + at + 4, sides[k].length);
    cyc_put_le32(p + at + 8, cyc_crc32(sides[k].track, sides[k].length));
    std::memcpy(p + at + kRecordHeaderBytes, sides[k].track, sides[k].length);
    at += kRecordHeaderBytes + sides[k].length;
  }
  cyc_put_le32(p + at, cyc_crc32(p, at));
  return out;
}

const char* cyc_disk_save_check(const uint8_t* bytes, size_t length, const CycDiskIdentity& id,
                                std::vector<CycDiskSaveSide>* out) {
  if (out) out->clear();
  if (length < kHeaderBytes + 4 || std::memcmp(bytes, kMagic, 8) != 0) return kCorrupt;
  const size_t trailer = length - 4;
  if (cyc_crc32(bytes, trailer) != cyc_le32(bytes + trailer)) return kCorrupt;
  const uint32_t version = cyc_le32(bytes + 8);
  if (version > kVersion) return "written by a newer version";
  if (version == 0) return kCorrupt;
  const uint32_t side_count = cyc_le32(bytes + 28) & 0xFFFF;
  const uint32_t records = bytes[35];
  if (cyc_le32(bytes + 36) != 0 || records > side_count) return kCorrupt;
  size_t at = kHeaderBytes;
  int64_t previous = -1;
  for (uint32_t r = 0; r < records; ++r) {
    if (trailer - at < kRecordHeaderBytes) return kCorrupt;
    const uint8_t* h = bytes + at;
    if (h[1] || h[2] || h[3] || h[0] >= side_count || int64_t(h[0]) <= previous) return kCorrupt;
    const uint32_t track_length = cyc_le32(h + 4);
    if (track_length < 1 || track_length > CYC_FDS_MAX_TRACK) return kCorrupt;
    if (trailer - at - kRecordHeaderBytes < track_length) return kCorrupt;
    const uint8_t* track = h + kRecordHeaderBytes;
    if (cyc_crc32(track, track_length) != cyc_le32(h + 8)) return kCorrupt;
    if (out) out->push_back(CycDiskSaveSide{h[0], track, track_length});
    previous = h[0];
    at += kRecordHeaderBytes + track_length;
  }
  if (at != trailer) return kCorrupt;
  if (cyc_le32(bytes + 12) != id.crc32 || cyc_le64(bytes + 16) != id.fnv64 || cyc_le32(bytes + 24) != id.total ||
      cyc_le32(bytes + 28) != id.shape)
    return kOtherImage;
  return nullptr;
}

CycSaveOwner cyc_disk_save_owner(const char* path, const CycDiskIdentity& id) {
  size_t length = 0;
  bool missing = false;
  uint8_t* bytes = cyc_media_read_file_kind(path, CYC_FILE_SAVE, &length, &missing, nullptr, 0);
  if (!bytes) return missing ? CYC_SAVE_FREE : CYC_SAVE_UNOWNED;
  const char* reason = cyc_disk_save_check(bytes, length, id, nullptr);
  std::free(bytes);
  if (!reason) return CYC_SAVE_OURS;
  return std::strcmp(reason, kOtherImage) == 0 ? CYC_SAVE_OTHERS : CYC_SAVE_UNOWNED;
}

int cyc_disk_save_start(const char* save_path, const char* export_path, bool saving_enabled, const uint8_t* image,
                        size_t image_size, const CycFdsOptions& options, const char* unwritable) {
  cyc_disk_save_reset();
  g_save.active = true;
  g_save.save_path = save_path;
  g_save.export_path = export_path;
  g_save.saving_enabled = saving_enabled;
  g_save.image = image;
  g_save.image_size = image_size;
  g_save.options = options;
  cyc_media_probe_disk_image(image, image_size, options.qd_sides ? 3 : 0, &g_save.layout);
  g_save.identity = cyc_disk_identity(g_save.layout);

  if (!save_path) {
    set_status("SAVING OFF");
  } else {
    set_status("NO SAVE YET");
    size_t length = 0;
    bool missing = false;
    errno = 0;
    char reason[128] = "";
    uint8_t* bytes = cyc_media_read_file_kind(save_path, CYC_FILE_SAVE, &length, &missing, reason, sizeof reason);
    const std::unique_ptr<uint8_t, void (*)(void*)> owner(bytes, std::free);
    if (!bytes && missing) {
      std::printf("fds: no disk save yet at %s; %s\n", save_path,
                  unwritable ? "none can be written there" : "writes will be saved there");
    } else if (!bytes) {
      return cyc_driver_refuse("cannot read disk save %s: %s; not applied, left as it is (move it away to start from "
                               "the image)",
                               save_path, reason[0] ? reason : "not a readable file");
    } else {
      std::vector<CycDiskSaveSide> records;
      if (const char* reason = cyc_disk_save_check(bytes, length, g_save.identity, &records)) {
        return cyc_driver_refuse("disk save %s is %s; not applied, left as it is (move it away to start from the image)",
                     save_path, reason);
      }
      for (const CycDiskSaveSide& r : records) {
        if (!cyc_fds_set_side_data(r.side, r.track, r.length)) {
          return cyc_driver_refuse("disk save %s: side %u could not be put back; left as it is (move it away to start "
                                   "from the image)",
                                   save_path, r.side);
        }
      }
      const uint32_t n = static_cast<uint32_t>(records.size());
      std::printf("fds: disk save %s: %u changed side%s put back\n", save_path, n, n == 1 ? "" : "s");
      g_save.loaded = true;
      g_save.load_source = 0;
      g_save.load_sides = n;
      g_save.load_bytes = length;
      set_status("SAVE LOADED");
    }
  }
  // A save that cannot be written was still read: what it put back is the
  // player's, and the session's writes stay in memory. Both are said.
  if (save_path && unwritable) {
    std::fprintf(stderr, "cannot write disk save %s: %s; this session's disk writes stay in memory\n", save_path,
                 unwritable);
    // As the window says a save that cannot be kept at all.
    const std::string kept = std::string(unwritable) + "; disk writes stay in memory";
    if (g_save.loaded) {
      const std::string text = cyc_shown_text(cyc_file_name_part(save_path)) + ": " +
                               std::to_string(g_save.load_sides) + " changed side" + (g_save.load_sides == 1 ? "" : "s") +
                               " put back; it cannot be written (" + cyc_shown_text(kept) + ")";
      cyc_host().win_notice("SAVE READ-ONLY", text.c_str());
      set_status("SAVE LOADED, NOT WRITABLE");
    } else {
      cyc_host().win_notice("NO DISK SAVE", cyc_shown_text(kept).c_str());
      set_status("SAVING OFF");
    }
    g_save.save_path = save_path = nullptr;
  }
  // Restored sides are the baseline: only later writes are unsaved.
  g_save.saved_changes = cyc_fds_change_count();
  note_kept_sides();
  if (save_path) {
    const std::string what = std::string("the disk save ") + save_path + " (the disk's writes since it was last written)";
    g_save.exit_write = cyc_run_exit_write_add(what.c_str(), false, true);
  }
  return 0;
}

void cyc_disk_save_note_import(uint32_t sides, uint64_t patch_length) {
  g_save.loaded = true;
  g_save.load_source = 1;
  g_save.load_sides = sides;
  g_save.load_bytes = patch_length;
  set_status("MESEN SAVE LOADED");
  note_unsaved();
}

void cyc_disk_save_record_load() {
  if (g_save.active && g_save.loaded)
    cyc_ring_record_detail(CYC_EV_FDS_LOAD, g_save.load_source, g_save.load_sides,
                           static_cast<uint32_t>(g_save.load_bytes));
}

const char* cyc_disk_save_load_words() {
  if (!cyc_fds_is_active()) return nullptr;
  // In memory only (--no-save, no save that can be written): no disk save follows.
  return g_save.active && !g_save.save_path ? "the disk is as it was in this state"
                                            : "the disk is as it was in this state, and the next disk save keeps it";
}

void cyc_disk_save_state_loaded(bool disk_changed) {
  if (!g_save.active || !disk_changed) return;
  // The disk's writes after the state are gone from it: a rewind across a
  // write is said as a slot's load is, wherever the load came from.
  std::fprintf(stderr, "state loaded at frame %lld: %s\n", static_cast<long long>(cyc_ring_frame()),
               cyc_disk_save_load_words());
  cyc_host().win_notice("DISK FROM STATE", cyc_disk_save_load_words());
  note_unsaved();
}

void cyc_disk_save_reset() {
  g_save = CycDiskSaveState{};
  g_save.unsaved_since = g_save.unsaved_from = -1;
  g_save.exit_write = -1;
  std::lock_guard<std::mutex> lock(g_kept_disk.mutex);
  g_kept_disk.kept = false;
  g_kept_disk.container.clear();
}

const char* cyc_disk_save_path() { return g_save.active ? g_save.save_path : nullptr; }
uint32_t cyc_disk_saves_written() { return g_save.saves_written; }
const char* cyc_disk_save_status() { return g_save.status; }
bool cyc_disk_save_enabled() { return g_save.saving_enabled; }

void cyc_disk_save_on_eject() {
  if (g_save.active) cyc_disk_save_write(CYC_DISK_SAVE_EJECT);
}

bool cyc_disk_save_write(int32_t reason) {
  if (!g_save.active) return true;
  const uint64_t changes = cyc_fds_change_count();
  // A stream export waits for the run's end, which writes it also when the
  // disk's last writes were saved before.
  if (changes == g_save.saved_changes) {
    if (reason != CYC_DISK_SAVE_EXIT || !g_save.export_path || g_save.exported) return true;
    if (cyc_file_output_kind(g_save.export_path, nullptr, 0) == CYC_OUTPUT_STREAM) return write_export(reason);
    // A patch is written beside a save, and a disk never written has none:
    // an end that left no file says so rather than nothing.
    std::fprintf(stderr, "--fds-export-ips %s: no patch was written: the disk was never written in this run\n",
                 g_save.export_path);
    return true;
  }
  std::vector<CycDiskSaveSide> sides;
  const long frame = static_cast<long>(g_save.frame);
  bool saved = true;
  if (g_save.save_path) {
    std::vector<uint8_t> container;
    const bool fits = encode_changes(&sides, &container);
    std::string why = "more than 255 changed sides do not fit";
    saved = fits && cyc_media_write_save(g_save.save_path, container.data(), container.size(), &why);
    // Before the line below, which may wait on a full pipe.
    if (saved) cyc_run_exit_write_pending(g_save.exit_write, false);
    const uint32_t n = static_cast<uint32_t>(sides.size());
    cyc_ring_record_detail(CYC_EV_FDS_SAVE, reason * 2 + (saved ? 1 : 0), n, static_cast<uint32_t>(container.size()));
    const std::string name = cyc_shown_text(cyc_file_name_part(g_save.save_path));
    if (saved) {
      ++g_save.saves_written;
      std::printf("[cyc disk] f=%ld saved %u changed side%s to %s\n", frame, n, n == 1 ? "" : "s", g_save.save_path);
      std::fflush(stdout);
      set_status("SAVED F%ld", frame);
      // A write after failed ones: the word that they failed goes at once.
      if (g_save.save_failure.end(("disk save " + std::string(g_save.save_path)).c_str())) {
        cyc_host().win_notice("DISK SAVED", (name + " written: the disk's writes are kept").c_str());
      }
    } else {
      ++g_save.saves_failed;
      const std::string unwritten = cyc_media_unwritten(g_save.save_path);
      // At the end there is no next try: the writes the file lacks are lost, said once.
      const bool last = reason == CYC_DISK_SAVE_EXIT;
      const std::string lost = last ? lost_writes() : "";
      const std::string fate = lost.empty() ? "" : "; " + lost;
      // A failure is said once and its retries counted (a full disk fails
      // every try); the run's end says its own.
      if (g_save.save_failure.say(("disk save " + std::string(g_save.save_path)).c_str(), why, last))
        std::fprintf(stderr, "cannot write disk save %s: %s; %s%s\n", g_save.save_path, why.c_str(), unwritten.c_str(),
                     fate.c_str());
      set_status("SAVE FAILED F%ld", frame);
      // The player is told at once, in the window: the disk's writes are not
      // kept until a later try succeeds. What that means comes first, the
      // folder (of any length) last.
      const std::string text = "cannot write " + name + " (" + cyc_shown_text(why) + "); " + unwritten + "; " +
                               (last ? lost : "the disk's writes wait in memory for the next try") + " (folder: " +
                               cyc_shown_text(cyc_kept_folder_place(g_save.save_path)) + ")";
      cyc_host().win_notice("DISK NOT SAVED", text.c_str());
    }
  }
  const bool exported = !g_save.export_path || write_export(reason);
  if (saved && exported) {
    g_save.unsaved_since = g_save.unsaved_from = -1;
    g_save.saved_changes = changes;
    note_kept_sides();
    return true;
  }
  // The policy's clocks restart: the next attempt comes after its idle or
  // elapsed frames, not on every frame.
  g_save.unsaved_since = g_save.frame;
  g_save.idle_frames = 0;
  return false;
}

void cyc_disk_save_keep() {
  if (!g_save.active || !g_save.save_path) return;
  const uint64_t changes = cyc_fds_change_count();
  std::lock_guard<std::mutex> lock(g_kept_disk.mutex);
  if (g_kept_disk.kept && changes == g_kept_disk.changes) return;
  g_kept_disk.kept = true;
  g_kept_disk.changes = changes;
  g_kept_disk.container.clear();
  std::vector<CycDiskSaveSide> sides;
  if (changes != g_save.saved_changes) encode_changes(&sides, &g_kept_disk.container);
  g_kept_disk.lost = g_kept_disk.container.empty() ? "" : lost_writes();
}

bool cyc_disk_save_write_kept() {
  std::lock_guard<std::mutex> lock(g_kept_disk.mutex);
  if (!g_save.active || !g_save.save_path || g_kept_disk.container.empty()) return true;
  std::string why;
  if (!cyc_media_write_save(g_save.save_path, g_kept_disk.container.data(), g_kept_disk.container.size(), &why)) {
    const std::string fate = g_kept_disk.lost.empty() ? "" : "; " + g_kept_disk.lost;
    std::fprintf(stderr, "cannot write disk save %s: %s; %s%s\n", g_save.save_path, why.c_str(),
                 cyc_media_unwritten(g_save.save_path).c_str(), fate.c_str());
    return false;
  }
  cyc_run_exit_write_pending(g_save.exit_write, false);
  return true;
}

void cyc_disk_save_policy_frame(int64_t frame) {
  g_save.frame = frame;
  note_unsaved();
  if (!g_save.active || cyc_fds_change_count() == g_save.saved_changes) {
    g_save.unsaved_since = -1;
    return;
  }
  if (g_save.unsaved_from < 0) g_save.unsaved_from = frame;
  if (g_save.unsaved_since < 0) {
    g_save.unsaved_since = frame;
    g_save.idle_frames = 0;
    if (g_save.save_path) set_status("UNSAVED");
  }
  if (cyc_fds_motor_on()) {
    g_save.idle_frames = 0;
  } else if (++g_save.idle_frames >= CYC_DISK_SAVE_IDLE_FRAMES) {
    cyc_disk_save_write(CYC_DISK_SAVE_IDLE);
    return;
  }
  if (frame - g_save.unsaved_since >= CYC_DISK_SAVE_MAX_UNSAVED_FRAMES) cyc_disk_save_write(CYC_DISK_SAVE_TIMEOUT);
}
