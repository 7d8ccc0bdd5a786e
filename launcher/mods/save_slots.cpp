// Controller-pak and memory-card slot operations, the blank card writer and
// the password writer.
#include "launcher/mods/save_slots.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_strings.h"
#include "runtime/files/file_access.h"
#include "launcher/model/save_data.h"

namespace {

// A null path is stored as an empty string, which the slot functions read as "no path". The copy
// is bounded by the 512-byte field.
void store_path(char (&dst)[512], const char* path) { vog_str_copy(dst, sizeof dst, path ? path : ""); }

// Pak slots are bounded by the model's pak count. Card slots are only 0 and 1.
bool pak_slot_ok(const LauncherModel* m, int slot) { return m && slot >= 0 && slot < vog_pak_count(m); }
bool card_slot_ok(const LauncherModel* m, int slot) { return m && (slot == 0 || slot == 1); }

// The last byte is set to the XOR of the first 127, so the XOR over the whole frame is zero. For
// the header, 'M' (0x4D) ^ 'C' (0x43) gives 0x0E.
void frame_checksum(uint8_t* frame) {
  uint8_t x = 0;
  for (int i = 0; i < 127; ++i) x ^= frame[i];
  frame[127] = x;
}

}  // namespace

// The stored state has three values: positive forces the pak on, negative forces it off, and zero
// follows whether a cart path is set.
bool vog_pak_is_enabled(const LauncherModel* m, int slot) {
  if (!pak_slot_ok(m, slot)) return false;
  int state = m->settings.pak_state[slot];
  return state > 0 || (state == 0 && m->settings.pak_cart_path[slot][0]);
}

// Toggling always writes an explicit state that is the opposite of what vog_pak_is_enabled
// reported. A 0 with a cart becomes -1, and a 0 without one becomes 1.
void vog_pak_toggle(LauncherModel* m, int slot) {
  if (!pak_slot_ok(m, slot)) return;
  int32_t& state = m->settings.pak_state[slot];
  if (state > 0) state = -1;
  else if (state < 0) state = 1;
  else state = m->settings.pak_cart_path[slot][0] ? -1 : 1;
}

// A non-empty cart path also switches the pak on. An empty one leaves the state as it was, and
// inspection then refreshes the slot.
void vog_pak_set_cart(LauncherModel* m, int slot, const char* path) {
  if (!pak_slot_ok(m, slot)) return;
  store_path(m->settings.pak_cart_path[slot], path);
  if (m->settings.pak_cart_path[slot][0]) m->settings.pak_state[slot] = 1;
  vog_pak_inspect(m, slot);
}

void vog_pak_set_save(LauncherModel* m, int slot, const char* path) {
  if (!pak_slot_ok(m, slot)) return;
  store_path(m->settings.pak_save_path[slot], path);
  vog_pak_inspect(m, slot);
}

// Resetting the state to 0 makes the slot follow its now empty cart path, so it reads as disabled.
void vog_pak_clear(LauncherModel* m, int slot) {
  if (!pak_slot_ok(m, slot)) return;
  m->settings.pak_cart_path[slot][0] = 0;
  m->settings.pak_save_path[slot][0] = 0;
  m->settings.pak_state[slot] = 0;
  vog_pak_inspect(m, slot);
}

bool vog_memcard_is_enabled(const LauncherModel* m, int slot) {
  return card_slot_ok(m, slot) && m->settings.memory_card_inserted[slot] > 0;
}

// The checks run in order: a finished inspection wins, then a freshly created card (blank, so 0
// blocks). A host with card_inspect gets 0 until that inspection is done. The profile preview
// comes last and fills card_used when it succeeds.
uint16_t vog_memcard_used_blocks(const LauncherModel* m, int slot) {
  if (!card_slot_ok(m, slot)) return 0;
  if (m->card_inspected[slot]) return m->card_used[slot];
  if (m->card_fresh[slot]) return 0;
  if (m->host.card_inspect) return 0;
  if (m->profile && m->profile->card_preview && m->profile->card_preview(m, slot)) return m->card_used[slot];
  // With no way to look inside the card nothing is known of its blocks: the
  // cell shows none in use rather than a made-up picture of them.
  return 0;
}

void vog_memcard_set_path(LauncherModel* m, int slot, const char* path) {
  if (!card_slot_ok(m, slot)) return;
  store_path(m->settings.memory_card_path[slot], path);
  vog_memcard_inspect(m, slot);
}

// The file is written first. Only on success is the path assigned and the slot marked fresh, so a
// failed create leaves the slot as it was.
void vog_memcard_create(LauncherModel* m, int slot, const char* path) {
  if (!card_slot_ok(m, slot) || !path || !*path) return;
  if (format_memory_card(path) != 0) return;
  vog_memcard_set_path(m, slot, path);
  m->card_fresh[slot] = true;
}

// This writes only 1 (in) or 0 (out) and tells vog_memcard_remember_out whether the card is now
// out.
void vog_memcard_toggle(LauncherModel* m, int slot) {
  if (!card_slot_ok(m, slot)) return;
  int32_t& v = m->settings.memory_card_inserted[slot];
  v = v > 0 ? 0 : 1;
  vog_memcard_remember_out(slot, v == 0);
}

// A slot_cap of zero or less means no cap. For example, cap 1 with wanted 2 gives 1, and cap 4
// with wanted 2 gives 2.
int vog_memcard_slot_limit(const LauncherModel* m, int wanted) {
  if (m && m->host.slot_cap > 0 && m->host.slot_cap < wanted) return m->host.slot_cap;
  return wanted;
}

// The whole image is set to 0xFF, then block 0 (64 frames of 128 bytes) is zeroed and rebuilt.
// Frame 0 is the header, frames 1–15 are the directory, frames 16–35 the broken-frame list, and
// frame 63 a copy of the header.
void build_blank_memory_card(uint8_t* image) {
  std::memset(image, 0xFF, kMemoryCardImageSize);
  uint8_t* block0 = image;
  std::memset(block0, 0, 64 * 128);
  uint8_t* header = block0;
  header[0] = 'M';
  header[1] = 'C';
  frame_checksum(header);
  for (int f = 1; f <= 15; ++f) {  // directory: every data block free
    uint8_t* frame = block0 + f * 128;
    frame[0] = 0xA0;
    frame[8] = frame[9] = 0xFF;
    frame_checksum(frame);
  }
  for (int f = 16; f <= 35; ++f) {  // broken-frame list: no broken frames
    uint8_t* frame = block0 + f * 128;
    std::memset(frame, 0xFF, 4);
    frame[8] = frame[9] = 0xFF;
    frame_checksum(frame);
  }
  // The header is copied after its checksum is set, so the copy carries the same checksum.
  std::memcpy(block0 + 63 * 128, header, 128);  // write-test frame
}

int format_memory_card(const char* path) {
  if (!path || !*path) return -1;
  auto* image = static_cast<uint8_t*>(std::malloc(kMemoryCardImageSize));
  if (!image) return -1;
  build_blank_memory_card(image);
  int fd = cyc_file_open_new(path, 0666, nullptr, 0);
  // No unlink here, because the file was not created by this call.
  if (fd < 0) {
    std::free(image);
    return -1;
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(path);
    std::free(image);
    return -1;
  }
  bool ok = std::fwrite(image, 1, kMemoryCardImageSize, f) == (size_t)kMemoryCardImageSize;
  // Flush and close are checked too, because buffered write errors may only surface there.
  if (std::fflush(f) != 0) ok = false;
  if (std::fclose(f) != 0) ok = false;
  std::free(image);
  // A truncated card would block the next try (the file exists) and look like
  // a card; the file is ours, created just now, so it goes.
  if (!ok) unlink(path);
  return ok ? 0 : -1;
}

// For example, "1234-5678 1234" yields 12 digits. A 0, a 9 or a 13th digit fails at once, and
// fewer than 12 fails at the end. On failure, digits may be partly written.
bool vog_password_parse_digits(const char* text, uint8_t digits[12]) {
  if (!text || !*text) return false;
  int n = 0;
  for (const char* c = text; *c; ++c) {
    if (*c == '\t' || *c == '\n' || *c == '\r' || *c == ' ' || *c == '-') continue;
    if (*c < '1' || *c > '8' || n == 12) return false;
    digits[n++] = (uint8_t)(*c - '0');
  }
  return n == 12;
}

void vog_password_save(LauncherModel* m, const char* text) {
  if (!m) return;
  const char* bin = m->host.password_record_path;
  if (!bin || !*bin) {
    const char* path = m->host.password_text_path;
    if (!path || !*path) return;
    if (vog_store_write(VOG_STORE_PASSWORD, path, std::string(text ? text : "") + "\n")) vog_password_load(m);
    return;
  }
  uint8_t digits[12];
  if (!vog_password_parse_digits(text, digits)) return;
  // With aux_c unset and offset 0, the minimum size is 2048. With offset 2040, 2040+21 is 2061,
  // which is at least 2048, so the minimum becomes 2062 to hold record bytes 2040..2061.
  long min_size = m->host.password_aux_c > 0 ? m->host.password_aux_c : 2048;
  long offset = m->host.password_record_offset > 0 ? m->host.password_record_offset : 0;
  if (offset + 21 >= min_size) min_size = offset + 22;
  // The host's file is rewritten whole through a temporary file and a rename:
  // a failed write leaves the old file as it was.
  std::vector<uint8_t> bytes;
  uint8_t* data = nullptr;
  size_t size = 0;
  // A missing file starts from an empty buffer that is then padded with zeros.
  if (vog_file_read_all(bin, &data, &size)) {
    bytes.assign(data, data + size);
    std::free(data);
  } else if (access(bin, F_OK) == 0) {
    return;  // there but unreadable: never replace what could not be kept
  }
  // The file only grows, so an existing longer file keeps its bytes past the record.
  if ((long)bytes.size() < min_size) bytes.resize((size_t)min_size, 0);
  uint8_t* rec = bytes.data() + offset;
  // Record layout: an 8-byte tag, a byte set to 1, the 12 digits at bytes 9..20, and the check
  // byte at 21.
  std::memcpy(rec, "KTQPASS\0", 8);
  rec[8] = 1;
  std::memcpy(rec + 9, digits, 12);
  rec[21] = vog_password_check_byte(digits);
  // The model reloads the password only after a successful replace.
  if (vog_file_write_replace(bin, bytes.data(), bytes.size())) vog_password_load(m);
}
