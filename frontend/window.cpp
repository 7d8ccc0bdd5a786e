// The game window's options, start-up preparation, set-up and shutdown, and
// the host callbacks the in-game UI and the command server call.
#include "frontend/window.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/chat_overlay.h"
#include "frontend/command_server.h"
#include "frontend/command_table.h"
#include "frontend/config_ini.h"
#include "frontend/game_hooks.h"
#include "frontend/launcher_handoff.h"
#include "frontend/present_compositor.h"
#include "frontend/rewind.h"
#include "frontend/settings.h"
#include "frontend/state_slots.h"
#include "frontend/ui_layer.h"
#include "frontend/window_loop.h"
#include "frontend/window_present.h"
#include "cart/fds.h"
#include "launcher/shell/launcher.h"
#include "launcher/shell/launcher_platform.h"
#include "native/program.h"
#include "runtime/diag_log.h"
#include "runtime/driver.h"
#include "runtime/driver_link.h"
#include "runtime/files/file_access.h"
#include "runtime/replay.h"
#include "runtime/state/state.h"

namespace {

CycWindowState initial_state() {
  CycWindowState s{};
  s.running = true;
  s.virtual_pad_index = -1;
  s.aim_x = s.aim_y = -1;
  s.ui_shot_request = -1;
  s.exit_after = -1;
  return s;
}

CycSettings g_settings;
CycMenuHost g_host;
char g_title[256];
char g_state_path[1800];

void copy_text(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

// "SDL_VIDEODRIVER" dummy/offscreen, or --hidden: nobody could click a box away.
bool boxes_suppressed() {
  if (cyc_win.hidden) return true;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen"));
}

// The set-up's error box: a warning, the log line and the box.
int fail_setup(const char* message) {
  cyc_diag_warn("%s\n", message);
  cyc_diag_log("error title=%s text=%s", "Cannot start game", message);
  if (!boxes_suppressed())
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Cannot start game", message, nullptr);
  return 1;
}

void set_toast(const char* title, const char* message) {
  copy_text(cyc_win.toast_title, sizeof cyc_win.toast_title, title);
  copy_text(cyc_win.toast_text, sizeof cyc_win.toast_text, message);
  cyc_win.toast_until = SDL_GetTicks64() + 2500;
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

// A settings file that exists but could not be read is the user's: it is never
// replaced by the defaults the run fell back to.
bool g_settings_kept = false;
bool g_config_given = false;

void write_settings_now() {
  if (g_settings_kept) return;
  if (cyc_win.settings_path[0] && !write_settings_file(&g_settings, cyc_win.settings_path, &cyc_win_game_keys))
    std::fprintf(stderr, "cannot write the settings file %s\n", cyc_win.settings_path);
}

// The launcher is skipped with BRASSLYRE_NO_LAUNCHER set to a non-empty value
// that does not start with "0".
// The remembered game a skipped launcher hands on (the game path points here).
char g_remembered_game[1024];

bool launcher_disabled_by_environment() {
  const char* v = std::getenv("BRASSLYRE_NO_LAUNCHER");
  return v && v[0] && v[0] != '0';
}

}  // namespace

CycWindowState cyc_win = initial_state();

CycSettings* cyc_win_settings() { return &g_settings; }
const char* cyc_win_config_fds_bios() { return g_settings.fds_bios[0] ? g_settings.fds_bios : nullptr; }
void cyc_win_config_fds_hle(uint8_t pair[2]) {
  // -1 (default) is the unset byte 0xFF; 0 off, 1 on.
  pair[0] = static_cast<uint8_t>(g_settings.fds_auto_swap);
  pair[1] = static_cast<uint8_t>(g_settings.fds_fast_load);
}
const CycMenuHost* cyc_win_host() { return &g_host; }

void cyc_win_parse_option(const char* name, const char* value) {
  if (!value) value = "";
  if (!std::strcmp(name, "--virtual-pad")) copy_text(cyc_win.virtual_pad_path, sizeof cyc_win.virtual_pad_path, value);
  else if (!std::strcmp(name, "--exit-after")) cyc_win.exit_after = std::strtoll(value, nullptr, 10);
  else if (!std::strcmp(name, "--config")) {
    copy_text(cyc_win.settings_path, sizeof cyc_win.settings_path, value);
    g_config_given = true;
  }
  else if (!std::strcmp(name, "--tcp")) cyc_win.tcp_port = static_cast<int32_t>(std::strtol(value, nullptr, 10));
  else if (!std::strcmp(name, "--hidden")) cyc_win.hidden = true;
  else if (!std::strcmp(name, "--uncapped")) cyc_win.uncapped = true;
  else if (!std::strcmp(name, "--pause-unfocused")) cyc_win.pause_unfocused = true;
}

void cyc_win_set_present_out(const char* path, int64_t every) {
  copy_text(cyc_win.present_out, sizeof cyc_win.present_out, path);
  cyc_win.present_every = every;
}

void cyc_win_set_game_path(const char* path) { copy_text(cyc_win.game_path, sizeof cyc_win.game_path, path); }

bool cyc_win_show_error(const char* title, const char* text) {
  cyc_diag_log("error title=%s text=%s", title, text);
  if (boxes_suppressed()) return false;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

int cyc_win_prepare_session(const char** game_path, const char* fds_bios_path) {
  // config.ini over the defaults (with the game's binding profile).
  CycGameHooks* hooks = cyc_game_hooks();
  if (!cyc_win.settings_path[0]) copy_text(cyc_win.settings_path, sizeof cyc_win.settings_path, cyc_config_default_path());
  const CycGameBindingProfile* profile = hooks ? hooks->binding_profile : nullptr;
  default_settings(&g_settings);
  if (profile) apply_binding_profile(&g_settings.bindings, profile);
  // The settings file is written back at the end: it must not be another input of the run.
  g_settings_kept = false;
  if (const char* input = cyc_fileset_clash(cyc_win.settings_path)) {
    cyc_driver_report_output_clash("--config", input);
    return 2;
  }
  char reason[160] = "";
  const CycSettingsFile status =
      cyc_settings_read_checked(&g_settings, cyc_win.settings_path, stderr, &cyc_win_game_keys, reason, sizeof reason);
  if (status == CYC_SETTINGS_FOREIGN && g_config_given) {
    cyc_diag_warn("--config %s: not a settings file\n", cyc_win.settings_path);
    return 2;
  }
  if (status == CYC_SETTINGS_UNREADABLE || status == CYC_SETTINGS_FOREIGN) {
    cyc_diag_warn("cannot read %s: %s (using the default settings; the file is left as it is)\n",
                  cyc_win.settings_path, reason);
    default_settings(&g_settings);
    if (profile) apply_binding_profile(&g_settings.bindings, profile);
    g_settings_kept = true;
  }
  cyc_fileset_add_input(cyc_win.settings_path, "settings file");
  const bool read = status != CYC_SETTINGS_MISSING;
  if (hooks) cyc_settings_apply_game_profile(&g_settings, profile);

  // Only the Zapper keys of the launcher's keybinds.ini, where config.ini has none.
  char keybinds[1100];
  cyc_config_sibling_path(keybinds, sizeof keybinds, "keybinds.ini");
  CycSettings other;
  default_settings(&other);
  if (read_settings_file(&other, keybinds, nullptr, nullptr)) {
    if (!(g_settings.zapper_keys_seen & 1) && (other.zapper_keys_seen & 1)) g_settings.zapper_mouse = other.zapper_mouse;
    if (!(g_settings.zapper_keys_seen & 2) && (other.zapper_keys_seen & 2))
      g_settings.zapper_crosshair = other.zapper_crosshair;
  }

  // A missing config.ini is created.
  if (!read) write_settings_now();

  // BIOS need and mods.
  // A disk image needs the BIOS whatever the program declares.
  auto bios_needed = [&] {
    return cyc_program_descriptor.fds_bios_crc != 0 || (*game_path && cyc_media_is_disk_image(*game_path));
  };
  bool needs_bios = bios_needed();
  char message[600] = "";
  char mods[1100];
  cyc_config_sibling_path(mods, sizeof mods, "mods");
  if (!cyc_mod_load_folder(mods, message, sizeof message)) {
    std::fprintf(stderr, "%s\n", message);
    cyc_win_show_error("Mods", message);
    return 2;
  }

  // The launcher may change settings and choose the game file. SkipLauncher
  // decides together with the program's "--launcher" / "--no-launcher".
  const bool by_environment = launcher_disabled_by_environment();
  const int verdict = vog_launcher_arg_verdict();
  bool show_launcher = !by_environment && !vog_should_skip_launcher(verdict, g_settings.skip_launcher);
  // Skipped by the player's choice with no game file given: the game the
  // launcher remembered starts. With none, SkipLauncher gives way to the
  // launcher (the player has to choose one); "--no-launcher" keeps it away.
  if (!show_launcher && !by_environment && !(*game_path && **game_path)) {
    if (cyc_launcher_remembered_game(cyc_win.settings_path, g_remembered_game, sizeof g_remembered_game)) {
      *game_path = g_remembered_game;
      cyc_diag_log("launcher skipped; remembered game %s", g_remembered_game);
    } else if (verdict != 2) {
      show_launcher = true;
    }
  }
  if (show_launcher) {
    const int result = run_launcher(&g_settings, cyc_win.settings_path, hooks, game_path, needs_bios, fds_bios_path);
    cyc_diag_log("launcher handoff result=%d", result);
    write_settings_now();
    if (result != 0) return result;
    needs_bios = bios_needed();
  }

  // Mod plugins.
  if (!cyc_mod_start_plugins(*game_path, message, sizeof message)) {
    cyc_diag_warn("%s\n", message);
    cyc_win_show_error("Mods", message);
    return 2;
  }
  (void)needs_bios;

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

void cyc_win_title_from_name(const char* name, char* out, int size) {
  if (!name) name = "";
  const char* slash = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  const char* sep = slash > back ? slash : back;
  const char* file = sep ? sep + 1 : name;
  char title[256];
  copy_text(title, sizeof title, file);
  char* dot = std::strrchr(title, '.');
  if (sep && dot && dot != title) *dot = 0;
  std::snprintf(out, static_cast<size_t>(size), "%s", title);
}

void cyc_win_state_file_name(const char* name, bool disk, char* out, int size) {
  if (!name) name = "";
  const char* slash = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  const char* sep = slash > back ? slash : back;
  char base[512];
  copy_text(base, sizeof base, sep ? sep + 1 : name);
  if (!base[0]) copy_text(base, sizeof base, "game");
  char* dot = std::strrchr(base, '.');
  if (dot && dot != base) *dot = 0;
  std::snprintf(out, static_cast<size_t>(size), "%s.%s", base, disk ? "state" : "cycstate");
}

namespace {

void make_state_path(const char* name) {
  char folder[1100];
  if (char* base = SDL_GetBasePath()) {
    std::snprintf(folder, sizeof folder, "%ssaves", base);
    SDL_free(base);
  } else {
    cyc_config_sibling_path(folder, sizeof folder, "saves");
  }
  if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
    // The quick save then fails with its own message.
  }
  char file[600];
  cyc_win_state_file_name(name, cyc_win.disk, file, sizeof file);
  std::snprintf(g_state_path, sizeof g_state_path, "%s/%s", folder, file);
}

}  // namespace

bool cyc_win_read_pad_file(const char* path) {
  cyc_win.pad_steps.clear();
  cyc_win.next_pad_step = 0;
  FILE* f = cyc_file_fopen_read(path, cyc_file_cap(CYC_FILE_SCRIPT), nullptr, nullptr, 0);
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  cyc_win.pad_steps.reserve(32);
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p || *p == '\n' || *p == '\r' || *p == '#') continue;
    char* end = nullptr;
    const long long frame = std::strtoll(p, &end, 10);
    if (end == p) continue;
    CycPadStep step{};
    step.frame = frame;
    for (char* tok = std::strtok(end, " \t\r\n"); tok; tok = std::strtok(nullptr, " \t\r\n")) {
      if (!std::strcmp(tok, "-")) break;
      int32_t code = 0;
      if (!parse_pad_binding(tok, &code)) {
        std::fprintf(stderr, "%s: unknown controller input %s\n", path, tok);
        std::fclose(f);
        cyc_win.pad_steps.clear();
        return false;
      }
      if (code >= 1 && code <= 99) {
        step.buttons |= 1u << (code - 1);
      } else if (code >= 100 && code <= 999) {
        const int axis = (code - 100) / 2;
        if (axis <= 5) step.axes[axis] = (code & 1) ? 32767 : -32768;
      } else if (code >= 1000) {
        step.buttons |= static_cast<uint32_t>(code - 1000);
      }
    }
    cyc_win.pad_steps.push_back(step);
  }
  std::fclose(f);
  return true;
}

bool cyc_win_attach_virtual_pad() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 21;
  desc.nhats = 0;
  desc.name = "Brasslyre virtual controller";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!joystick) {
    std::fprintf(stderr, "virtual controller: %s\n", SDL_GetError());
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    return false;
  }
  cyc_win.virtual_pad = joystick;
  cyc_win.virtual_pad_index = index;
  std::printf("[cyc input] virtual controller attached (%d steps)\n", static_cast<int>(cyc_win.pad_steps.size()));
  return true;
}

void cyc_win_open_controllers() {
  // The new set is opened before the old one is closed: a controller closed to
  // its last reference would come back recentred, losing held inputs (the
  // virtual controller's steps and the command server's holds).
  SDL_GameController* old[CYC_WIN_MAX_CONTROLLERS];
  const int old_count = cyc_win.controller_count;
  for (int i = 0; i < old_count; ++i) old[i] = cyc_win.controllers[i];
  cyc_win.controller_count = 0;
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n && cyc_win.controller_count < CYC_WIN_MAX_CONTROLLERS; ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* c = SDL_GameControllerOpen(i);
    if (!c) continue;
    const int k = cyc_win.controller_count++;
    cyc_win.controllers[k] = c;
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), cyc_win.controller_guid[k], sizeof cyc_win.controller_guid[k]);
    const char* name = SDL_GameControllerName(c);
    std::printf("[cyc input] controller %d: %s (%s)\n", k, name ? name : "", cyc_win.controller_guid[k]);
  }
  for (int i = 0; i < old_count; ++i) SDL_GameControllerClose(old[i]);
  std::fflush(stdout);
}

int32_t cyc_win_choose_port() {
  int32_t port = cyc_win.tcp_port;
  if (port == 0) {
    const char* env = std::getenv("BRASSLYRE_CYC_TCP");
    if (env && env[0]) port = static_cast<int32_t>(std::strtol(env, nullptr, 10));
  }
  if (port == 0) {
    char debug[1100];
    cyc_config_sibling_path(debug, sizeof debug, "debug.ini");
    // A debug.ini that opens counts; it is never read.
    if (cyc_file_readable(debug, UINT64_MAX)) port = 4370;
  }
  return port;
}

void cyc_win_clear_audio_queue() {
  if (cyc_win.audio_device) SDL_ClearQueuedAudio(cyc_win.audio_device);
}

void cyc_win_save_settings() { write_settings_now(); }
void cyc_win_request_quit() { cyc_win.running = false; }
int64_t cyc_win_frame() { return cyc_win.frame; }
uint64_t cyc_win_ticks() { return SDL_GetTicks64(); }
bool cyc_win_states_allowed() { return true; }

void cyc_win_reset_history() {
  clear_rewind_history();
  cyc_mod_note_change();
}

bool cyc_win_state_read(const void* buffer, uint64_t size, char* message, uint64_t message_size) {
  if (!cyc_state_read(static_cast<const uint8_t*>(buffer), size, message, message_size)) return false;
  cyc_win.frame = driver_link_frame_counter();
  cyc_game_state_loaded();
  cyc_win_clear_audio_queue();
  return true;
}

bool cyc_win_quick_save() {
  char message[256] = "";
  const bool ok = cyc_state_save_file(g_state_path, message, sizeof message);
  set_toast(ok ? "STATE SAVED" : "STATE NOT SAVED", ok ? "" : message);
  return ok;
}

bool cyc_win_quick_load() {
  char message[256] = "";
  const bool ok = cyc_state_load_file(g_state_path, message, sizeof message);
  if (ok) {
    cyc_win.frame = driver_link_frame_counter();
    cyc_game_state_loaded();
    clear_rewind_history();
    cyc_win_clear_audio_queue();
  }
  set_toast(ok ? "STATE LOADED" : "STATE NOT LOADED", ok ? "" : message);
  return ok;
}

namespace {

// Renderer: accelerated, else software.
SDL_Renderer* create_renderer() {
  SDL_Renderer* r = SDL_CreateRenderer(cyc_win.window, -1, SDL_RENDERER_ACCELERATED);
  return r ? r : SDL_CreateRenderer(cyc_win.window, -1, SDL_RENDERER_SOFTWARE);
}

void open_audio() {
  SDL_AudioSpec want{}, have{};
  want.freq = cyc_game_audio_rate(48000);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  cyc_win.audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!cyc_win.audio_device) {
    cyc_win.audio_rate = 0;
    cyc_diag_warn("SDL audio: %s (continuing without sound)\n", SDL_GetError());
    // Once, in the window too: the terminal is not where a player looks.
    copy_text(cyc_win.toast_title, sizeof cyc_win.toast_title, "NO SOUND DEVICE");
    copy_text(cyc_win.toast_text, sizeof cyc_win.toast_text, "The game runs without sound.");
    cyc_win.toast_until = SDL_GetTicks64() + 5000;
  } else {
    cyc_win.audio_rate = have.freq;
    if (driver_link_audio_enable(cyc_win.audio_rate)) SDL_PauseAudioDevice(cyc_win.audio_device, 0);
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  cyc_diag_log("audio device=%u driver=%s rate=%d game_controllers=%d", cyc_win.audio_device, driver ? driver : "none",
               cyc_win.audio_rate, SDL_NumJoysticks());
}

void start_server() {
  const int32_t port = cyc_win_choose_port();
  if (port <= 0) return;
  cyc_win_register_commands();
  cyc_chat_register_commands();
  CycGameHooks* hooks = cyc_game_active_hooks();
  if (hooks && hooks->register_commands) hooks->register_commands(hooks->user);
  if (qa_server_listen(port)) std::printf("[cyc tcp] listening on 127.0.0.1:%d\n", port);
  else std::fprintf(stderr, "[cyc tcp] cannot listen on port %d\n", port);
  std::fflush(stdout);
}

// Texture, renderer and window, then SDL itself.
void destroy_video() {
  if (cyc_win.texture) SDL_DestroyTexture(cyc_win.texture);
  if (cyc_win.renderer) SDL_DestroyRenderer(cyc_win.renderer);
  if (cyc_win.window) SDL_DestroyWindow(cyc_win.window);
  cyc_win.texture = nullptr;
  cyc_win.renderer = nullptr;
  cyc_win.window = nullptr;
  SDL_Quit();
}

void shutdown_window(const CycWinLoop& loop) {
  if (cyc_win.uncapped) {
    const double seconds =
        static_cast<double>(SDL_GetPerformanceCounter() - loop.start_ticks) / static_cast<double>(loop.frequency);
    const int64_t frames = cyc_win.frame - loop.start_frame;
    CycDriverExecStats stats{};
    driver_link_exec_stats(&stats);
    std::printf(
        "window benchmark: ppu=%s frames=%ld seconds=%.6f fps=%.3f cycles=%llu native_cycles=%llu audio_device=%u "
        "audio_enabled=%u produced_samples=%llu queued_samples=%llu\n",
        driver_link_ppu_implementation_name(), static_cast<long>(frames), seconds,
        seconds > 0 ? static_cast<double>(frames) / seconds : 0.0,
        static_cast<unsigned long long>(driver_link_cycles()), static_cast<unsigned long long>(stats.native_cycles),
        cyc_win.audio_device ? 1u : 0u, g_settings.audio_enabled ? 1u : 0u,
        static_cast<unsigned long long>(loop.produced_samples), static_cast<unsigned long long>(loop.queued_samples));
    std::printf("native_intervals: cycles=%llu spans=%llu\n", static_cast<unsigned long long>(stats.interval_cycles),
                static_cast<unsigned long long>(stats.interval_spans));
    std::fflush(stdout);
  }
  cyc_diag_log("game loop ended; releasing SDL resources");
  write_settings_now();
  qa_server_close();
  cyc_replay_stop();
  if (cyc_win.menu_present) cyc_ui_shutdown();
  if (cyc_win.audio_device) SDL_CloseAudioDevice(cyc_win.audio_device);
  cyc_win.audio_device = 0;
  cyc_win.audio_rate = 0;
  for (int i = 0; i < cyc_win.controller_count; ++i) SDL_GameControllerClose(cyc_win.controllers[i]);
  cyc_win.controller_count = 0;
  if (cyc_win.virtual_pad) {
    SDL_JoystickClose(cyc_win.virtual_pad);
    SDL_JoystickDetachVirtual(cyc_win.virtual_pad_index);
    cyc_win.virtual_pad = nullptr;
    cyc_win.virtual_pad_index = -1;
  }
  destroy_video();
}

}  // namespace

int cyc_win_run(const char* name, int32_t scale) {
  // Options that cannot run, the frame counter and the title.
  if (cyc_win.uncapped && cyc_win.exit_after < 1) {
    std::fprintf(stderr, "--uncapped requires a positive --exit-after frame limit\n");
    return 2;
  }
  cyc_win.frame = driver_link_frame_counter();
  cyc_win.running = true;
  cyc_win.texture = nullptr;
  cyc_win.controller_count = 0;
  cyc_win.virtual_pad = nullptr;
  cyc_win_title_from_name(name, g_title, sizeof g_title);

  // SDL.
  SDL_SetMainReady();
  if (cyc_win.hidden) SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  cyc_diag_log("initializing SDL video/controllers/audio");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    char message[760];
    std::snprintf(message, sizeof message, "SDL initialization failed: %.699s", SDL_GetError());
    return fail_setup(message);
  }
  if (!vog_platform_video_driver_visible()) {
    SDL_Quit();
    return fail_setup("no display to open a window on (set DISPLAY, or run with --headless)");
  }

  // Settings when the preparation did not run.
  CycGameHooks* hooks = cyc_game_hooks();
  if (!cyc_win.settings_path[0]) {
    default_settings(&g_settings);
    if (hooks) {
      if (hooks->binding_profile) apply_binding_profile(&g_settings.bindings, hooks->binding_profile);
      cyc_settings_apply_game_profile(&g_settings, hooks->binding_profile);
    }
  }
  if (scale > 0) g_settings.window_scale = scale;
  cyc_win.disk = cyc_fds_is_active();

  // Picture and window size.
  int32_t pw = 256, ph = 240;
  cyc_win_picture(&pw, &ph);
  cyc_win.picture_width = pw;
  cyc_win.picture_height = ph;
  fit_window_to_display(0, &cyc_win.window_width, &cyc_win.window_height);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (cyc_win.hidden) flags |= SDL_WINDOW_HIDDEN;
  cyc_win.window = SDL_CreateWindow(g_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cyc_win.window_width,
                                    cyc_win.window_height, flags);

  // Renderer and the VSync switch.
  if (cyc_win.window) cyc_win.renderer = create_renderer();
  cyc_win.vsync_switchable = false;
  cyc_win.vsync_on = false;
  if (cyc_win.renderer && g_settings.vsync) {
    if (SDL_RenderSetVSync(cyc_win.renderer, 1) == 0) {
      if (SDL_RenderSetVSync(cyc_win.renderer, 0) == 0) {
        cyc_win.vsync_switchable = true;
      } else {
        SDL_DestroyRenderer(cyc_win.renderer);
        cyc_win.renderer = create_renderer();
      }
    }
  }
  if (cyc_win.renderer) {
    // Only what this program switched on counts as on.
    const bool wanted = g_settings.vsync && !cyc_win.uncapped;
    if (wanted != cyc_win.vsync_on && cyc_win.vsync_switchable &&
        SDL_RenderSetVSync(cyc_win.renderer, wanted ? 1 : 0) == 0)
      cyc_win.vsync_on = wanted;
  }

  // Texture.
  if (!cyc_win.window || !cyc_win.renderer || !cyc_win_ensure_texture(pw, ph)) {
    char message[760];
    std::snprintf(message, sizeof message, "Could not create the game window or renderer: %s", SDL_GetError());
    fail_setup(message);
    destroy_video();
    return 1;
  }
  if (g_settings.vsync)
    std::fprintf(stderr, "vsync %s\n",
                 cyc_win.vsync_switchable ? "available: disabled while fast-forwarding or uncapped"
                                          : "unavailable: presenting without synchronization");

  // Display settings; width changes now wait for presents.
  apply_display_settings();
  SDL_RendererInfo info{};
  const bool have_info = SDL_GetRendererInfo(cyc_win.renderer, &info) == 0;
  cyc_diag_log("game window ready driver=%s renderer=%s flags=%u texture=%dx%d displays=%d",
               SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", have_info && info.name ? info.name : "unknown",
               have_info ? info.flags : 0u, cyc_win.picture_width, cyc_win.picture_height, SDL_GetNumVideoDisplays());
  cyc_present_defer_changes();
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(cyc_win.renderer, &ow, &oh) == 0) cyc_present_set_drawable(ow, oh);

  // Host record, rewind, the in-game UI.
  make_state_path(name);
  g_host = CycMenuHost{};
  g_host.settings = &g_settings;
  g_host.hooks = cyc_game_active_hooks();  // the game's menu sections only for the game
  g_host.disk = cyc_win.disk;
  g_host.apply_display = apply_display_settings;
  g_host.save_settings = cyc_win_save_settings;
  g_host.quit = cyc_win_request_quit;
  g_host.frame = cyc_win_frame;
  g_host.ticks = cyc_win_ticks;
  g_host.title = g_title;
  g_host.save_state = cyc_win_quick_save;
  g_host.load_state = cyc_win_quick_load;
  g_host.mods = nullptr;
  g_host.game_path = cyc_win.game_path;
  g_host.reset_history = cyc_win_reset_history;
  g_host.state_path = g_state_path;
  g_host.state_write = host_state_write;
  g_host.state_read = cyc_win_state_read;
  g_host.states_allowed = cyc_win_states_allowed;
  g_host.frame_period = driver_link_frame_seconds();
  g_host.sound_device = [] { return cyc_win.audio_device != 0; };
  configure_rewind(g_settings.rewind_enabled, g_settings.rewind_depth, g_settings.rewind_interval);
  cyc_win.menu_present = cyc_ui_init(cyc_win.window, cyc_win.renderer, &g_host);

  // Sound, the virtual controller, the command server.
  open_audio();
  if (cyc_win.virtual_pad_path[0] && cyc_win_read_pad_file(cyc_win.virtual_pad_path)) cyc_win_attach_virtual_pad();
  start_server();

  // Controllers and replay recording.
  cyc_win_open_controllers();
  cyc_replay_set_config_path(cyc_win.settings_path);
  char options[4096];
  cyc_game_format_options(options, sizeof options);
  // The recorder writes the "OPTION " word itself.
  std::string lines;
  for (const char* p = options; *p;) {
    const char* end = std::strchr(p, '\n');
    if (!end) end = p + std::strlen(p);
    if (!std::strncmp(p, "OPTION ", 7)) p += 7;
    lines.append(p, end);
    lines += '\n';
    p = *end ? end + 1 : end;
  }
  cyc_replay_set_options_text(lines.c_str());
  cyc_replay_start(g_title);

  // The loop.
  CycWinLoop loop;
  cyc_win_loop_begin(&loop);
  SDL_SetWindowTitle(cyc_win.window, g_title);
  while (cyc_win.running) cyc_win_loop_pass(&loop);

  shutdown_window(loop);
  return 0;
}
