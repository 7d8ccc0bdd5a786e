/*
 * Runs after each machine frame to read the presented line records and object memory. It finds the
 * band of lines that scroll as one picture, holds a steady split line beneath it, and measures the
 * band's scroll change since the previous frame. That change feeds two smoothers and the
 * frame-to-frame tracking of sprite groups for character glide. Results land in the global
 * cfd_analysis and the three 256 x 240 sprite maps, which the composer reads afterwards.
 * cfd_analysis_reset takes the smoother settings from cfd_live and clears the previous-frame
 * records; cfd_post_frame then runs the steps in a fixed order: band, steady line, deltas,
 * smoothers, glide, logs.
 */
#include "frontend/game_analysis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ppu.h"
#include "frontend/game_settings.h"
#include "frontend/picture_queries.h"

// The values follow the field order of CfdAnalysis: band_start, band_end, steady_line,
// prev_scroll_x and prev_top start at -1, meaning no band and no previous scroll.
CfdAnalysis cfd_analysis{0, 0, 0, -1, -1, {}, 0, 0, -1, -1, -1, 0, 0, {}, {}, {}, {}};
// Indexed line * 256 + column; cfd_sprite_redraw rewrites only the lines it is given, so other
// lines keep whatever they held before.
uint8_t cfd_console_sprite_map[256 * 240];
uint8_t cfd_dropped_map[256 * 240];
uint32_t cfd_dropped_colour[256 * 240];

namespace {

// Ring size of the smoother's delta and lag windows; it must match the 24-entry arrays in
// CfdSmoother.
constexpr int32_t kWindow = 24;

double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Maps v into [low, low + period), correcting the negative remainder of C++. Example: wrap(2 -
// 250, 256, -128): -248 + 128 = -120, the remainder -120 becomes 136, minus 128 gives 8, so a
// scroll from 250 to 2 reads as 8 pixels right.
int32_t wrap(int32_t v, int32_t period, int32_t low) {
  int32_t r = (v - low) % period;
  if (r < 0) r += period;
  return r + low;
}

// Line y carries on the playfield of line y - 1: both render the background and
// y shows the next line of the same scrolled picture.
bool continues(int32_t y) {
  // Bit 0x08 of a line's mask enables the background; scroll y counts modulo 480, so a line at 479
  // is continued by one at 0.
  if (!(cyc_present_line_mask(y) & 0x08) || !(cyc_present_line_mask(y - 1) & 0x08)) return false;
  if (cyc_present_line_scroll_x(y) != cyc_present_line_scroll_x(y - 1)) return false;
  return cyc_present_line_scroll_y(y) == (cyc_present_line_scroll_y(y - 1) + 1) % 480;
}

// Grows a run from the sample line up and down while each line continues the one above, giving
// [band_start, band_end) with band_end the first line that breaks it. Both stay -1 when the sample
// line draws no background or the run reaches the last line.
void find_band(int32_t sample) {
  CfdAnalysis& a = cfd_analysis;
  a.band_start = a.band_end = -1;
  if (!(cyc_present_line_mask(sample) & 0x08)) return;
  int32_t s = sample;
  while (s > 0 && continues(s)) --s;
  int32_t e = sample + 1;
  while (e <= 239 && continues(e)) ++e;
  if (e >= 240) return;  // a run down to the bottom has no status bar below it
  a.band_start = s;
  a.band_end = e;
}

// The split line above the status bar, held at its lowest recent place so a
// split that wobbles by a line or two does not shake.
void update_steady_line() {
  CfdAnalysis& a = cfd_analysis;
  // Losing the band empties the ring as well, so an old split cannot hold a new band's split down.
  if (a.band_start < 0) {
    a.hud_fill = 0;
    a.hud_pos = 0;
    a.steady_line = -1;
    return;
  }
  a.hud_history[a.hud_pos] = a.band_end;
  a.hud_pos = (a.hud_pos + 1) % 60;
  if (a.hud_fill < 60) ++a.hud_fill;
  int32_t m = 0;
  for (int32_t i = 0; i < a.hud_fill; ++i) m = a.hud_history[i] > m ? a.hud_history[i] : m;
  // The current end was just written, so m is never below it. A recent maximum within two lines
  // wins: ends 180, 181, 180 give 181. A larger drop, 181 to 150, is a real change and is used at
  // once.
  a.steady_line = m - a.band_end < 3 ? m : a.band_end;
}

// One line per frame when the log opens: the frame number, then the 64 object-memory entries as
// four hex bytes each, in slot order.
void write_oam_log(int64_t f) {
  if (!cfd_log_open(&cfd_oam_log)) return;
  const uint8_t* oam = cyc_present_oam();
  std::fprintf(cfd_oam_log, "%ld", static_cast<long>(f));
  for (int i = 0; i < 64; ++i)
    std::fprintf(cfd_oam_log, " %02x%02x%02x%02x", oam[i * 4], oam[i * 4 + 1], oam[i * 4 + 2], oam[i * 4 + 3]);
  std::fputc('\n', cfd_oam_log);
}

void write_scroll_log(int64_t f, int32_t sx, int32_t dx, int32_t top, int32_t dy) {
  if (!cfd_log_open(&cfd_scroll_log)) return;
  const CfdAnalysis& a = cfd_analysis;
  if (a.band_start < 0) {
    std::fprintf(cfd_scroll_log, "%6ld  off\n", static_cast<long>(f));
    std::fflush(cfd_scroll_log);
    return;
  }
  const uint8_t* oam = cyc_present_oam();
  int32_t sprites = 0, left = -1, right = -1;
  for (int i = 0; i < 64; ++i) {
    // A y above 238 keeps the sprite off the screen, the same test cfd_sprite_row uses.
    if (oam[i * 4] > 238) continue;
    const int32_t x = oam[i * 4 + 3];
    if (sprites == 0 || x < left) left = x;
    if (sprites == 0 || x > right) right = x;
    ++sprites;
  }
  // Counting dropped pixels rewrites the sprite maps over the band as a side effect; it only runs
  // for bands of more than seven lines, as build_layer requires.
  const int32_t dropped = a.band_end - a.band_start > 7 ? cfd_sprite_redraw(a.band_start, a.band_end - 1, true) : 0;
  std::fprintf(cfd_scroll_log, "%6ld  %4d  %+3d  %4d  %3d  %4d  %4d  %+2d  %3d  %+3d  %+2d  %3d  %4d  %d\n",
               static_cast<long>(f), sx, dx, cyc_present_line_scroll_x(200), sprites, left, right, a.out_x, top, dy,
               a.out_y, a.band_end, dropped, cfd_live.no_sprite_limit);
  std::fflush(cfd_scroll_log);
}

}  // namespace

// With ease the velocity may change by at most 2.25 / (2 * margin) per step, 0.375 for margin 3;
// without ease the bound is so large that the velocity takes the window mean at once.
void cfd_smoother_configure(CfdSmoother* s, int32_t margin, bool ease) {
  s->margin = margin < 1 ? 1 : margin > 12 ? 12 : margin;
  s->ease = ease ? 1 : 0;
  s->max_step = s->ease ? 2.25 / (2.0 * s->margin) : 1e9;
}

void cfd_smoother_reset(CfdSmoother* s) {
  // A zero margin means the smoother was never configured and falls back to 3; margin and ease
  // survive the reset, everything else is cleared.
  const int32_t margin = s->margin == 0 ? 3 : s->margin;
  const bool ease = s->ease != 0;
  *s = CfdSmoother{};
  cfd_smoother_configure(s, margin, ease);
}

int32_t camera_smoother(CfdSmoother* s, bool enabled, int32_t delta) {
  // A disabled or fresh smoother, or a jump of a scene cut, starts afresh.
  if (!enabled || !s->active || delta < -16 || delta > 16) {
    // After a reset active is 0, so the call that enables a smoother returns 0 and its delta never
    // enters target; movement is counted from the next call.
    cfd_smoother_reset(s);
    s->active = enabled ? 1 : 0;
    return 0;
  }
  const double d = delta;
  // target is the game's camera as a running sum of steps; position chases it.
  s->target += d;
  int32_t slot = s->index;
  if (delta != 0 && s->still > 7) {
    // Moving again after a rest: start from rest as if the move had begun at half speed.
    s->position = s->target - d;
    for (int i = 0; i < 8; ++i) {
      s->deltas[i] = d / 2;
      s->lags[i] = 0;
    }
    // Example with delta 2, margin 3 and ease: eight seeds of 1 give delta_sum 8; after this step
    // fill is 9, delta_sum 10, mean 1.11, velocity rises by the cap 0.375, lag is 1.625 and
    // raw_offset 1.625 - 1.625 / 9, about 1.44, rounding to 1.
    s->delta_sum = 8 * (d / 2);
    s->lag_sum = 0;
    s->velocity = s->ease ? 0 : d / 2;
    s->fill = 8;
    // Slot 8 is the first after the eight seeds, so the ring stays in write order.
    slot = 8;
  }
  s->still = delta != 0 ? 0 : s->still + 1;
  const int32_t next = (slot + 1) % kWindow;
  // Once the ring holds 24 steps, the reused slot takes its old delta and lag out of the sums,
  // keeping delta_sum and lag_sum the totals of the window.
  if (s->fill == kWindow) {
    s->delta_sum -= s->deltas[slot];
    s->lag_sum -= s->lags[slot];
  } else {
    ++s->fill;
  }
  s->delta_sum += d;
  s->deltas[slot] = d;
  const double mean = s->delta_sum / s->fill;
  s->velocity += clampd(mean - s->velocity, -s->max_step, s->max_step);

  const double v = s->velocity;
  double p = s->position + v;
  if ((v > 0.01 && p > s->target) || (v < -0.01 && p < s->target)) p = s->target;  // never overshoot
  else if (std::fabs(v) <= 0.01) p += clampd(s->target - p, -1.0, 1.0);
  // Position may trail target by at most max(2 * margin, 6): 6 for margins up to 3, 24 for margin
  // 12.
  const double limit = 2.0 * s->margin > 6 ? 2.0 * s->margin : 6.0;
  p = clampd(p, s->target - limit, s->target + limit);
  s->position = p;

  const double lag = s->target - p;
  s->lag_sum += lag;
  s->lags[slot] = lag;
  s->index = next;
  // The offset is the lag measured against the window's mean lag, so a steady lag at constant
  // speed fades to 0 and only changes in speed show.
  s->raw_offset = lag - s->lag_sum / s->fill;
  const long rounded = std::lround(s->raw_offset);
  s->offset = static_cast<int32_t>(rounded < -s->margin ? -s->margin : rounded > s->margin ? s->margin : rounded);

  const double q = p + v;
  // next_motion is how far position should move over the coming frame: the velocity while moving
  // or within two steps of stopping, the remaining lag if one more step would overshoot, a creep
  // of at most 1 pixel when stopped. The composer scales it by the present fraction.
  if (s->still <= 2) s->next_motion = v;
  else if ((v > 0.01 && q > s->target) || (v < -0.01 && q < s->target)) s->next_motion = lag;
  else if (std::fabs(v) <= 0.01) s->next_motion = clampd(lag, -1.0, 1.0);
  else s->next_motion = v;
  return s->offset;
}

// Bit 0x80 of attr flips vertically and 0x40 horizontally. A tall sprite's bottom half is the next
// tile: tile 0x25, row 10 reads 0x1000 + 0x24 * 16 + 2 + 16 = 0x1252. The high bit plane lies 8
// bytes after the low one; value 0 is transparent.
void cfd_sprite_pattern_row(int32_t tile, int32_t attr, int32_t r, bool tall, uint16_t table, uint8_t values[8]) {
  const int32_t height = tall ? 16 : 8;
  const int32_t row = (attr & 0x80) ? height - 1 - r : r;
  uint16_t address;
  if (tall) address = static_cast<uint16_t>(((tile & 1) ? 0x1000 : 0) + (tile & 0xFE) * 16 + (row & 7) + (row & 8) * 2);
  else address = static_cast<uint16_t>(table + tile * 16 + row);
  const uint8_t lo = cyc_present_chr_byte(address);
  const uint8_t hi = cyc_present_chr_byte(static_cast<uint16_t>(address + 8));
  for (int32_t p = 0; p < 8; ++p) {
    // Bit 7 is the leftmost pixel unless the sprite is flipped.
    const int32_t bit = (attr & 0x40) ? p : 7 - p;
    values[p] = static_cast<uint8_t>(((lo >> bit) & 1) | (((hi >> bit) & 1) << 1));
  }
}

// A sprite's first row shows on the line after its y, hence line - (y + 1); height and pattern
// table are taken from that line's records.
bool cfd_sprite_row(const uint8_t* entry, int32_t line, uint8_t values[8]) {
  const int32_t y = entry[0];
  if (y > 238) return false;
  const bool tall = cyc_present_line_tall_sprites(line) != 0;
  const int32_t r = line - (y + 1);
  if (r < 0 || r >= (tall ? 16 : 8)) return false;
  cfd_sprite_pattern_row(entry[1], entry[2], r, tall, cyc_present_line_sprite_table(line), values);
  return true;
}

// Replays the console's sprite selection over [first_line, end_line): slots in order, eight per
// line, marked in cfd_console_sprite_map where in front or over transparent background. In count
// mode later sprites fill the dropped maps, the lowest slot winning each pixel, and the return
// counts dropped pixels, not sprites; otherwise it returns 0.
int32_t cfd_sprite_redraw(int32_t first_line, int32_t end_line, bool count_mode) {
  if (first_line < 0) first_line = 0;
  if (end_line > 240) end_line = 240;
  if (end_line <= first_line) return 0;
  const size_t span = static_cast<size_t>(end_line - first_line) * 256;
  std::memset(cfd_console_sprite_map + first_line * 256, 0, span);
  if (count_mode) std::memset(cfd_dropped_map + first_line * 256, 0, span);
  const uint8_t* oam = cyc_present_oam();
  const uint8_t* bg_opaque = cyc_ppu_bg_opaque_map();
  int32_t count = 0;
  for (int32_t line = first_line; line < end_line; ++line) {
    const uint8_t mask = cyc_present_line_mask(line);
    // Bit 0x10 enables sprites; with 0x04 clear the leftmost 8 columns show none.
    if (!(mask & 0x10)) continue;
    const bool left_hidden = !(mask & 0x04);
    int32_t i = 0;
    for (int32_t slot = 0; slot < 64; ++slot) {
      const uint8_t* e = oam + slot * 4;
      uint8_t values[8];
      if (!cfd_sprite_row(e, line, values)) continue;
      // The ninth sprite on a line is where the console stopped drawing.
      if (i >= 8 && !count_mode) break;
      const int32_t attr = e[2], x = e[3];
      const bool behind = (attr & 0x20) != 0;
      for (int32_t p = 0; p < 8; ++p) {
        const int32_t col = x + p;
        // A sprite at x 250 shows only its first six pixels; it does not wrap.
        if (col > 255) break;
        if (left_hidden && col < 8) continue;
        if (values[p] == 0) continue;
        const size_t at = static_cast<size_t>(line) * 256 + col;
        if (i < 8) {
          if (!behind || !bg_opaque[at]) cfd_console_sprite_map[at] = 1;
        } else if (cfd_dropped_map[at] == 0) {
          cfd_dropped_map[at] = behind ? 2 : 1;
          cfd_dropped_colour[at] = cyc_present_palette_argb(16 + (attr & 3) * 4 + values[p]);
          ++count;
        }
      }
      ++i;
    }
  }
  return count_mode ? count : 0;
}

// prev refers to glide_prev, so after the copy below it holds last frame's tracking while cur is
// rebuilt in place; only the camera totals carry over in cur.
void cfd_glide_update(bool found, int32_t dx, int32_t dy) {
  CfdAnalysis& a = cfd_analysis;
  CfdGlideFrame& cur = a.glide;
  const CfdGlideFrame& prev = a.glide_prev;
  a.glide_prev = cur;
  cur.group_count = 0;
  cur.sprite_count = 0;
  cur.valid = 0;
  // Without a band or with glide off, cur stays invalid, so the next frame has nothing to match
  // against.
  if (!found || !cfd_live.char_glide) {
    cur.total_x = cur.total_y = 0;
    return;
  }
  cur.total_x += dx;
  cur.total_y += dy;

  const uint8_t* oam = cyc_present_oam();
  int32_t n = 0;
  for (int32_t k = 0; k < 64; ++k) {
    const int32_t slot = a.sprite_order ? 63 - k : k;
    const uint8_t* e = oam + slot * 4;
    if (e[0] > 238) continue;
    cur.sprites[n++] = CfdGlideSprite{e[0], e[1], e[2], e[3], -1};
  }
  // A screen this crowded is a transition or an effect, not characters to follow.
  if (n == 0 || n > 59) return;
  cur.sprite_count = n;
  cur.valid = 1;

  // Groups are runs of consecutive sprites in the fixed order: a sprite joins the one before when
  // at most 2 lines above it and within 24 pixels across. A new group starts with no offset, age
  // 0, inactive and no previous group.
  for (int32_t i = 0; i < n; ++i) {
    CfdGlideSprite& s = cur.sprites[i];
    if (i > 0) {
      const CfdGlideSprite& b = cur.sprites[i - 1];
      if (s.y >= b.y - 2 && std::abs(s.x - b.x) <= 24) {
        s.group = b.group;
        continue;
      }
    }
    s.group = cur.group_count;
    cur.groups[cur.group_count++] = CfdGlideGroup{0, 0, 0, 0, -1};
  }
  if (!prev.valid) return;

  // Adding the camera movement to a sprite's screen move gives its move over the scenery: with the
  // camera 3 right, a sprite standing on the scenery moves -3 on screen and gets ex = 0.
  const int64_t cam_x = cur.total_x - prev.total_x, cam_y = cur.total_y - prev.total_y;
  struct Candidate {
    int32_t ex, ey, group;
  };
  Candidate cand[64];
  for (int32_t g = 0; g < cur.group_count; ++g) {
    int32_t nc = 0;
    for (int32_t i = 0; i < n; ++i) {
      const CfdGlideSprite& s = cur.sprites[i];
      if (s.group != g) continue;
      int32_t best = -1, best_ex = 0, best_ey = 0, best_dist = 0;
      // Each sprite takes the closest earlier sprite with the same tile and attributes, within 12
      // scenery pixels on each axis, by Manhattan distance; ties keep the first.
      for (int32_t j = 0; j < prev.sprite_count; ++j) {
        const CfdGlideSprite& p = prev.sprites[j];
        if (p.tile != s.tile || p.attr != s.attr) continue;
        const int64_t ex = cam_x + s.x - p.x, ey = cam_y + s.y - p.y;
        if (ex < -12 || ex > 12 || ey < -12 || ey > 12) continue;
        const int32_t dist = static_cast<int32_t>(std::llabs(ex) + std::llabs(ey));
        if (best < 0 || dist < best_dist) {
          best = j;
          best_dist = dist;
          best_ex = static_cast<int32_t>(ex);
          best_ey = static_cast<int32_t>(ey);
        }
      }
      if (best >= 0) cand[nc++] = Candidate{best_ex, best_ey, prev.sprites[best].group};
    }
    if (nc == 0) continue;
    // The most common move wins and must have at least 70% of the candidates: 3 of 4 passes (30 >=
    // 28), 2 of 4 fails.
    int32_t top = 0, top_count = 0;
    for (int32_t c = 0; c < nc; ++c) {
      int32_t same = 0;
      for (int32_t o = 0; o < nc; ++o)
        if (cand[o].ex == cand[c].ex && cand[o].ey == cand[c].ey) ++same;
      if (same > top_count) {
        top = c;
        top_count = same;
      }
    }
    // Sprites that disagree on the movement are not one character: no glide.
    if (top_count * 10 < nc * 7) continue;
    const Candidate& m = cand[top];
    const CfdGlideGroup& p = prev.groups[m.group];
    CfdGlideGroup& gr = cur.groups[g];
    gr.previous = m.group;
    // A group moving every frame keeps half its previous offset, settling at 2 for 1-pixel steps;
    // after one still frame the old offset is dropped.
    gr.age = p.age + 1;
    if (m.ex != 0 || m.ey != 0) {
      if (p.active) {
        const double keep = std::fmax(1.0 - gr.age * 0.5, 0.0);
        gr.offset_x = p.offset_x * keep + m.ex;
        gr.offset_y = p.offset_y * keep + m.ey;
      } else {
        gr.offset_x = m.ex;
        gr.offset_y = m.ey;
      }
      gr.age = 0;
    } else {
      // Standing still, the offset is kept as it is; draw_glide fades it out by age.
      gr.offset_x = p.active ? p.offset_x : 0;
      gr.offset_y = p.active ? p.offset_y : 0;
    }
    // An offset over 8 pixels on either axis is treated as a jump and not glided.
    gr.active = (std::fabs(gr.offset_x) <= 8 && std::fabs(gr.offset_y) <= 8) ? 1 : 0;
  }

  // A gliding group drawn beside one that is not would tear where they touch.
  for (int32_t g = 0; g + 1 < cur.group_count; ++g) {
    CfdGlideGroup& ga = cur.groups[g];
    CfdGlideGroup& gb = cur.groups[g + 1];
    if (ga.active == gb.active) continue;
    // Only neighbours in the group order are compared, each as a box of 8 x 16 per sprite;
    // touching edges count. Both groups then stop gliding and lose their offsets but keep age and
    // link.
    int32_t box[2][4];
    for (int32_t k = 0; k < 2; ++k) {
      box[k][0] = box[k][1] = 1 << 20;
      box[k][2] = box[k][3] = -(1 << 20);
      for (int32_t i = 0; i < n; ++i) {
        const CfdGlideSprite& s = cur.sprites[i];
        if (s.group != g + k) continue;
        box[k][0] = s.x < box[k][0] ? s.x : box[k][0];
        box[k][1] = s.y < box[k][1] ? s.y : box[k][1];
        box[k][2] = s.x + 8 > box[k][2] ? s.x + 8 : box[k][2];
        box[k][3] = s.y + 16 > box[k][3] ? s.y + 16 : box[k][3];
      }
    }
    if (box[0][0] <= box[1][2] && box[1][0] <= box[0][2] && box[0][1] <= box[1][3] && box[1][1] <= box[0][3]) {
      ga = CfdGlideGroup{0, 0, ga.age, 0, ga.previous};
      gb = CfdGlideGroup{0, 0, gb.age, 0, gb.previous};
    }
  }
}

void cfd_post_frame(void* user) {
  CfdAnalysis& a = cfd_analysis;
  // The present fraction restarts at 0 for the new frame; the steps below depend on each other:
  // the smoothers and glide use this frame's band and deltas.
  const int64_t f = a.frame++;
  cfd_present_fraction = 0.0;
  cfd_publish_present_rate(cfd_live.present_rate);

  // Games that cycle their sprite slots to spread the flicker use both ends of
  // object memory; the order then alternates so neither end always wins.
  const uint8_t* oam = cyc_present_oam();
  // Slot 63 visible and slot 0 hidden gives order 1; both or neither visible flips the order every
  // frame.
  const bool last_used = oam[63 * 4] <= 238, first_used = oam[0] <= 238;
  a.sprite_order = last_used != first_used ? (last_used ? 1 : 0) : (a.sprite_order ^ 1);

  if (!a.capture_started) {
    cyc_background_enable(true);
    a.capture_started = 1;
  }

  const int32_t sample = cfd_scroll_line;
  find_band(sample);
  update_steady_line();

  const bool found = a.band_start >= 0;
  const int32_t sx = cyc_present_line_scroll_x(sample), sy = cyc_present_line_scroll_y(sample);
  int32_t dx = 0, dy = 0, top = 0;
  if (found) {
    // top is the scroll y of the band's first line, stepped back from the sample line: sample 100
    // with scroll y 130 and band start 40 gives 70.
    top = wrap(a.band_start + sy - sample, 480, 0);
    // dx wraps into -128..127 and dy into -240..239, so crossing a scroll's wrap reads as a short
    // move; a band's first frame gives 0.
    dx = a.prev_scroll_x < 0 ? 0 : wrap(sx - a.prev_scroll_x, 256, -128);
    dy = a.prev_top < 0 ? 0 : wrap(top - a.prev_top, 480, -240);
    a.prev_scroll_x = sx;
    a.prev_top = top;
  } else {
    // Forgetting the last scroll when the band is lost keeps a reappearing band from reading as a
    // jump.
    a.prev_scroll_x = a.prev_top = -1;
  }
  // Without a band, enabled is false and both smoothers reset.
  a.out_x = camera_smoother(&a.smooth_x, found, dx);
  a.out_y = camera_smoother(&a.smooth_y, found, dy);
  cfd_glide_update(found, dx, dy);
  write_oam_log(f);
  write_scroll_log(f, sx, dx, top, dy);
}

void cfd_analysis_reset(bool power_on) {
  CfdAnalysis& a = cfd_analysis;
  if (power_on) {
    // A new machine: the capture is started again on its first frame.
    a.frame = 0;
    a.sprite_order = 0;
    a.capture_started = 0;
  }
  a.prev_scroll_x = a.prev_top = -1;
  // Configure before reset: reset keeps margin and ease, so the smoothers pick up the current
  // settings.
  cfd_smoother_configure(&a.smooth_x, cfd_live.margin, cfd_live.ease != 0);
  cfd_smoother_configure(&a.smooth_y, cfd_live.margin, cfd_live.ease != 0);
  cfd_smoother_reset(&a.smooth_x);
  cfd_smoother_reset(&a.smooth_y);
  a.out_x = a.out_y = 0;
  a.hud_fill = a.hud_pos = 0;
  a.steady_line = -1;
  // The band and the sprites of the frame the machine now holds (a loaded
  // state brings its line records and object memory): the next picture is
  // that frame's. No sprite seen before is any character's last step, so
  // nothing glides from where it was before the load.
  find_band(cfd_scroll_line);
  a.glide = CfdGlideFrame{};
  a.glide_prev = CfdGlideFrame{};
  // With glide_prev cleared, this call only records the current sprites and groups, which the next
  // frame matches against.
  cfd_glide_update(a.band_start >= 0, 0, 0);
}
