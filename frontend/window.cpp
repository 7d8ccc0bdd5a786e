// The game window's set-up around the run loop and its shutdown: SDL, the
// window, renderer and texture, sound, the command server, then the loop.
#include "frontend/window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frontend/chat_overlay.h"
#include "frontend/command_paths.h"
#include "frontend/command_server.h"
#include "frontend/command_table.h"
#include "frontend/game_hooks.h"
#include "frontend/present_compositor.h"
#include "frontend/rewind.h"
#include "frontend/settings.h"
#include "frontend/settings_writer.h"
#include "frontend/ui_layer.h"
#include "frontend/window_loop.h"
#include "frontend/window_present.h"
#include "cart/fds.h"
#include "launcher/toolkit/display_loss.h"
#include "launcher/toolkit/launcher_platform.h"
#include "runtime/diag_log.h"
#include "runtime/driver.h"
#include "runtime/driver_link.h"
#include "core/ppu.h"
#include "core/event_ring.h"
#include "core/audio_out.h"
#include "runtime/replay.h"
#include "runtime/run_stop.h"

namespace {

CycWindowState initial_state() {
  CycWindowState s{};
  s.running = true;
  s.virtual_pad_index = -1;
  s.aim_x = s.aim_y = -1;
  s.exit_after = -1;
  return s;
}

char g_title[256];
// The start-up's words for the player, until the session shows them.
std::vector<std::pair<std::string, std::string>> g_notices;
constexpr uint64_t kNoticeMs = 8000;
bool g_notices_shown = false;

// The set-up's refusal: its line, and its box once the start has ended
// (the driver's, as for every refused start).
int fail_setup(const char* message) { return cyc_driver_refuse("%s", message); }

}  // namespace

std::string cyc_win_result_lines(const CycWinLoop& loop) {
  CycDriverExecStats stats{};
  driver_link_exec_stats(&stats);
  char text[1024];
  size_t at = 0;
  if (cyc_win.uncapped) {
    const double seconds =
        static_cast<double>(cyc_win_counter() - loop.start_ticks) / static_cast<double>(loop.frequency);
    const int64_t frames = cyc_win.frame - loop.start_frame;
    const int n = std::snprintf(
        text, sizeof text,
        "window benchmark: ppu=%s frames=%ld seconds=%.6f fps=%.3f cycles=%llu native_cycles=%llu audio_device=%u "
        "audio_enabled=%u produced_samples=%llu queued_samples=%llu\n",
        cyc_ppu_implementation_name(), static_cast<long>(frames), seconds,
        seconds > 0 ? static_cast<double>(frames) / seconds : 0.0,
        static_cast<unsigned long long>(driver_link_cycles()), static_cast<unsigned long long>(stats.native_cycles),
        cyc_win.audio_device ? 1u : 0u, cyc_win_settings()->audio_enabled ? 1u : 0u,
        static_cast<unsigned long long>(loop.produced_samples), static_cast<unsigned long long>(loop.queued_samples));
    at = n > 0 ? std::min(static_cast<size_t>(n), sizeof text - 1) : 0;
  }
  // Every run's counters, after its summary line as a headless run prints them.
  std::snprintf(text + at, sizeof text - at, "native_intervals: cycles=%llu spans=%llu\n",
                static_cast<unsigned long long>(stats.interval_cycles),
                static_cast<unsigned long long>(stats.interval_spans));
  return text;
}

CycWindowState cyc_win = initial_state();

void cyc_win_notice(const char* title, const char* text) {
  // Once the session has shown the start's words, a word goes on screen now
  // (a save failing in play); before, it waits for that moment.
  if (g_notices_shown) {
    cyc_win_show_toast(title, text, kNoticeMs);
    return;
  }
  if (g_notices.size() < 8) g_notices.emplace_back(title ? title : "", text ? text : "");
}

void cyc_win_title_from_name(const char* name, char* out, int size) {
  if (!name) name = "";
  const char* slash = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  const char* sep = slash > back ? slash : back;
  const char* file = sep ? sep + 1 : name;
  char title[256];
  cyc_win_copy_text(title, sizeof title, file);
  char* dot = std::strrchr(title, '.');
  if (sep && dot && dot != title) *dot = 0;
  std::snprintf(out, static_cast<size_t>(size), "%s", title);
}

void cyc_win_clear_audio_queue() {
  if (cyc_win.audio_device) SDL_ClearQueuedAudio(cyc_win.audio_device);
}

namespace {

// Renderer: accelerated, else software.
SDL_Renderer* create_renderer() {
  SDL_Renderer* r = SDL_CreateRenderer(cyc_win.window, -1, SDL_RENDERER_ACCELERATED);
  return r ? r : SDL_CreateRenderer(cyc_win.window, -1, SDL_RENDERER_SOFTWARE);
}

// No sound is no reason to stop: a sound driver that cannot start (one that
// does not exist) or a device that cannot be opened leaves the game silent.
void open_audio() {
  SDL_AudioSpec want{}, have{};
  want.freq = cyc_game_audio_rate(48000);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  cyc_win.audio_device = started ? SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0) : 0;
  if (!cyc_win.audio_device) {
    cyc_win.audio_rate = 0;
    cyc_diag_warn("SDL audio: %s (continuing without sound)\n", SDL_GetError());
    // Once, in the window too: the terminal is not where a player looks.
    cyc_win_notice("NO SOUND DEVICE", "The game runs without sound.");
  } else {
    cyc_win.audio_rate = have.freq;
    if (cyc_audio_enable(cyc_win.audio_rate)) SDL_PauseAudioDevice(cyc_win.audio_device, 0);
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  cyc_diag_log("audio device=%u driver=%s rate=%d game_controllers=%d", cyc_win.audio_device, driver ? driver : "none",
               cyc_win.audio_rate, SDL_NumJoysticks());
}

// The command server, started before the window opens: a port asked for
// (--tcp, BRASSLYRE_CYC_TCP) that cannot be listened on stops the start, as
// another program on it would take this game's requests; debug.ini's port is a
// convenience, and the game plays on without it.
bool start_server(int32_t port, bool asked) {
  if (port <= 0) return true;
  cyc_win_register_commands();
  cyc_chat_register_commands();
  CycGameHooks* hooks = cyc_game_active_hooks();
  if (hooks && hooks->register_commands) hooks->register_commands(hooks->user);
  if (!qa_server_listen(port)) {
    if (!asked) {
      std::fprintf(stderr, "[cyc tcp] cannot listen on port %d\n", port);
      return true;
    }
    std::fprintf(stderr, "[cyc tcp] cannot listen on port %d: %s\n", port, std::strerror(errno));
    return false;
  }
  std::printf("[cyc tcp] listening on 127.0.0.1:%d\n", port);
  std::fflush(stdout);
  qa_server_start_acceptor();
  char message[320];
  if (!qa_output_start(message, sizeof message)) std::fprintf(stderr, "[cyc tcp] %s\n", message);
  return true;
}

// Drawing what a queued window screenshot shows needs the display.
void stop_server(bool can_draw) {
  cyc_win_finish_ui_shots(can_draw);
  qa_server_close();
  qa_output_stop();
}

bool g_session_open = false;
const CycWinLoop* g_loop = nullptr;  // the open session's loop, for its result lines

// The session's own files, once (see cyc_win_end_session).
bool g_settings_lost = false;  // config.ini could not be written at the end

// The run's result lines on stdout, once, wherever the session ends (the
// window closed by the player or the window system, a signal, the display
// lost mid-call, or the held end when none of these returns).
void print_result_lines(const CycWinLoop& loop) {
  cyc_driver_keep_result_lines(nullptr);
  cyc_diag_result("%s", cyc_win_result_lines(loop).c_str());
}

void end_session_files(bool can_draw) {
  if (!g_session_open) return;
  g_session_open = false;
  if (g_loop) print_result_lines(*g_loop);
  g_loop = nullptr;
  g_settings_lost = !cyc_win_save_settings_at_end();
  cyc_settings_failures_flush(true);
  stop_server(can_draw);
  cyc_replay_stop();
}

// A start that fails after the server was started.
int stop_start(int code) {
  stop_server(true);
  return code;
}

// Texture, renderer and window, then SDL itself. With the display gone they
// are left to the process's end: SDL waits for the X server's answer to a
// window it takes down, which never comes.
void destroy_video() {
  if (!vog_display_lost()) {
    if (cyc_win.texture) SDL_DestroyTexture(cyc_win.texture);
    if (cyc_win.renderer) SDL_DestroyRenderer(cyc_win.renderer);
    if (cyc_win.window) SDL_DestroyWindow(cyc_win.window);
  }
  cyc_win.texture = nullptr;
  cyc_win.renderer = nullptr;
  cyc_win.window = nullptr;
  vog_display_quit_sdl();
}

void shutdown_window() {
  cyc_diag_log("game loop ended; releasing SDL resources");
  end_session_files(!vog_display_lost());
  // Its textures are the renderer's, which is left alone without the display.
  if (cyc_win.menu_present && !vog_display_lost()) cyc_ui_shutdown();
  if (cyc_win.audio_device) SDL_CloseAudioDevice(cyc_win.audio_device);
  cyc_win.audio_device = 0;
  cyc_win.audio_rate = 0;
  cyc_win_close_controllers();
  destroy_video();
}

// The scale the window got, when it is not the one asked for: a --scale
// above the largest, or a scale (--scale's or config.ini's) that the display
// cannot hold. A fullscreen window has no scale to tell.
void report_window_scale(bool by_option) {
  const CycSettings& s = *cyc_win_settings();
  if (s.fullscreen != 0) return;
  const bool above = by_option && cyc_win.scale_above_max;
  const bool lowered = cyc_win.fitted_scale != s.window_scale;
  if (!above && !lowered) return;
  std::string line = by_option ? std::string("--scale: ") + cyc_win.scale_asked
                               : "WindowScale " + std::to_string(s.window_scale) + " (" +
                                     (cyc_win.settings_path.empty() ? std::string("the default") : cyc_win.settings_path) + ")";
  if (above) line += " is more than " + std::to_string(CYC_WINDOW_SCALE_MAX);
  if (lowered) {
    line += above ? ", and " + std::to_string(s.window_scale) : "";
    line += " does not fit the display (" + std::to_string(cyc_win.display_width) + "x" +
            std::to_string(cyc_win.display_height) + ")";
  }
  if (cyc_win.fitted_scale > 0)
    line += "; the window is " + std::to_string(cyc_win.fitted_scale) + "x";
  else
    line += "; the window is " + std::to_string(cyc_win.window_width) + "x" + std::to_string(cyc_win.window_height) +
            ", less than 1x";
  cyc_diag_warn("%s\n", line.c_str());
}

}  // namespace

bool cyc_win_end_session() {
  end_session_files(false);
  return !g_settings_lost;
}

int cyc_win_run(const char* name, int32_t scale) {
  // The port, the frame counter and the title. (The options and variables
  // that cannot run were refused at start: cyc_win_check_start_words.)
  int32_t port = 0;
  bool port_asked = false;
  char why[160];
  if (!cyc_win_choose_port(&port, why, sizeof why, &port_asked)) {
    std::fprintf(stderr, "%s\n", why);
    return 2;
  }
  if (!start_server(port, port_asked)) return 2;
  cyc_win.frame = cyc_ring_frame();
  cyc_win.running = true;
  cyc_win.texture = nullptr;
  cyc_win.controller_count = 0;
  cyc_win.virtual_pad = nullptr;
  cyc_win.scale_for_run = 0;
  cyc_win_title_from_name(name, g_title, sizeof g_title);
  // The controller script was read with the run's other inputs (cyc_win_add_inputs).

  // SDL.
  SDL_SetMainReady();
  if (cyc_win.hidden) SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  cyc_diag_log("initializing SDL video/controllers/audio");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    char message[760];
    std::snprintf(message, sizeof message, "SDL initialization failed: %.699s", SDL_GetError());
    return stop_start(fail_setup(message));
  }
  if (!vog_platform_video_driver_visible()) {
    vog_display_quit_sdl();
    return stop_start(fail_setup("no display to open a window on (set DISPLAY, or run with --headless)"));
  }
  if (!cyc_win.virtual_pad_path.empty() && !cyc_win_attach_virtual_pad()) {
    vog_display_quit_sdl();
    return stop_start(2);
  }

  // Settings when the preparation did not run.
  CycSettings& settings = *cyc_win_settings();
  CycGameHooks* hooks = cyc_game_hooks();
  if (cyc_win.settings_path.empty()) {
    default_settings(&settings);
    if (hooks) {
      if (hooks->binding_profile) apply_binding_profile(&settings.bindings, hooks->binding_profile);
      cyc_settings_apply_game_profile(&settings, hooks->binding_profile);
    }
  }
  // --scale is for this run: config.ini keeps the stored scale (see
  // cyc_win_save_settings) unless the player picks another one in the menu.
  if (scale > 0) {
    cyc_win.stored_scale = settings.window_scale;
    cyc_win.scale_for_run = scale;
    settings.window_scale = scale;
  }
  cyc_win.disk = cyc_fds_is_active();

  // Picture and window size.
  int32_t pw = 256, ph = 240;
  cyc_win_picture(&pw, &ph);
  cyc_win.picture_width = pw;
  cyc_win.picture_height = ph;
  fit_window_to_display(0, &cyc_win.window_width, &cyc_win.window_height);
  report_window_scale(scale > 0);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (cyc_win.hidden) flags |= SDL_WINDOW_HIDDEN;
  cyc_win.window = SDL_CreateWindow(g_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cyc_win.window_width,
                                    cyc_win.window_height, flags);

  // Renderer and the VSync switch.
  if (cyc_win.window) cyc_win.renderer = create_renderer();
  cyc_win.vsync_switchable = false;
  cyc_win.vsync_on = false;
  if (cyc_win.renderer && settings.vsync) {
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
    const bool wanted = settings.vsync && !cyc_win.uncapped;
    if (wanted != cyc_win.vsync_on && cyc_win.vsync_switchable &&
        SDL_RenderSetVSync(cyc_win.renderer, wanted ? 1 : 0) == 0)
      cyc_win.vsync_on = wanted;
  }

  // Texture.
  if (!cyc_win.window || !cyc_win.renderer || !cyc_win_ensure_texture(pw, ph)) {
    char message[760];
    std::snprintf(message, sizeof message, "Could not create the game window or renderer: %s", SDL_GetError());
    // Taken down first: the box draws on a display connection of its own.
    destroy_video();
    return stop_start(fail_setup(message));
  }
  cyc_driver_session_began();
  if (settings.vsync)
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
  cyc_win_host_begin(name, g_title);
  configure_rewind(settings.rewind_enabled, settings.rewind_depth, settings.rewind_interval);
  cyc_win.menu_present = cyc_ui_init(cyc_win.window, cyc_win.renderer, cyc_win_host());

  // Sound.
  open_audio();
  for (const auto& [notice_title, notice_text] : g_notices)
    cyc_win_queue_toast(notice_title.c_str(), notice_text.c_str(), kNoticeMs);
  g_notices.clear();
  g_notices_shown = true;

  // Controllers and replay recording.
  cyc_win_open_controllers();
  cyc_replay_set_config_path(cyc_win.settings_path.c_str());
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
  // Named as the game's saves are, not by the title (which keeps the
  // extension of a name given without a folder).
  char stem[512];
  cyc_win_save_stem(name, stem, sizeof stem);
  cyc_replay_start(stem);

  // The loop.
  CycWinLoop loop;
  cyc_win_loop_begin(&loop);
  SDL_SetWindowTitle(cyc_win.window, g_title);
  // A signal, a lost output reader or a lost display ends the session as its
  // close button does.
  g_session_open = true;
  g_loop = &loop;
  g_settings_lost = false;
  // The last picture is the session's end's to write, as the saves are.
  const int last_picture =
      !cyc_win.present_out.empty() ? cyc_run_exit_write_add(("the picture " + cyc_win.present_out).c_str(), true, false)
                             : -1;
  vog_display_watch(cyc_win.window);
  while (cyc_win.running && !cyc_run_stop_requested() && !vog_display_lost()) cyc_win_loop_pass(&loop);

  // The end of the run says it ended once the saves are written.
  if (vog_display_lost()) {
    cyc_diag_warn("%s: the session is ending as if the window were closed\n", vog_display_lost_reason());
    cyc_run_stop_set_cause(vog_display_lost_reason());
  } else {
    cyc_win_write_last_picture();
    cyc_run_exit_write_pending(last_picture, false);
  }
  shutdown_window();
  return 0;
}
