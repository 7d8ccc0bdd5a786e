// The window's start-up preparation before the machine is powered on: the
// settings file it reads and owns, the launcher, mods, and error boxes.
#include <SDL.h>

#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cart/fds.h"
#include "core/env_switch.h"
#include "frontend/config_ini.h"
#include "frontend/game_hooks.h"
#include "frontend/launcher_handoff.h"
#include "frontend/settings.h"
#include "frontend/settings_writer.h"
#include "frontend/ui_layer.h"
#include "frontend/menu_model.h"
#include "frontend/window.h"
#include "launcher/shell/launcher.h"
#include "launcher/toolkit/display_loss.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/shell/launcher_debug_script.h"
#include "native/program.h"
#include "runtime/diag_log.h"
#include "runtime/driver.h"
#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/kept_folders.h"
#include "runtime/files/line_out.h"
#include "runtime/files/shown_text.h"
#include "runtime/files/run_files.h"
#include "runtime/files/utf8_cut.h"
#include "runtime/replay.h"
#include "runtime/run_stop.h"

namespace {

CycSettings g_settings;

// A settings file that exists but could not be read is the user's: it is never
// replaced by the defaults the run fell back to. Why, for the menu's word on a
// change that is not saved.
bool g_settings_kept = false;
// Room for the file's whole name (up to 255 bytes), what happened and why.
char g_kept_reason[512] = "";
std::string g_kept_why;  // the same without the file's name, for a list that names it
// The settings file's real file (a link followed once, at start), in a folder
// kept open for the run as the saves' are: the program's folder moved during
// the session takes it along. Empty: written by its path.
std::string g_settings_real;

void keep_settings_file(const char* why, const char* reason) {
  g_settings_kept = true;
  std::snprintf(g_kept_reason, sizeof g_kept_reason, "%s %s (%s)",
                cyc_file_name_part(cyc_win.settings_path).c_str(), why, reason);
  g_kept_why = std::string("it ") + why + " (" + reason + ")";
}

// While the launcher is open, a stop signal closes it as its close button
// does. The handlers only record the request; SDL's timer thread looks for it
// and hands it to the launcher's loop as the quit event its close button
// sends (SDL_PushEvent may be called from any thread, not from a handler).
Uint32 close_launcher_on_stop(Uint32 interval, void*) {
  if (!cyc_run_stop_requested()) return interval;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  return SDL_PushEvent(&quit) == 1 ? 0 : interval;
}

struct LauncherStopWatch {
  bool events = false;
  SDL_TimerID timer = 0;
  LauncherStopWatch() {
    // The handlers first: SDL then leaves SIGINT and SIGTERM to them.
    cyc_run_stop_on_signals(CYC_STOP_LAUNCHER);
    events = SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0;
    if (events) timer = SDL_AddTimer(20, close_launcher_on_stop, nullptr);
  }
  ~LauncherStopWatch() {
    if (timer) SDL_RemoveTimer(timer);
    // A quit handed over as the launcher closed is not the game window's.
    if (!events) return;
    SDL_FlushEvents(SDL_QUIT, SDL_QUIT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
  }
};

// config.ini as it is to be written, taken now (main thread).
CycSettingsRecord settings_record() {
  CycSettingsRecord record;
  record.settings = g_settings;
  // --scale lasts one run; a scale the player chose since is kept.
  if (cyc_win.scale_for_run > 0) {
    if (g_settings.window_scale == cyc_win.scale_for_run) record.settings.window_scale = cyc_win.stored_scale;
    else cyc_win.scale_for_run = 0;
  }
  record.path = cyc_win.settings_path.c_str();
  record.real = g_settings_real;
  if (g_settings_kept) {
    record.refused = g_kept_reason;
    record.refused_why = g_kept_why;
  }
  cyc_settings_record_stamp(&record, cyc_win_settings_game_keys());
  return record;
}

// config.ini as the launcher was opened over it (where, the game's keys),
// and whether it is open: for an end held while it is (cyc_win_keep_launcher).
CycSettingsRecord g_launcher_record;
std::atomic<bool> g_launcher_open{false};

bool write_settings_now(char* reason, size_t reason_size) {
  if (g_settings_kept) {
    if (reason && reason_size) std::snprintf(reason, reason_size, "%s", g_kept_reason);
    return false;
  }
  return cyc_settings_store(settings_record(), reason, reason_size);
}

// The settings as they stood at the last change the player is to be told of
// (cyc_win_await_settings_word): the next generation then; 0 when none waits.
uint64_t g_awaited = 0;

// The remembered game a skipped launcher hands on (the game path points here).
std::string g_remembered_game;

// The launcher is skipped with BRASSLYRE_NO_LAUNCHER switched on.
bool launcher_disabled_by_environment() { return cyc_switch_on(CYC_SWITCH_NO_LAUNCHER); }

}  // namespace

CycSettings* cyc_win_settings() { return &g_settings; }
const char* cyc_win_config_fds_bios(const char** config_given) {
  *config_given = cyc_win.config_given ? cyc_win.settings_path.c_str() : nullptr;
  return g_settings.fds_bios[0] ? g_settings.fds_bios : nullptr;
}
void cyc_win_config_fds_hle(uint8_t pair[2]) {
  // -1 (default) is the unset byte 0xFF; 0 off, 1 on.
  pair[0] = static_cast<uint8_t>(g_settings.fds_auto_swap);
  pair[1] = static_cast<uint8_t>(g_settings.fds_fast_load);
}
bool cyc_win_save_settings(char* reason, size_t reason_size) { return write_settings_now(reason, reason_size); }

bool cyc_win_save_settings_at_end() { return write_settings_now(nullptr, 0) || g_settings_kept; }

void cyc_win_save_settings_soon() {
  const CycSettingsRecord record = settings_record();
  // No thread: written now, as it always could be.
  if (!cyc_settings_writer_hand(record)) cyc_settings_store(record, nullptr, 0);
}

void cyc_win_await_settings_word() { g_awaited = cyc_settings_next_generation(); }

bool cyc_win_settings_written(int32_t ms) { return cyc_settings_writer_settle(ms); }

void cyc_win_hold_settings_writer_for_tests(bool hold) { cyc_settings_writer_hold(hold); }

namespace {

// config.ini at an end held by something that may never return, on the held
// end's thread (the launcher's, record: as it keeps it; the session's, null:
// what it handed the writer). The one wait on its writes there: at most half
// the held end's bound, since the main thread may be inside one that never
// returns. The file is named with why it does not hold the settings: a write
// that failed or did not finish, or a file left as it is from the start on
// (no failure, as at a close: kept_as_is).
enum class HeldSettings { written, kept_as_is, unwritten };
HeldSettings settings_at_held_end(const CycSettingsRecord* record, std::string* named) {
  const std::string& path = cyc_win.settings_path;
  std::string why;
  HeldSettings held = HeldSettings::written;
  if (g_settings_kept) {
    why = g_kept_why;
    held = HeldSettings::kept_as_is;
  } else if (record ? !cyc_settings_store_within(*record, kCycHeldEndMs / 2, &why)
                    : !cyc_settings_settle_within(kCycHeldEndMs / 2, &why)) {
    held = HeldSettings::unwritten;
  }
  *named = held == HeldSettings::written ? path : path + " (" + why + ")";
  return held;
}

}  // namespace

bool cyc_win_settings_at_held_end(char* unwritten, size_t size) {
  std::string named;
  // A file left as it is from the start on was told then; the session's end says no more of it.
  if (settings_at_held_end(nullptr, &named) != HeldSettings::unwritten) return true;
  std::snprintf(unwritten, size, "%s", named.c_str());
  return false;
}

int cyc_win_keep_launcher(char* said, size_t size) {
  if (!g_launcher_open.load()) return 0;
  CycSettingsRecord record = g_launcher_record;
  std::string written, unwritten;
  if (!cyc_launcher_write_kept(&record.settings, &written, &unwritten)) return 0;
  // --scale lasts one run, as in settings_record().
  if (cyc_win.scale_for_run > 0 && record.settings.window_scale == cyc_win.scale_for_run)
    record.settings.window_scale = cyc_win.stored_scale;
  // Newer than any record made before; the game's keys as the launcher found them.
  const std::string keys = record.game_keys;
  const bool keys_kept = record.game_keys_kept;
  cyc_settings_record_stamp(&record, nullptr);
  record.game_keys = keys;
  record.game_keys_kept = keys_kept;
  const auto name = [](std::string* list, const std::string& what) { *list += (list->empty() ? "" : ", ") + what; };
  bool failed = !unwritten.empty();
  std::string named;
  switch (settings_at_held_end(&record, &named)) {
    case HeldSettings::written: name(&written, named); break;
    case HeldSettings::kept_as_is: name(&unwritten, named); break;
    case HeldSettings::unwritten:
      name(&unwritten, named);
      failed = true;
      break;
  }
  std::string text = written.empty() ? "" : "written: " + written;
  if (!unwritten.empty()) text += (text.empty() ? "" : "; ") + std::string("not written: ") + unwritten;
  std::snprintf(said, size, "%s", text.c_str());
  return !failed ? 1 : written.empty() ? 3 : 2;
}

void cyc_win_show_settings_outcome() {
  cyc_settings_failures_flush(false);
  // Written after all (its cause mended since the failure was said): the
  // word on screen is taken back, as a disk save's is.
  if (std::string name; cyc_settings_written_again_unshown(&name)) {
    cyc_win_notice("SAVED", (name + " written: the settings are kept").c_str());
    if (cyc_ui_active()) menu_say_saved(cyc_ui_menu(), true, nullptr);
  }
  char reason[600];
  if (cyc_settings_failure_unshown(reason, sizeof reason)) {
    // Whichever route the change came by, the player sees it was not kept: on
    // the status line, and in the menu's own words.
    cyc_win_notice("NOT SAVED", reason);
    if (cyc_ui_active()) menu_say_saved(cyc_ui_menu(), false, reason);
  }
  // "Saved" once the change is on disk, never before; a failure was said above.
  if (!g_awaited) return;
  switch (cyc_settings_outcome(g_awaited)) {
    case CycSettingsOutcome::waiting: return;
    case CycSettingsOutcome::written:
      if (cyc_ui_active() && menu_is_open(cyc_ui_menu())) menu_say_saved(cyc_ui_menu(), true, nullptr);
      break;
    case CycSettingsOutcome::failed: break;
  }
  g_awaited = 0;
}

// "SDL_VIDEODRIVER" dummy/offscreen, or --hidden: nobody could click a box
// away. The name as SDL reads it: in any letter case, the first of a list.
// (SDL itself refuses "DUMMY"; the box's process would then draw on X.)
// Any other driver's box is given up when nothing shows it (error_box.cpp).
bool cyc_win_boxes_suppressed() {
  if (cyc_win.hidden) return true;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver) return false;
  const std::string first(driver, std::strcspn(driver, ","));
  return !strcasecmp(first.c_str(), "dummy") || !strcasecmp(first.c_str(), "offscreen");
}

bool cyc_win_show_error(const char* title, const char* text) {
  cyc_diag_log("error title=%s text=%s", title, text);
  if (cyc_win_boxes_suppressed()) return false;
  return cyc_win_error_box(title, text);
}

bool cyc_win_check_config(const char* path) {
  // A headless run reads no settings, but the file named is still one the
  // run must not take for something else (a ROM) or write over, and a name
  // that can never be a settings file is a mistake said now.
  char reason[160] = "";
  switch (cyc_settings_probe(path, reason, sizeof reason)) {
    case CYC_SETTINGS_READ: return true;
    case CYC_SETTINGS_FOREIGN: cyc_diag_warn("--config %s: not a settings file\n", path); return false;
    case CYC_SETTINGS_UNREADABLE: cyc_diag_warn("--config %s: %s\n", path, reason); return false;
    case CYC_SETTINGS_MISSING: break;
  }
  // A file not made yet stays the defaults, in a folder that exists.
  if (cyc_file_spot(path).placed) return true;
  cyc_diag_warn("--config %s: its folder does not exist\n", path);
  return false;
}

namespace {

// The launcher may show in this run: neither the environment nor the
// program's "--no-launcher" keeps it away (SkipLauncher may still give way).
bool launcher_may_show() { return !launcher_disabled_by_environment() && vog_launcher_arg_verdict() != 2; }

bool uncapped_has_an_end() {
  if (!cyc_win.uncapped || cyc_win.exit_after >= 1) return true;
  std::fprintf(stderr, "--uncapped requires a positive --exit-after frame limit\n");
  return false;
}

bool tcp_port_readable() {
  int32_t port = 0;
  char why[160] = "";
  if (cyc_win_choose_port(&port, why, sizeof why)) return true;
  std::fprintf(stderr, "%s\n", why);
  return false;
}

bool launcher_smoke_frames_readable() {
  int frames = 0;
  return !launcher_may_show() || vog_smoke_frames(&frames);
}

bool launcher_script_runnable() { return !launcher_may_show() || debug_script_check(); }

// Each is what the session or its launcher would refuse later, once the
// session log and config.ini exist: judged here, before them.
struct StartWord {
  const char* name;
  bool (*check)();
};
constexpr StartWord kStartWords[] = {
    {"--uncapped", uncapped_has_an_end},
    {"BRASSLYRE_CYC_TCP", tcp_port_readable},
    {"LNG_SMOKE_FRAMES", launcher_smoke_frames_readable},
    {"LNG_SCRIPT", launcher_script_runnable},
};

}  // namespace

bool cyc_win_check_start_words() {
  for (const StartWord& w : kStartWords)
    if (!w.check()) return false;
  return true;
}

std::vector<const char*> cyc_win_start_word_names() {
  std::vector<const char*> names;
  for (const StartWord& w : kStartWords) names.push_back(w.name);
  return names;
}

bool cyc_win_add_inputs() {
  if (!cyc_win_check_start_words()) return false;
  if (cyc_win.settings_path.empty())
    cyc_win.settings_path = cyc_config_default_path();
  // The settings file is written back at the end: it must not be another input of the run.
  if (const char* input = cyc_fileset_clash(cyc_win.settings_path.c_str())) {
    // Named by what the user gave: the variable, --config, or neither.
    if (!std::strcmp(input, "netplay launch record"))
      cyc_diag_warn("HALDEN_NETPLAY_LAUNCH %s: the launch record is the settings file %s, which the window writes "
                    "back; name another file\n",
                    cyc_netplay_launch_record(), cyc_win.settings_path.c_str());
    else
      cyc_driver_report_output_clash(cyc_win.config_given ? "--config" : "the settings file", input);
    return false;
  }
  cyc_fileset_add_input(cyc_win.settings_path.c_str(), "settings file");
  // The files the options name are read and checked before anything is
  // written: a refused start leaves no session log, config.ini or saves/.
  if (cyc_win.config_given &&
      cyc_settings_probe(cyc_win.settings_path.c_str(), nullptr, 0) == CYC_SETTINGS_FOREIGN) {
    cyc_diag_warn("--config %s: not a settings file\n", cyc_win.settings_path.c_str());
    return false;
  }
  // A controller script that cannot run as written stops the start, as a bad
  // --window-input does: a run without it would not be the run asked for.
  if (!cyc_win.virtual_pad_path.empty() && !cyc_win_read_pad_file(cyc_win.virtual_pad_path.c_str())) return false;
  // What else the window and its launcher read: the launcher's key bindings
  // and debug.ini beside the program, the remembered game and the launcher's
  // window size beside the settings file.
  char path[4300];  // beside the settings file, whose path may take 4,200
  if (cyc_config_sibling_path(path, sizeof path, "keybinds.ini")) cyc_fileset_add_input(path, "key bindings");
  if (cyc_config_sibling_path(path, sizeof path, "debug.ini")) cyc_fileset_add_input(path, "debug.ini");
  cyc_fileset_add_input(cyc_launcher_selection_file(cyc_win.settings_path.c_str()), "launcher's game selection");
  LauncherWindowIni ini;
  vog_window_ini_locate(cyc_win.settings_path.c_str(), &ini);
  cyc_fileset_add_input(ini.path.c_str(), "launcher's window size");
  // The pictures the launcher's script takes are outputs of the run.
  debug_script_add_outputs();
  return true;
}

int cyc_win_prepare_session(const char** game_path, const char* fds_bios_path, bool region_pal) {
  // The recorder's numbers it ignores are said now, not found out once play began.
  cyc_replay_report_environment();
  // config.ini over the defaults (with the game's binding profile).
  CycGameHooks* hooks = cyc_game_hooks();
  // The settings path was chosen, and kept apart from the other inputs, when
  // the driver took the run's inputs (cyc_win_add_inputs). What the last
  // session handed the settings writer is written before it is read.
  cyc_settings_writer_settle(kCycSettingsWriterPatienceMs);
  if (cyc_win.settings_path.empty())
    cyc_win.settings_path = cyc_config_default_path();
  const CycGameBindingProfile* profile = hooks ? hooks->binding_profile : nullptr;
  default_settings(&g_settings);
  if (profile) apply_binding_profile(&g_settings.bindings, profile);
  g_settings_kept = false;
  g_kept_reason[0] = 0;
  g_kept_why.clear();
  char reason[160] = "";
  // A settings file the system cannot name (beside a program whose folder is
  // that long, or as --config names it) is neither read nor written, as a
  // session log or a save of that length is not: the defaults, said once.
  const bool named = cyc_file_path_fits(cyc_win.settings_path.c_str(), reason, sizeof reason);
  if (!named) {
    cyc_diag_warn("cannot use the settings file %s: %s; using the default settings, and changes made in this session "
                  "will not be kept\n",
                  cyc_win.settings_path.c_str(), reason);
    keep_settings_file("cannot be named", reason);
  }
  const CycSettingsFile status =
      named ? cyc_settings_read_checked(&g_settings, cyc_win.settings_path.c_str(), stderr,
                                        cyc_win_settings_game_keys(), reason, sizeof reason)
            : CYC_SETTINGS_MISSING;
  if (status == CYC_SETTINGS_FOREIGN && cyc_win.config_given) {
    cyc_diag_warn("--config %s: not a settings file\n", cyc_win.settings_path.c_str());
    return 2;
  }
  if (status == CYC_SETTINGS_UNREADABLE || status == CYC_SETTINGS_FOREIGN) {
    cyc_diag_warn("cannot read %s: %s (using the default settings; the file is left as it is)\n",
                  cyc_win.settings_path.c_str(), reason);
    default_settings(&g_settings);
    if (profile) apply_binding_profile(&g_settings.bindings, profile);
    keep_settings_file("was not read and is left as it is", reason);
  }
  const bool read = status != CYC_SETTINGS_MISSING;
  // A file that can never be written (a read-only or missing folder) is told
  // now, once, not after a whole session.
  if (!g_settings_kept && !cyc_file_replaceable(cyc_win.settings_path.c_str(), reason, sizeof reason)) {
    cyc_diag_warn("cannot write the settings file %s: %s; changes made in this session will not be kept\n",
                  cyc_win.settings_path.c_str(), reason);
    keep_settings_file("cannot be written", reason);
  }
  // On screen too, with the start's other words: a player at a desktop sees
  // no terminal. Each change is then told it is not kept as well.
  if (g_settings_kept)
    cyc_win_notice("NOT SAVED", (std::string(g_kept_reason) + ": changes made in this session will not be kept").c_str());
  g_settings_real.clear();
  CycKeptFolder folder;
  if (!g_settings_kept && cyc_file_resolve_target(cyc_win.settings_path.c_str(), &g_settings_real) &&
      !cyc_kept_folder(g_settings_real.c_str(), false, &folder, nullptr, 0))
    g_settings_real.clear();
  if (hooks) cyc_settings_apply_game_profile(&g_settings, profile);

  // Only the Zapper keys of the launcher's keybinds.ini, where config.ini has none.
  char keybinds[kCycPathMax + 1];
  CycSettings other;
  default_settings(&other);
  // A name that does not fit is no file (never a cut name's other file).
  if (cyc_config_sibling_path(keybinds, sizeof keybinds, "keybinds.ini") &&
      read_settings_file(&other, keybinds, nullptr, nullptr)) {
    if (!(g_settings.zapper_keys_seen & 1) && (other.zapper_keys_seen & 1)) g_settings.zapper_mouse = other.zapper_mouse;
    if (!(g_settings.zapper_keys_seen & 2) && (other.zapper_keys_seen & 2))
      g_settings.zapper_crosshair = other.zapper_crosshair;
  }

  // A missing config.ini is created.
  if (!read) write_settings_now(nullptr, 0);

  // Mods: the folder beside the program is asked for only when the player made it.
  char message[600] = "";
  char mods[kCycPathMax + 1];
  struct stat mods_stat;
  const bool mods_named = cyc_config_sibling_path(mods, sizeof mods, "mods");
  if (!cyc_mod_load_folder(mods_named && lstat(mods, &mods_stat) == 0 ? mods : nullptr, message, sizeof message)) {
    std::fprintf(stderr, "%s\n", message);
    return cyc_driver_refusal_box("Mods", message);
  }

  // The launcher may change settings and choose the game file. SkipLauncher
  // decides together with the program's "--launcher" / "--no-launcher".
  const bool by_environment = launcher_disabled_by_environment();
  const int verdict = vog_launcher_arg_verdict();
  bool show_launcher = !by_environment && !vog_should_skip_launcher(verdict, g_settings.skip_launcher);
  // No game file given: the game the launcher remembered. Skipped by the
  // player's choice, it starts; with none, SkipLauncher gives way to the
  // launcher (the player has to choose one); "--no-launcher" keeps it away.
  // A remembered game that cannot start is named with why, shown launcher or
  // skipped alike: on stderr, and as the launcher's choice, whose panel says
  // the same until the player picks another.
  if (!by_environment && !(*game_path && **game_path)) {
    const bool starts = cyc_launcher_take_remembered(cyc_win.settings_path.c_str(), &g_remembered_game, region_pal);
    if (!show_launcher && starts) {
      *game_path = g_remembered_game.c_str();
      cyc_diag_log("launcher skipped; remembered game %s", g_remembered_game.c_str());
    } else if (!show_launcher && verdict != 2) {
      show_launcher = true;
    }
    if (!starts && show_launcher && !g_remembered_game.empty()) *game_path = g_remembered_game.c_str();
  }
  if (show_launcher) {
    // The launcher offers disk images and the disk shortcut for a disk program
    // or a disk image given. The BIOS a chosen disk needs is the driver's to
    // find (and to ask for) once the image is read.
    const bool needs_bios =
        cyc_program_descriptor.fds_bios_crc != 0 || (*game_path && cyc_media_is_disk_image(*game_path));
    int result = 0;
    {
      const LauncherStopWatch watch;
      g_launcher_record = settings_record();
      g_launcher_open.store(true);
      result = run_launcher(&g_settings, cyc_win.settings_path.c_str(), hooks, game_path, needs_bios, fds_bios_path,
                            region_pal);
    }
    // The end is this thread's from the launcher's close on (taken there
    // already when the launcher kept its files): the held end never writes
    // config.ini beside it.
    cyc_run_end_take();
    g_launcher_open.store(false);
    cyc_diag_log("launcher handoff result=%d", result);
    if (vog_display_lost()) cyc_diag_log("launcher closed: %s", vog_display_lost_reason());
    // A write that failed (said by the writer) is the close's exit code too,
    // as it is the held end's: a file was not written.
    const bool settings_written = cyc_win_save_settings_at_end();
    // Said once it is so; the same signal again from here ends the session.
    if (cyc_run_stop_signal() && result != 0)
      cyc_diag_warn("%s: the launcher closed as if its window were closed\n", cyc_run_stop_signal_name());
    cyc_run_stop_on_signals(CYC_STOP_WINDOW);
    if (result != 0) return result == 1 && !settings_written ? 3 : result;
    // The game starts: a start held too long is the held end's to end again.
    cyc_run_end_give_back();
  }

  // Mod plugins.
  if (!cyc_mod_start_plugins(*game_path, message, sizeof message)) {
    cyc_diag_warn("%s\n", message);
    return cyc_driver_refusal_box("Mods", message);
  }

  // The log line and the stored view mode.
  SDL_version v;
  SDL_GetVersion(&v);
  cyc_diag_log(
      "settings scale=%d fullscreen=%d integer=%d linear=%d audio=%d volume=%d skip_launcher=%d view=%d "
      "SDL=%u.%u.%u platform=%s",
      g_settings.window_scale, g_settings.fullscreen, g_settings.integer_scale, g_settings.linear_filter,
      g_settings.audio_enabled, g_settings.volume, g_settings.skip_launcher, g_settings.view_mode, v.major, v.minor,
      v.patch, SDL_GetPlatform());
  if (hooks && hooks->view_mode_set && g_settings.view_mode != 0) cyc_game_set_view_mode(g_settings.view_mode);
  return 0;
}
