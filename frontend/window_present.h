// Presentation to the game window: window size for a display, the streaming
// texture and logical size, the display settings, the present step itself and
// the mapping from window coordinates back to the picture.
#pragma once
#include <cstdint>

// The picture the window shows now: the game module's composition when it
// gives one, else the runtime compositor's (composed_by_runtime is set then).
const uint32_t* cyc_win_picture(int32_t* width, int32_t* height);

void fit_window_to_display(int display, int32_t* width, int32_t* height);
// The fitting rule on its own: a scale, a picture and a display's usable
// bounds (w or h of 0 or less: unknown) give the window size.
void cyc_win_fit_size(int32_t scale, int32_t picture_w, int32_t picture_h, int32_t bounds_w, int32_t bounds_h,
                      int32_t* width, int32_t* height);
void cyc_win_update_integer_scale();
bool cyc_win_ensure_texture(int32_t width, int32_t height);
void apply_display_settings();
void present_frame();
void cyc_win_window_to_picture(int32_t window_x, int32_t window_y, int32_t* x, int32_t* y, int32_t* presented_x,
                               int32_t* presented_y);
// Reads the renderer's whole output as ARGB pixels (false on failure).
bool cyc_win_read_output(uint32_t** pixels, int32_t* width, int32_t* height);
