// Building the launcher's model from the host's descriptor, settings block and
// proposed game file; handing the settings back; views and player limits.
#include "launcher/model/launcher_model.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/bios_check.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/option_accessors.h"
#include "launcher/model/save_data.h"
#include "launcher/model/selection_files.h"
#include "runtime/files/utf8_cut.h"

namespace {

// Bounds v to lo..hi inclusive, for example clamp(12, 1, 8) gives 8. Every caller here passes hi
// at least lo, and list-based calls are guarded by a count above zero.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Only a null pointer falls back; an empty string is kept as given, unlike file_noun below.
const char* text_or(const char* text, const char* fallback) { return text ? text : fallback; }

// Console names the descriptor may give, in the order they are tried.
struct ProfileName {
  const char* name;
  const char* id;
};
// Several names map to one id, so GENESIS and SEGA GENESIS both give genesis, and NINTENDO,
// FAMICOM and FAMICOM DISK SYSTEM all give nes.
const ProfileName kProfileNames[] = {
    {"PLAYSTATION", "psx"},        {"SUPER NINTENDO", "snes"},
    {"NINTENDO 64", "n64"},        {"SEGA GENESIS", "genesis"},
    {"GENESIS", "genesis"},        {"GAME BOY ADVANCE", "gba"},
    {"NINTENDO ENTERTAINMENT SYSTEM", "nes"}, {"NINTENDO", "nes"},
    {"FAMICOM", "nes"},            {"FAMICOM DISK SYSTEM", "nes"},
    {"GAME BOY COLOR", "gbc"},     {"GAME BOY", "gb"},
    {"NINTENDO DS", "nds"},        {"MASTER SYSTEM", "smsgg"},
    {"VIRTUAL BOY", "vb"},
};

// Without a descriptor the answer is snes. A console name found in the table wins. Otherwise the
// host's offers decide: any of the five disc-style options picks psx, for example an unknown name
// with uses_bios set, and anything else picks snes.
const LauncherConsoleProfile* choose_profile(const LauncherModel* m) {
  if (!m->has_descriptor) return vog_profile_find("snes");
  const char* name = m->host.console_name;
  if (name && *name)
    for (const ProfileName& p : kProfileNames)
      if (vog_str_equal_nocase(name, p.name)) return vog_profile_find(p.id);
  const LauncherDescriptor& d = m->host;
  bool disc_like = d.offers_controller_types || d.offers_window_width || d.offers_renderer_choice || d.uses_bios ||
                   d.offers_supersampling;
  return vog_profile_find(disc_like ? "psx" : "snes");
}

// The descriptor as the model keeps it: lists it refuses are cleared, the
// build-job blocks only with build features, the netplay server list only in
// netplay mode.
void copy_descriptor(LauncherModel* m, const LauncherDescriptor* d) {
  m->has_descriptor = true;
  // Struct assignment copies the pointers, not what they point at, so texts, lists and callbacks
  // stay in the host's memory. The clean-up below edits the copy h and still reads the original d.
  m->host = *d;
  LauncherDescriptor& h = m->host;
  // Hosts name the running game with either switch; the pages read resume_mode.
  h.resume_mode = vog_descriptor_game_running(d) ? 1 : 0;
  // A list with a null pointer or a count under 1 is dropped on both fields, so later code can
  // test either one.
  if (!h.known_dumps || h.known_dump_count < 1) {
    h.known_dumps = nullptr;
    h.known_dump_count = 0;
  }
  if (!h.game_file_filters || h.game_file_filter_count < 1) {
    h.game_file_filters = nullptr;
    h.game_file_filter_count = 0;
  }
  if (!h.bios_file_filters || h.bios_file_filter_count < 1) {
    h.bios_file_filters = nullptr;
    h.bios_file_filter_count = 0;
  }
  if (!h.texture_filter_names || !h.texture_filter_values || h.texture_filter_count < 1) {
    h.texture_filter_names = nullptr;
    h.texture_filter_values = nullptr;
    h.texture_filter_count = 0;
  }
  // Only the count is cleared because the pointer is already null.
  if (!h.expected_sha256) h.expected_sha256_count = 0;
  if (!h.expected_sha1) h.expected_sha1_count = 0;
  m->game_title = text_or(d->title, "Unknown Game");
  m->region = text_or(d->region, "");
  m->console_name = text_or(d->console_name, "");
  // Here an empty noun also falls back to "ROM", which title, region and console name do not.
  m->file_noun = (d->file_noun && *d->file_noun) ? d->file_noun : "ROM";
  // Zero means the default of two players. Other values are bounded: -3 gives 1 and 12 gives 8.
  m->player_limit = d->max_players == 0 ? 2 : clamp(d->max_players, 1, 8);
  m->fixed_controller_type = clamp(d->fixed_controller_type, 0, 2);
  m->hotkey_count = clamp(d->hotkey_count, 0, 8);
  int32_t row = d->default_player_row;
  // The host counts rows from 1 and the model from 0. A row beyond hotkey_count is dropped, for
  // example row 3 with two hotkeys gives -1.
  m->default_player_row = (row >= 1 && row <= m->hotkey_count) ? row - 1 : -1;
  // A minimum of zero or less becomes 2, and a maximum below the minimum is raised to it. So min 0
  // and max 1 end as 2..2.
  m->ff_speed_min = d->ff_speed_min <= 0 ? 2 : d->ff_speed_min;
  m->ff_speed_max = d->ff_speed_max < m->ff_speed_min ? m->ff_speed_min : d->ff_speed_max;
  m->ff_speed_unit = (d->ff_speed_unit >= 1 && d->ff_speed_unit <= 1000) ? d->ff_speed_unit : 1;
  m->pak_count = clamp(d->pak_count, 0, 4);

  // Disc set: the leading entries that name a default file, at most eight.
  m->disc_count = 0;
  // Counting stops at the first disc without a default path. Paths "a", "", "c" keep one disc.
  // When the first disc has none, h.discs is nulled so no set is shown. The cap of 8 matches
  // disc_chosen and disc_labels.
  if (d->discs && d->disc_count >= 1 && d->discs[0].default_path && d->discs[0].default_path[0]) {
    int32_t limit = d->disc_count < 8 ? d->disc_count : 8;
    while (m->disc_count < limit && d->discs[m->disc_count].default_path && d->discs[m->disc_count].default_path[0])
      ++m->disc_count;
  } else {
    h.discs = nullptr;
  }

  // Without build features, every build-job and BIOS-prepare text, callback and switch in the copy
  // is cleared, so the pages find none of them.
  if (!d->build_features) {
    h.rebuild_after_prepare = 0;
    h.disc_prepare_status_text = h.disc_ready_text = h.rebuild_status_text = nullptr;
    h.job_disc_prepare = h.job_rebuild = nullptr;
    h.restart_after_build = h.disc_prepare_blocked = 0;
    h.job_aux_a = h.job_aux_b = nullptr;
    h.job_disc_prepare_plain = nullptr;
    h.job_bios_ready_text = h.job_build_complete_text = nullptr;
    h.job_switch = 0;
    h.toolchain_check = 0;
    h.job_bios_prepare = nullptr;
    h.bios_prepare_title = h.bios_prepare_hint = h.bios_prepare_button = h.bios_prepare_status = nullptr;
    h.bios_prepare_poll = nullptr;
  }

  // Netplay needs both the switch and a provider. The slot count stays 0 without a slot function,
  // and h.netplay_slot_fn is cleared when netplay is off.
  m->netplay_available = d->netplay_enabled && d->netplay;
  if (m->netplay_available) {
    m->netplay_slot_count = d->netplay_slot_fn ? clamp(d->netplay_slot_count, 0, 16) : 0;
  } else {
    m->netplay_slot_count = 0;
    h.netplay_slot_fn = nullptr;
  }
}

// Runs after copy_descriptor, because the ranges come from the clamped model fields.
void normalise_settings(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  const LauncherDescriptor& h = m->host;
  // An out-of-range server becomes 0, including when there are no slots at all.
  if (s.netplay_server < 0 || s.netplay_server >= m->netplay_slot_count) s.netplay_server = 0;
  // disc_number is 1-based. For example, 0 with three discs gives index 0, and 5 gives index 2.
  // Without a set the index is -1.
  m->disc_current = m->disc_count > 0 ? clamp(s.disc_number - 1, 0, m->disc_count - 1) : -1;
  s.rewind_buffer = vog_settings_normal_rewind_buffer(s.rewind_buffer);
  s.rewind_interval = vog_settings_normal_rewind_interval(s.rewind_interval);
  if (h.offers_rom_patch) {
    if (!s.patch_path[0]) s.patch_enabled = 0;
  } else {
    s.patch_enabled = 0;
    s.patch_path[0] = 0;
  }
  // These three are cleared on every start, so nothing from the host's block survives in them.
  s.source_rom_path[0] = 0;
  s.patched_rom_sha1[0] = 0;
  s.patched_rom_crc32[0] = 0;
  s.fast_forward_toggle = s.fast_forward_toggle ? 1 : 0;
  int32_t ff_min = m->has_descriptor ? m->ff_speed_min : 2;
  int32_t ff_max = m->has_descriptor ? m->ff_speed_max : 2;
  // A speed of zero or less takes the minimum, and other values are bounded. With a range of 2..8,
  // a speed of 12 gives 8.
  s.fast_forward_speed = s.fast_forward_speed <= 0 ? ff_min : clamp(s.fast_forward_speed, ff_min, ff_max);
}

// With a descriptor, the host's defaults become the model's defaults, and an unbound entry (0)
// among the first hotkey_count shortcuts takes its default. Without one, the settings' own
// bindings serve as the defaults.
void shortcut_defaults(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  if (m->has_descriptor) {
    std::memcpy(m->default_hotkey_keys, m->host.default_hotkey_keys, sizeof m->default_hotkey_keys);
    std::memcpy(m->default_hotkey_pads, m->host.default_hotkey_pads, sizeof m->default_hotkey_pads);
    for (int i = 0; i < m->hotkey_count; ++i) {
      if (s.hotkey_key[i] == 0) s.hotkey_key[i] = m->default_hotkey_keys[i];
      if (s.hotkey_pad[i] == 0) s.hotkey_pad[i] = m->default_hotkey_pads[i];
    }
  } else {
    std::memcpy(m->default_hotkey_keys, s.hotkey_key, sizeof m->default_hotkey_keys);
    std::memcpy(m->default_hotkey_pads, s.hotkey_pad, sizeof m->default_hotkey_pads);
  }
}

// Runs before player_limits and netplay_start, which may overwrite rollback and input_delay set
// here. netplay_launch is zeroed on every start. The provider's display name is used only when the
// settings carry no player name, and the lobby is named only when a name exists, for example
// "Ann's Lobby".
void netplay_texts(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  const LauncherNetplayProvider* np = m->host.netplay;
  std::memset(s.netplay_launch, 0, sizeof s.netplay_launch);
  if (!s.player_name[0] && np && np->default_display_name) {
    const char* name = np->default_display_name(np->user_data);
    if (name) vog_str_copy(s.player_name, sizeof s.player_name, name);
  }
  vog_str_copy(m->name_editor_text, sizeof m->name_editor_text, s.player_name);
  if (np && np->current_lobby_url) {
    const char* url = np->current_lobby_url(np->user_data);
    if (url) vog_str_copy(m->lobby_server_url, sizeof m->lobby_server_url, url);
  }
  if (s.player_name[0]) cyc_utf8_format(m->lobby_name, sizeof m->lobby_name, "%s's Lobby", s.player_name);
  vog_str_copy(m->port_text, sizeof m->port_text, "7777");
  vog_str_copy(m->chosen_address, sizeof m->chosen_address, "Detecting...");
  vog_str_copy(m->join_direct_host, sizeof m->join_direct_host, "127.0.0.1");
  vog_str_copy(m->join_direct_port, sizeof m->join_direct_port, "7777");
  m->selected_lobby = -1;
  m->input_delay = 6;
  m->input_prediction = 10;
  m->rollback = true;
}

// Must run after the profile is chosen. The player limit is the smaller of the profile cap (8
// without a profile) and the host limit (2 without a descriptor): a cap of 4 and a host limit of 8
// give 4. A one-player game still gets a two-seat lobby. A provider answer of 2 or more replaces
// that, capped at 8. A non-negative set_max_players answer sets rollback.
void player_limits(LauncherModel* m) {
  int32_t cap = m->profile ? m->profile->max_players : 8;
  int32_t host_limit = m->has_descriptor ? m->player_limit : 2;
  m->player_limit = cap < host_limit ? cap : host_limit;
  m->lobby_player_limit = m->player_limit == 1 ? 2 : clamp(m->player_limit, 1, 8);
  const LauncherNetplayProvider* np = m->host.netplay;
  if (m->netplay_available && np && np->player_limit) {
    int answer = np->player_limit(np->user_data, 0);
    if (answer >= 2) m->lobby_player_limit = answer > 8 ? 8 : answer;
  }
  if (np && np->set_max_players) {
    int answer = np->set_max_players(np->user_data, m->lobby_player_limit);
    if (answer >= 0) m->rollback = answer != 0;
  }
}

// All eight players are processed. When the type is not selectable, each gets the fixed type. When
// the profile lists types, an unlisted type becomes the first listed one. Otherwise type 0 becomes
// 1, and a player whose input_source is 1 is forced to type 2.
void controller_types(LauncherModel* m) {
  if (!m->host.offers_controller_types) return;
  LauncherSettings& s = m->settings;
  const LauncherConsoleProfile* p = m->profile;
  for (int i = 0; i < 8; ++i) {
    if (!m->host.controller_type_selectable) {
      s.controller_type[i] = m->fixed_controller_type;
    } else if (p && p->controller_type_count > 0) {
      bool listed = false;
      for (int k = 0; k < p->controller_type_count; ++k)
        if (p->controller_types[k].id == s.controller_type[i]) listed = true;
      if (!listed) s.controller_type[i] = p->controller_types[0].id;
    } else {
      if (s.controller_type[i] == 0) s.controller_type[i] = 1;
      if (s.input_source[i] == 1) s.controller_type[i] = 2;
    }
  }
}

void display_options(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  const LauncherDescriptor& h = m->host;
  // Aspect: the host's list, else the capability bits.
  if (h.aspect_names && h.aspect_count > 0) {
    s.aspect = clamp(s.aspect, 0, h.aspect_count - 1);
  } else if (h.aspect_caps) {
    // Bit v of aspect_caps allows value v, and bit 0 is never checked. An unsupported value falls
    // to 1 when bit 1 is set, else to 0. With caps 0b011 and aspect 2 the result is 1. With caps
    // 0b101 and aspect 1 the result is 0.
    int32_t v = s.aspect;
    if (v <= 0) {
      v = 0;
    } else {
      v = clamp(v, 0, 2);
      if (!(h.aspect_caps & (1u << v))) v = ((h.aspect_caps & 2u) && v != 1) ? 1 : 0;
    }
    s.aspect = v;
  }
  // Without a layout list the layout is always 0.
  s.screen_layout = (h.screen_layout_names && h.screen_layout_count > 0)
                        ? clamp(s.screen_layout, 0, h.screen_layout_count - 1)
                        : 0;
  // Only the four listed widths are kept; any other width, including 0, becomes 960.
  if (h.offers_window_width && s.window_width != 960 && s.window_width != 1280 && s.window_width != 1600 &&
      s.window_width != 1920)
    s.window_width = 960;
  if (h.offers_supersampling) s.supersampling = clamp(s.supersampling, 1, 4);
  vog_settings_resolve_internal_resolution(m);
  if (h.offers_screen_model) {
    // Without a profile count, four screen models are assumed.
    int32_t n = (m->profile && m->profile->screen_model_count > 0) ? m->profile->screen_model_count : 4;
    s.screen_model = clamp(s.screen_model, 0, n - 1);
  }
  if (h.offers_texture_filter) s.texture_filter = vog_settings_texture_filter_value(m, s.texture_filter);
  if (h.offers_fmv_filter && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
  vog_settings_resolve_renderer(m);
  if (h.offers_presentation_target) {
    switch (s.presentation_target) {
      case 0: case 90: case 120: case 144: case 165: case 240: break;
      default: s.presentation_target = 0;
    }
  }
  // The top vsync mode is 4 when the host offers VRR, else 3. Anything outside 1..top becomes 1.
  if (h.offers_vsync && (s.vsync_mode < 1 || s.vsync_mode > (h.offers_vrr ? 4 : 3))) s.vsync_mode = 1;
  if (h.language_names && h.language_count > 0) s.language = clamp(s.language, 0, h.language_count - 1);
}

void input_options(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  const LauncherDescriptor& h = m->host;
  if (h.offers_deadzone) {
    // Integer division rounds toward zero, so 23 gives 20 and -7 gives 0 after the bound. Stick 1
    // always copies stick 0.
    int32_t d = clamp(s.stick_deadzone[0] / 5 * 5, 0, 50);
    s.stick_deadzone[0] = s.stick_deadzone[1] = d;
  }
  if (h.offers_mouse) {
    // A sensitivity of zero or less is read as mouse never configured. It installs the whole mouse
    // setup and makes player 1's input source 1. Other values are bounded to 0.01..0.5.
    if (s.mouse_sensitivity <= 0.0f) {
      s.input_source[0] = 1;
      s.mouse_enabled = 1;
      s.mouse_sensitivity = 0.06f;
      s.mouse_invert_x = 0;
      s.mouse_invert_y = 1;
      s.mouse_button[0] = 0;
      s.mouse_button[1] = 2;
      s.mouse_button[2] = -1;
    } else if (s.mouse_sensitivity < 0.01f) {
      s.mouse_sensitivity = 0.01f;
    } else if (s.mouse_sensitivity > 0.5f) {
      s.mouse_sensitivity = 0.5f;
    }
  }
  if (h.offers_gyro) {
    // Written as !(x > 0) so that a NaN sensitivity also resets to 1.0.
    if (!(s.gyro_sensitivity > 0.0f))
      s.gyro_sensitivity = 1.0f;
    else if (s.gyro_sensitivity < 0.25f)
      s.gyro_sensitivity = 0.25f;
    else if (s.gyro_sensitivity > 4.0f)
      s.gyro_sensitivity = 4.0f;
  }
  // Only profiles with the cells option touch cells: 0 becomes 8, and anything else is bounded to
  // 1..16.
  if (m->profile && m->profile->cells_option) s.cells = s.cells == 0 ? 8 : clamp(s.cells, 1, 16);
}

// rom.cfg or disc.cfg in the current folder (else beside the program), unless
// the host's selection file is that very name: one of the same name in another
// folder (beside the settings file) is another file.
bool read_bare_cfg(const LauncherModel* m, const char* name, std::string* found, std::vector<CycFileSpot>* read) {
  // The comparison is exact and case-sensitive. It skips a bare name the selection-file read just
  // tried.
  return std::strcmp(m->selection_file_name, name) != 0 && vog_file_read_cfg(name, found, nullptr, read);
}

void find_game_file(LauncherModel* m, const char* initial_path) {
  // The model takes the fixed-file switch only afterwards, so this first
  // identification is not refused.
  if (m->host.fixed_game_file) {
    vog_file_identify(m, initial_path);
    return;
  }
  // The game the host names (the command line's, or a remembered one that
  // cannot start) is the selection even when it cannot be read: its panel
  // says why, and PLAY never starts another.
  if (initial_path && *initial_path) {
    vog_file_identify(m, initial_path);
    // The host's words on it come first; identification's say why. A file
    // that turned up whole since the host looked is told by its check alone.
    const char* note = m->host.initial_file_note;
    // A verified file is fine, and so is an unverified one when nothing is expected of it. Only
    // other verdicts get the host's note.
    const int32_t v = m->file.verdict;
    const bool fine =
        v == LAUNCHER_VERDICT_VERIFIED || (v == LAUNCHER_VERDICT_NOT_VERIFIED && !vog_file_expects_identity(m));
    if (note && *note && !fine) {
      // The message is copied first because the format writes into the buffer it would otherwise
      // read. A note "Saved game missing" with message "Checksum differs" gives the two lines
      // joined by a newline; with an empty message only the note is left.
      char message[sizeof m->file.message];
      vog_str_copy(message, sizeof message, m->file.message);
      cyc_utf8_format(m->file.message, sizeof m->file.message, message[0] ? "%s\n%s" : "%s", note, message);
    }
    return;
  }
  std::string found;
  std::vector<CycFileSpot> read;
  // Tried in order: the host's selection file, then rom.cfg, then disc.cfg. The first read that
  // succeeds supplies the path.
  if (vog_file_read_cfg(m->selection_file_name, &found, nullptr, &read) || read_bare_cfg(m, "rom.cfg", &found, &read) ||
      read_bare_cfg(m, "disc.cfg", &found, &read))
    vog_file_identify(m, found.c_str());
  else
    vog_file_identify(m, initial_path);
}

void inspect_cards(LauncherModel* m) {
  // Two slots, matching the two-entry card arrays.
  for (int slot = 0; slot < 2; ++slot) vog_memcard_inspect(m, slot);
}

// Runs after find_game_file and before netplay_start, which may switch the view to netplay, so
// resetting here does not undo that.
void reset_transient(LauncherModel* m) {
  m->view = LAUNCHER_VIEW_DASHBOARD;
  m->config_player = 0;
  m->restore_confirm_open = m->skip_confirm_open = false;
  m->bios_prompt_open = m->retail_notice_open = m->pending_bios_prompt_open = false;
  m->fmv_optimize_prompt_open = m->fmv_timing_prompt_open = false;
  m->pending_bios_path[0] = 0;
  m->previous_bios_path[0] = 0;
  m->previous_bios_saved = false;
  m->bios_prepare_pending = false;
  m->job_progress = -1.0f;
  m->job_title[0] = m->job_status[0] = m->job_message[0] = 0;
  m->built = false;
  m->build_output_path[0] = 0;
  m->setup_required = false;
  m->setup_complete = true;
}

void netplay_start(LauncherModel* m) {
  const LauncherNetplayProvider* np = m->host.netplay;
  // Needs the host's ready check, netplay available and a provider. The mode notification fires
  // only on entering netplay mode.
  if (!m->host.netplay_ready_check || !m->netplay_available || !np) return;
  if (!m->netplay_mode) {
    m->netplay_mode = true;
    if (m->host.netplay_mode_notify) m->host.netplay_mode_notify(1);
  }
  m->view = LAUNCHER_VIEW_NETPLAY;
  m->netplay_start = true;
  m->lobby_list_entered = true;
  // The provider's status, rollback and delay are taken only when it reports an open lobby. Status
  // text is copied up to 96 bytes of the 160-byte buffer. A delay below 2 becomes 6.
  if (np->in_lobby && np->in_lobby(np->user_data)) {
    if (m->host.netplay_status_text && m->host.netplay_status_text[0])
      vog_str_copy(m->netplay_status, 96, m->host.netplay_status_text);
    if (np->get_rollback) m->rollback = np->get_rollback(np->user_data) != 0;
    if (np->get_input_delay) {
      int delay = np->get_input_delay(np->user_data);
      m->input_delay = delay < 2 ? 6 : delay;
    }
  }
}

// Default keyboard names of player 1's first twelve buttons.
const char* const kDefaultKeyNames[12] = {"Up", "Down", "Left", "Right", "X", "Z",
                                          "S",  "A",    "D",    "C",     "Enter", "RShift"};

void key_labels(LauncherModel* m) {
  // The count is capped at 24 to fit the label arrays, and 12 is used without a profile. Only rows
  // 0 and 1 are filled. Player 1's first twelve keys get names and every other label reads
  // "(unbound)".
  int count = m->profile ? m->profile->button_count : 12;
  if (count > 24) count = 24;
  for (int b = 0; b < count; ++b) {
    vog_str_copy(m->key_labels[0][b], 32, b < 12 ? kDefaultKeyNames[b] : "(unbound)");
    vog_str_copy(m->key_labels[1][b], 32, "(unbound)");
    vog_str_copy(m->pad_labels[0][b], 32, "(unbound)");
    vog_str_copy(m->pad_labels[1][b], 32, "(unbound)");
  }
  // All twenty shortcut labels are emptied.
  for (int i = 0; i < 20; ++i) m->hotkey_labels[i][0] = 0;
}

}  // namespace

// A null descriptor counts as not running.
bool vog_descriptor_game_running(const LauncherDescriptor* d) { return d && (d->resume_mode || d->game_running); }

void vog_model_init(LauncherModel* model, const LauncherSettings* settings, const LauncherDescriptor* descriptor,
                    const char* initial_path) {
  if (!model) return;
  LauncherModel* m = model;
  // The model is zeroed before the defaults, so any field not set below starts at 0, false or
  // null.
  std::memset(m, 0, sizeof *m);
  m->game_title = "Unknown Game";
  m->region = "";
  m->console_name = "";
  m->file_noun = "ROM";
  m->player_limit = 2;
  m->default_player_row = -1;
  m->ff_speed_min = m->ff_speed_max = 2;
  m->ff_speed_unit = 1;
  m->disc_current = -1;
  // Pads start at -1 because SDL numbers the first controller 0.
  for (int32_t& id : m->player_pad_id) id = kLauncherNoPad;
  // The descriptor is copied before settings are normalised, because normalising reads the clamped
  // limits it sets.
  if (descriptor) copy_descriptor(m, descriptor);

  // Without a settings block, the zeroed block is normalised instead.
  if (settings) std::memcpy(&m->settings, settings, sizeof m->settings);
  normalise_settings(m);
  shortcut_defaults(m);
  LauncherSettings& s = m->settings;
  if (m->host.offers_scaling_filter) {
    s.linear_filter = s.linear_filter ? 1 : 0;
    // Sharp fractional scaling is kept only while linear filtering is off.
    s.sharp_fractional = (s.sharp_fractional && !s.linear_filter) ? 1 : 0;
  }
  if (m->host.offers_frame_blending) s.frame_blending = s.frame_blending ? 1 : 0;
  if (m->host.offers_run_ahead) s.run_ahead = clamp(s.run_ahead, 0, 4);
  netplay_texts(m);
  if (descriptor && descriptor->default_settings) {
    std::memcpy(&m->defaults, descriptor->default_settings, sizeof m->defaults);
    m->defaults_present = true;
  }
  s.adaptive_aspect = (m->host.offers_adaptive_aspect && s.adaptive_aspect) ? 1 : 0;
  // The host sees 0 or 1; a 0 that this process's launcher handed back after
  // the player took the card out keeps it out.
  for (int i = 0; i < 2; ++i)
    s.memory_card_inserted[i] =
        s.memory_card_inserted[i] < 0 || (s.memory_card_inserted[i] == 0 && vog_memcard_remembered_out(i)) ? 0 : 1;

  // The profile is chosen after the descriptor and before player_limits, controller_types and
  // display_options, which read it.
  m->profile = choose_profile(m);
  m->console_is_super_nintendo = vog_str_equal_nocase(m->console_name, "SUPER NINTENDO");
  player_limits(m);
  controller_types(m);
  for (int slot = 0; slot < vog_pak_count(m); ++slot) vog_pak_inspect(m, slot);
  display_options(m);
  input_options(m);

  const char* sel = m->host.selection_file_name;
  // Set before find_game_file, which reads it.
  m->selection_file_name = (sel && *sel) ? sel : "rom.cfg";
  find_game_file(m, initial_path);
  // Taken only after find_game_file, as the comment there requires.
  m->fixed_game_file = m->host.fixed_game_file != 0;
  m->panel_path = m->host.panel_path;
  m->developer_mode = m->host.developer_mode != 0;
  vog_password_load(m);
  inspect_cards(m);
  reset_transient(m);

  // Without the toolchain check, both toolchain callbacks are cleared.
  if (m->has_descriptor && !m->host.toolchain_check) {
    m->host.toolchain_present = nullptr;
    m->host.toolchain_ensure = nullptr;
  }
  vog_bios_verify(m);
  if (m->has_descriptor) netplay_start(m);
  vog_job_init_setup_state(m);
  key_labels(m);
}

void vog_model_finish(LauncherModel* model, LauncherSettings* settings_out) {
  if (!model) return;
  // Settings are copied out before the verified game file is remembered.
  if (settings_out) std::memcpy(settings_out, &model->settings, sizeof *settings_out);
  vog_file_remember_verified(model);
}

const LauncherNetplayProvider* vog_model_netplay(const LauncherModel* model) {
  return model ? model->host.netplay : nullptr;
}

void vog_model_set_view(LauncherModel* m, int32_t view) {
  // The unsigned cast rejects negatives and values above 9 in one test: -1 becomes 4294967295.
  if ((uint32_t)view > 9) return;
  // Views 3 and 7..9 enter netplay mode when it is available. The dashboard leaves it. Other views
  // keep the mode as it is, and the view still changes even when netplay is unavailable.
  bool netplay_view = view == 3 || (view >= 7 && view <= 9);
  if (netplay_view && m->netplay_available) {
    if (!m->netplay_mode) {
      m->netplay_mode = true;
      if (m->host.netplay_mode_notify) m->host.netplay_mode_notify(1);
    }
  } else if (view == 0 && m->netplay_mode) {
    m->netplay_mode = false;
    if (m->host.netplay_mode_notify) m->host.netplay_mode_notify(0);
  }
  // Leaving the netplay view resets lobby_list_entered.
  if (m->view == 3 && view != 3) m->lobby_list_entered = false;
  m->view = view;
}

void vog_model_open_controller_config(LauncherModel* m, int32_t player) {
  m->view = LAUNCHER_VIEW_CONTROLLER;
  m->config_player = clamp(player, 0, 7);
}

const char* vog_model_view_name(int32_t view) {
  static const char* const kNames[] = {"Dashboard", "Settings", "Controller",   "Netplay",
                                       "Mods",      "Assist Tools", "Credits", "Lobby"};
  // Only views 0..7 have names; 8, 9 and anything else give "?".
  return (view >= 0 && view < 8) ? kNames[view] : "?";
}

int32_t vog_model_player_limit(const LauncherModel* m) {
  if (!m) return 1;
  int32_t limit = clamp(m->player_limit, 1, 8);
  // A PlayStation profile without the multitap allows at most two players: a limit of 4 gives 2.
  if (limit > 2 && m->profile && std::strcmp(m->profile->id, "psx") == 0 && !m->settings.multitap_enabled) return 2;
  return limit;
}

int32_t vog_netplay_player_limit(const LauncherModel* m, bool lan_mode) {
  if (!m) return 2;
  const LauncherNetplayProvider* np = m->host.netplay;
  // A provider answer above 1 wins, capped at 8, with LAN mode passed as 1. Otherwise the model's
  // limit is used, capped at 8, and a limit of 1 or less becomes 2.
  if (m->netplay_available && np && np->player_limit) {
    int answer = np->player_limit(np->user_data, lan_mode ? 1 : 0);
    if (answer > 1) return answer > 8 ? 8 : answer;
  }
  int32_t limit = m->player_limit > 8 ? 8 : m->player_limit;
  return limit <= 1 ? 2 : limit;
}
