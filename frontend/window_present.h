// Presentation to the game window: window size for a display, the streaming
// texture and logical size, the display settings, the present step itself and
// the mapping from window coordinates back to the picture.
#pragma once
#include <cstdint>

// Screenshots and the other files written off the main thread: the present
// step hands the output writer its next one.
#include "frontend/output_writer.h"

// The picture the window shows now: the game module's composition when it
// gives one, else the runtime compositor's (composed_by_runtime is set then).
const uint32_t* cyc_win_picture(int32_t* width, int32_t* height);

// Also keeps the scale the window got and the bounds it was fitted to.
void fit_window_to_display(int display, int32_t* width, int32_t* height);
// The fitting rule on its own: a scale, a picture and a display's usable
// bounds (w or h of 0 or less: unknown) give the window size. Returns the
// whole scale the size has, 0 when even one console pixel a pixel did not fit.
int32_t cyc_win_fit_size(int32_t scale, int32_t picture_w, int32_t picture_h, int32_t bounds_w, int32_t bounds_h,
                         int32_t* width, int32_t* height);
void cyc_win_update_integer_scale();
bool cyc_win_ensure_texture(int32_t width, int32_t height);
// The one place the window takes the display settings (fullscreen, scale,
// integer scaling, filter, VSync, the synthesis): until the next call, the
// window, its resizes and new textures follow the settings as taken then.
// Called through the window's gate (window_changes.h), which spaces a
// client's changes, and once at start.
void apply_display_settings();
// Once a pass: a switch to fullscreen the display has not made by now (no
// window manager) is taken back and said.
void cyc_win_check_fullscreen();
// The display settings as the window last took them.
struct CycShownSettings {
  int32_t fullscreen, window_scale, integer_scale, linear_filter, vsync, synthesis;
};
const CycShownSettings& cyc_win_shown_settings();
// Whether the settings differ from what the window took.
bool cyc_win_display_settings_differ();
void present_frame();
// How the presented picture relates to the console's 256 x 240 picture: the
// console pixel (crop_left, crop_top) sits at presented (origin_x, origin_y)
// and every console pixel covers scale x scale presented pixels.
struct CycPictureGeometry {
  int32_t origin_x, origin_y;
  int32_t scale;
  int32_t crop_left, crop_top;
};
// A game module whose picture crops and scales the console's declares how
// (scale 0 withdraws it); without that the native picture is taken as centred
// in a wider one.
void cyc_win_set_module_geometry(int32_t crop_left, int32_t crop_top, int32_t scale);
// The geometry of the picture last taken from the picture source, of this width.
CycPictureGeometry cyc_win_picture_geometry(int32_t width);
// Presented position to console position; false (and -1, -1) outside 256 x 240.
bool cyc_win_presented_to_console(const CycPictureGeometry& g, double px, double py, int32_t* x, int32_t* y);
// Console position to the presented position of its pixel's top-left corner.
void cyc_win_console_to_presented(const CycPictureGeometry& g, int32_t x, int32_t y, int32_t* px, int32_t* py);
void cyc_win_window_to_picture(int32_t window_x, int32_t window_y, int32_t* x, int32_t* y, int32_t* presented_x,
                               int32_t* presented_y);
// Reads the renderer's whole output as ARGB pixels (false on failure).
bool cyc_win_read_output(uint32_t** pixels, int32_t* width, int32_t* height);
