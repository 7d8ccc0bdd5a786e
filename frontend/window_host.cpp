// The host record the in-game UI and the command server call back through:
// settings, quitting, the frame and clock, quick save and load, and state
// reads with what must follow them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "frontend/config_ini.h"
#include "frontend/game_hooks.h"
#include "frontend/rewind.h"
#include "frontend/state_slots.h"
#include "frontend/window.h"
#include "frontend/window_changes.h"
#include "frontend/window_present.h"
#include "core/event_ring.h"
#include "core/machine.h"
#include "runtime/diag_log.h"
#include "runtime/files/file_access.h"
#include "runtime/files/exe_path.h"
#include "runtime/files/kept_folders.h"
#include "runtime/disk_save.h"
#include "runtime/media_save.h"
#include "runtime/state/state.h"

namespace {

CycMenuHost g_host;
char g_state_path[4800];

void set_toast(const char* title, const char* message) {
  cyc_win_show_toast(title, message);
  std::printf("[cyc state] f=%ld %s%s%s\n", static_cast<long>(cyc_win.frame), title, message[0] ? ": " : "", message);
  std::fflush(stdout);
}

bool host_state_write(void** buffer, uint64_t* size, char* message, uint64_t message_size) {
  uint8_t* data = nullptr;
  size_t length = 0;
  const bool ok = state_write(&data, &length, message, message_size);
  *buffer = data;
  *size = length;
  return ok;
}

}  // namespace

void cyc_win_save_stem(const char* name, char* out, int size) {
  if (!name) name = "";
  const char* slash = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  const char* sep = slash > back ? slash : back;
  char base[512];
  cyc_win_copy_text(base, sizeof base, sep ? sep + 1 : name);
  if (!base[0]) cyc_win_copy_text(base, sizeof base, "game");
  char* dot = std::strrchr(base, '.');
  if (dot && dot != base) *dot = 0;
  std::snprintf(out, static_cast<size_t>(size), "%s", base);
}

void cyc_win_state_file_name(const char* name, bool disk, char* out, int size) {
  char base[512];
  cyc_win_save_stem(name, base, sizeof base);
  std::snprintf(out, static_cast<size_t>(size), "%s.%s", base, disk ? "state" : "cycstate");
}

namespace {

// The main state file of a game in saves/ beside the program, where the
// battery saves go: false when its states are never written (the program's
// own path, or theirs, too long for the system to name).
bool state_path_of(const char* name, bool disk, char* out, size_t size) {
  char folder[4200];
  const bool known = cyc_exe_folder(folder, sizeof folder - 6);
  if (known) std::strcat(folder, "/saves");
  else cyc_config_sibling_path(folder, sizeof folder, "saves");
  char file[600];
  cyc_win_state_file_name(name, disk, file, sizeof file);
  std::snprintf(out, size, "%s/%s", folder, file);
  return known && std::strlen(out) <= kCycPathMax;
}

void make_state_path(const char* name) {
  // Slots the system cannot name are never written: nothing is made for them.
  if (!state_path_of(name, cyc_win.disk, g_state_path, sizeof g_state_path)) return;
  // Made and kept open from now on, so states saved in the session reach it
  // wherever it goes; one that cannot be made fails the saves with their own message.
  CycKeptFolder kept;
  cyc_kept_folder(g_state_path, true, &kept, nullptr, 0);
  // Two windows of one game share its state files: the one that finds the
  // other there says so once, as its slots may change under it. (A save of
  // the cartridge or disk would have stopped it at start instead.)
  const std::string family = cyc_state_family_path(g_state_path, cyc_win.cartridge, -1);
  bool others = false;
  std::string why;
  if (family.empty()) return;
  cyc_media_share_save(family.c_str(), &others, &why);
  if (!others) return;
  cyc_diag_warn("another copy of the program uses this game's save states in %s: its slots may change under this "
                "window\n", cyc_kept_folder_place(family.c_str()).c_str());
  cyc_win_notice("SAVES SHARED", "Another window uses this game's save slots: they may change under this one.");
}

}  // namespace

void cyc_win_add_state_inputs(const char* name, const char* cartridge) {
  if (!name) return;
  // Whether the game is a disk image (".state") is known once it is loaded.
  for (const bool disk : {false, true}) {
    char main[sizeof g_state_path];
    if (!state_path_of(name, disk, main, sizeof main)) continue;
    for (const std::string& file : cyc_state_files(main, cartridge)) cyc_fileset_add_input(file.c_str(), "save states");
  }
}

const CycMenuHost* cyc_win_host() { return &g_host; }

void cyc_win_show_toast(const char* title, const char* text, uint64_t ms) {
  cyc_win_copy_text(cyc_win.toast_title, sizeof cyc_win.toast_title, title);
  cyc_win_copy_text(cyc_win.toast_text, sizeof cyc_win.toast_text, text);
  cyc_win.toast_until = cyc_win_ticks() + ms;
}

namespace {
struct WaitingToast {
  std::string title, text;
  uint64_t ms;
};
std::deque<WaitingToast> g_waiting_toasts;
}  // namespace

void cyc_win_queue_toast(const char* title, const char* text, uint64_t ms) {
  if (g_waiting_toasts.size() >= 8) return;
  g_waiting_toasts.push_back({title ? title : "", text ? text : "", ms});
  cyc_win_next_toast(cyc_win_ticks());
}

void cyc_win_next_toast(uint64_t now) {
  if (g_waiting_toasts.empty() || now < cyc_win.toast_until) return;
  const WaitingToast next = g_waiting_toasts.front();
  g_waiting_toasts.pop_front();
  cyc_win_show_toast(next.title.c_str(), next.text.c_str(), next.ms);
}

void cyc_win_request_quit() { cyc_win.running = false; }
int64_t cyc_win_frame() { return cyc_win.frame; }
namespace {
uint64_t (*g_clock)() = nullptr;
uint64_t (*g_counter)() = nullptr;
}  // namespace

uint64_t cyc_win_ticks() { return g_clock ? g_clock() : SDL_GetTicks64(); }
void cyc_win_set_clock(uint64_t (*clock)()) { g_clock = clock; }
uint64_t cyc_win_counter() { return g_counter ? g_counter() : SDL_GetPerformanceCounter(); }
void cyc_win_set_counter(uint64_t (*counter)()) { g_counter = counter; }
bool cyc_win_states_allowed() { return true; }

void cyc_win_reset_history() {
  clear_rewind_history();
  cyc_mod_note_change();
}

bool cyc_win_state_read(const void* buffer, uint64_t size, char* message, uint64_t message_size) {
  if (!cyc_state_read(static_cast<const uint8_t*>(buffer), size, message, message_size)) return false;
  cyc_win.frame = cyc_ring_frame();
  cyc_game_state_loaded();
  cyc_win_clear_audio_queue();
  return true;
}

static bool cyc_win_state_check(const void* buffer, uint64_t size, char* message, uint64_t message_size) {
  return cyc_state_check(static_cast<const uint8_t*>(buffer), size, message, message_size);
}

bool cyc_win_quick_save() {
  char message[1024] = "";  // two names of up to 255 bytes whole
  // This game's file of the name: never one another game of the same file name saved.
  const std::string path = cyc_state_family_path(g_state_path, cyc_win.cartridge, -1);
  bool ok = false;
  uint8_t* data = nullptr;
  size_t length = 0;
  std::string why;
  if (path.empty())
    std::snprintf(message, sizeof message, "%s",
                  cyc_state_family_refusal(g_state_path, cyc_win.cartridge, -1).c_str());
  else if ((ok = state_write(&data, &length, message, sizeof message)) &&
           !cyc_state_family_write(path, cyc_win.cartridge, data, length, &why)) {
    std::snprintf(message, sizeof message, "%s", why.c_str());
    ok = false;
  }
  std::free(data);
  set_toast(ok ? "STATE SAVED" : "STATE NOT SAVED", ok ? "" : message);
  return ok;
}

bool cyc_win_quick_load() {
  char message[256] = "";
  const std::string path = cyc_state_family_path(g_state_path, cyc_win.cartridge, -1);
  std::string name;
  const int folder = path.empty() ? -1 : cyc_kept_folder_for_reading(path.c_str(), &name);
  const bool ok = folder >= 0 ? cyc_state_load_file_at(folder, name.c_str(), message, sizeof message)
                              : cyc_state_load_file(nullptr, message, sizeof message);
  if (folder >= 0) close(folder);
  if (path.empty()) std::snprintf(message, sizeof message, "no state of this game");
  if (ok) {
    cyc_win.frame = cyc_ring_frame();
    cyc_game_state_loaded();
    clear_rewind_history();
    cyc_win_clear_audio_queue();
  }
  // A disk program's state carries its disk: said as a slot's load says it.
  const char* disk_words = cyc_disk_save_load_words();
  set_toast(ok ? "STATE LOADED" : "STATE NOT LOADED", ok ? (disk_words ? disk_words : "") : message);
  return ok;
}

void cyc_win_host_begin(const char* name, const char* title) {
  g_waiting_toasts.clear();  // a session's words are its own
  make_state_path(name);
  g_host = CycMenuHost{};
  g_host.settings = cyc_win_settings();
  g_host.hooks = cyc_game_active_hooks();  // the game's menu sections only for the game
  g_host.disk = cyc_win.disk;
  // Through the window's gate: a client's menu use is spaced as its other changes.
  g_host.apply_display = cyc_win_display_changed;
  // A scale a client asked that waits for the window is not one that did not fit.
  g_host.window_scale = [] {
    const int32_t asked = cyc_win_settings()->window_scale;
    return cyc_win_shown_settings().window_scale == asked ? cyc_win.fitted_scale : asked;
  };
  g_host.save_settings = cyc_win_settings_changed;
  g_host.quit = cyc_win_request_quit;
  g_host.frame = cyc_win_frame;
  g_host.ticks = cyc_win_ticks;
  g_host.title = title;
  g_host.save_state = cyc_win_quick_save;
  g_host.load_state = cyc_win_quick_load;
  g_host.mods = nullptr;
  g_host.game_path = cyc_win.game_path.c_str();
  g_host.reset_history = cyc_win_reset_history;
  g_host.state_path = g_state_path;
  g_host.cartridge = cyc_win.cartridge;
  g_host.state_write = host_state_write;
  g_host.state_read = cyc_win_state_read;
  g_host.state_check = cyc_win_state_check;
  g_host.states_allowed = cyc_win_states_allowed;
  g_host.frame_period = cyc_machine_frame_seconds();
  g_host.sound_device = [] { return cyc_win.audio_device != 0; };
  g_host.show_message = [](const char* title, const char* text) { cyc_win_show_toast(title, text); };
}
