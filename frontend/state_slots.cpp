// Save-state slots and thumbnails. No slot operation ever stops the session:
// each failure becomes the status text, and the files on disk stay as they
// were (writes go through a temporary file, fsync and rename).
#include "frontend/state_slots.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "runtime/disk_save.h"
#include "runtime/files/file_access.h"
#include "runtime/files/kept_folders.h"
#include "runtime/media_save.h"
#include "runtime/state/state.h"
#include "frontend/menu_host.h"
#include "frontend/rewind.h"
#include "frontend/state_panel.h"

namespace fs = std::filesystem;

CycSaveSlot cyc_save_slots[CYC_SLOT_COUNT];
CycThumbnail cyc_current_thumbnail;

namespace {

CycMenuHost g_host{};
std::string g_status;
int32_t g_selected = 0;

uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

void cyc_states_set_host(const CycMenuHost* host) { g_host = host ? *host : CycMenuHost{}; }

const CycMenuHost& cyc_states_host() { return g_host; }

bool cyc_states_usable() {
  return g_host.state_write && g_host.state_read && (!g_host.states_allowed || g_host.states_allowed());
}

void cyc_states_set_status(const char* text) {
  g_status = text ? text : "";
  // A status cleared says nothing.
  if (g_status.empty()) return;
  const long frame = g_host.frame ? static_cast<long>(g_host.frame()) : 0;
  std::printf("[cyc states] f=%ld %s\n", frame, g_status.c_str());
  std::fflush(stdout);
}

const char* cyc_states_status() { return g_status.c_str(); }

int32_t cyc_states_selected_slot() { return g_selected; }

void cyc_states_select_slot(int32_t slot) { g_selected = slot < 0 ? 0 : slot >= CYC_SLOT_COUNT ? CYC_SLOT_COUNT - 1 : slot; }

void cyc_thumbnail_release(CycThumbnail* t) {
  if (t->texture) SDL_DestroyTexture(t->texture);
  t->texture = nullptr;
}

void make_thumbnail(const uint32_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width < 1 || height < 1) return;
  CycThumbnail& t = cyc_current_thumbnail;
  for (uint32_t& p : t.pixels) p = 0xFF111722u;
  const double f = std::min(static_cast<double>(CYC_THUMB_H) / height, static_cast<double>(CYC_THUMB_W) / width);
  const int32_t w = std::max(1, static_cast<int32_t>(width * f));
  const int32_t h = std::max(1, static_cast<int32_t>(height * f));
  const int32_t x0 = (CYC_THUMB_W - w) / 2, y0 = (CYC_THUMB_H - h) / 2;
  // Each output pixel averages 4 x 4 samples spread over the source block it
  // covers: thin lines and small text shrink to softer strokes instead of
  // vanishing with every other dropped row and column, at a bounded cost per
  // present whatever the picture's size.
  auto samples = [](int32_t out, int32_t out_size, int32_t in_size, int64_t* at) {
    const int64_t first = static_cast<int64_t>(out) * in_size / out_size;
    const int64_t span = std::max<int64_t>(1, static_cast<int64_t>(out + 1) * in_size / out_size - first);
    for (int k = 0; k < 4; ++k) at[k] = first + (2 * k + 1) * span / 8;
  };
  int64_t sx[4], sy[4];
  for (int32_t y = 0; y < h; ++y) {
    samples(y, h, height, sy);
    for (int32_t x = 0; x < w; ++x) {
      samples(x, w, width, sx);
      uint32_t r = 0, g = 0, b = 0;
      for (int64_t row : sy)
        for (int64_t col : sx) {
          const uint32_t p = pixels[row * width + col];
          r += (p >> 16) & 0xFF;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
        }
      t.pixels[(y0 + y) * CYC_THUMB_W + x0 + x] = 0xFF000000u | (r + 8) / 16 << 16 | (g + 8) / 16 << 8 | (b + 8) / 16;
    }
  }
  // The picture changed: a texture made from the old one is stale.
  cyc_thumbnail_release(&t);
  t.valid = 1;
}

namespace {

// A slot's mark before the extension (".slot01"); none for the main state.
std::string slot_mark(int32_t slot) {
  if (slot < 0) return "";
  char number[24];
  std::snprintf(number, sizeof number, ".slot%02d", slot + 1);
  return number;
}

// A slot's name, its game name cut short as a save's is where the files
// beside it (".owner", ".thumb") would not fit a file name.
std::string usual_state_name(const std::string& main, int32_t slot) {
  return slot < 0 ? main : cyc_media_fit_save_path(main.c_str(), slot_mark(slot));
}

// An older file without a record is another cartridge's when its header
// says so; any other is taken as this one's (and recorded when next saved).
CycSaveOwner state_owner(const std::string& path, const char* cartridge) {
  const CycSaveOwner owner = cyc_media_battery_owner(path.c_str(), cartridge);
  if (owner != CYC_SAVE_UNOWNED) return owner;
  CycFileStatus status;
  uint64_t size = 0;
  std::string name;
  const int folder = cyc_kept_folder_for_reading(path.c_str(), &name);
  const int fd = folder < 0 ? -1
                            : cyc_file_open_read_at(folder, name.c_str(), CYC_SLOT_STATE_LIMIT, &status, &size,
                                                    nullptr, 0);
  if (folder >= 0) close(folder);
  if (fd < 0) return owner;
  uint8_t header[sizeof(CycStateHeader)];
  const ssize_t n = read(fd, header, sizeof header);
  close(fd);
  return n > 0 && cyc_state_header_of_other_cartridge(header, static_cast<size_t>(n)) ? CYC_SAVE_OTHERS : owner;
}

// The file at path in its kept folder, not followed when a link.
bool stat_in_kept_folder(const std::string& path, struct stat* st) {
  std::string name;
  const int folder = cyc_kept_folder_for_reading(path.c_str(), &name);
  const bool found = folder >= 0 && fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
  if (folder >= 0) close(folder);
  return found;
}

}  // namespace

std::vector<std::string> cyc_state_files(const char* main_path, const char* cartridge) {
  const std::string main = main_path ? main_path : "";
  std::vector<std::string> files;
  if (main.empty()) return files;
  for (int32_t slot = -1; slot < CYC_SLOT_COUNT; ++slot) {
    std::vector<std::string> names = {usual_state_name(main, slot)};
    if (cartridge && *cartridge) names.push_back(cyc_media_distinct_save_path(main.c_str(), cartridge, slot_mark(slot)));
    for (const std::string& name : names) {
      files.push_back(name);
      files.push_back(cyc_media_owner_path(name.c_str()));
      files.push_back(name + (slot < 0 ? ".lock" : ".thumb"));
    }
  }
  return files;
}

std::string cyc_state_family_path(const char* main_path, const char* cartridge, int32_t slot) {
  const std::string main = main_path ? main_path : "";
  const std::string usual = usual_state_name(main, slot);
  if (!cartridge || !*cartridge || main.empty()) return usual;
  const CycSaveOwner here = state_owner(usual, cartridge);
  if (here == CYC_SAVE_OURS) return usual;
  const std::string own = cyc_media_distinct_save_path(main.c_str(), cartridge, slot_mark(slot));
  switch (cyc_media_choose_save_name(here, state_owner(own, cartridge))) {
    case CYC_NAME_USUAL: return usual;
    case CYC_NAME_OWN: return own;
    case CYC_NAME_NEITHER: break;
  }
  return "";
}

std::string cyc_state_family_refusal(const char* main_path, const char* cartridge, int32_t slot) {
  const std::string main = main_path ? main_path : "";
  const std::string names[2] = {usual_state_name(main, slot),
                                cyc_media_distinct_save_path(main.c_str(), cartridge ? cartridge : "", slot_mark(slot))};
  std::string said[2];
  for (int i = 0; i < 2; ++i) {
    const std::string file = fs::path(names[i]).filename().string();
    std::string why;
    if (cyc_media_battery_owner(names[i].c_str(), cartridge, &why) == CYC_SAVE_DAMAGED)
      said[i] = file + ".owner cannot be read as an owner record (" + why + ")";
    else if (state_owner(names[i], cartridge) == CYC_SAVE_OTHERS)
      said[i] = file + " holds another game's state";
  }
  if (said[0].empty() || said[1].empty()) return said[0] + said[1];
  if (said[0].compare(said[0].size() - 26, 26, "holds another game's state") == 0 &&
      said[1].compare(said[1].size() - 26, 26, "holds another game's state") == 0)
    return "both " + fs::path(names[0]).filename().string() + " and " + fs::path(names[1]).filename().string() +
           " hold another game's state";
  return said[0] + "; " + said[1];
}

bool cyc_state_family_claim(const std::string& path, const char* cartridge, std::string* why) {
  if (path.empty()) {
    if (why) *why = "this game's state has no file name free";
    return false;
  }
  if (!cartridge || !*cartridge) return true;
  // The saves folder, made when missing and kept from now on.
  CycKeptFolder folder;
  cyc_kept_folder(path.c_str(), true, &folder, nullptr, 0);
  if (!folder.note.empty()) std::fprintf(stderr, "%s\n", folder.note.c_str());
  std::string reason;
  if (cyc_media_battery_owner(path.c_str(), cartridge) == CYC_SAVE_OURS ||
      cyc_media_store_battery_owner(path.c_str(), cartridge, &reason))
    return true;
  if (why) *why = cyc_state_write_failure(cyc_media_owner_path(path.c_str()), reason);
  return false;
}

bool cyc_state_family_write(const std::string& path, const char* cartridge, const void* data, size_t size,
                            std::string* why) {
  // The record goes first (never a state another cartridge could take); one
  // written for a state that then fails is taken back, so that a failed save
  // leaves the files as they were.
  const std::string record = cyc_media_owner_path(path.c_str());
  const bool recording = !path.empty() && cartridge && *cartridge &&
                         cyc_media_battery_owner(path.c_str(), cartridge) != CYC_SAVE_OURS;
  std::vector<uint8_t> before;
  const CycFileStatus found =
      recording ? cyc_kept_read(record.c_str(), CYC_OWNER_RECORD_LIMIT, &before, nullptr, 0) : CYC_FILE_REFUSED;
  if (!cyc_state_family_claim(path, cartridge, why)) return false;
  struct stat written;
  const bool stamped = recording && stat_in_kept_folder(record, &written);
  if (write_file_atomically(path, data, size, why)) return true;
  if (found == CYC_FILE_OK) {
    cyc_media_write_save(record.c_str(), before.data(), before.size(), nullptr);
  } else if (found == CYC_FILE_MISSING && stamped) {
    // Only the record this save wrote: another window may have put its own there since.
    std::string name;
    const int folder = cyc_kept_folder_for_reading(record.c_str(), &name);
    struct stat now;
    if (folder >= 0 && fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == written.st_dev &&
        now.st_ino == written.st_ino)
      unlinkat(folder, name.c_str(), 0);
    if (folder >= 0) close(folder);
  }
  return false;
}

std::string cyc_state_write_failure(const std::string& path, const std::string& reason) {
  return "cannot write " + fs::path(path).filename().string() + " (" + reason + ") in " +
         cyc_kept_folder_place(path.c_str());
}

std::string slot_state_path(int32_t slot) { return cyc_state_family_path(g_host.state_path, g_host.cartridge, slot); }

// In the saves folder as it was found at the start, wherever it is now.
bool read_whole_file(const std::string& path, std::vector<uint8_t>* out, uint64_t limit) {
  return cyc_kept_read(path.c_str(), limit, out, nullptr, 0) == CYC_FILE_OK && !out->empty();
}

bool write_file_atomically(const std::string& path, const void* data, size_t size, std::string* why) {
  std::string note;
  char reason[400] = "";
  const bool written = cyc_kept_write(path.c_str(), true, data, size, &note, reason, sizeof reason);
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  if (!written && why) *why = cyc_state_write_failure(path, reason[0] ? reason : "the write failed");
  return written;
}

namespace {

// A slot's state file, opened and refused as --load-state's is: false with the
// reason a load gives in message.
bool read_slot_state(const std::string& path, std::vector<uint8_t>* data, char* message, size_t size) {
  std::string name;
  const int folder = path.empty() ? -1 : cyc_kept_folder_for_reading(path.c_str(), &name);
  const int error = errno;
  bool read = false;
  if (path.empty())
    std::snprintf(message, size, "it holds another game's state");
  else if (folder < 0 && error != ENOENT)
    std::snprintf(message, size, "cannot read the save state file: %s", std::strerror(error));
  else
    read = cyc_state_file_read_at(folder, name.c_str(), data, message, size);
  if (folder >= 0) close(folder);
  return read;
}

}  // namespace

void refresh_save_slot(int32_t slot) {
  if (slot < 0 || slot >= CYC_SLOT_COUNT) return;
  CycSaveSlot& s = cyc_save_slots[slot];
  cyc_thumbnail_release(&s.thumbnail);
  s.exists = 0;
  s.modified.clear();
  s.problem.clear();
  std::memset(s.thumbnail.pixels, 0, sizeof s.thumbnail.pixels);
  s.thumbnail.valid = 0;
  const std::string path = slot_state_path(slot);
  struct stat st;
  if (!stat_in_kept_folder(path, &st)) return;
  s.exists = 1;
  struct tm local;
  const time_t when = st.st_mtime;
  char text[32];
  if (localtime_r(&when, &local) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) > 0) s.modified = text;
  // The grid marks a slot that would not load with the loader's own reason,
  // before the player picks it.
  std::vector<uint8_t> state, thumb;
  char message[256] = "";
  if (!read_slot_state(path, &state, message, sizeof message) ||
      (g_host.state_check && !g_host.state_check(state.data(), state.size(), message, sizeof message))) {
    s.problem = message;
    return;
  }
  if (!read_whole_file(path + ".thumb", &thumb, CYC_THUMB_FILE_SIZE) || thumb.size() != CYC_THUMB_FILE_SIZE) return;
  uint8_t digest[20];
  sha1(state.data(), state.size(), digest);
  if (std::memcmp(digest, thumb.data(), 20) != 0) return;
  for (int32_t i = 0; i < CYC_THUMB_PIXELS; ++i) {
    const uint8_t* b = thumb.data() + 20 + 4 * i;
    s.thumbnail.pixels[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  s.thumbnail.valid = 1;
}

void save_to_slot() {
  if (!cyc_states_usable()) {
    cyc_states_set_status("Save states are unavailable during online play");
    return;
  }
  void* data = nullptr;
  uint64_t size = 0;
  char message[256] = {0};
  if (!g_host.state_write(&data, &size, message, sizeof message)) {
    cyc_states_set_status(message);
    return;
  }
  const std::string path = slot_state_path(g_selected);
  std::string why;
  if (path.empty())
    why = cyc_state_family_refusal(g_host.state_path, g_host.cartridge, g_selected);
  else if (size == 0 || size > CYC_SLOT_STATE_LIMIT)
    why = size == 0 ? std::string("the state is empty")
                    : "the state is " + std::to_string(size) + " bytes, more than a slot holds";
  if (why.empty()) cyc_state_family_write(path, g_host.cartridge, data, size, &why);
  if (!why.empty()) {
    std::free(data);
    // As a screenshot's failure: the file, why and where, in the panel and on stderr.
    const std::string text = "Could not write this save slot: " + why;
    std::fprintf(stderr, "%s\n", text.c_str());
    cyc_states_set_status(text.c_str());
    return;
  }
  if (cyc_current_thumbnail.valid) {
    std::vector<uint8_t> thumb(CYC_THUMB_FILE_SIZE);
    sha1(data, size, thumb.data());
    for (int32_t i = 0; i < CYC_THUMB_PIXELS; ++i) {
      const uint32_t p = cyc_current_thumbnail.pixels[i];
      uint8_t* b = thumb.data() + 20 + 4 * i;
      b[0] = static_cast<uint8_t>(p);
      b[1] = static_cast<uint8_t>(p >> 8);
      b[2] = static_cast<uint8_t>(p >> 16);
      b[3] = static_cast<uint8_t>(p >> 24);
    }
    // A thumbnail that cannot be written only costs the picture.
    write_file_atomically(path + ".thumb", thumb.data(), thumb.size());
  }
  std::free(data);
  refresh_save_slot(g_selected);
  cyc_states_set_status("State saved");
}

void load_from_slot() {
  if (!cyc_states_usable()) {
    cyc_states_set_status("Save states are unavailable during online play");
    return;
  }
  // The file is opened and refused as --load-state's is, and the state read
  // by the host's loader: a slot that does not load says the reason either gives.
  std::vector<uint8_t> data;
  char message[256] = {0};
  const std::string path = slot_state_path(g_selected);
  bool loaded = false;
  if (path.empty())
    std::snprintf(message, sizeof message, "%s",
                  cyc_state_family_refusal(g_host.state_path, g_host.cartridge, g_selected).c_str());
  else
    loaded = read_slot_state(path, &data, message, sizeof message) &&
             g_host.state_read(data.data(), data.size(), message, sizeof message);
  if (!loaded) {
    cyc_states_set_status(("Could not load this save slot: " + std::string(message)).c_str());
    // The slot's own note says why, whole, where the status line has no room.
    if (g_selected >= 0 && g_selected < CYC_SLOT_COUNT && cyc_save_slots[g_selected].exists)
      cyc_save_slots[g_selected].problem = message;
    return;
  }
  clear_rewind_history();
  state_panel_set_mode(0);
  // A state carries the disk as a cartridge's carries its battery memory: the
  // disk's later writes are gone, and the next disk save keeps the state's.
  const char* disk_words = cyc_disk_save_load_words();
  const bool disk = disk_words != nullptr;
  cyc_states_set_status(disk ? (std::string("State loaded; ") + disk_words).c_str() : "State loaded");
  // The panel closes with the load: the word stays on screen over the game.
  if (g_host.show_message) {
    char slot[160];
    std::snprintf(slot, sizeof slot, "SLOT %02d%s%s", g_selected + 1, disk ? ": " : "", disk ? disk_words : "");
    g_host.show_message("STATE LOADED", slot);
  }
}

void sha1(const void* data, size_t size, uint8_t out[20]) {
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const uint64_t bits = static_cast<uint64_t>(size) * 8;
  // The message, the 0x80 marker, zero padding and the 64-bit length.
  const size_t total = ((size + 8) / 64 + 1) * 64;
  uint8_t block[64];
  for (size_t offset = 0; offset < total; offset += 64) {
    for (size_t i = 0; i < 64; ++i) {
      const size_t at = offset + i;
      uint8_t b = 0;
      if (at < size) b = bytes[at];
      else if (at == size) b = 0x80;
      else if (at >= total - 8) b = static_cast<uint8_t>(bits >> (8 * (total - 1 - at)));
      block[i] = b;
    }
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) | (uint32_t(block[4 * i + 2]) << 8) |
             block[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999u;
      else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1u;
      else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
      else f = b ^ c ^ d, k = 0xCA62C1D6u;
      const uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
}
