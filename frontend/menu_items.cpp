/*
 * Builds the runtime's rows of the in-game menu and answers the menu's get, set, activate,
 * enabled, text and changed callbacks for them, dispatching each call by the item's id.
 * build_runtime_menu resets the module state g, copies the host record into it, adds rows in a
 * fixed order (audio, VSync, the disk drive when the program is a disk, the shortcut lines, the
 * game module's own items, mod settings, the Zapper, then the system actions) and passes the table
 * to menu_build_schema. Rows point at labels, ids and descriptions held in g and g_mods, so those
 * buffers must outlive the built menu. cyc_ui_refresh_texts rewrites them in place, so the menu
 * shows new text without a rebuild.
 */
#include "frontend/menu_items.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/zapper.h"
#include "frontend/game_hooks.h"
#include "frontend/input_bindings.h"
#include "frontend/settings.h"
#include "frontend/state_panel.h"
#include "frontend/ui_layer.h"
#include "launcher/model/mod_provider.h"
#include "core/machine.h"
#include "runtime/disk_control.h"
#include "runtime/disk_save.h"
#include "runtime/files/number_text.h"
#include "cart/fds.h"
#include "runtime/files/utf8_cut.h"

namespace {

// Caps the sides listed in the drive row; side_labels is sized by it, and side_options and
// side_values get one slot more for "Empty".
constexpr int kMaxSides = 16;

// The disk helper's two options, in menu order.
struct HleRow {
  const char* label;
  const char* description;
  // Read and written as s->*choice, so both rows must name int8_t fields of CycSettings.
  int8_t CycSettings::*choice;  // the user's [FDS] byte: -1 game default, 0 off, 1 on
};
// A row's index here is the number in its id "cyc.hle.N" and the index passed to hle_option and
// hle_set_setting.
const HleRow kHleRows[2] = {
    {"Auto disk swap", "Put in the side the game asks for.", &CycSettings::fds_auto_swap},
    {"Fast disk loading", "Run disk loads at full speed.", &CycSettings::fds_fast_load},
};

const char* const kSynthesisOptions[] = {"Legacy (default)", "Band-limited"};
const int32_t kSynthesisValues[] = {0, 1};
const char* const kHleOptions[] = {"Game default", "On", "Off"};
// Parallel to kHleOptions: "Game default" stores -1, "On" 1 and "Off" 0, matching the row's range
// of -1..1.
const int32_t kHleValues[] = {-1, 1, 0};

int32_t disk_side_count() { return static_cast<int32_t>(cyc_fds_side_count()); }

// Positional initialisation, so the entries must follow the order of CycMenuDiskOps's fields.
const CycMenuDiskOps kDiskSystem = {cyc_disk_status_now, cyc_disk_action_press, cyc_disk_action_select,
                                     cyc_disk_eject,      cyc_disk_insert,       cyc_disk_cancel_pending,
                                     cyc_disk_last_side,  disk_side_count,       cyc_disk_format_side,
                                     cyc_disk_save_status, cyc_fds_hle_option,   cyc_fds_hle_set_setting};
// The disk operations every disk call goes through; cyc_ui_set_disk_ops replaces them.
const CycMenuDiskOps* g_disk = &kDiskSystem;

// Module state: the host record, the item table and the texts its items point to.
struct RuntimeMenu {
  CycMenuHost host{};
  bool have_host = false;
  // The schema receives items.data(), so these rows are what the built menu shows until the next
  // reset.
  std::array<CycMenuItem, CYC_UI_MAX_ITEMS> items{};
  int count = 0;
  uint64_t last_quit_ms = 0;
  bool quit_pressed = false;
  int side_count = 0;
  // Text buffers the disk and shortcut rows point at as labels or descriptions; refreshing them
  // rewrites these bytes in place.
  char drive_status[128] = {};
  char eject_label[48] = {};
  char hle_status[2][160] = {};
  char shortcut_labels[CYC_SHORTCUT_COUNT][96] = {};
  char side_labels[kMaxSides][24] = {};
  // Entry 0 is "Empty" with value -1; entry side + 1 is that side, so n sides use n + 1 entries.
  const char* side_options[kMaxSides + 1] = {};
  int32_t side_values[kMaxSides + 1] = {};
  // Entries 0 and 1 hold the helper rows' ids and entry 2 + i holds shortcut i's id, kept here so
  // the rows' id pointers stay valid.
  char ids[2 + CYC_SHORTCUT_COUNT][24] = {};  // "cyc.hle.%u" and "cyc.shortcut.%d"
};
RuntimeMenu g;

// Mod settings offered by a host's mod provider (none in this program): a
// feature's on/off row, then its options, at most 48 rows in all.
constexpr int kMaxModEntries = 48;
constexpr int kMaxModChoices = 16;
struct ModEntry {
  char id[24];
  char package[96], feature[96], key[96];
  char label[160], description[512];
  int32_t kind;  // -1 the feature itself, 0 on/off option, 1 choice option, 2 number option
  int32_t choice_count;
  char choice_values[kMaxModChoices][128];
  char choice_labels[kMaxModChoices][128];
  const char* labels[kMaxModChoices];
};
// An entry's index here is the N of its item id "cyc.mod.N"; mod_entry maps ids back by that
// number.
ModEntry g_mods[kMaxModEntries];
int g_mod_count = 0;

bool starts_with(const char* text, std::string_view prefix) {
  return text && std::string_view(text).substr(0, prefix.size()) == prefix;
}

bool id_is(const CycMenuItem* item, const char* id) { return item->id && std::strcmp(item->id, id) == 0; }

// A numbered id ("cyc.hle.1"): the number after the prefix, or -1.
int id_number(const CycMenuItem* item, std::string_view prefix) {
  if (!starts_with(item->id, prefix)) return -1;
  const char* digits = item->id + prefix.size();
  if (!*digits) return -1;
  int n = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9' || n > 1000) return -1;
    n = n * 10 + (*p - '0');
  }
  return n;
}

// Items that belong to the game module: any id outside the engine's and the runtime's words.
bool is_game_item(const CycMenuItem* item) {
  if (!item->id) return false;
  for (std::string_view owner : {"cyc.", "display.", "graphics.", "audio.", "system."})
    if (starts_with(item->id, owner)) return false;
  return true;
}

// Null when the host gave no hook table; callers then treat game items as unanswered.
const CycMenuCallbacks* game_ops() { return g.host.hooks ? g.host.hooks->menu_item_ops : nullptr; }

CycSettings* settings() { return g.host.settings; }
int64_t frame_now() { return g.host.frame ? g.host.frame() : 0; }
uint64_t ticks_now() { return g.host.ticks ? g.host.ticks() : 0; }

void add(const CycMenuItem& item) {
  if (g.count < CYC_UI_MAX_ITEMS) g.items[g.count++] = item;  // the 129th and later are dropped
}

CycMenuItem item_of(const char* id, const char* section, uint32_t type, const char* label, const char* description) {
  CycMenuItem item{};
  item.id = id;
  item.section = section;
  item.label = label;
  item.description = description;
  item.type = type;
  // Toggle rows step between 0 and 1; other types keep min, max and step at 0 until the caller
  // sets them.
  if (type == CYC_MENU_TOGGLE) item.max = item.step = 1;
  return item;
}

CycMenuItem choice_of(const char* id, const char* section, const char* label, const char* description,
                      const char* const* options, const int32_t* values, uint64_t count, int32_t min, int32_t max) {
  CycMenuItem item = item_of(id, section, CYC_MENU_CHOICE, label, description);
  item.min = min;
  item.max = max;
  item.step = 1;
  item.options = options;
  item.option_count = count;
  item.option_values = values;
  return item;
}

void close_menu() { menu_close(cyc_ui_menu()); }
void toast(const char* text) { menu_show_toast(cyc_ui_menu(), text); }

// Settings-record fields the menu edits directly, by item id.
int32_t* settings_field(const CycMenuItem* item) {
  CycSettings* s = settings();
  if (!s || !item->id) return nullptr;
  struct Field {
    const char* id;
    int32_t CycSettings::*field;
  };
  static const Field kFields[] = {
      {"display.fullscreen", &CycSettings::fullscreen},
      {"display.window_scale", &CycSettings::window_scale},
      {"graphics.integer_scale", &CycSettings::integer_scale},
      {"graphics.linear_filter", &CycSettings::linear_filter},
      {"cyc.vsync", &CycSettings::vsync},
      {"audio.enabled", &CycSettings::audio_enabled},
      {"audio.volume", &CycSettings::volume},
      {"audio.synthesis", &CycSettings::synthesis},
      {"cyc.zapper.mouse", &CycSettings::zapper_mouse},
      {"cyc.zapper.crosshair", &CycSettings::zapper_crosshair},
  };
  for (const Field& f : kFields)
    if (std::strcmp(item->id, f.id) == 0) return &(s->*f.field);
  return nullptr;
}

// The value a settings field takes from the menu; false refuses it.
bool settings_value(const CycMenuItem* item, int32_t value, int32_t* out) {
  if (id_is(item, "display.fullscreen"))
    *out = std::clamp(value, 0, CYC_FULLSCREEN_MAX);
  else if (id_is(item, "display.window_scale"))
    *out = std::clamp(value, CYC_WINDOW_SCALE_MIN, CYC_WINDOW_SCALE_MAX);
  else if (id_is(item, "audio.volume"))
    *out = std::clamp(value, 0, CYC_VOLUME_MAX);
  else if (id_is(item, "audio.synthesis")) {
    if (value != CYC_SYNTHESIS_LEGACY && value != CYC_SYNTHESIS_BAND_LIMITED) return false;
    *out = value;
  } else
    *out = value ? 1 : 0;
  return true;
}

void apply_display() {
  if (g.host.apply_display) g.host.apply_display();
}

int disk_side_now() {
  CycDiskStatus st;
  g_disk->status_now(ticks_now(), &st);
  // During a swap the target side is reported, so the row shows the side on its way in rather than
  // the empty drive.
  return st.pending ? st.target : st.current;
}

void add_disk_items() {
  // Example: 4 sides give "Disk 1 Side A", "Disk 1 Side B", "Disk 2 Side A" and "Disk 2 Side B"
  // with values 0..3, plus "Empty" at -1, so the row's range is -1..3.
  const int n = std::min<int>(g_disk->side_count(), kMaxSides);
  g.side_count = n;
  g.side_options[0] = "Empty";
  g.side_values[0] = -1;
  for (int side = 0; side < n; ++side) {
    std::snprintf(g.side_labels[side], sizeof g.side_labels[side], "Disk %u Side %c", unsigned(side / 2 + 1),
                  side % 2 ? 'B' : 'A');
    g.side_options[side + 1] = g.side_labels[side];
    g.side_values[side + 1] = side;
  }
  // Its description is the drive_status buffer, which refresh_disk_texts rewrites.
  add(choice_of("cyc.disk.side", "Disk Drive", "In the drive", g.drive_status, g.side_options, g.side_values,
                uint64_t(n) + 1, -1, n - 1));
  add(item_of("cyc.disk.next", "Disk Drive", CYC_MENU_ACTION, "Swap to the next side",
              "Eject, turn the disk over, insert."));
  add(item_of("cyc.disk.eject", "Disk Drive", CYC_MENU_ACTION, g.eject_label,
              "Take the disk out, or put the selected side in."));
  for (unsigned i = 0; i < 2; ++i) {
    // The ids go into g.ids so the pointer each row keeps stays valid after this loop.
    std::snprintf(g.ids[i], sizeof g.ids[i], "cyc.hle.%u", i);
    add(choice_of(g.ids[i], "Disk Drive", kHleRows[i].label, g.hle_status[i], kHleOptions, kHleValues, 3, -1, 1));
  }
}

void refresh_disk_texts() {
  CycDiskStatus st;
  g_disk->status_now(ticks_now(), &st);
  const char* save = g_disk->save_status();
  // Checked in this order: a pending write is reported before a swap, and a swap before an empty
  // drive.
  if (st.waiting_for_write)
    std::snprintf(g.drive_status, sizeof g.drive_status, "Waiting for the disk write to finish.");
  else if (st.pending)
    std::snprintf(g.drive_status, sizeof g.drive_status, "Swapping: the drive is empty for a moment.");
  else if (st.current < 0)
    std::snprintf(g.drive_status, sizeof g.drive_status, "The drive is empty.");
  else
    std::snprintf(g.drive_status, sizeof g.drive_status, "Motor %s.%s%s", st.motor ? "on" : "off",
                  save && save[0] ? " Save: " : "", save && save[0] ? save : "");

  if (st.current >= 0 || st.pending) {
    std::snprintf(g.eject_label, sizeof g.eject_label, "Eject the disk");
  } else {
    char side[32];
    // max(1, ...) avoids a modulo by zero with no sides; with the last side 5 and 4 sides the
    // label names side 1.
    g_disk->format_side(side, sizeof side, g_disk->last_side() % std::max(1, g_disk->side_count()));
    std::snprintf(g.eject_label, sizeof g.eject_label, "Insert %s", side);
  }
  for (int i = 0; i < 2; ++i) {
    CycFdsHleOption opt{};
    g_disk->hle_option(i, &opt);
    const char* source = opt.source ? opt.source : "";
    // The two known sources get friendlier words; any other source name is shown as it is.
    if (std::strcmp(source, "game.toml") == 0)
      source = "the game's default";
    else if (std::strcmp(source, "settings") == 0)
      source = "your setting";
    if (opt.unavailable)
      std::snprintf(g.hle_status[i], sizeof g.hle_status[i], "Unavailable: %s.", opt.reason ? opt.reason : "");
    else
      std::snprintf(g.hle_status[i], sizeof g.hle_status[i], "%s Now %s (%s).", kHleRows[i].description,
                    opt.effective ? "on" : "off", source);
  }
}

// Whether a helper's row is decided by a source the menu cannot change (the
// command line, the environment, the game's own toggle); opt filled either way.
bool hle_locked(int hle, CycFdsHleOption* opt) {
  // Fills opt before the check, so callers also get the effective value and availability of a
  // locked row.
  g_disk->hle_option(hle, opt);
  const char* source = opt->source ? opt->source : "";
  for (const char* fixed : {"env", "cli", "toggle"})
    if (std::strcmp(source, fixed) == 0) return true;
  return false;
}

void refresh_shortcut_texts() {
  for (int i = 0; i < CYC_SHORTCUT_COUNT; ++i) {
    // Stays "unbound" unless the shortcut has a key or a pad button.
    char binding[64] = "unbound";
    if (settings()) {
      const CycButtonBinding b = settings()->bindings.shortcuts[i];
      if (b.key || b.pad) format_binding_label(b, binding, sizeof binding);
    }
    std::snprintf(g.shortcut_labels[i], sizeof g.shortcut_labels[i], "%s: %s", shortcut_label(i), binding);
  }
}

bool states_available() {
  // A state browser needs both the write and the read hook.
  if (!g.host.state_write || !g.host.state_read) return false;
  return !g.host.states_allowed || g.host.states_allowed();
}

int activate_disk_eject() {
  CycDiskStatus st;
  g_disk->status_now(ticks_now(), &st);
  // A disk in the drive is ejected; a swap in progress is cancelled and counted as done; an empty
  // drive takes the last side modulo the side count, and with no sides nothing happens.
  if (st.current >= 0) return g_disk->eject(frame_now()) ? 1 : 0;
  if (st.pending) {
    g_disk->cancel_pending();
    return 1;
  }
  const int sides = g_disk->side_count();
  if (sides <= 0) return 0;
  return g_disk->insert(frame_now(), g_disk->last_side() % sides) ? 1 : 0;
}

int activate_disk_next() {
  CycDiskStatus st;
  // The first press of the disk action only shows the drive's status.
  if (!g_disk->status_now(ticks_now(), &st)) g_disk->action_press(ticks_now(), frame_now());
  // The result is that of this press, after any status-only press above; nonzero means the drive
  // took it.
  return g_disk->action_press(ticks_now(), frame_now()) != 0 ? 1 : 0;
}

const HaldenLauncherCModProvider* mod_provider() { return g.host.mods; }

template <size_t N>
void copy_text(char (&out)[N], const char* text) {
  cyc_utf8_copy(out, N, text);
}

// The feature of an entry as the provider lists it now; false when it is gone.
bool find_mod_feature(const ModEntry& e, HaldenLauncherCModFeature* out) {
  const HaldenLauncherCModProvider* p = mod_provider();
  if (!p || !p->feature_count || !p->get_feature) return false;
  const int n = p->feature_count(p->user_data);
  for (int i = 0; i < n; ++i) {
    *out = HaldenLauncherCModFeature{};
    if (p->get_feature(p->user_data, i, out) && std::strcmp(out->package_id, e.package) == 0 &&
        std::strcmp(out->id, e.feature) == 0)
      return true;
  }
  return false;
}

bool find_mod_option(const ModEntry& e, HaldenLauncherCModOption* out) {
  const HaldenLauncherCModProvider* p = mod_provider();
  if (!p || !p->get_feature_option) return false;
  // Ends at the first index the provider does not answer, or at the matching key.
  for (int i = 0;; ++i) {
    *out = HaldenLauncherCModOption{};
    if (!p->get_feature_option(p->user_data, e.package, e.feature, i, out)) return false;
    if (std::strcmp(out->key, e.key) == 0) return true;
  }
}

ModEntry* new_mod_entry(const HaldenLauncherCModFeature& feature) {
  // Null once 48 entries exist; the new entry's number is its index, which its id carries.
  if (g_mod_count >= kMaxModEntries) return nullptr;
  ModEntry& e = g_mods[g_mod_count];
  e = ModEntry{};
  std::snprintf(e.id, sizeof e.id, "cyc.mod.%d", g_mod_count);
  copy_text(e.package, feature.package_id);
  copy_text(e.feature, feature.id);
  ++g_mod_count;
  return &e;
}

void add_mod_option(const HaldenLauncherCModFeature& feature, const HaldenLauncherCModOption& opt) {
  const HaldenLauncherCModProvider* p = mod_provider();
  ModEntry* e = new_mod_entry(feature);
  if (!e) return;
  copy_text(e->key, opt.key);
  copy_text(e->label, opt.label);
  // The feature's title leads the description, so an option row says which feature it belongs to.
  if (opt.description[0])
    cyc_utf8_format(e->description, sizeof e->description, "%s: %s", feature.title, opt.description);
  else
    copy_text(e->description, feature.title);
  e->kind = opt.type;
  CycMenuItem item{};
  switch (opt.type) {
    case 0:
      item = item_of(e->id, "Mods", CYC_MENU_TOGGLE, e->label, e->description);
      break;
    case 1:
      // Collects at most 16 choices and stops at the first index the provider does not answer.
      for (int c = 0; c < kMaxModChoices && p->get_feature_option_choice; ++c) {
        HaldenLauncherCModChoice choice{};
        if (!p->get_feature_option_choice(p->user_data, e->package, e->feature, e->key, c, &choice)) break;
        copy_text(e->choice_values[c], choice.value);
        copy_text(e->choice_labels[c], choice.label[0] ? choice.label : choice.value);
        e->labels[c] = e->choice_labels[c];
        e->choice_count = c + 1;
      }
      if (e->choice_count == 0) {
        --g_mod_count;  // a choice with no choices is dropped
        return;
      }
      // No values array: the row's value is the choice index 0..count-1, which mod_get and mod_set
      // map to choice_values.
      item = choice_of(e->id, "Mods", e->label, e->description, e->labels, nullptr, uint64_t(e->choice_count), 0,
                       e->choice_count - 1);
      break;
    case 2:
      item = item_of(e->id, "Mods", CYC_MENU_RANGE, e->label, e->description);
      // The provider's 64-bit bounds are clamped into 32 bits, and the step is kept at 1 or more.
      item.min = int32_t(std::clamp<int64_t>(opt.min, INT32_MIN, INT32_MAX));
      item.max = int32_t(std::clamp<int64_t>(opt.max, INT32_MIN, INT32_MAX));
      item.step = int32_t(std::clamp<int64_t>(opt.step, 1, INT32_MAX));
      break;
    default:
      --g_mod_count;  // other option types have no row
      return;
  }
  add(item);
}

void add_mod_items() {
  // Entries are rebuilt from the provider on each build; ids from an older build no longer match.
  g_mod_count = 0;
  const HaldenLauncherCModProvider* p = mod_provider();
  if (!p || !p->feature_count || !p->get_feature || !p->get_feature_option) return;
  const int features = p->feature_count(p->user_data);
  for (int f = 0; f < features && g_mod_count < kMaxModEntries; ++f) {
    HaldenLauncherCModFeature feature{};
    if (!p->get_feature(p->user_data, f, &feature)) continue;
    // A restricted feature is listed only while it is enabled.
    if (feature.restricted && !feature.enabled) continue;
    // The loop condition keeps g_mod_count below the limit, so e is never null here.
    ModEntry* e = new_mod_entry(feature);
    copy_text(e->label, feature.title);
    copy_text(e->description, feature.description);
    e->kind = -1;
    add(item_of(e->id, "Mods", CYC_MENU_TOGGLE, e->label, e->description));
    for (int o = 0; g_mod_count < kMaxModEntries; ++o) {
      HaldenLauncherCModOption opt{};
      if (!p->get_feature_option(p->user_data, feature.package_id, feature.id, o, &opt)) break;
      add_mod_option(feature, opt);
    }
  }
}

const ModEntry* mod_entry(const CycMenuItem* item) {
  const int n = id_number(item, "cyc.mod.");
  return n >= 0 && n < g_mod_count ? &g_mods[n] : nullptr;
}

// Returns 0 when the feature or option is no longer listed; a choice value matching none of the
// entry's choices reads as index 0, and an on/off option counts as on only for "true" or "1".
int mod_get(const ModEntry& e, int32_t* out) {
  if (e.kind < 0) {
    HaldenLauncherCModFeature feature;
    if (!find_mod_feature(e, &feature)) return 0;
    *out = feature.enabled ? 1 : 0;
    return 1;
  }
  HaldenLauncherCModOption opt;
  if (!find_mod_option(e, &opt)) return 0;
  if (e.kind == 1) {
    *out = 0;
    for (int c = 0; c < e.choice_count; ++c)
      if (std::strcmp(e.choice_values[c], opt.value) == 0) *out = c;
  } else if (e.kind == 2) {
    // Its decimal value, whole: text that is none (or past 32 bits) shows as
    // unknown rather than as its leading digits, 0 or a clamped number.
    int64_t number = 0;
    if (cyc_number_parse(opt.value, INT32_MIN, INT32_MAX, &number) != CYC_NUMBER_OK) return 0;
    *out = static_cast<int32_t>(number);
  } else {
    *out = std::strcmp(opt.value, "true") == 0 || std::strcmp(opt.value, "1") == 0 ? 1 : 0;
  }
  return 1;
}

// Sets the feature or option, then commits; only when both succeed is the rewind history reset and
// success shown, and otherwise the provider's last error (or a generic line) is shown. A choice
// index outside 0..count-1 is never sent.
int mod_set(const ModEntry& e, int32_t value) {
  const HaldenLauncherCModProvider* p = mod_provider();
  bool applied = false;
  if (p) {
    if (e.kind < 0) {
      applied = p->set_feature_enabled && p->set_feature_enabled(p->user_data, e.package, e.feature, value ? 1 : 0);
    } else {
      char text[128];
      bool valid = true;
      if (e.kind == 1) {
        valid = value >= 0 && value < e.choice_count;
        if (valid) copy_text(text, e.choice_values[value]);
      } else if (e.kind == 2) {
        std::snprintf(text, sizeof text, "%d", value);
      } else {
        copy_text(text, value ? "true" : "false");
      }
      applied = valid && p->set_feature_option && p->set_feature_option(p->user_data, e.package, e.feature, e.key, text);
    }
    // The && means commit runs only after a successful set.
    applied = applied && p->commit && p->commit(p->user_data, g.host.game_path ? g.host.game_path : "");
  }
  if (applied) {
    if (g.host.reset_history) g.host.reset_history();
    toast("Mod setting applied");
    return 1;
  }
  const char* error = p && p->last_error ? p->last_error(p->user_data) : nullptr;
  toast(error && *error ? error : "The mod setting was not applied");
  return 0;
}

int mod_enabled(const ModEntry& e) {
  // A feature's own row is always switchable; an option row needs its feature listed and enabled
  // and the option writable.
  if (e.kind < 0) return 1;
  HaldenLauncherCModFeature feature;
  HaldenLauncherCModOption opt;
  return find_mod_feature(e, &feature) && feature.enabled && find_mod_option(e, &opt) && !opt.read_only ? 1 : 0;
}

constexpr char kQuitAgain[] = "Press again to quit";

// Whether the footer still asks for the second press: another message in
// its place ends the confirmation as the time does.
bool quit_asked() {
  const CycMenuModel* m = cyc_ui_menu();
  return m && m->toast_frames > 0 && std::strcmp(m->toast, kQuitAgain) == 0;
}

int activate_quit() {
  const uint64_t now = ticks_now();
  // A second press quits only while the "Press again" toast still shows and no more than
  // CYC_UI_QUIT_WINDOW_MS after the first; now >= last_quit_ms keeps the unsigned difference from
  // wrapping.
  if (g.quit_pressed && quit_asked() && now >= g.last_quit_ms && now - g.last_quit_ms <= CYC_UI_QUIT_WINDOW_MS) {
    if (g.host.quit) g.host.quit();
    return 1;
  }
  // Any press that does not quit starts a new confirmation window.
  g.quit_pressed = true;
  g.last_quit_ms = now;
  toast(kQuitAgain);
  return 0;
}

}  // namespace

// Null without a host; otherwise the previous build's rows, texts and mod entries are discarded
// before the new ones are added.
CycMenuModel* build_runtime_menu(const CycMenuHost* host) {
  if (!host) return nullptr;
  cyc_ui_items_reset();
  // The record is copied, but its callbacks and strings still point into the window's own data.
  g.host = *host;
  g.have_host = true;

  add(choice_of("audio.synthesis", "Audio", "Audio synthesis", "Applies immediately. Legacy keeps the current sound.",
                kSynthesisOptions, kSynthesisValues, 2, 0, 1));
  add(item_of("cyc.vsync", "Graphics", CYC_MENU_TOGGLE, "VSync",
              "Wait for the display before each picture: no tearing. Not needed with FreeSync / G-Sync below the "
              "monitor's top rate. Never slows the game (fast-forward skips it)."));
  if (g.host.disk) add_disk_items();
  // Shortcut 0 is listed only for disk programs; other programs start at shortcut 1.
  for (int i = g.host.disk ? 0 : 1; i < CYC_SHORTCUT_COUNT; ++i) {
    char* id = g.ids[2 + i];
    // Every entry of g.ids has the size of g.ids[0], 24 bytes.
    std::snprintf(id, sizeof g.ids[0], "cyc.shortcut.%d", i);
    add(item_of(id, "Controls", CYC_MENU_ACTION, g.shortcut_labels[i],
                "Change bindings in the launcher's Controls page."));
  }
  if (g.host.hooks && g.host.hooks->menu_items)
    for (uint64_t i = 0; i < g.host.hooks->menu_item_count; ++i) add(g.host.hooks->menu_items[i]);
  add_mod_items();
  CycZapperStatus zapper{};
  cyc_zapper_status(&zapper);
  // The Zapper rows appear only when the Zapper reports a nonzero port.
  if (zapper.port != 0) {
    add(item_of("cyc.zapper.mouse", "Zapper", CYC_MENU_TOGGLE, "Mouse aiming",
                "Aim with the mouse and fire with the left button."));
    add(item_of("cyc.zapper.crosshair", "Zapper", CYC_MENU_TOGGLE, "Crosshair", "Show the aiming marker."));
  }
  // Only a save that exists is promised.
  const char* quit_text = "Close the game.";
  if (g.host.disk)
    quit_text = "Close the game (the disk save is written first).";
  else if (cyc_cart_battery_size(0) != 0)
    quit_text = "Close the game (the battery save is written first).";
  add(item_of("cyc.quit", "System", CYC_MENU_ACTION, "Quit", quit_text));
  add(item_of("cyc.states", "System", CYC_MENU_ACTION, "Save states",
              "Browse twelve save slots with thumbnails (F7)."));
  add(item_of("cyc.rewind", "System", CYC_MENU_ACTION, "Rewind", "Choose an earlier moment and resume there (F8)."));
  // Fills the texts the rows point at before the menu first shows them.
  cyc_ui_refresh_texts();

  CycMenuSchema schema{};
  schema.title = g.host.title;
  schema.subtitle = g.host.disk ? "FAMICOM DISK SYSTEM" : "NES";
  schema.callbacks.get = cyc_ui_item_get;
  schema.callbacks.set = cyc_ui_item_set;
  schema.callbacks.activate = cyc_ui_item_activate;
  schema.callbacks.enabled = cyc_ui_item_enabled;
  schema.callbacks.text_get = cyc_ui_item_text;
  schema.callbacks.changed = cyc_ui_item_changed;
  schema.callbacks.open_changed = cyc_ui_menu_open_changed;
  schema.console_id = "nes";
  schema.accept_label = "Enter / A";
  schema.back_label = "Backspace / B";
  schema.features = 0x1C33;  // fullscreen, window scale, integer scale, linear filter, audio, volume, resume
  // The view mode is offered only when the hooks can both list and set modes.
  if (g.host.hooks && g.host.hooks->view_mode_mask && g.host.hooks->view_mode_set) {
    schema.features = 0x1C37;  // and the view mode
    schema.view_mode_mask = g.host.hooks->view_mode_mask;
  }
  // Valid until the next cyc_ui_items_reset, which clears the table.
  schema.extra_items = g.items.data();
  schema.extra_count = uint64_t(g.count);
  return menu_build_schema(&schema);
}

void cyc_ui_items_reset() {
  // g_mod_count lives outside g, so it is reset on its own.
  g = RuntimeMenu{};
  g_mod_count = 0;
}

// A null table restores the built-in disk operations.
void cyc_ui_set_disk_ops(const CycMenuDiskOps* ops) { g_disk = ops ? ops : &kDiskSystem; }

void cyc_ui_refresh_texts() {
  // Before any build there is no host and no text to write.
  if (!g.have_host) return;
  if (g.host.disk) refresh_disk_texts();
  refresh_shortcut_texts();
}

void cyc_ui_refresh() {
  if (cyc_ui_menu()) cyc_ui_refresh_texts();
}

// Tries, in order, the settings fields, the view mode, the disk side, mod rows, the disk helper
// rows and the game module; 1 means out was filled, 0 means no value.
int cyc_ui_item_get(void*, const CycMenuItem* item, int32_t* out) {
  if (!item || !out || !item->id) return 0;
  if (int32_t* field = settings_field(item)) {
    *out = *field;
    return 1;
  }
  CycSettings* s = settings();
  if (id_is(item, "display.view_mode")) {
    // The game's hook wins over the stored setting; with neither, the row has no value.
    if (g.host.hooks && g.host.hooks->view_mode_get)
      *out = g.host.hooks->view_mode_get(g.host.hooks->user);
    else if (s)
      *out = s->view_mode;
    else
      return 0;
    return 1;
  }
  if (id_is(item, "cyc.disk.side")) {
    *out = disk_side_now();
    return 1;
  }
  if (const ModEntry* mod = mod_entry(item)) return mod_get(*mod, out);
  const int hle = id_number(item, "cyc.hle.");
  if (hle >= 0) {
    if (!s || hle > 1) return 0;
    // A row another source decides shows what is in effect, as its note does.
    CycFdsHleOption opt{};
    // A locked row shows its effective 0 or 1; an open row shows the user's byte, including -1 for
    // the game default.
    if (hle_locked(hle, &opt)) *out = opt.effective ? 1 : 0;
    else *out = s->*kHleRows[hle].choice;  // sign-extended: -1, 0, 1
    return 1;
  }
  if (is_game_item(item)) {
    const CycMenuCallbacks* ops = game_ops();
    return ops && ops->get ? ops->get(ops->user, item, out) : 0;
  }
  return 0;
}

int cyc_ui_item_set(void*, const CycMenuItem* item, int32_t value) {
  if (!item || !item->id) return 0;
  if (int32_t* field = settings_field(item)) {
    int32_t stored = 0;
    if (!settings_value(item, value, &stored)) return 0;
    *field = stored;
    // The display is re-applied after every settings field, audio fields included.
    apply_display();
    return 1;
  }
  if (id_is(item, "display.view_mode")) {
    CycGameHooks* hooks = g.host.hooks;
    // The setting is stored only after the game hook accepts the mode.
    if (!hooks || !hooks->view_mode_set || !hooks->view_mode_set(hooks->user, value)) return 0;
    if (settings()) settings()->view_mode = value;
    apply_display();
    return 1;
  }
  const int hle = id_number(item, "cyc.hle.");
  if (hle >= 0) {
    if (!settings() || hle > 1) return 0;
    // Out-of-range values are clamped (3 becomes 1), stored in the user's settings and then passed
    // to the disk helper.
    const int32_t choice = std::clamp(value, -1, 1);
    settings()->*kHleRows[hle].choice = int8_t(choice);
    g_disk->hle_set_setting(hle, choice);
    apply_display();
    return 1;
  }
  if (const ModEntry* mod = mod_entry(item)) return mod_set(*mod, value);
  if (id_is(item, "cyc.disk.side")) {
    // The "Empty" choice has value -1, so choosing it ejects the disk.
    if (value < 0) return g_disk->eject(frame_now()) ? 1 : 0;
    return g_disk->action_select(ticks_now(), frame_now(), value) != 0 ? 1 : 0;
  }
  if (is_game_item(item)) {
    const CycMenuCallbacks* ops = game_ops();
    return ops && ops->set ? ops->set(ops->user, item, value) : 0;
  }
  return 0;
}

int cyc_ui_item_activate(void*, const CycMenuItem* item) {
  if (!item || !item->id) return 0;
  frame_now();  // the host's frame callback runs first every time
  if (id_is(item, "system.resume")) {
    close_menu();
    return 1;
  }
  if (id_is(item, "cyc.states") || id_is(item, "cyc.rewind")) {
    // Mode 1 opens the rewind view and 0 the save slots; the menu closes only if the panel opened.
    if (!state_panel_open(id_is(item, "cyc.rewind") ? 1 : 0)) return 0;
    close_menu();
    return 1;
  }
  if (id_is(item, "cyc.disk.eject")) return activate_disk_eject();
  if (id_is(item, "cyc.disk.next")) return activate_disk_next();
  // Without the host hook the id matches nothing below and the press returns 0.
  if (id_is(item, "system.save_state") && g.host.save_state) {
    const bool ok = g.host.save_state();
    toast(ok ? "State saved" : "The state was not saved");
    return ok ? 1 : 0;
  }
  if (id_is(item, "system.load_state") && g.host.load_state) {
    const bool ok = g.host.load_state();
    toast(ok ? "State loaded" : "No state to load for this game");
    // The menu closes only after a successful load, so a failure's toast stays readable.
    if (ok) close_menu();
    return ok ? 1 : 0;
  }
  if (id_is(item, "cyc.quit")) return activate_quit();
  if (is_game_item(item)) {
    const CycMenuCallbacks* ops = game_ops();
    if (!ops || !ops->activate || !ops->activate(ops->user, item)) return 0;
    // The game module may have opened a UI of its own: give it the screen.
    if (g.host.hooks && g.host.hooks->ui_wanted && g.host.hooks->ui_wanted(g.host.hooks->user)) close_menu();
    return 1;
  }
  return 0;
}

int cyc_ui_item_enabled(void*, const CycMenuItem* item) {
  if (!item || !item->id) return 1;
  if (id_is(item, "cyc.states") || id_is(item, "cyc.rewind")) return states_available() ? 1 : 0;
  if (starts_with(item->id, "cyc.shortcut.")) return 0;  // information lines
  if (const ModEntry* mod = mod_entry(item)) return mod_enabled(*mod);
  const int hle = id_number(item, "cyc.hle.");
  if (hle >= 0 && hle <= 1) {
    CycFdsHleOption opt{};
    if (hle_locked(hle, &opt)) return 0;
    // An option the disk cannot use stays switchable only to turn the user's "on" off.
    if (opt.unavailable) return settings() && settings()->*kHleRows[hle].choice > 0 ? 1 : 0;
    return 1;
  }
  // The window scale cannot be changed while fullscreen is set.
  if (id_is(item, "display.window_scale")) return settings() && settings()->fullscreen == 0 ? 1 : 0;
  // Greyed out when the host reports no sound device.
  if (id_is(item, "audio.enabled") && g.host.sound_device && !g.host.sound_device()) return 0;
  if (is_game_item(item)) {
    const CycMenuCallbacks* ops = game_ops();
    // A game item counts as enabled when the module has no enabled callback.
    return ops && ops->enabled ? ops->enabled(ops->user, item) : 1;
  }
  return 1;
}

// Returns 1 with buffer filled, or 0 for no side text; the window-scale note below takes
// precedence over the text chosen here.
int cyc_ui_item_text(void*, const CycMenuItem* item, char* buffer, size_t size) {
  if (!item || !item->id || !buffer || size == 0) return 0;
  const char* text = nullptr;
  if (id_is(item, "audio.enabled") && g.host.sound_device && !g.host.sound_device())
    text = "No sound device";
  else if (id_is(item, "cyc.quit"))
    text = "Press twice";
  else if (id_is(item, "cyc.states") || id_is(item, "cyc.rewind"))
    text = "Browse";
  else if (id_is(item, "cyc.disk.next"))
    text = "Swap";
  else if (item->type == CYC_MENU_ACTION && !is_game_item(item))
    text = "";  // the label says it all (eject or insert, resume, shortcut lines)
  // A window scale the display cannot hold: the scale the window has, and
  // that the chosen one does not fit.
  const CycSettings* s = settings();
  if (id_is(item, "display.window_scale") && g.host.window_scale && s && s->fullscreen == 0) {
    const int32_t got = g.host.window_scale();
    // Example: scale 4 set, 3 given shows "3 (4 does not fit)", and 0 given shows "under 1 (4 does
    // not fit)"; when they match, nothing extra is shown.
    if (got == s->window_scale) return 0;
    if (got > 0) std::snprintf(buffer, size, "%d (%d does not fit)", got, s->window_scale);
    else std::snprintf(buffer, size, "under 1 (%d does not fit)", s->window_scale);
    return 1;
  }
  if (!text) return 0;
  std::snprintf(buffer, size, "%s", text);
  return 1;
}

int cyc_ui_item_changed(void*, char* reason, size_t size) {
  // Without a save hook the change is treated as saved.
  return g.host.save_settings ? g.host.save_settings(reason, size) : 1;
}

void cyc_ui_menu_open_changed(void*, int open) {
  // The first press is forgotten with the menu, and so is its request.
  if (g.quit_pressed && quit_asked()) toast("");
  g.quit_pressed = false;
  g.last_quit_ms = 0;
  // Opening the menu refreshes the disk and shortcut texts so they match the current state.
  if (open) cyc_ui_refresh_texts();
}
