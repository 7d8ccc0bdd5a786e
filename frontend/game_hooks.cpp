// The runtime's calls into the game hook table. The driver (headless and
// windowed alike), the window, the menu and the settings code go through these,
// so a missing table or an empty slot is handled in one place.
#include "frontend/game_hooks.h"

#include <cstring>
#include <string>
#include <vector>

#include "frontend/present_compositor.h"
#include "runtime/diag_log.h"
#include "runtime/driver_link.h"
#include "core/event_ring.h"
#include "runtime/state/hook_sites.h"
#include "runtime/state/mod.h"

namespace {

// An option found on the command line, copied so it does not depend on argv afterwards. has_value
// tells an option given without a value apart from one given an empty string.
struct RecordedOption {
  std::string name;
  bool has_value;
  std::string value;
};

// As a namespace-scope object this starts zeroed, apart from for_this_image, which starts true. It
// is shared by every cyc_game_* call here: the table cache, the recorded options and the current
// frame's input words and pads.
struct GameHookState {
  bool fetched;
  CycGameHooks* table;
  std::vector<RecordedOption> options;  // command-line order, kept until exit
  uint32_t expansion_words[4];          // this frame's E line of a replay
  uint8_t raw_pads[4];
  uint64_t settings_generation;  // bumped when mods change what a replay would see
  // The loaded image is the game the module was made for. Another cartridge
  // keeps the module's settings and options but none of its presentation.
  bool for_this_image = true;
};
GameHookState g_game;

// The table for what presents, analyses or reacts to the running game.
CycGameHooks* active() { return g_game.for_this_image ? cyc_game_hooks() : nullptr; }

}  // namespace

// The first call asks the module and keeps even a null answer, so the module is never asked again.
// After cyc_game_hooks_replace, the replacement is returned instead.
CycGameHooks* cyc_game_hooks() {
  if (!g_game.fetched) {
    g_game.table = cfd_game_hooks();
    g_game.fetched = true;
  }
  return g_game.table;
}

CycGameHooks* cyc_game_active_hooks() { return active(); }

// Each forwarder asks active() anew, so a change affects only the calls made after it.
void cyc_game_set_for_image(bool is_game) { g_game.for_this_image = is_game; }

bool cyc_game_for_image() { return g_game.for_this_image; }

// Also sets fetched, so a later cyc_game_hooks never overwrites the replacement with the module's
// table. A null table makes every forwarder do nothing.
void cyc_game_hooks_replace(CycGameHooks* table) {
  g_game.table = table;
  g_game.fetched = true;
}

void cyc_game_clear_options() { g_game.options.clear(); }

namespace {

// Searches the whole table through cyc_game_hooks rather than active(), so the game's options are
// still recognised while another image is loaded. Rows with a null name never match.
const CycGameOption* option_named(const char* name) {
  const CycGameHooks* h = cyc_game_hooks();
  if (!h || !h->options || !name) return nullptr;
  for (uint64_t i = 0; i < h->option_count; ++i)
    if (h->options[i].name && !std::strcmp(h->options[i].name, name)) return &h->options[i];
  return nullptr;
}

}  // namespace

// Returns false, with *index unchanged, when argv[*index] is not a game option. An option that
// takes a value consumes the next argument. For example, {prog, "--smooth", "2"} at index 1
// records "--smooth" with "2" and leaves *index at 2. With no argument after it, *missing is set
// and nothing is recorded. Values are checked only later, by cyc_game_apply_options.
bool cyc_game_match_option(int argc, char** argv, int32_t* index, bool* missing) {
  *missing = false;
  const CycGameOption* row = option_named(argv[*index]);
  if (!row) return false;
  const char* value = nullptr;
  if (row->takes_value) {
    if (*index + 1 >= argc) {
      *missing = true;
      return true;
    }
    value = argv[++*index];
  }
  try {
    // A failed allocation is reported through *missing, the same way as an absent value.
    g_game.options.push_back({row->name, value != nullptr, value ? value : ""});
  } catch (const std::bad_alloc&) {
    *missing = true;
  }
  return true;
}

bool cyc_game_option_names_output(const char* name) {
  const CycGameOption* row = option_named(name);
  return row && row->names_output;
}

bool cyc_game_has_option(const char* name) { return option_named(name) != nullptr; }

// Writes each line whole or not at all and always terminates the buffer; returns the characters
// written, terminator excluded. For example, with size 20, "OPTION --smooth 2\n" takes 18
// characters and fits; a following line with only 2 bytes of room is taken back.
size_t cyc_game_format_options(char* buffer, size_t size) {
  if (size == 0) return 0;
  buffer[0] = 0;
  size_t used = 0;
  for (const RecordedOption& o : g_game.options) {
    const size_t room = size - used;
    // With only the terminator's byte left, no line can fit.
    if (room <= 1) break;
    const int n = std::snprintf(buffer + used, room, "OPTION %s%s%s\n", o.name.c_str(), o.has_value ? " " : "",
                                o.value.c_str());
    if (n < 0 || static_cast<size_t>(n) >= room) {
      buffer[used] = 0;  // a line that does not fit whole is taken back
      break;
    }
    used += static_cast<size_t>(n);
  }
  return used;
}

void cyc_game_print_usage(FILE* out) {
  const CycGameHooks* h = cyc_game_hooks();
  if (!h || !h->options || h->option_count == 0) return;
  std::fputs("       game options:\n", out);
  for (uint64_t i = 0; i < h->option_count; ++i) {
    const CycGameOption& o = h->options[i];
    std::fprintf(out, "         %s%s  %s\n", o.name, o.takes_value ? " VALUE" : "", o.help ? o.help : "");
  }
}

// Checks the plugins first, then gives each recorded option to option_parse in command-line order.
// The first refusal prints the hook's reason, or a generic line, and returns before the later
// options and before power_on. With no table or no option_parse, any recorded option is refused.
// Settings options reach the table even for another image, but power_on reaches only the active
// table.
bool cyc_game_apply_options() {
  if (!cyc_hook_validate_plugins()) {
    std::fprintf(stderr,
                 "[cyc hooks] a mod plugin is registered for a hook site this program does not declare; fix "
                 "game.toml [[mod_function_hook]] or the plugin\n");
    return false;
  }
  CycGameHooks* h = cyc_game_hooks();
  for (const RecordedOption& o : g_game.options) {
    const char* value = o.has_value ? o.value.c_str() : nullptr;
    char why[4096 + 512] = "";  // an option's path whole, and its reason
    if (!h || !h->option_parse || !h->option_parse(h->user, o.name.c_str(), value, why, sizeof why)) {
      // Terminates the reason in case the hook filled the buffer to its end.
      why[sizeof why - 1] = 0;
      if (why[0]) std::fprintf(stderr, "%s\n", why);
      else std::fprintf(stderr, "%s: invalid value%s%s\n", o.name.c_str(), o.has_value ? " " : "", o.value.c_str());
      return false;
    }
  }
  if (CycGameHooks* a = active(); a && a->power_on) a->power_on(a->user);
  cyc_present_invalidate();
  return true;
}

bool cyc_game_set_view_mode(int32_t mode) {
  CycGameHooks* h = active();
  return h && h->view_mode_set && h->view_mode_set(h->user, mode);
}

// Zeroes all four words first, so words past count, or all four when words is null, read as 0; at
// most four are copied.
void cyc_game_set_expansion_words(const uint32_t* words, int count) {
  std::memset(g_game.expansion_words, 0, sizeof g_game.expansion_words);
  if (!words) return;
  for (int i = 0; i < count && i < 4; ++i) g_game.expansion_words[i] = words[i];
}

void cyc_game_set_raw_pads(const uint8_t* pads, int count) {
  std::memset(g_game.raw_pads, 0, sizeof g_game.raw_pads);
  if (!pads) return;
  for (int i = 0; i < count && i < 4; ++i) g_game.raw_pads[i] = pads[i];
}

// n counts from 1, so word 1 is index 0.
uint32_t cyc_game_expansion_word(int n) { return n >= 1 && n <= 4 ? g_game.expansion_words[n - 1] : 0; }
uint8_t cyc_game_raw_pad(int n) { return n >= 1 && n <= 4 ? g_game.raw_pads[n - 1] : 0; }

// Records the pads as latched, before the hook may rewrite them through its copy, so
// cyc_game_raw_pad reports the unchanged bytes. The rewritten values go back to the caller. Pads 3
// and 4 keep what cyc_game_set_raw_pads stored.
void cyc_game_input_latched(uint8_t* pad0, uint8_t* pad1) {
  g_game.raw_pads[0] = *pad0;
  g_game.raw_pads[1] = *pad1;
  CycGameHooks* h = active();
  if (!h || !h->input_latched) return;
  uint8_t pads[2] = {*pad0, *pad1};
  h->input_latched(h->user, pads);
  *pad0 = pads[0];
  *pad1 = pads[1];
}

void cyc_game_event(SDL_Event* event, int32_t player) {
  CycGameHooks* h = active();
  if (h && h->sdl_event) h->sdl_event(h->user, event, player);
}

void cyc_game_pre_frame() {
  CycGameHooks* h = active();
  if (h && h->pre_frame) h->pre_frame(h->user);
}

// The diagnostic heartbeat comes first, then the presented picture is invalidated before the game
// hook runs and the mod call statistics are flushed.
void cyc_game_post_frame() {
  if (cyc_diag_is_open()) {
    CycDriverCpuStatus st;
    driver_link_cpu_status(&st);
    cyc_diag_heartbeat(cyc_ring_frame(), driver_link_cycles(), st.pc);
  }
  cyc_present_invalidate();
  CycGameHooks* h = active();
  if (h && h->post_frame) h->post_frame(h->user);
  cyc_mod_flush_call_stats();
}

void cyc_game_state_loaded() {
  CycGameHooks* h = active();
  if (h && h->state_loaded) h->state_loaded(h->user);
  cyc_present_invalidate();
}

// Each side must be 1..8192. The caller's width and height are written only when the picture is
// accepted, so on a null answer they keep their earlier values.
const uint32_t* cyc_game_compose(int32_t* width, int32_t* height) {
  CycGameHooks* h = active();
  if (!h || !h->compose) return nullptr;
  int32_t w = 0, ht = 0;
  const uint32_t* pixels = h->compose(h->user, &w, &ht);
  if (!pixels || w < 1 || w > 8192 || ht < 1 || ht > 8192) return nullptr;
  *width = w;
  *height = ht;
  return pixels;
}

int cyc_game_audio_rate(int fallback) {
  const CycGameHooks* h = active();
  // An audio_rate of 0, like a missing table, gives fallback.
  return h && h->audio_rate ? static_cast<int>(h->audio_rate) : fallback;
}

void cyc_game_audio_block(int16_t* samples, int count) {
  CycGameHooks* h = active();
  // A zero or negative count never reaches the hook.
  if (h && h->audio_block && count > 0) h->audio_block(h->user, samples, static_cast<uint64_t>(count));
}

// Mod support: this program is built without it, so every entry answers the
// way an empty mod set does.
bool cyc_mod_load_folder(const char* folder, char* message, int size) {
  // Always succeeds and leaves message untouched, the same as loading an empty mod set.
  if (folder) std::fprintf(stderr, "[mods] this program is built without mod support; %s is not read\n", folder);
  return true;
}

bool cyc_mod_any_enabled() { return false; }

const HaldenLauncherCModProvider* cyc_mod_provider() { return nullptr; }

bool cyc_mod_start_plugins(const char* game_path, char* message, int size) {
  cyc_diag_reopen_if_started();
  cyc_diag_log("starting selected mod plugins");
  return true;
}

void cyc_mod_note_change() {
  cyc_diag_reopen_if_started();
  // Moving the generation makes replay recording begin a new segment.
  ++g_game.settings_generation;
}

uint64_t cyc_runtime_settings_generation() { return g_game.settings_generation; }
