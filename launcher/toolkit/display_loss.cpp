// Xlib is reached through dlsym, with the few types it needs declared here:
// a display is an opaque pointer. Xlib calls its I/O error handler once a
// connection broke, then the connection's exit handler (from libX11 1.8; until
// then exit(1) itself). With an exit handler that returns, Xlib marks the
// connection dead, every later call on it fails at once, and the caller goes on.
// A request the server fails calls the error handler, which may return.
#include "launcher/toolkit/display_loss.h"

#include <SDL.h>
// Only SDL's own part of the window-manager record: the display is the first
// member of its X11 part, so no X header is needed.
#undef SDL_VIDEO_DRIVER_X11
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/env_switch.h"

namespace {

// Xlib's record of a failed request, as far as it is read here.
struct XlibErrorEvent {
  int type;
  void* display;
  unsigned long resource;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};

using IOErrorHandler = int (*)(void* display);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using IOErrorExitHandler = void (*)(void* display, void* data);
using SetIOErrorExitHandler = void (*)(void* display, IOErrorExitHandler, void* data);
using ErrorHandler = int (*)(void* display, XlibErrorEvent* event);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using DisplayString = char* (*)(void* display);
using EventsQueued = int (*)(void* display, int mode);
constexpr int kQueuedAfterReading = 1;

SetIOErrorHandler g_set_io_handler = nullptr;
SetIOErrorExitHandler g_set_exit_handler = nullptr;
SetErrorHandler g_set_error_handler = nullptr;
DisplayString g_display_string = nullptr;
EventsQueued g_events_queued = nullptr;
std::atomic<void*> g_current{nullptr};  // the last window's connection

// The windows' connections (SDL's, one at a time; a few for a process that
// opens SDL's video again).
constexpr int kWatched = 8;
std::atomic<void*> g_watched[kWatched];

std::atomic<bool> g_lost{false};
std::atomic<bool> g_told{false};  // the reason is written by whoever takes this first
std::atomic<bool> g_broken{false};   // a watched connection's break was returned into its caller
std::atomic<bool> g_reading{false};  // a window's loop reads its events (vog_display_reading)
std::atomic<bool> g_ending{false};
char g_reason[320];
VogDisplayLastResort g_last_resort = nullptr;
pid_t g_owner = 0;  // the process that set the last resort (not a child of it)

bool watched(void* display) {
  for (const auto& slot : g_watched)
    if (slot.load() == display) return true;
  return false;
}

const char* display_name(void* display) {
  const char* name = g_display_string ? g_display_string(display) : nullptr;
  return name && *name ? name : "(unknown)";
}

void on_exit_handler(void*, void*) {}

// Where nothing may go on: Xlib ends the process once its handler returns,
// and a GL driver that met the loss draws on into a window it no longer knows
// the size of. The session ends here. A child (an error box's process) has no
// session of its own; a second error met while the session ends (which must
// not touch the display) leaves at once.
[[noreturn]] void end_here() {
  if ((g_last_resort && getpid() != g_owner) || g_ending.exchange(true)) std::_Exit(1);
  const int code = g_last_resort ? g_last_resort(g_reason) : (std::fprintf(stderr, "%s\n", g_reason), 1);
  std::exit(code);
}

// Runs on the thread whose call met the broken connection: its own part
// takes no lock and allocates nothing (an end from here, end_here, runs the
// session's end, which writes the saves).
int on_io_error(void* display) {
  if (!g_told.exchange(true))
    std::snprintf(g_reason, sizeof g_reason, "the connection to the X display %s broke (the X server ended)",
                  display_name(display));
  g_lost.store(true);
  // Returned into SDL's event reading, which takes a failed read; once
  // broken, the calls that follow fail at once.
  if (g_set_exit_handler && watched(display) && (g_reading.load() || g_broken.load())) {
    g_broken.store(true);
    return 0;
  }
  end_here();
}

// A failed request of a window's connection is taken as its loss: nothing
// the window still asks of that server can be trusted to be answered.
// Another connection's (an error box's) is said and passed over.
int on_error(void* display, XlibErrorEvent* e) {
  char text[sizeof g_reason];
  std::snprintf(text, sizeof text, "the X display %s failed a request (error %u, request %u.%u)",
                display_name(display), e->error_code, e->request_code, e->minor_code);
  if (!watched(display)) {
    std::fprintf(stderr, "%s\n", text);
    return 0;
  }
  if (!g_told.exchange(true)) std::memcpy(g_reason, text, sizeof g_reason);
  const bool known = g_lost.exchange(true);
  if (g_reading.load() || known) return 0;
  end_here();
}

}  // namespace

void vog_display_watch(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!window || !driver || std::strcmp(driver, "x11") != 0) return;
  if (!g_set_io_handler) {
    // SDL's X11 driver has loaded libX11: nothing is loaded here.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    g_set_io_handler = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    g_set_error_handler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
    g_display_string = reinterpret_cast<DisplayString>(dlsym(xlib, "XDisplayString"));
    g_events_queued = reinterpret_cast<EventsQueued>(dlsym(xlib, "XEventsQueued"));
    // From libX11 1.8; a test stands in for an older one.
    if (!cyc_switch_on(CYC_SWITCH_X_TEST_OLD_XLIB))
      g_set_exit_handler = reinterpret_cast<SetIOErrorExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler"));
    if (!g_set_io_handler || !g_set_error_handler) {
      g_set_io_handler = nullptr;
      return;
    }
  }
  // Again for each window: SDL's video, started again, puts its own error
  // handler first (which ends in Xlib's).
  g_set_io_handler(on_io_error);
  g_set_error_handler(on_error);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* display = nullptr;
  std::memcpy(&display, &info.info, sizeof display);
  if (!display) return;
  g_current.store(display);
  if (watched(display)) return;
  for (auto& slot : g_watched) {
    void* empty = nullptr;
    if (!slot.compare_exchange_strong(empty, display)) continue;
    if (g_set_exit_handler) g_set_exit_handler(display, on_exit_handler, nullptr);
    return;
  }
}

void vog_display_end_child_on_loss() {
  // Loaded here if SDL has not yet: set before the first connection, the
  // handlers hold from its first request on (SDL's own error handler, put
  // first when its video starts, hands on to the one it found).
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
  if (!xlib) return;
  if (auto set_io = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler")))
    set_io([](void*) -> int { _exit(1); });
  if (auto set_error = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")))
    set_error([](void*, XlibErrorEvent*) -> int { _exit(1); });
}

void vog_display_reading(bool reading) { g_reading.store(reading); }

bool vog_display_window_size(SDL_Window* window, int* w, int* h) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || g_lost.load() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  using GetGeometry = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                              unsigned*);
  // SDL's X11 driver has loaded libX11: nothing is loaded here.
  static const GetGeometry get_geometry = [] {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return xlib ? reinterpret_cast<GetGeometry>(dlsym(xlib, "XGetGeometry")) : nullptr;
  }();
  // SDL's X11 record, read without X's headers: the display, then the window.
  struct {
    void* display;
    unsigned long window;
  } x11{};
  std::memcpy(&x11, &info.info, sizeof x11);
  unsigned long root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!get_geometry || !x11.display ||
      !get_geometry(x11.display, x11.window, &root, &x, &y, &width, &height, &border, &depth))
    return false;
  *w = int(width);
  *h = int(height);
  return true;
}

bool vog_display_check() {
  void* display = g_current.load();
  if (display && g_events_queued && !g_lost.load()) {
    // What the server sent is read now: a server gone since the window's
    // events were read is found here, not in the GL driver's next call.
    vog_display_reading(true);
    g_events_queued(display, kQueuedAfterReading);
    vog_display_reading(false);
  }
  return !g_lost.load();
}

bool vog_display_lost() { return g_lost.load(); }

const char* vog_display_lost_reason() { return g_lost.load() ? g_reason : ""; }

VogDisplayLastResort vog_display_set_last_resort(VogDisplayLastResort end_session) {
  const VogDisplayLastResort before = g_last_resort;
  g_last_resort = end_session;
  g_owner = getpid();
  return before;
}

void vog_display_quit_sdl() {
  if (!g_lost.load()) {
    // Closed connections: a later one may come at the same address.
    for (auto& slot : g_watched) slot.store(nullptr);
    g_current.store(nullptr);
    SDL_Quit();
    return;
  }
  SDL_QuitSubSystem(SDL_WasInit(SDL_INIT_EVERYTHING) & ~(SDL_INIT_VIDEO | SDL_INIT_EVENTS));
}
