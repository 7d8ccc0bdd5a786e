/*
 * Turns the running machine into a CYCSTATE blob and loads such a blob back only once every check
 * has passed, so a refused load leaves the machine as it was. state_write appends the fixed
 * records through state_section_append, then the disk, host and mod sections, and closes with "END
 * ". Loading walks the 8-byte section headers into a SectionIndex, and check_blob tests the
 * header, the section chain, the record sizes, the sections each version requires or forbids, the
 * host and mod validators and the record bounds. Only then does cyc_state_read copy the sections
 * into the globals. The file helpers pre-walk a file's section headers with small reads before
 * reading the whole file.
 */
#include "runtime/state/state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cart/cart.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/digest.h"
#include "core/event_ring.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/zapper.h"
#include "native/program.h"
#include "runtime/files/file_access.h"
#include "runtime/state/hook_sites.h"
#include "runtime/state/machine_link.h"
#include "core/hooks.h"
#include "runtime/state/record_checks.h"
#include "runtime/state/registry.h"

// Counts loads that took: raised only at the end of a successful cyc_state_read, never on a
// refusal.
uint32_t cyc_state_load_count;

// A copy of the caller's operations, so the caller's struct need not outlive
// cyc_state_set_host_ops; both writing and loading read it.
static CycStateHostOps state_host_ops;
static bool state_host_ops_installed;

// Layout hash: a seed and a format number of this build, fed with the sizes of
// the variable records, so that a state of another build is refused up front.
static constexpr uint32_t layout_seed = 0x5C7A7E02u;
static constexpr uint64_t layout_format = 2;
// Caps each mod payload and is also the initial blob capacity, so most states never reallocate.
static constexpr uint32_t mod_payload_max = 1048576;
// Bounds the sections a blob may hold and the SectionIndex allocation. The file pre-walk and
// check_blob both allow at most this many, counting "END ".
static constexpr int max_sections = 256;
// 256 × 240 entries of two bytes each, so 122880 bytes; the matching section must have exactly
// this length.
static constexpr size_t picture_bytes = 256 * 240 * 2;
static constexpr size_t line_bytes = 240 * 6;
static constexpr size_t opaque_bytes = 256 * 240;
static constexpr uint32_t trace_bytes = 12;

// One FNV-1a step per byte of v, lowest byte first. For example v = 1 mixes 0x01 and then seven
// zero bytes, so the same value gives the same hash on any host byte order.
static void fnv_u64(uint32_t* h, uint64_t v) {
  for (int i = 0; i < 8; i++) *h = (*h ^ static_cast<uint8_t>(v >> (8 * i))) * 16777619u;
}

// Mixes the APU block size, the disk HLE size, the format number and the RAM view count into the
// seed, so a build where any of them differs writes and demands another hash.
uint32_t cyc_state_layout_hash() {
  size_t apu_size = 0;
  state_link_apu_block(&apu_size);
  uint32_t h = layout_seed;
  fnv_u64(&h, apu_size);
  fnv_u64(&h, state_link_fds_hle_size());
  fnv_u64(&h, layout_format);
  fnv_u64(&h, cyc_program_descriptor.ram_view_count);
  return h;
}

// A missing or empty program name gives 0 on both the writing and the reading side, so such
// programs still match each other.
static uint32_t program_name_crc() {
  const char* name = cyc_program_descriptor.program_name;
  if (!name || !name[0]) return 0;
  return cyc_crc32(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

// Accepts a null buffer or zero size, so every caller may pass its message arguments along
// unchecked.
static void set_message(char* message, size_t size, const char* text) {
  if (message && size > 0) std::snprintf(message, size, "%s", text);
}

// Packs the four tag bytes little-endian, the same order get_u32 reads from the bytes memcpy'd
// into a blob, so a stored tag and tag_value of the same text compare equal.
static uint32_t tag_value(const char tag[4]) {
  return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
         uint32_t(uint8_t(tag[3])) << 24;
}

static void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

static uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---------------------------------------------------------------------------
// Writing

void state_section_append(CycStateBuffer* b, const char tag[4], const void* payload, size_t length) {
  // The out-of-memory flag is sticky: after one failed growth every later append does nothing, and
  // state_write checks the flag once at the end.
  if (b->out_of_memory) return;
  size_t need = b->length + 8 + length;
  if (need > b->capacity) {
    size_t capacity = b->capacity;
    // A buffer starting empty gets 1 MiB, or 2 MiB when this one section's header and payload
    // (need - length, that is 8 + length) exceed 1 MiB, then doubles until need fits. For example
    // 900 KiB held plus a 200 KiB section needs more than 1 MiB, so 1 MiB doubles to 2 MiB.
    if (capacity == 0) capacity = need - b->length > mod_payload_max ? 2u * mod_payload_max : mod_payload_max;
    while (capacity < need) capacity *= 2;
    void* grown = std::realloc(b->data, capacity);
    if (!grown) {
      b->out_of_memory = true;
      return;
    }
    b->data = static_cast<uint8_t*>(grown);
    b->capacity = capacity;
  }
  std::memcpy(b->data + b->length, tag, 4);
  // The length is stored as 32 bits; sections are laid out as a tag, a little-endian length, then
  // the payload.
  put_u32(b->data + b->length + 4, static_cast<uint32_t>(length));
  if (length) std::memcpy(b->data + b->length + 8, payload, length);
  b->length = need;
}

// PAL wins over the Zapper: a PAL state is version 4 even when it also carries "ZAPP", which
// check_blob allows for version 4.
static uint32_t state_version() {
  if (cyc_region.pal) return 4;
  if (cyc_zapper.port == 1 || cyc_zapper.port == 2) return 3;
  return 2;
}

// On success *out_data is a malloc'd blob the caller must free; on any failure nothing is returned
// and the partial buffer is freed.
bool state_write(uint8_t** out_data, size_t* out_length, char* message, size_t message_size) {
  state_link_flush_native_interval();
  // The native interval is flushed first, so the records copied below are up to date.
  CycStateHeader header{};
  std::memcpy(header.magic, "CYCSTATE", 8);
  header.version = state_version();
  header.prg_hash = state_link_hash_prg();
  header.cart_hash = cyc_program_descriptor.cart_hash;
  header.layout_hash = cyc_state_layout_hash();
  header.name_crc = program_name_crc();
  header.frame = state_link_frame();

  CycStateBuffer b{};
  // If this allocation fails, the flag is set and every append is skipped, and the failure is
  // reported after the remaining sections are processed.
  b.data = static_cast<uint8_t*>(std::malloc(mod_payload_max));
  if (b.data) {
    b.capacity = mod_payload_max;
    std::memcpy(b.data, &header, sizeof header);
    b.length = sizeof header;
  } else {
    b.out_of_memory = true;
  }

  state_section_append(&b, "CPU ", &cyc_cpu, sizeof cyc_cpu);
  state_section_append(&b, "HW  ", &cyc_hw, sizeof cyc_hw);
  state_section_append(&b, "TIME", &cyc_extra, sizeof cyc_extra);
  if (cyc_region.pal) state_section_append(&b, "REGN", &cyc_region, sizeof cyc_region);
  if (cyc_zapper.port == 1 || cyc_zapper.port == 2) state_section_append(&b, "ZAPP", &cyc_zapper, sizeof cyc_zapper);

  CycCart* cart = static_cast<CycCart*>(std::malloc(sizeof(CycCart)));
  if (!cart) {
    std::free(b.data);
    set_message(message, message_size, "out of memory");
    return false;
  }
  std::memcpy(cart, &cyc_cart, sizeof(CycCart));
  // The ROM pointers are host addresses, so they are nulled in the copy; cyc_state_read puts the
  // live pointers back instead of taking these.
  cart->prg_data = nullptr;
  cart->chr_data = nullptr;
  state_section_append(&b, "CART", cart, sizeof(CycCart));
  std::free(cart);
  // "CHRR" holds only the CHR RAM window at its offset; check_blob requires it exactly when the
  // running cart has CHR RAM.
  if (cyc_cart.chr_ram_size && cyc_cart.chr_data)
    state_section_append(&b, "CHRR", cyc_cart.chr_data + cyc_cart.chr_ram_offset, cyc_cart.chr_ram_size);

  state_section_append(&b, "PPU ", &cyc_ppu, sizeof cyc_ppu);
  state_section_append(&b, "PICI", state_link_picture(), picture_bytes);
  state_section_append(&b, "PICL", state_link_line_states(), line_bytes);
  state_section_append(&b, "PICB", state_link_bg_opaque(), opaque_bytes);
  size_t apu_size = 0;
  uint8_t* apu = state_link_apu_block(&apu_size);
  state_section_append(&b, "APU ", apu, apu_size);
  uint8_t trace[trace_bytes];
  state_link_trace_save(trace);
  state_section_append(&b, "TRAC", trace, sizeof trace);

  if (state_link_is_disk_program()) {
    const uint64_t sides_size = state_link_fds_sides_size();
    // Asks malloc for at least one byte, so a zero-sized sides image still gets a buffer and a
    // failed allocation can be told apart.
    uint8_t* sides = static_cast<uint8_t*>(std::malloc(sides_size ? sides_size : 1));
    uint8_t hle[128];
    const uint64_t hle_size = state_link_fds_hle_size();
    // The HLE record is copied into a 128-byte stack buffer, so a larger reported size is refused
    // here rather than overrun.
    if (!sides || hle_size > sizeof hle) {
      std::free(sides);
      std::free(b.data);
      set_message(message, message_size, "out of memory");
      return false;
    }
    state_link_fds_sides_write(sides, sides_size);
    state_section_append(&b, "FDSM", sides, sides_size);
    std::free(sides);
    state_link_fds_hle_copy(hle, false);
    state_section_append(&b, "FDSH", hle, hle_size);
  }

  if (state_host_ops_installed) {
    // Two passes: write(null, 0) reports the size, and a second write must fill exactly that many
    // bytes, or the whole save fails.
    size_t need = state_host_ops.write(nullptr, 0);
    uint8_t* host = static_cast<uint8_t*>(std::malloc(need ? need : 1));
    if (!host || state_host_ops.write(host, need) != need) {
      std::free(host);
      std::free(b.data);
      set_message(message, message_size, "host section failed");
      return false;
    }
    state_section_append(&b, "HOST", host, need);
    std::free(host);
  }

  int sections = cyc_state_section_count();
  if (sections > 0) {
    // One scratch buffer is reused for every mod: a 64-byte name field, then room for the largest
    // payload allowed.
    uint8_t* scratch = static_cast<uint8_t*>(std::malloc(64 + size_t(mod_payload_max)));
    if (!scratch) {
      std::free(b.data);
      set_message(message, message_size, "out of memory");
      return false;
    }
    for (int i = 0; i < sections; i++) {
      const char* name = cyc_state_section_name(i);
      CycStateSave save = cyc_state_section_saver(i);
      if (!name || !name[0] || !save) continue;
      std::memset(scratch, 0, 64);
      // The name is zero-padded to 64 bytes and truncated to 63 characters; find_mod compares
      // against this field.
      std::snprintf(reinterpret_cast<char*>(scratch), 64, "%s", name);
      int result = save(scratch + 64, static_cast<int>(mod_payload_max));
      // Casting to unsigned also catches a negative result: -1 becomes 4294967295, which exceeds
      // 1048576, so a failed saver aborts the save as well.
      if (static_cast<uint32_t>(result) > mod_payload_max) {
        char text[160];
        std::snprintf(text, sizeof text, "mod state '%s' does not fit; nothing saved", name);
        std::free(scratch);
        std::free(b.data);
        set_message(message, message_size, text);
        return false;
      }
      state_section_append(&b, "MOD ", scratch, 64 + static_cast<size_t>(result));
    }
    std::free(scratch);
  }
  // The zero-length "END " section marks where readers stop; a blob without it is refused as
  // truncated.
  state_section_append(&b, "END ", nullptr, 0);

  if (b.out_of_memory) {
    std::free(b.data);
    set_message(message, message_size, "out of memory");
    return false;
  }
  *out_data = b.data;
  *out_length = b.length;
  // Event detail 0 marks a save; loads record 1 when they take and 2 when refused.
  cyc_ring_record_detail(CYC_EV_STATE, 0, header.frame, static_cast<uint32_t>(b.length));
  return true;
}

// ---------------------------------------------------------------------------
// Reading

namespace {
// Points into the caller's blob without copying, so an index is valid only while that blob lives.
struct SectionRef {
  uint32_t tag;
  uint32_t length;
  const uint8_t* payload;
};

struct SectionIndex {
  SectionRef* entries;
  int count;
  // Returns the first section with this tag; duplicates after it are ignored by every lookup
  // through find.
  const SectionRef* find(const char tag[4]) const {
    uint32_t t = tag_value(tag);
    for (int i = 0; i < count; i++)
      if (entries[i].tag == t) return &entries[i];
    return nullptr;
  }
  // The last "MOD " section carrying this name, or null.
  const SectionRef* find_mod(const char* name) const {
    const SectionRef* found = nullptr;
    uint32_t t = tag_value("MOD ");
    for (int i = 0; i < count; i++) {
      const SectionRef& s = entries[i];
      // Requiring 64 bytes ensures both the name field and the later payload + 64 stay inside the
      // section. Later matches overwrite earlier ones, so the last one wins.
      if (s.tag == t && s.length >= 64 && std::strncmp(reinterpret_cast<const char*>(s.payload), name, 64) == 0)
        found = &s;
    }
    return found;
  }
};
}  // namespace

// Null counts as a mismatch, so this single test covers both a missing section and one of the
// wrong size.
static bool has_length(const SectionRef* s, size_t length) { return s && s->length == length; }

// True when the blob's sections, as far as they can be walked, hold the
// disk system's.
static bool blob_has_disk_sections(const uint8_t* data, size_t length) {
  const uint32_t fdsm = tag_value("FDSM"), fdsh = tag_value("FDSH"), end = tag_value("END ");
  size_t pos = sizeof(CycStateHeader);
  // Used only to choose a message; it stops quietly at "END ", at a length running past the blob,
  // or after max_sections, rather than failing.
  for (int i = 0; i < max_sections && length - pos >= 8; i++) {
    const uint32_t tag = get_u32(data + pos), n = get_u32(data + pos + 4);
    if (tag == fdsm || tag == fdsh) return true;
    if (tag == end || n > length - pos - 8) break;
    pos += 8 + size_t(n);
  }
  return false;
}

// The checks of a load, in order; the first failure ends the load before any
// change to the machine. Returns null when every check passes.
// The header's checks: a state of this program, game and build, or the
// reason. The program (cinderfist2 or cyc_interp) is told before the game:
// a state of the other program is that whatever game it ran. A game of
// this program with other PRG ROM is named for what the state holds.
static const char* check_header(const uint8_t* data, size_t length) {
  // The magic is tested first, so any foreign or too-short input gets the same reason.
  if (length < sizeof(CycStateHeader) || std::memcmp(data, "CYCSTATE", 8) != 0) return "not a save state";
  CycStateHeader h;
  std::memcpy(&h, data, sizeof h);
  // Versions 1 to 4 are read; only 2 to 4 are written, by state_version.
  if (h.version < 1 || h.version > 4) return "save state of another version";
  if (h.cart_hash != cyc_program_descriptor.cart_hash || h.name_crc != program_name_crc())
    return "save state of another program";
  // A PRG mismatch is worded by whether the blob carries disk sections and whether this program
  // runs a disk, giving four possible reasons.
  if (h.prg_hash != state_link_hash_prg()) {
    // A disk program's PRG ROM is the disk BIOS.
    const bool disk_state = blob_has_disk_sections(data, length);
    if (state_link_is_disk_program()) return disk_state ? "save state of another disk BIOS" : "save state of a cartridge";
    return disk_state ? "save state of a disk program" : "save state of another cartridge";
  }
  // The layout hash is tested last, so a state of another program or game is named as such even
  // when its build also differs.
  if (h.layout_hash != cyc_state_layout_hash()) return "save state of another build";
  return nullptr;
}

// Looks only at the magic and the two hashes; version, layout and name are ignored here, unlike
// check_header.
bool cyc_state_header_of_other_cartridge(const uint8_t* data, size_t length) {
  if (length < sizeof(CycStateHeader) || std::memcmp(data, "CYCSTATE", 8) != 0) return false;
  CycStateHeader h;
  std::memcpy(&h, data, sizeof h);
  return h.prg_hash != state_link_hash_prg() || h.cart_hash != cyc_program_descriptor.cart_hash;
}

static const char* check_blob(const uint8_t* data, size_t length, SectionIndex& index, char* formatted,
                              size_t formatted_size) {
  if (const char* failure = check_header(data, length)) return failure;
  CycStateHeader h;
  std::memcpy(&h, data, sizeof h);

  size_t pos = sizeof(CycStateHeader);
  bool ended = false;
  const uint32_t end_tag = tag_value("END ");
  // Each step needs 8 bytes for a section header; a length running past the blob is refused at
  // once, before anything is indexed.
  while (length - pos >= 8) {
    uint32_t tag = get_u32(data + pos);
    uint32_t n = get_u32(data + pos + 4);
    if (n > length - pos - 8) return "truncated save state";
    // The index holds max_sections entries; once one slot is left, only "END " may take it, so the
    // array is never overrun.
    if (index.count == max_sections - 1 && tag != end_tag) return "truncated save state";
    index.entries[index.count++] = SectionRef{tag, n, data + pos + 8};
    pos += 8 + size_t(n);
    if (tag == end_tag) {
      ended = true;
      break;
    }
  }
  if (!ended) return "truncated save state";
  // The blob must end exactly at "END "; any byte after it is refused.
  if (pos != length) return "trailing bytes after the save state";

  size_t apu_size = 0;
  state_link_apu_block(&apu_size);
  const SectionRef* cpu = index.find("CPU ");
  const SectionRef* hw = index.find("HW  ");
  const SectionRef* cart = index.find("CART");
  const SectionRef* ppu = index.find("PPU ");
  const SectionRef* chrr = index.find("CHRR");
  // All the fixed records must be present at this build's sizes. Since cpu, hw, cart and ppu are
  // non-null past this test, the later dereferences need no null checks.
  if (!has_length(cpu, sizeof(CycCpu)) || !has_length(hw, sizeof(CycHw)) || !has_length(cart, sizeof(CycCart)) ||
      !has_length(ppu, sizeof(CycPpu)) || !has_length(index.find("PICI"), picture_bytes) ||
      !has_length(index.find("PICL"), line_bytes) || !has_length(index.find("PICB"), opaque_bytes) ||
      !has_length(index.find("APU "), apu_size) || !has_length(index.find("TRAC"), trace_bytes))
    return "save state sections do not match this machine";
  // "CHRR" is required at the running cart's size when the cart has CHR RAM, and must be absent
  // when it has none.
  if (cyc_cart.chr_ram_size ? !has_length(chrr, cyc_cart.chr_ram_size) : chrr != nullptr)
    return "save state sections do not match this machine";

  const SectionRef* time = index.find("TIME");
  CycExtraLines extra{};
  // Version 1 predates "TIME" and must lack it; every later version needs it at full size and
  // passing the time consistency test.
  if (h.version == 1) {
    if (time) return "invalid CPU budget enhancement state";
  } else {
    if (!has_length(time, sizeof(CycExtraLines))) return "invalid CPU budget enhancement state";
    std::memcpy(&extra, time->payload, sizeof extra);
    if (!cyc_machine_time_consistent(&extra))
      return "invalid CPU budget enhancement state";
  }

  const SectionRef* zapp = index.find("ZAPP");
  // Version 3 requires "ZAPP", versions 1 and 2 forbid it, and version 4 may carry it or not.
  if ((h.version == 3 && !zapp) || (h.version <= 2 && zapp)) return "invalid Zapper state";
  if (zapp) {
    if (zapp->length != sizeof(CycZapper)) return "invalid Zapper state";
    CycZapper z;
    std::memcpy(&z, zapp->payload, sizeof z);
    if (!cyc_zapper_record_valid(&z)) return "invalid Zapper state";
  }

  const SectionRef* regn = index.find("REGN");
  const char* region_message = "save state has incompatible region or invalid clock phase";
  CycRegion region{};
  // "REGN" is required in version 4 and forbidden elsewhere; without it, region stays
  // value-initialised for the check below.
  if (h.version == 4) {
    if (!has_length(regn, sizeof(CycRegion))) return region_message;
    std::memcpy(&region, regn->payload, sizeof region);
  } else if (regn) {
    return region_message;
  }
  if (!state_check_region(region, h.version == 4, cyc_region.pal, hw->payload, ppu->payload, ppu->length))
    return region_message;

  const SectionRef* fdsm = index.find("FDSM");
  const SectionRef* fdsh = index.find("FDSH");
  if (state_link_is_disk_program()) {
    if (!fdsm || !fdsh || fdsh->length != state_link_fds_hle_size() ||
        !state_link_fds_sides_check(fdsm->payload, fdsm->length))
      return "save state of another disk image or FDS options";
  } else if (fdsm || fdsh) {
    return "save state of a disk program";
  }

  const SectionRef* host = index.find("HOST");
  // With host ops installed, "HOST" must be present and accepted by read(..., 0), which only
  // checks; without them, a "HOST" section is refused.
  if (state_host_ops_installed ? !host || !state_host_ops.read(host->payload, host->length, 0) : host != nullptr)
    return "save state's host section does not match this host";

  for (int i = 0; i < cyc_state_section_count(); i++) {
    CycStateValidate validate = cyc_state_section_validator(i);
    const char* name = cyc_state_section_name(i);
    if (!validate || !name) continue;
    const SectionRef* mod = index.find_mod(name);
    // A mod whose section is absent is asked with (null, 0), so it decides whether a state without
    // its data is acceptable.
    int ok = mod ? validate(mod->payload + 64, static_cast<int>(mod->length - 64)) : validate(nullptr, 0);
    if (!ok) {
      // The reason is built in the caller's buffer, so the returned pointer stays valid after this
      // function returns.
      std::snprintf(formatted, formatted_size, "mod state '%s' is incompatible; nothing loaded", name);
      return formatted;
    }
  }

  // What the raw records carry must be usable before the machine sees it: no
  // index, window or level may send a later access out of bounds.
  if (const char* bad = state_check_records(cpu->payload, hw->payload, cart->payload, ppu->payload, ppu->length,
                                            index.find("PICI")->payload, index.find("PICL")->payload,
                                            index.find("APU ")->payload, apu_size))
    return bad;
  return nullptr;
}

// The load's checks into an index of their own (the caller frees its
// entries): false with the reason in message; the entries stay null only
// when there was no memory for them.
static bool check_indexed(const uint8_t* data, size_t length, SectionIndex& index, char* message,
                          size_t message_size) {
  // Allocated before any check, so even a rejected blob leaves entries for the caller to free.
  index.entries = static_cast<SectionRef*>(std::malloc(sizeof(SectionRef) * max_sections));
  if (!index.entries) {
    set_message(message, message_size, "out of memory");
    return false;
  }
  char formatted[160];
  // Null data is refused like a foreign blob, without reading anything.
  const char* failure = data ? check_blob(data, length, index, formatted, sizeof formatted) : "not a save state";
  if (failure) set_message(message, message_size, failure);
  return !failure;
}

bool cyc_state_check(const uint8_t* data, size_t length, char* message, size_t message_size) {
  SectionIndex index{};
  const bool ok = check_indexed(data, length, index, message, message_size);
  std::free(index.entries);
  return ok;
}

bool cyc_state_read(const uint8_t* data, size_t length, char* message, size_t message_size) {
  SectionIndex index{};
  if (!check_indexed(data, length, index, message, message_size)) {
    // Null entries means the allocation failed: no refusal event is recorded and there is nothing
    // to free.
    if (!index.entries) return false;
    std::free(index.entries);
    cyc_ring_record_detail(CYC_EV_STATE, 2, state_link_frame(), 0);
    return false;
  }
  CycStateHeader h;
  std::memcpy(&h, data, sizeof h);

  // 1-2: CPU, clock and bus, Zapper, extra scanlines, region.
  state_link_drop_native_interval();
  // From here on every section is known to be present and the right size, so each find is
  // dereferenced without a test.
  std::memcpy(&cyc_cpu, index.find("CPU ")->payload, sizeof cyc_cpu);
  std::memcpy(&cyc_hw, index.find("HW  ")->payload, sizeof cyc_hw);
  if (const SectionRef* z = index.find("ZAPP")) {
    std::memcpy(&cyc_zapper, z->payload, sizeof cyc_zapper);
  } else {
    // A state without "ZAPP" resets the Zapper, with -1 as its position.
    cyc_zapper = CycZapper{};
    cyc_zapper.x = -1;
    cyc_zapper.y = -1;
  }
  if (const SectionRef* t = index.find("TIME")) std::memcpy(&cyc_extra, t->payload, sizeof cyc_extra);
  else cyc_extra = CycExtraLines{};
  if (const SectionRef* r = index.find("REGN")) std::memcpy(&cyc_region, r->payload, sizeof cyc_region);
  else cyc_region = CycRegion{};

  // 3: cartridge, keeping the live buffers.
  uint8_t* prg_data = cyc_cart.prg_data;
  // The state's cart record carries null ROM pointers, so the live buffers are saved before the
  // copy and restored after it.
  uint8_t* chr_data = cyc_cart.chr_data;
  std::memcpy(&cyc_cart, index.find("CART")->payload, sizeof(CycCart));
  cyc_cart.prg_data = prg_data;
  cyc_cart.chr_data = chr_data;
  // Copied at the offset from the just-loaded cart record; its length was already checked against
  // the running cart's CHR RAM size.
  if (const SectionRef* c = index.find("CHRR"))
    if (chr_data) std::memcpy(chr_data + cyc_cart.chr_ram_offset, c->payload, c->length);

  // 4: picture unit and its buffers, audio unit, trace.
  std::memcpy(&cyc_ppu, index.find("PPU ")->payload, sizeof cyc_ppu);
  std::memcpy(state_link_picture(), index.find("PICI")->payload, picture_bytes);
  std::memcpy(state_link_line_states(), index.find("PICL")->payload, line_bytes);
  std::memcpy(state_link_bg_opaque(), index.find("PICB")->payload, opaque_bytes);
  size_t apu_size = 0;
  uint8_t* apu = state_link_apu_block(&apu_size);
  // check_blob required "APU " to match this size, so a size of zero means nothing is copied.
  if (apu && apu_size) std::memcpy(apu, index.find("APU ")->payload, apu_size);
  state_link_trace_load(index.find("TRAC")->payload);

  // 5: disk system.
  bool disk_changed = false;
  if (state_link_is_disk_program()) {
    const SectionRef* fdsm = index.find("FDSM");
    // Returns whether the loaded disk differs from the one the drive held; this value reaches the
    // host's loaded callback.
    disk_changed = state_link_fds_sides_apply(fdsm->payload, fdsm->length);
    state_link_fds_hle_apply(index.find("FDSH")->payload, index.find("FDSH")->length);
  }

  // 6-7: derived state and run control.
  state_link_after_load();
  // Run flags left from before the load are cleared, so a pending stop, callback or frame end does
  // not fire on the loaded state.
  cyc_run.frame_done = 0;
  cyc_run.callback_due = 0;
  cyc_run.stop = 0;
  cyc_last_hook_site = -1;
  cyc_break_request = 0;
  state_link_set_frame(h.frame);

  // 8-9: host section and extra sections.
  if (state_host_ops_installed) {
    const SectionRef* host = index.find("HOST");
    // Already accepted by the checking pass; this call, with apply 1, takes the bytes.
    state_host_ops.read(host->payload, host->length, 1);
  }
  for (int i = 0; i < cyc_state_section_count(); i++) {
    const char* name = cyc_state_section_name(i);
    CycStateLoad load = name ? cyc_state_section_loader(name) : nullptr;
    if (!load) continue;
    const SectionRef* mod = index.find_mod(name);
    int ok = mod ? load(mod->payload + 64, static_cast<int>(mod->length - 64)) : load(nullptr, 0);
    // The machine has already changed at this point, so a mod that refuses its data is only logged
    // and the load still counts as taken.
    if (!ok) std::fprintf(stderr, "[cyc state] mod '%s' did not take its state\n", name);
  }
  std::free(index.entries);
  cyc_ring_record_detail(CYC_EV_STATE, 1, state_link_frame(), static_cast<uint32_t>(length));
  cyc_state_load_count++;
  if (state_host_ops_installed && state_host_ops.loaded) state_host_ops.loaded(disk_changed);
  return true;
}

// ---------------------------------------------------------------------------
// Files

namespace {

// Reads exactly length bytes at offset; false at an error or a short file.
bool read_at(int fd, uint64_t offset, void* into, size_t length) {
  size_t done = 0;
  while (done < length) {
    // Reads from an explicit offset, so the file position never matters. Short reads continue, and
    // an interrupted call is retried.
    const ssize_t n = pread(fd, static_cast<uint8_t*>(into) + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file before length bytes, so a short file fails instead of looping
    // forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Loads the state file open on fd (size bytes, at most the cap), then closes
// it. The header and the chain of section headers are checked on the file
// first, so a file that is no state of this program costs a few small reads,
// never its whole size.
bool load_state_fd(int fd, uint64_t size, char* message, size_t message_size) {
  const char* failure = nullptr;
  uint8_t head[sizeof(CycStateHeader)];
  // A header that is too short or unreadable gets the same reason as a foreign one, and the loop
  // below is skipped.
  if (size < sizeof head || !read_at(fd, 0, head, sizeof head)) failure = "not a save state";
  else failure = check_header(head, sizeof head);
  uint64_t pos = sizeof head;
  int sections = 0;
  bool ended = false;
  while (!failure && !ended && size - pos >= 8) {
    uint8_t section[8];
    if (!read_at(fd, pos, section, sizeof section)) {
      failure = "truncated save state";
      break;
    }
    const uint32_t length = get_u32(section + 4);
    // Mirrors check_blob's walk: a length past the file's end, or more than max_sections sections,
    // fails before the body is read.
    if (length > size - pos - 8 || ++sections > max_sections) failure = "truncated save state";
    ended = get_u32(section) == tag_value("END ");
    pos += 8 + uint64_t{length};
  }
  if (!failure && !ended) failure = "truncated save state";
  if (!failure && pos != size) failure = "trailing bytes after the save state";
  if (failure) {
    close(fd);
    set_message(message, message_size, failure);
    cyc_ring_record_detail(CYC_EV_STATE, 2, state_link_frame(), 0);
    return false;
  }
  // Only reached once the header and section chain fit the file size, so this allocation is never
  // larger than a plausible state.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const bool read = read_at(fd, 0, bytes.data(), bytes.size());
  close(fd);
  if (!read) {
    set_message(message, message_size, "cannot read the save state file");
    return false;
  }
  // All checks run again on the bytes in memory, so a file that changed between reads is still
  // tested in full.
  return cyc_state_read(bytes.data(), bytes.size(), message, message_size);
}

// A state file's descriptor once it opened (fd, at status and reason as
// the file opener left them) and holds something; -1 with why not.
int state_file_opened(int fd, CycFileStatus status, const char* reason, uint64_t size, char* message,
                      size_t message_size) {
  // The descriptor is returned open only when the file holds bytes; every refusal path closes it
  // or never had one.
  if (fd >= 0 && size > 0) return fd;
  if (fd >= 0) {
    close(fd);
    set_message(message, message_size, "the save state file is empty");
  } else if (status == CYC_FILE_MISSING) {
    set_message(message, message_size, "no save state there");
  } else if (message && message_size) {
    // Only a regular file of a state's size is read; a FIFO or device is never waited on.
    std::snprintf(message, message_size, "cannot read the save state file: %s", reason);
  }
  return -1;
}

// A state file named in an open folder, opened as a load opens it.
int state_file_open_at(int folder, const char* name, uint64_t* size, char* message, size_t message_size) {
  CycFileStatus status = CYC_FILE_MISSING;
  char reason[128] = "";
  *size = 0;
  // A negative folder or a null name is treated as missing, giving "no save state there".
  const int fd = folder < 0 || !name ? -1
                                     : cyc_file_open_read_at(folder, name, cyc_file_cap(CYC_FILE_STATE), &status, size,
                                                             reason, sizeof reason);
  return state_file_opened(fd, status, reason, *size, message, message_size);
}

}  // namespace

bool cyc_state_save_file(const char* path, char* message, size_t message_size) {
  uint8_t* data = nullptr;
  size_t length = 0;
  // The blob is built entirely in memory before the file is touched, so a failed build writes
  // nothing.
  if (!state_write(&data, &length, message, message_size)) return false;
  // An output like any other: a regular file replaced atomically, a FIFO,
  // pipe or device given the state as a stream.
  char reason[160] = "";
  const bool ok = cyc_file_replace_output(path, data, length, reason, sizeof reason);
  std::free(data);
  if (!ok && message && message_size)
    std::snprintf(message, message_size, "cannot write the save state file: %s", reason[0] ? reason : "write failed");
  return ok;
}

bool cyc_state_load_file(const char* path, char* message, size_t message_size) {
  CycFileStatus status = CYC_FILE_MISSING;
  uint64_t size = 0;
  char reason[128] = "";
  const int fd =
      path ? cyc_file_open_read(path, cyc_file_cap(CYC_FILE_STATE), &status, &size, reason, sizeof reason) : -1;
  // load_state_fd runs only with a valid descriptor and closes it on every path.
  return state_file_opened(fd, status, reason, size, message, message_size) >= 0 &&
         load_state_fd(fd, size, message, message_size);
}

bool cyc_state_load_file_at(int folder, const char* name, char* message, size_t message_size) {
  uint64_t size = 0;
  const int fd = state_file_open_at(folder, name, &size, message, message_size);
  return fd >= 0 && load_state_fd(fd, size, message, message_size);
}

bool cyc_state_file_read_at(int folder, const char* name, std::vector<uint8_t>* bytes, char* message,
                            size_t message_size) {
  bytes->clear();
  uint64_t size = 0;
  const int fd = state_file_open_at(folder, name, &size, message, message_size);
  if (fd < 0) return false;
  // The size was capped by the opener, and the bytes are read without any state checks.
  bytes->resize(static_cast<size_t>(size));
  const bool read = read_at(fd, 0, bytes->data(), bytes->size());
  close(fd);
  if (!read) set_message(message, message_size, "cannot read the save state file");
  return read;
}

void cyc_state_set_host_ops(const CycStateHostOps* ops) {
  // Ops count as installed only when write and read are both set; loaded stays optional, and null
  // ops clear them.
  state_host_ops_installed = ops && ops->write && ops->read;
  state_host_ops = state_host_ops_installed ? *ops : CycStateHostOps{};
}
