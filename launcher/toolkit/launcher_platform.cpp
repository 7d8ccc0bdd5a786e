// Launcher window and GL context. libX11 is loaded at run time only to read the
// desktop's Xft.dpi, so the launcher has no link-time X11 dependency.
#include "launcher/toolkit/launcher_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "core/env_switch.h"
#include "launcher/toolkit/display_loss.h"
#include "launcher/toolkit/launcher_images.h"
#include "runtime/files/number_text.h"

namespace {

// Cleared only by vog_platform_set_host_sdl with a nonzero argument; while true, the failure paths
// of vog_platform_open and vog_platform_close end SDL through vog_display_quit_sdl.
bool g_launcher_owns_sdl = true;
// Cache for vog_desktop_scale: 0 means not yet worked out. Once set it keeps its value, since
// clamp_scale never returns less than 1.
float g_desktop_scale = 0.0f;

// Starts undecided; the first boot_timing_mark settles it to off or on for the rest of the
// process.
enum class BootTiming { undecided, off, on };
BootTiming g_boot_timing = BootTiming::undecided;
// Start of the trace and time of the previous mark, in milliseconds, on the same monotonic clock.
double g_boot_start_ms = 0.0;
double g_boot_last_ms = 0.0;

// Seconds and nanoseconds become milliseconds, e.g. 2 s and 500000000 ns give 2500.0. On failure
// *out is left untouched and the caller decides what to do.
bool monotonic_ms(double* out) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    *out = double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1.0e6;
    return true;
}

// Keeps a scale in 1..4, e.g. 0.75 becomes 1.0 and 6.0 becomes 4.0.
float clamp_scale(double v) { return float(std::clamp(v, 1.0, 4.0)); }

// A switch set to a value that cannot be used is said once (the scale is
// worked out again every frame), with the value as it was written (at most
// 40 characters, control characters as '?').
// An empty value is a value too: said like any other.
void say_unused_once(std::optional<std::string>& said, const char* value, const char* format) {
    // Only a repeat of the last value said is silenced. A different unusable value is said again,
    // and a later good value does not reset the record.
    if (said && *said == value) return;
    said = value;
    std::fprintf(stderr, format, cyc_number_quoted(value).c_str());
}
// One record per switch. Both LNG_FORCE_SCALE messages share g_scale_said, so a value is said once
// whichever way it fails.
std::optional<std::string> g_bounds_said, g_scale_said, g_gdk_said;

// Reads Xft.dpi through a run-time loaded libX11; 0 when unavailable.
double read_xft_dpi() {
    // The library is opened and unloaded again on each call. When it is absent the result is 0 and
    // the caller falls through to GDK_SCALE.
    void* lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return 0.0;
    using OpenDisplay = void* (*)(const char*);
    using GetDefault = char* (*)(void*, const char*, const char*);
    using CloseDisplay = int (*)(void*);
    auto open_display = reinterpret_cast<OpenDisplay>(SDL_LoadFunction(lib, "XOpenDisplay"));
    auto get_default = reinterpret_cast<GetDefault>(SDL_LoadFunction(lib, "XGetDefault"));
    auto close_display = reinterpret_cast<CloseDisplay>(SDL_LoadFunction(lib, "XCloseDisplay"));
    double dpi = 0.0;
    // All three entry points must resolve before anything is opened. A null name opens the default
    // display.
    if (open_display && get_default && close_display) {
        if (void* display = open_display(nullptr)) {
            // atof gives 0 for text that is not a number, which ends as the 0 "unavailable"
            // result.
            if (const char* v = get_default(display, "Xft", "dpi")) dpi = std::atof(v);
            close_display(display);
        }
    }
    SDL_UnloadObject(lib);
    // Rejects negative values and NaN as well, since the comparison is false for both.
    return dpi > 0.0 ? dpi : 0.0;
}

// Centres the window inside the usable area less the frame borders. E.g. usable x=0, w=1920, a
// window w=1000 and left=right=2 gives x = 0+2+(1920-1000-4)/2 = 460. The max calls keep the
// frame's top-left corner inside the area when the window is wider or taller than the room.
void centre_in(SDL_Window* win, const SDL_Rect& usable, int w, int h, int top, int left, int bottom,
               int right) {
    int x = usable.x + left + (usable.w - w - left - right) / 2;
    int y = usable.y + top + (usable.h - h - top - bottom) / 2;
    x = std::max(x, usable.x + left);
    y = std::max(y, usable.y + top);
    SDL_SetWindowPosition(win, x, y);
}

}  // namespace

void boot_timing_mark(const char* step) {
    if (g_boot_timing == BootTiming::undecided) {
        const char* psx = std::getenv("PSX_LAUNCHER_BOOT_TIMING");
        // A non-empty PSX_LAUNCHER_BOOT_TIMING makes its switch the one read; otherwise the LNG
        // switch decides.
        const bool on = cyc_switch_on(psx && *psx ? CYC_SWITCH_PSX_BOOT_TIMING : CYC_SWITCH_LNG_BOOT_TIMING);
        g_boot_timing = on ? BootTiming::on : BootTiming::off;
        if (g_boot_timing == BootTiming::on) {
            // If the clock cannot be read, timing turns off for good instead of printing times
            // against a zero start.
            if (monotonic_ms(&g_boot_start_ms))
                g_boot_last_ms = g_boot_start_ms;
            else
                g_boot_timing = BootTiming::off;
        }
    }
    if (g_boot_timing != BootTiming::on) return;
    double now = 0.0;
    if (!monotonic_ms(&now)) return;
    // E.g. a start at 100.0, a previous mark at 120.0 and now at 150.5 print "+30.5 ms total 50.5
    // ms".
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", now - g_boot_last_ms,
                 now - g_boot_start_ms, (step && *step) ? step : "?");
    std::fflush(stderr);
    g_boot_last_ms = now;
}

// Stored inverted: a host that owns SDL means the launcher must not quit it.
void vog_platform_set_host_sdl(int host_owns_sdl) { g_launcher_owns_sdl = !host_owns_sdl; }
bool vog_platform_launcher_owns_sdl() { return g_launcher_owns_sdl; }

bool vog_platform_forced_usable_bounds(int* w, int* h) {
    const char* v = std::getenv("LNG_FORCE_USABLE_BOUNDS");
    if (!v) return false;
    int64_t size[2];
    // Exactly two numbers joined by 'x', each from 1 to INT32_MAX. E.g. "1280x720" gives 1280 and
    // 720, while "1280" or "0x720" is said and ignored.
    if (!cyc_number_parse_list(v, 'x', 2, 1, INT32_MAX, size)) {
        say_unused_once(g_bounds_said, v,
                        "[launcher] LNG_FORCE_USABLE_BOUNDS: \"%s\" is not WIDTHxHEIGHT (whole numbers above 0); "
                        "ignored, the display's usable area is used\n");
        return false;
    }
    *w = int(size[0]);
    *h = int(size[1]);
    return true;
}

bool vog_platform_forced_scale(float* out) {
    const char* v = std::getenv("LNG_FORCE_SCALE");
    if (!v) return false;
    double s = 0.0;
    if (!cyc_number_parse_real(v, &s)) {
        say_unused_once(g_scale_said, v, "[launcher] LNG_FORCE_SCALE: \"%s\" is not a decimal number; ignored\n");
        return false;
    }
    // Written as a negated range so NaN fails too. "1" is refused and "4" is taken.
    if (!(s > 1.0 && s <= 4.0)) {
        say_unused_once(g_scale_said, v,
                        "[launcher] LNG_FORCE_SCALE: %s is out of range (above 1, at most 4); ignored\n");
        return false;
    }
    *out = float(s);
    return true;
}

float vog_desktop_scale_from_dpi(double dpi) { return clamp_scale(dpi / 96.0); }

float vog_desktop_scale() {
    // Later calls return the cached value, so the source line below is printed once per process. A
    // forced scale read here is cached as well; vog_update_scale reads the switch again each time.
    if (g_desktop_scale > 0.0f) return g_desktop_scale;
    double scale = 1.0;
    const char* source = "default";
    const char* driver = SDL_GetCurrentVideoDriver();
    // The line says the scale in effect: a forced one stands for the desktop's.
    if (float forced = 0.0f; vog_platform_forced_scale(&forced)) {
        scale = forced;
        source = "LNG_FORCE_SCALE";
    } else if (!driver) {
        source = "no video driver";
    } else if (std::strcmp(driver, "x11") != 0) {
        source = driver;
    } else if (double dpi = read_xft_dpi(); dpi > 0.0) {
        // E.g. Xft.dpi 144 gives 1.5. A dpi of 72 gives 0.75, which the clamp below lifts to 1.
        scale = dpi / 96.0;
        source = "Xft.dpi";
    } else if (const char* gdk = std::getenv("GDK_SCALE"); gdk && *gdk) {
        int64_t n = 0;
        // GDK_SCALE "2" gives 2.0. A value that does not parse is said once and leaves the scale
        // at 1.
        if (cyc_number_parse(gdk, 1, INT32_MAX, &n) == CYC_NUMBER_OK) {
            scale = double(n);
            source = "GDK_SCALE";
        } else {
            say_unused_once(g_gdk_said, gdk, "[launcher] GDK_SCALE: \"%s\" is not a whole number above 0; ignored\n");
        }
    }
    g_desktop_scale = clamp_scale(scale);
    std::fprintf(stderr, "[launcher] desktop scale %.2f (%s)\n", g_desktop_scale, source);
    return g_desktop_scale;
}

void vog_platform_fit_initial(int req_w, int req_h, int usable_w, int usable_h, int* out_w, int* out_h) {
    *out_w = req_w;
    *out_h = req_h;
    // Keeps a 64-unit margin. The requested size is returned unchanged when there is no room at
    // all or when both sides already fit.
    int room_w = usable_w - 64, room_h = usable_h - 64;
    if (room_w <= 0 || room_h <= 0 || (req_w <= room_w && req_h <= room_h)) return;
    // The smaller ratio shrinks both sides alike. Then 820 and 600 act as floors where the room
    // allows, so proportions can change. E.g. a request of 2000x1000 in 1064x864 gives room
    // 1000x800 and factor 0.5. That yields w=1000, and h=500 raised to 600.
    double factor = std::min(double(room_w) / req_w, double(room_h) / req_h);
    if (!(factor > 0.0 && factor < 1.0)) return;
    int w = int(req_w * factor);
    if (room_w >= 820) w = std::max(w, 820);
    w = std::min(w, room_w);
    int h = int(req_h * factor);
    if (room_h >= 600) h = std::max(h, 600);
    h = std::min(h, room_h);
    *out_w = w > 0 ? w : req_w;
    *out_h = h > 0 ? h : req_h;
}

void vog_platform_fit_request(LauncherWindow* w, int* width, int* height) {
    *width = std::clamp(*width, kLauncherWindowMinSize, kLauncherWindowMaxSize);
    *height = std::clamp(*height, kLauncherWindowMinSize, kLauncherWindowMaxSize);
    // Forced bounds set only w and h; x and y stay 0, and only w and h are used below.
    SDL_Rect usable{};
    bool have_usable = vog_platform_forced_usable_bounds(&usable.w, &usable.h);
    if (!have_usable && w && w->window) {
        const int display = SDL_GetWindowDisplayIndex(w->window);
        have_usable = display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0;
    }
    if (!have_usable || usable.w <= 0 || usable.h <= 0) return;
    // Only a side that does not fit shrinks, to the room the first window
    // leaves; the other keeps the size asked for.
    const int room_w = usable.w - 64, room_h = usable.h - 64;
    // E.g. usable 1280x800 gives room 1216x736, so a request of 1500x600 becomes 1216x600. A room
    // below 200 still leaves the minimum of 200.
    if (room_w > 0 && *width > room_w) *width = std::max(room_w, kLauncherWindowMinSize);
    if (room_h > 0 && *height > room_h) *height = std::max(room_h, kLauncherWindowMinSize);
}

void vog_update_scale(LauncherWindow* w) {
    if (!w || !w->window) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w->window, &ww, &wh);
    SDL_GL_GetDrawableSize(w->window, &w->drawable_width, &w->drawable_height);
    // Framebuffer pixels per window coordinate, e.g. 2.0 where the backend gives a doubled
    // framebuffer. It is 1 when either size is unknown.
    float ratio = (ww > 0 && w->drawable_width > 0) ? float(w->drawable_width) / float(ww) : 1.0f;
    // A framebuffer larger than the window sets the scale on its own. Otherwise the desktop scale
    // is used, and a forced scale overrides both.
    float scale = ratio > 1.001f ? ratio : std::max(vog_desktop_scale(), ratio);
    float forced = 0.0f;
    bool is_forced = vog_platform_forced_scale(&forced);
    if (is_forced) scale = forced;
    w->ui_scale = scale;
    w->input_scale = 1.0f;
    w->logical_width = ww;
    w->logical_height = wh;
    // Logical units shrink only when the window is not already scaled by the system, or when a
    // scale is forced. E.g. window and framebuffer both 2200x1760 at scale 2 give logical 1100x880
    // and input_scale 2. With window 1100x880 and framebuffer 2200x1760, logical stays 1100x880
    // and input_scale stays 1.
    if (ww > 0 && scale > 1.0f && (ww == w->drawable_width || is_forced)) {
        w->logical_width = int(float(w->drawable_width) / scale);
        w->logical_height = int(float(w->drawable_height) / scale);
        if (w->logical_width > 0) w->input_scale = float(ww) / float(w->logical_width);
    }
}

bool vog_platform_video_driver_visible() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    // No driver at all also counts as not visible.
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool vog_platform_open(LauncherWindow* w, const char* title, int req_w, int req_h) {
    // Zeroed first so every failure path leaves null handles that vog_platform_close skips.
    std::memset(w, 0, sizeof *w);
    boot_timing_mark("vog:platform_open:begin");
    SDL_SetMainReady();
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1");
    SDL_SetHint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    // With no display SDL quietly falls back to an invisible window; unless the
    // user picked that driver, say so instead of running where nobody sees it.
    if (!vog_platform_video_driver_visible()) {
        std::fprintf(stderr, "[launcher] no display to open a window on (set DISPLAY, or run with --headless)\n");
        SDL_Quit();
        return false;
    }
    SDL_version linked;
    SDL_GetVersion(&linked);
    std::fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", linked.major, linked.minor, linked.patch,
                 SDL_GetRevision());
    // Set before SDL_CreateWindow so the window and context are made with them: 3.3 core,
    // double-buffered, with no depth buffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    // Both sides must be above 0 to count as requested; otherwise 1100x880 is used unfitted.
    bool requested = req_w > 0 && req_h > 0;
    int width = requested ? req_w : 1100, height = requested ? req_h : 880;
    if (requested) {
        int uw = 0, uh = 0;
        SDL_Rect usable{};
        // Before the window exists there is no window display to ask, so display 0 is used unless
        // bounds are forced.
        if (!vog_platform_forced_usable_bounds(&uw, &uh) && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            uw = usable.w;
            uh = usable.h;
        }
        if (uw > 0 && uh > 0) vog_platform_fit_initial(req_w, req_h, uw, uh, &width, &height);
    }
    // A forced scale replaces the fitted size with the request times the scale, e.g. 1000x700 at
    // 1.5 opens 1500x1050.
    if (float forced = 0.0f; requested && vog_platform_forced_scale(&forced)) {
        width = int(req_w * forced);
        height = int(req_h * forced);
    }
    // Hidden only for a script run with the test-hidden switch on; such a window is also not
    // raised.
    bool hidden = std::getenv("LNG_SCRIPT") && cyc_switch_on(CYC_SWITCH_LNG_TEST_HIDDEN);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    w->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 width, height, flags);
    if (!w->window) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        if (g_launcher_owns_sdl) vog_display_quit_sdl();
        return false;
    }
    w->gl_context = SDL_GL_CreateContext(w->window);
    if (!w->gl_context) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(w->window);
        w->window = nullptr;
        if (g_launcher_owns_sdl) vog_display_quit_sdl();
        return false;
    }
    SDL_GL_MakeCurrent(w->window, w->gl_context);
    SDL_GL_SetSwapInterval(1);
    if (!hidden) SDL_RaiseWindow(w->window);
    // Gives input_scale, which turns the logical request into window coordinates below.
    vog_update_scale(w);

    if (requested) {
        // Window coordinates per logical unit; 1 when unknown.
        float t = w->input_scale > 0.0f ? w->input_scale : 1.0f;
        SDL_Rect usable{};
        bool have_usable = vog_platform_forced_usable_bounds(&usable.w, &usable.h);
        if (!have_usable) {
            int display = SDL_GetWindowDisplayIndex(w->window);
            have_usable = display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0;
        }
        if (!have_usable) {
            // With no usable area, the window is resized only when the scale is not 1, since
            // otherwise it already has the requested size.
            if (t != 1.0f) {
                SDL_SetWindowSize(w->window, int(req_w * t), int(req_h * t));
                SDL_SetWindowPosition(w->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
                vog_update_scale(w);
            }
        } else {
            int top = 0, left = 0, bottom = 0, right = 0;
            if (SDL_GetWindowBordersSize(w->window, &top, &left, &bottom, &right) != 0)
                top = left = bottom = right = 0;
            // 16 logical units on each side in window coordinates, e.g. t=2 gives 64 in all.
            int margin = 2 * int(16.0f * t);
            int avail_w = usable.w - left - right - margin;
            int avail_h = usable.h - top - bottom - margin;
            int target_w = int(float(req_w) * t), target_h = int(float(req_h) * t);
            if (avail_w <= 0 || avail_h <= 0) {
                SDL_SetWindowSize(w->window, target_w, target_h);
                centre_in(w->window, usable, target_w, target_h, top, left, bottom, right);
            } else if (target_w > avail_w || target_h > avail_h) {
                int fw = std::min(avail_w, target_w), fh = std::min(avail_h, target_h);
                SDL_SetWindowSize(w->window, fw, fh);
                centre_in(w->window, usable, fw, fh, top, left, bottom, right);
                SDL_MaximizeWindow(w->window);
            } else {
                SDL_SetWindowSize(w->window, target_w, target_h);
                centre_in(w->window, usable, target_w, target_h, top, left, bottom, right);
            }
            // The size changed, so the logical and drawable sizes are read again.
            vog_update_scale(w);
        }
    }
    boot_timing_mark("vog:platform_open:window+gl_ready");
    return true;
}

void vog_platform_swap(LauncherWindow* w) {
    // Skips the swap once the display check fails.
    if (w && w->window && vog_display_check()) SDL_GL_SwapWindow(w->window);
}

void vog_platform_close(LauncherWindow* w) {
    if (!w) return;
    // With the display gone the window is left to the process's end: SDL
    // waits for the X server's answer to a window it takes down.
    if (vog_display_lost()) w->gl_context = nullptr, w->window = nullptr;
    if (w->gl_context) {
        SDL_GL_DeleteContext(w->gl_context);
        w->gl_context = nullptr;
    }
    if (w->window) {
        SDL_DestroyWindow(w->window);
        w->window = nullptr;
    }
    // Leaves default GL attributes for whoever creates the next window or context.
    SDL_GL_ResetAttributes();
    if (g_launcher_owns_sdl) vog_display_quit_sdl();
}

void vog_platform_set_icon(LauncherWindow* w, const char* image_path) {
    if (!w || !w->window || !image_path || !*image_path) return;
    int iw = 0, ih = 0;
    unsigned char* pixels = vog_load_rgba(image_path, &iw, &ih);
    if (!pixels) return;
    // Four bytes per pixel with rows packed, hence a pitch of iw*4. The surface only wraps pixels,
    // so it is freed before the pixels are.
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(pixels, iw, ih, 32, iw * 4, 0x000000FFu, 0x0000FF00u,
                                              0x00FF0000u, 0xFF000000u);
    if (s) {
        SDL_SetWindowIcon(w->window, s);
        SDL_FreeSurface(s);
    }
    vog_free_rgba(pixels);
}
