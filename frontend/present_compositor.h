// Presentation widths and the compositor: how wide the presented picture is
// (the stock 256, three fixed widescreen widths, or a width fitted to the
// drawable) and the 240-line ARGB picture of that width. Without a registered
// composer a wide picture is the console picture centred between black pillars.
#pragma once
#include <cstdint>

#include "runtime/host_ops.h"

enum : int32_t {
  CYC_PRESENT_MIN_WIDTH = 256,
  CYC_PRESENT_MAX_WIDTH = 864,
  CYC_PRESENT_HEIGHT = 240,
};

void cyc_present_set_drawable(int32_t w, int32_t h);
bool cyc_present_restore(int32_t mode, int32_t width, int32_t dw, int32_t dh);
int32_t cyc_present_get_width();
// The width asked for last: the pending one while a change waits for the next present.
int32_t cyc_present_next_width();
int32_t cyc_present_get_mode();
const char* cyc_present_mode_name(int32_t mode);  // "stock", "16:9", "21:9", "32:9", "fit" or "?"
void cyc_present_get_stats(CycPresentStats* stats);
// The presented picture: 240 lines of 256 or the current width, ARGB.
const uint32_t* cyc_present_compose(int32_t* width, int32_t* height);
// The picture or what shapes its composition may have changed.
void cyc_present_invalidate();

// Paints a whole wide picture: (output, width, height, native x offset, native
// 256 x 240 picture, user word) -> non-zero when it painted.
using CycPresentComposer = int (*)(uint32_t* out, int32_t width, int32_t height, int32_t native_x0,
                                   const uint32_t* native, void* user);

// Mode 0 "stock" 256, 1 "16:9" 426, 2 "21:9" 560, 3 "32:9" 854, 4 "fit"; others ignored.
void present_set_mode(uint32_t mode);
// Mode 0 with an explicit width (clamped to 256..864, made even).
void cyc_present_set_width(int32_t width);
// (width - 256) / 2; *span (when given) = width - 256.
int32_t cyc_present_native_x0(int32_t* span);
// From now on width changes wait for cyc_present_apply_pending.
void cyc_present_defer_changes();
void cyc_present_get_drawable(int32_t* w, int32_t* h);
// Makes a pending width current; true when the width changed.
bool cyc_present_apply_pending();
void cyc_present_set_composer(CycPresentComposer composer, void* user);
bool cyc_present_has_composer();
void cyc_present_set_stock_compose(bool on);
bool cyc_present_get_stock_compose();
void cyc_present_set_composer_margins(int32_t left, int32_t right);
// For a composer during its call: where it placed the native picture.
void cyc_present_set_native_x0(int32_t x0);
// Where the native picture sits inside a presented picture of this width.
int32_t cyc_present_native_offset(int32_t width);
uint64_t cyc_present_generation();
// The fitted width of mode 4 for a drawable of w x h.
int32_t cyc_present_fit_width(int32_t w, int32_t h);

// Test support: back to the state at process start (no composer, width 256,
// changes applied at once, counters zero).
void cyc_present_reset_for_tests();
