// Playfield analysis after every machine frame: the band of lines that scroll
// together above the status bar, a steady split line, the camera's movement,
// two camera smoothers that turn the game's whole-pixel steps into an even
// glide, the fixed sprite order, the redraw of sprites the eight-per-line limit
// dropped, and the frame-to-frame sprite tracking behind character glide.
#pragma once
#include <cstdint>

struct CfdSmoother {
  int32_t margin;  // 1..12
  uint8_t ease;
  double max_step;  // largest velocity change per step; 1e9 without ease
  uint8_t active;
  int32_t fill;   // samples in the window, at most 24
  int32_t index;  // ring slot written next
  int32_t still;  // consecutive steps without movement
  double target;    // sum of all deltas since the reset: the game's own camera
  double position;  // the smoothed camera
  double velocity;  // smoothed pixels per step
  double deltas[24];
  double delta_sum;
  double lags[24];  // target - position
  double lag_sum;
  int32_t offset;      // last integer output
  double raw_offset;   // last unrounded output
  double next_motion;  // movement expected over the next machine frame
};

struct CfdGlideSprite {
  int32_t y, tile, attr, x;
  int32_t group;
};

struct CfdGlideGroup {
  double offset_x, offset_y;  // what the group still has to catch up, in scenery pixels
  int32_t age;                // frames since the group last moved
  uint8_t active;
  int32_t previous;  // matching group of the previous frame, -1 none
};

// One frame of glide tracking.
struct CfdGlideFrame {
  CfdGlideSprite sprites[64];
  int32_t sprite_count;
  CfdGlideGroup groups[64];
  int32_t group_count;
  int64_t total_x, total_y;  // camera movement summed while tracked
  uint8_t valid;
};

struct CfdAnalysis {
  int64_t frame;  // machine frames since power-on
  uint8_t sprite_order;
  uint8_t capture_started;
  int32_t band_start, band_end;  // [start, end), -1 without a band
  int32_t hud_history[60];
  int32_t hud_pos, hud_fill;
  int32_t steady_line;  // -1 without a band
  int32_t prev_scroll_x, prev_top;  // -1 unknown
  int32_t out_x, out_y;             // smoothers' last integer outputs
  CfdSmoother smooth_x, smooth_y;
  CfdGlideFrame glide, glide_prev;
};

extern CfdAnalysis cfd_analysis;

// Sprite redraw maps: sprites the console drew (0/1), dropped sprites drawn in
// count mode (0 none, 1 in front, 2 behind) and their colours, 256 x 240 each.
extern uint8_t cfd_console_sprite_map[256 * 240];
extern uint8_t cfd_dropped_map[256 * 240];
extern uint32_t cfd_dropped_colour[256 * 240];

void cfd_smoother_configure(CfdSmoother* s, int32_t margin, bool ease);
void cfd_smoother_reset(CfdSmoother* s);
int32_t camera_smoother(CfdSmoother* s, bool enabled, int32_t delta);

int32_t cfd_sprite_redraw(int32_t first_line, int32_t end_line, bool count_mode);
void cfd_glide_update(bool found, int32_t dx, int32_t dy);

// The hook table's post-frame step, and the reset shared by power-on and state loads.
void cfd_post_frame(void* user);
void cfd_analysis_reset(bool power_on);

// Row r (0 = top as drawn) of a sprite's 2-bit pixel values, left to right on
// screen: flips applied, 8 x 16 sprites take their table from tile bit 0.
void cfd_sprite_pattern_row(int32_t tile, int32_t attr, int32_t r, bool tall, uint16_t table, uint8_t values[8]);
// The row of a sprite (an object-memory entry) that `line` shows, with that
// line's sprite height and table; false when the sprite is not on the line.
bool cfd_sprite_row(const uint8_t* entry, int32_t line, uint8_t values[8]);
