// Presentation to the game window. The picture comes from the game module's
// compose slot when it gives one, else from the runtime compositor.
#include "frontend/window_present.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/audio_out.h"
#include "core/zapper.h"
#include "frontend/config_ini.h"
#include "frontend/game_hooks.h"
#include "frontend/present_compositor.h"
#include "launcher/toolkit/display_loss.h"
#include "runtime/diag_log.h"
#include "frontend/settings.h"
#include "frontend/chat_overlay.h"
#include "frontend/command_paths.h"
#include "frontend/command_server.h"
#include "frontend/rewind.h"
#include "frontend/state_slots.h"
#include "frontend/ui_layer.h"
#include "frontend/window.h"
#include "runtime/driver_link.h"
#include "runtime/png_writer.h"

namespace {

CycPictureGeometry g_module_geometry{0, 0, 0, 0, 0};
CycShownSettings g_shown{0, 3, 1, 0, 0, 0};

CycShownSettings shown_of(const CycSettings& s) {
  return CycShownSettings{s.fullscreen, s.window_scale, s.integer_scale, s.linear_filter, s.vsync, s.synthesis};
}
int32_t g_logical_w = 0, g_logical_h = 0;  // the renderer's logical size as last set

// Presented pixels per console pixel of the current picture (1 unless the game
// module composes at a larger pixel size).
int32_t picture_scale() {
  const int32_t scale = cyc_win_picture_geometry(cyc_win.picture_width).scale;
  return scale > 1 ? scale : 1;
}

// The logical area is the picture in console pixels: SDL's integer scaling
// then draws every console pixel as a whole number of window pixels.
void set_logical_size() {
  if (!cyc_win.renderer) return;
  const int32_t scale = picture_scale();
  const int32_t w = std::max(1, cyc_win.picture_width / scale), h = std::max(1, cyc_win.picture_height / scale);
  if (w == g_logical_w && h == g_logical_h) return;
  SDL_RenderSetLogicalSize(cyc_win.renderer, w, h);
  g_logical_w = w;
  g_logical_h = h;
  cyc_win_update_integer_scale();
}

void set_texture_filter() {
  if (cyc_win.texture)
    SDL_SetTextureScaleMode(cyc_win.texture,
                            g_shown.linear_filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void draw_crosshair() {
  if (driver_link_zapper_port() == 0) return;
  int32_t x = -1, y = -1;
  if (cyc_win.qa_zapper) {
    CycZapperStatus z{};
    cyc_zapper_status(&z);
    if (z.x < 0) return;
    cyc_win_console_to_presented(cyc_win_picture_geometry(cyc_win.picture_width), z.x, z.y, &x, &y);
  } else {
    x = cyc_win.aim_x;
    y = cyc_win.aim_y;
  }
  if (!cyc_win_settings()->zapper_crosshair || x < 0 || x >= cyc_win.picture_width) return;
  if (cyc_win.menu_present && cyc_ui_active()) return;
  // Logical units are console pixels: the cross keeps its size on any picture.
  const float scale = static_cast<float>(picture_scale());
  const float cx = std::floor(x / scale), cy = std::floor(y / scale);
  SDL_Renderer* r = cyc_win.renderer;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  const SDL_FRect horizontal{cx - 5, cy - 1, 11, 3}, vertical{cx - 1, cy - 5, 3, 11};
  SDL_RenderFillRectF(r, &horizontal);
  SDL_RenderFillRectF(r, &vertical);
  SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
  SDL_RenderDrawLineF(r, cx - 4, cy, cx + 4, cy);
  SDL_RenderDrawLineF(r, cx, cy - 4, cx, cy + 4);
}

// A fast-forward mark in the picture's top-right corner, in console pixels
// like the picture: two white triangles on a dark plate.
void draw_fast_forward_mark() {
  const float right = static_cast<float>(g_logical_w) - 4, top = 4;
  if (right < 20) return;
  SDL_Renderer* r = cyc_win.renderer;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 170);
  const SDL_FRect plate{right - 16, top, 16, 11};
  SDL_RenderFillRectF(r, &plate);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  const SDL_Color white{255, 255, 255, 255};
  const float x0 = right - 14, y0 = top + 2, h = 7;
  const SDL_Vertex v[6] = {
      {{x0, y0}, white, {0, 0}},     {{x0 + 6, y0 + h / 2}, white, {0, 0}},  {{x0, y0 + h}, white, {0, 0}},
      {{x0 + 6, y0}, white, {0, 0}}, {{x0 + 12, y0 + h / 2}, white, {0, 0}}, {{x0 + 6, y0 + h}, white, {0, 0}}};
  SDL_RenderGeometry(r, nullptr, v, 6, nullptr, 0);
}

}  // namespace

void cyc_win_set_module_geometry(int32_t crop_left, int32_t crop_top, int32_t scale) {
  g_module_geometry = CycPictureGeometry{0, 0, scale > 0 ? scale : 0, crop_left, crop_top};
}

CycPictureGeometry cyc_win_picture_geometry(int32_t width) {
  if (!cyc_win.composed_by_runtime && g_module_geometry.scale > 0) return g_module_geometry;
  int32_t origin = 0;
  if (width > 256) origin = cyc_win.composed_by_runtime ? cyc_present_native_offset(width) : (width - 256) / 2;
  return CycPictureGeometry{origin, 0, 1, 0, 0};
}

bool cyc_win_presented_to_console(const CycPictureGeometry& g, double px, double py, int32_t* x, int32_t* y) {
  const double cx = (px - g.origin_x) / g.scale + g.crop_left;
  const double cy = (py - g.origin_y) / g.scale + g.crop_top;
  if (cx >= 0 && cx < 256 && cy >= 0 && cy < 240) {
    *x = static_cast<int32_t>(cx);
    *y = static_cast<int32_t>(cy);
    return true;
  }
  *x = *y = -1;
  return false;
}

void cyc_win_console_to_presented(const CycPictureGeometry& g, int32_t x, int32_t y, int32_t* px, int32_t* py) {
  *px = (x - g.crop_left) * g.scale + g.origin_x;
  *py = (y - g.crop_top) * g.scale + g.origin_y;
}

const uint32_t* cyc_win_picture(int32_t* width, int32_t* height) {
  const uint32_t* pixels = cyc_game_compose(width, height);
  cyc_win.composed_by_runtime = pixels == nullptr;
  return pixels ? pixels : cyc_present_compose(width, height);
}

int32_t cyc_win_fit_size(int32_t scale, int32_t picture_w, int32_t picture_h, int32_t bounds_w, int32_t bounds_h,
                         int32_t* width, int32_t* height) {
  if (scale < 1) scale = 1;
  *width = scale * picture_w;
  *height = scale * picture_h;
  if (bounds_w <= 0 || bounds_h <= 0) return scale;
  const int32_t usable_h = bounds_h - 48;
  while (scale > 1 && (bounds_w < *width || usable_h < *height)) {
    --scale;
    *width = scale * picture_w;
    *height = scale * picture_h;
  }
  if (bounds_w < *width || usable_h < *height) {
    const double f = std::min(static_cast<double>(bounds_w) / *width, static_cast<double>(usable_h) / *height);
    *width = static_cast<int32_t>(*width * f);
    *height = static_cast<int32_t>(*height * f);
    return 0;
  }
  return scale;
}

void fit_window_to_display(int display, int32_t* width, int32_t* height) {
  SDL_Rect bounds{0, 0, 0, 0};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) bounds.w = bounds.h = 0;
  // The window scale counts console pixels, whatever size the game module composes at.
  const int32_t scale = picture_scale();
  cyc_win.fitted_scale = cyc_win_fit_size(cyc_win_settings()->window_scale, cyc_win.picture_width / scale,
                                          cyc_win.picture_height / scale, bounds.w, bounds.h, width, height);
  cyc_win.display_width = bounds.w;
  cyc_win.display_height = bounds.h;
}

void cyc_win_update_integer_scale() {
  if (!cyc_win.renderer) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(cyc_win.renderer, &w, &h);
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(cyc_win.renderer, &lw, &lh);
  if (lw <= 0 || lh <= 0) {
    lw = cyc_win.picture_width;
    lh = cyc_win.picture_height;
  }
  // Whole multiples need room for one picture; a smaller window shrinks it smoothly.
  const bool on = g_shown.integer_scale && w >= lw && h >= lh;
  if ((SDL_RenderGetIntegerScale(cyc_win.renderer) == SDL_TRUE) != on)
    SDL_RenderSetIntegerScale(cyc_win.renderer, on ? SDL_TRUE : SDL_FALSE);
}

bool cyc_win_ensure_texture(int32_t width, int32_t height) {
  if (cyc_win.texture && cyc_win.picture_width == width && cyc_win.picture_height == height) return true;
  if (cyc_win.texture) SDL_DestroyTexture(cyc_win.texture);
  cyc_win.texture =
      SDL_CreateTexture(cyc_win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  cyc_win.picture_width = width;
  cyc_win.picture_height = height;
  set_texture_filter();
  set_logical_size();
  return cyc_win.texture != nullptr;
}

const CycShownSettings& cyc_win_shown_settings() { return g_shown; }

namespace {

// A switch to fullscreen asked of the display, until it is seen to be made
// (the pacing counter's milliseconds when asked; 0: none waits).
uint64_t g_fullscreen_asked_ms = 0;
// How long a window manager may take to make a window fullscreen.
constexpr uint64_t kFullscreenAnswerMs = 1500;

uint64_t counter_ms() { return SDL_GetPerformanceCounter() / (SDL_GetPerformanceFrequency() / 1000); }

}  // namespace

void cyc_win_check_fullscreen() {
  if (!g_fullscreen_asked_ms || !cyc_win.window || counter_ms() - g_fullscreen_asked_ms < kFullscreenAnswerMs) return;
  g_fullscreen_asked_ms = 0;
  int real_w = 0, real_h = 0, w = 0, h = 0;
  if (!(SDL_GetWindowFlags(cyc_win.window) & SDL_WINDOW_FULLSCREEN) || !vog_display_window_size(cyc_win.window, &real_w, &real_h)) return;
  SDL_GetWindowSize(cyc_win.window, &w, &h);
  if (real_w == w && real_h == h) return;
  // Not made (an X server with no window manager): the window stays as it
  // was, laid out for its real size, and config.ini keeps it a window.
  cyc_diag_warn("the display did not make the window fullscreen (it is %dx%d, not %dx%d): it stays a window\n",
                real_w, real_h, w, h);
  cyc_win_settings()->fullscreen = 0;
  apply_display_settings();
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(cyc_win.renderer, &ow, &oh) == 0) cyc_present_set_drawable(ow, oh);
  cyc_win_save_settings_soon();
  cyc_win_notice("NO FULLSCREEN", "The display did not make the window fullscreen (no window manager answered): it "
                                  "stays a window.");
}

bool cyc_win_display_settings_differ() {
  const CycShownSettings now = shown_of(*cyc_win_settings());
  return std::memcmp(&now, &g_shown, sizeof now) != 0;
}

void apply_display_settings() {
  CycSettings* s = cyc_win_settings();
  g_shown = shown_of(*s);
  // Audio synthesis; a new resampler starts from an empty queue.
  if (cyc_audio_resampler() != (s->synthesis == 1 ? 1 : 0)) {
    cyc_audio_set_resampler(s->synthesis == 1 ? 1 : 0);
    if (cyc_win.audio_device && cyc_win.audio_rate) {
      cyc_audio_enable(cyc_win.audio_rate);
      SDL_ClearQueuedAudio(cyc_win.audio_device);
    }
  }
  if (!cyc_win.window) return;
  // Fullscreen or a window fitted to its display.
  const Uint32 flags = SDL_GetWindowFlags(cyc_win.window);
  const bool desktop = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  const bool exclusive = (flags & SDL_WINDOW_FULLSCREEN) && !desktop;
  if (s->fullscreen == 1) {
    if (!desktop && SDL_SetWindowFullscreen(cyc_win.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
      g_fullscreen_asked_ms = counter_ms();
  } else if (s->fullscreen == 2) {
    if (!exclusive && SDL_SetWindowFullscreen(cyc_win.window, SDL_WINDOW_FULLSCREEN) == 0)
      g_fullscreen_asked_ms = counter_ms();
  } else {
    g_fullscreen_asked_ms = 0;
    int32_t w = 0, h = 0;
    const bool was_fullscreen = desktop || exclusive;
    if (was_fullscreen) SDL_SetWindowFullscreen(cyc_win.window, 0);
    fit_window_to_display(SDL_GetWindowDisplayIndex(cyc_win.window), &w, &h);
    if (was_fullscreen || w != cyc_win.window_width || h != cyc_win.window_height) {
      SDL_SetWindowSize(cyc_win.window, w, h);
      cyc_win.window_width = w;
      cyc_win.window_height = h;
    }
  }
  // The logical size follows the picture.
  if (cyc_win.renderer) {
    g_logical_w = g_logical_h = 0;
    set_logical_size();
    cyc_win_update_integer_scale();
  }
  set_texture_filter();
}

void present_frame() {
  int32_t w = 0, h = 0;
  const uint32_t* pixels = cyc_win_picture(&w, &h);
  make_thumbnail(pixels, w, h);
  if (!pixels || !cyc_win_ensure_texture(w, h)) return;
  set_logical_size();  // the module's pixel size may change without the picture's size
  SDL_UpdateTexture(cyc_win.texture, nullptr, pixels, w * 4);
  SDL_SetRenderDrawColor(cyc_win.renderer, 0, 0, 0, 255);
  SDL_RenderClear(cyc_win.renderer);
  SDL_RenderCopy(cyc_win.renderer, cyc_win.texture, nullptr, nullptr);
  draw_crosshair();
  if (cyc_win.fast_forward) draw_fast_forward_mark();
  cyc_chat_draw();
  if (cyc_win.menu_present) cyc_ui_draw();
  cyc_win_serve_shots();
}

bool cyc_win_read_output(uint32_t** pixels, int32_t* width, int32_t* height) {
  *pixels = nullptr;
  int w = 0, h = 0;
  if (!cyc_win.renderer || SDL_GetRendererOutputSize(cyc_win.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  uint32_t* buffer = static_cast<uint32_t*>(SDL_malloc(static_cast<size_t>(w) * h * 4));
  if (!buffer) return false;
  // The whole output: no logical size or viewport while reading.
  SDL_Rect viewport;
  SDL_RenderGetViewport(cyc_win.renderer, &viewport);
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(cyc_win.renderer, &lw, &lh);
  SDL_RenderSetLogicalSize(cyc_win.renderer, 0, 0);
  SDL_RenderSetViewport(cyc_win.renderer, nullptr);
  const int read = SDL_RenderReadPixels(cyc_win.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, buffer, w * 4);
  if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(cyc_win.renderer, lw, lh);
  SDL_RenderSetViewport(cyc_win.renderer, &viewport);
  if (read != 0) {
    SDL_free(buffer);
    return false;
  }
  *pixels = buffer;
  *width = w;
  *height = h;
  return true;
}

void cyc_win_window_to_picture(int32_t window_x, int32_t window_y, int32_t* x, int32_t* y, int32_t* presented_x,
                               int32_t* presented_y) {
  float lx = 0, ly = 0;
  SDL_RenderWindowToLogical(cyc_win.renderer, window_x, window_y, &lx, &ly);
  int32_t w = 0, h = 0;
  cyc_win_picture(&w, &h);
  // Logical units are console pixels; the picture may have several per console pixel.
  const int32_t scale = cyc_win_picture_geometry(w).scale > 1 ? cyc_win_picture_geometry(w).scale : 1;
  lx *= static_cast<float>(scale);
  ly *= static_cast<float>(scale);
  const bool inside = lx >= 0 && lx < w && ly >= 0 && ly < h;
  if (presented_x) *presented_x = inside ? static_cast<int32_t>(lx) : -1;
  if (presented_y) *presented_y = inside ? static_cast<int32_t>(ly) : -1;
  // The Zapper's position follows the picture as presented: its origin, crop
  // and scale, not a fixed 256-pixel width. The letterbox is no target.
  if (!inside || !cyc_win_presented_to_console(cyc_win_picture_geometry(w), lx, ly, x, y)) *x = *y = -1;
}
