// The launcher's own SDL2 window with an OpenGL 3.3 core context, and the three
// coordinate spaces it keeps apart: logical units (what pages lay out in),
// window coordinates (what SDL reports for the mouse) and framebuffer pixels.
#pragma once

#include <SDL.h>

struct LauncherWindow {
    SDL_Window* window;
    SDL_GLContext gl_context;
    int logical_width, logical_height;
    int drawable_width, drawable_height;
    float ui_scale;     // framebuffer pixels per logical unit
    float input_scale;  // window coordinates per logical unit
};

// A host that keeps SDL running after the launcher calls this with 1 first.
void vog_platform_set_host_sdl(int host_owns_sdl);
bool vog_platform_launcher_owns_sdl();

// One line of the start-up timing trace (LNG_BOOT_TIMING / PSX_LAUNCHER_BOOT_TIMING).
void boot_timing_mark(const char* step);

// Opens the window; a requested size of 0 or less means none was requested.
// False when SDL fell back to an invisible video driver on its own (no display);
// a driver the user named in SDL_VIDEODRIVER is always taken as meant.
bool vog_platform_video_driver_visible();
bool vog_platform_open(LauncherWindow* w, const char* title, int logical_width, int logical_height);
void vog_update_scale(LauncherWindow* w);
void vog_platform_swap(LauncherWindow* w);
void vog_platform_close(LauncherWindow* w);
void vog_platform_set_icon(LauncherWindow* w, const char* image_path);

// The initial window size for a request inside a usable area (before the
// window exists): shrinks to fit the area less a 64-unit margin, keeping
// 820 x 600 where the room allows.
void vog_platform_fit_initial(int req_w, int req_h, int usable_w, int usable_h, int* out_w, int* out_h);
// The logical sizes launcher-window.ini may hold; a larger window is beyond
// what a GL driver can back.
constexpr int kLauncherWindowMinSize = 200;
constexpr int kLauncherWindowMaxSize = 16384;
// A size asked for while the window is open (the debug script's "size:"):
// each side brought into the launcher-window.ini range, then a side longer
// than the usable area of the window's display (less 64) cut to it.
void vog_platform_fit_request(LauncherWindow* w, int* width, int* height);
// LNG_FORCE_USABLE_BOUNDS ("WxH", whole numbers above 0). Any other value is
// ignored (the display's usable area is used), and said once on stderr.
bool vog_platform_forced_usable_bounds(int* w, int* h);
// LNG_FORCE_SCALE, a decimal number v with 1 < v <= 4. Any other value is
// ignored, and said once on stderr.
bool vog_platform_forced_scale(float* v);
// The desktop scale for an Xft.dpi value, clamped to 1..4.
float vog_desktop_scale_from_dpi(double dpi);
// The process-wide desktop scale (computed once, logged once with where it
// came from): LNG_FORCE_SCALE when it is in effect, else the desktop's.
float vog_desktop_scale();
