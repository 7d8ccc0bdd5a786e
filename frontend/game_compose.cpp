/*
 * Builds the picture the window shows for a 256 x 240 frame: whole-pixel crop and scale, the
 * scroll band shifted by the smoothers' sub-frame offset, and the band's sprites redrawn from a
 * layer or, for character glide, from tracked groups. Once per machine frame it captures the
 * sprite-free background and a sprite layer. Each present then fills g_out row by row, choosing
 * the plain picture, the shifted background or the layer per row, and lastly draws gliding sprites
 * on top. With nothing to change it returns null and the window shows the compositor's picture.
 */
#include "frontend/game_compose.h"

#include <cmath>
#include <cstring>

#include "core/ppu.h"
#include "frontend/game_analysis.h"
#include "frontend/game_settings.h"
#include "frontend/picture_queries.h"
#include "frontend/present_compositor.h"
#include "frontend/window_present.h"

namespace {

// Plain crops and scales; Layer shifts the band under the sprite layer; Glide shifts the band
// without sprites and draws tracked sprites over it.
enum ComposeMode { kPlain, kLayer, kGlide };

// All buffers are static and sized for the largest picture: composing never allocates.
uint32_t g_background[256 * 240];  // the frame without sprites
uint32_t g_layer_colour[256 * 240];
uint8_t g_layer_mark[256 * 240];  // 0 none, 1 in front of the background, 2 behind it
bool g_layer_valid = false;
// -1 never equals a frame count, so it forces the next compose to rebuild.
int64_t g_layer_frame = -1;
uint32_t g_out[CFD_MAX_OUT_W * CFD_MAX_OUT_H];
uint8_t g_behind[CFD_MAX_OUT_W * CFD_MAX_OUT_H];
uint8_t g_cover[CFD_MAX_OUT_W * CFD_MAX_OUT_H];
// Per output column: the unshifted source column, the column shifted by RX with floor division,
// and that clamped to 0..255.
int32_t g_col_plain[CFD_MAX_OUT_W], g_col_shifted[CFD_MAX_OUT_W], g_col_clamped[CFD_MAX_OUT_W];

// Rounds down, so output columns left of a shifted picture map to negative source columns:
// floor_div(-3, 2) is -2 where C++ division gives -1.
int32_t floor_div(int32_t a, int32_t b) {
  int32_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Every sprite on every band line, in the fixed order, with no per-line limit.
void build_unlimited_layer(int32_t first, int32_t end) {
  std::memset(g_layer_mark + first * 256, 0, static_cast<size_t>(end - first) * 256);
  const uint8_t* oam = cyc_present_oam();
  const bool forward = cfd_analysis.sprite_order != 0;
  for (int32_t line = first; line < end; ++line) {
    const uint8_t mask = cyc_present_line_mask(line);
    if (!(mask & 0x10)) continue;
    const bool left_hidden = !(mask & 0x04);
    for (int32_t k = 0; k < 64; ++k) {
      const uint8_t* e = oam + (forward ? k : 63 - k) * 4;
      uint8_t values[8];
      if (!cfd_sprite_row(e, line, values)) continue;
      const int32_t attr = e[2], x = e[3];
      for (int32_t p = 0; p < 8; ++p) {
        const int32_t col = x + p;
        if (col > 255) break;
        if ((left_hidden && col < 8) || values[p] == 0) continue;
        const size_t at = static_cast<size_t>(line) * 256 + col;
        if (g_layer_mark[at]) continue;
        g_layer_mark[at] = (attr & 0x20) ? 2 : 1;
        g_layer_colour[at] = cyc_present_palette_argb(16 + (attr & 3) * 4 + values[p]);
      }
    }
  }
}

void build_layer(const uint32_t* picture) {
  const CfdAnalysis& a = cfd_analysis;
  // A layer needs a band of more than seven lines and a successful background capture; it covers
  // lines band_start to band_end - 2.
  g_layer_valid = a.band_start >= 0 && a.band_end - a.band_start > 7 && cyc_background_to_argb(g_background);
  if (!g_layer_valid) return;
  const int32_t first = a.band_start, end = a.band_end - 1;
  if (cfd_live.no_sprite_limit) {
    build_unlimited_layer(first, end);
    return;
  }
  // The sprites exactly as the console drew them.
  cfd_sprite_redraw(first, end, false);
  const size_t from = static_cast<size_t>(first) * 256, count = static_cast<size_t>(end - first) * 256;
  std::memcpy(g_layer_mark + from, cfd_console_sprite_map + from, count);
  // Where the console drew a sprite, the compositor's picture holds that sprite's colour.
  std::memcpy(g_layer_colour + from, picture + from, count * sizeof(uint32_t));
}

// Tracked sprites drawn at their glide position, last collected first so the
// earlier ones in the fixed order cover the later ones.
void draw_glide(int32_t S, int32_t T, int32_t L, int32_t n, int32_t c, double ex, double ey) {
  const CfdAnalysis& a = cfd_analysis;
  const CfdGlideFrame& gf = a.glide;
  std::memset(g_cover, 0, static_cast<size_t>(n) * c);
  const bool tall = cyc_present_line_tall_sprites(a.band_start) != 0;
  const int32_t V = tall ? 16 : 8;
  const uint16_t table = cyc_present_line_sprite_table(a.band_start);
  // Example: band_start 40, band_end 200, T 8, S 2 give rows 64 up to 382.
  const int32_t row_lo = S * a.band_start - S * T > 0 ? S * a.band_start - S * T : 0;
  const int32_t row_hi = S * (a.band_end - 1) - S * T < c ? S * (a.band_end - 1) - S * T : c;
  const double fraction = cfd_present_fraction;
  for (int32_t i = gf.sprite_count - 1; i >= 0; --i) {
    const CfdGlideSprite& s = gf.sprites[i];
    const CfdGlideGroup& G = gf.groups[s.group];
    // The weight is 1 just after a move, 0.5 a frame later and 0 after two, stepped by the present
    // fraction; inactive groups get none. The sprite is drawn back by weight times offset, so it
    // leaves from where it was and reaches its place as the weight fades.
    const double g = G.active ? std::fmax(1.0 - (G.age + fraction) * 0.5, 0.0) : 0.0;
    const int32_t x0 = static_cast<int32_t>(std::lround((ex - g * G.offset_x) * S)) + S * s.x - S * L;
    const int32_t y0 = static_cast<int32_t>(std::lround((ey - g * G.offset_y) * S)) + S * (s.y + 1) - S * T;
    const bool behind = (s.attr & 0x20) != 0;
    const uint32_t palette = 16 + (s.attr & 3) * 4;
    for (int32_t r = 1; r <= V; ++r) {
      uint8_t values[8];
      cfd_sprite_pattern_row(s.tile, s.attr, r - 1, tall, table, values);
      for (int32_t p = 0; p < 8; ++p) {
        const uint32_t value = values[p];
        if (!value) continue;
        const uint32_t colour = cyc_present_palette_argb(palette + value);
        for (int32_t oy = y0 + (r - 1) * S; oy < y0 + r * S; ++oy) {
          if (oy < row_lo || oy >= row_hi) continue;
          for (int32_t ox = x0 + p * S; ox < x0 + (p + 1) * S; ++ox) {
            if (ox < 0 || ox >= n) continue;
            const size_t at = static_cast<size_t>(oy) * n + ox;
            if (g_cover[at]) continue;
            g_cover[at] = 1;
            // g_behind holds the shifted background's opacity for the band rows, so
            // behind-priority pixels show only over transparent scenery.
            if (!behind || !g_behind[at]) g_out[at] = colour;
          }
        }
      }
    }
  }
}

// No picture of the module's own: the window shows the compositor's.
const uint32_t* plain() {
  cyc_win_set_module_geometry(0, 0, 0);
  return nullptr;
}

}  // namespace

// Runs on every present; the layer is rebuilt only when the analysis frame changes, so repeated
// presents of one machine frame only redo the row fill.
const uint32_t* compose_picture_hook(void* user, int32_t* width, int32_t* height) {
  int32_t pw = 0, ph = 0;
  const uint32_t* picture = cyc_present_compose(&pw, &ph);
  if (!picture || pw != 256 || ph != 240) return plain();  // widescreen: the compositor's picture as it is
  const CfdAnalysis& a = cfd_analysis;
  if (a.frame != g_layer_frame) {
    g_layer_frame = a.frame;
    build_layer(picture);
  }

  const CfdSettings& s = cfd_live;
  const int32_t S = s.present_scale < 1 ? 1 : s.present_scale > CFD_MAX_SCALE ? CFD_MAX_SCALE : s.present_scale;
  int32_t T = s.crop_top, B = s.crop_bottom, L = s.crop_left, R = s.crop_right;
  double ex = 0, ey = 0;
  const bool smoothing = s.smooth == 1 || s.smooth == 2;
  if (smoothing) {
    // The picture is cropped by the margin more so the shifted band never shows its edge.
    const int32_t m = s.margin;
    L += m;
    R += m;
    T += m;
    const double f = cfd_present_fraction;
    // The offset is moved on between machine frames by taking away the expected motion times the
    // present fraction, then clamped to the margin the extra crop hides.
    ex = a.smooth_x.raw_offset - a.smooth_x.next_motion * f;
    ey = a.smooth_y.raw_offset - a.smooth_y.next_motion * f;
    ex = ex < -m ? -m : ex > m ? m : ex;
    ey = ey < -m ? -m : ey > m ? m : ey;
  }
  // The shift is rounded to output pixels, so at scale 3 the band moves in thirds of a console
  // pixel.
  const int32_t RX = static_cast<int32_t>(std::lround(S * ex)), RY = static_cast<int32_t>(std::lround(S * ey));
  const bool hud_fix = s.hud_fix && a.steady_line >= a.band_end;

  // Glide takes precedence when tracking is valid; the layer is needed only if the band moves, the
  // limit is lifted or the split is held; otherwise an uncropped scale-1 picture is the
  // compositor's own.
  ComposeMode mode = kPlain;
  if (s.char_glide && a.glide.valid && g_layer_valid) mode = kGlide;
  else if (g_layer_valid && (RX || RY || s.no_sprite_limit || hud_fix)) mode = kLayer;
  else if (T == 0 && B == 0 && L == 0 && R == 0 && S == 1) return plain();

  // Example: crops of 8 left and right at scale 2 give 480 columns.
  const int32_t n = (256 - L - R) * S, c = (240 - T - B) * S;
  if (n <= 0 || c <= 0) return plain();
  const int32_t split = hud_fix ? a.steady_line : a.band_end;

  for (int32_t i = 0; i < n; ++i) {
    g_col_plain[i] = (L * S + i) / S;
    g_col_shifted[i] = floor_div(L * S + i - RX, S);
    g_col_clamped[i] = g_col_shifted[i] < 0 ? 0 : g_col_shifted[i] > 255 ? 255 : g_col_shifted[i];
  }
  const uint8_t* bg_opaque = cyc_ppu_bg_opaque_map();
  for (int32_t k = 0; k < c; ++k) {
    uint32_t* out = g_out + static_cast<size_t>(k) * n;
    // D is the console line this output row shows; rows above the band or below the split are
    // copied unshifted.
    const int32_t D = (T * S + k) / S;
    if (mode == kPlain || D < a.band_start || D > split - 1) {
      const uint32_t* src = picture + D * 256;
      for (int32_t i = 0; i < n; ++i) out[i] = src[g_col_plain[i]];
      continue;
    }
    const int32_t F = floor_div(T * S + k - RY, S);
    // The shifted row is clamped to the layer lines, band_start to band_end - 2, so a shift past
    // the band's edge repeats its edge line.
    const int32_t line = F < a.band_start ? a.band_start : (F < a.band_end - 2 ? F : a.band_end - 2);
    const bool in_band = F >= a.band_start && F <= a.band_end - 2;
    // Layer sprites appear only on layer lines, and in mode 2 only where the shifted row stays in
    // the band; glide mode never takes them from the layer.
    const bool sprites = mode == kLayer && D <= a.band_end - 2 && (s.smooth != 2 || in_band);
    const uint32_t* bg = g_background + line * 256;
    if (!sprites) {
      for (int32_t i = 0; i < n; ++i) out[i] = bg[g_col_clamped[i]];
      if (mode == kGlide) {
        uint8_t* behind = g_behind + static_cast<size_t>(k) * n;
        const uint8_t* opaque = bg_opaque + line * 256;
        // draw_glide reads these flags to keep behind-priority sprites under opaque scenery.
        for (int32_t i = 0; i < n; ++i) behind[i] = opaque[g_col_clamped[i]];
      }
      continue;
    }
    if (s.smooth != 2) {
      // Sprites stay where the console put them; only the scenery moves.
      const uint8_t* mark = g_layer_mark + D * 256;
      const uint32_t* colour = g_layer_colour + D * 256;
      const uint8_t* opaque = bg_opaque + line * 256;
      for (int32_t i = 0; i < n; ++i) {
        const int32_t pc = g_col_plain[i], cc = g_col_clamped[i];
        out[i] = bg[cc];
        // Mark 2 is a behind-priority sprite, shown only where the shifted background is
        // transparent.
        if (mark[pc] == 1 || (mark[pc] == 2 && !opaque[cc])) out[i] = colour[pc];
      }
    } else {
      // Sprites move with the scenery.
      const uint32_t* bgf = g_background + F * 256;
      const uint8_t* mark = g_layer_mark + F * 256;
      const uint32_t* colour = g_layer_colour + F * 256;
      const uint8_t* opaque = bg_opaque + F * 256;
      for (int32_t i = 0; i < n; ++i) {
        out[i] = bgf[g_col_clamped[i]];
        const int32_t sc = g_col_shifted[i];
        // Columns shifted off the picture keep the clamped background and get no sprite.
        if (sc < 0 || sc > 255) continue;
        if (mark[sc] == 1 || (mark[sc] == 2 && !opaque[sc])) out[i] = colour[sc];
      }
    }
  }
  if (mode == kGlide) draw_glide(S, T, L, n, c, ex, ey);
  // The window sizes and scales the picture in console pixels of S x S.
  cyc_win_set_module_geometry(L, T, S);
  if (width) *width = n;
  if (height) *height = c;
  return g_out;
}

void cfd_compose_forget_layer() {
  // The next compose rebuilds the layer whatever the frame count.
  g_layer_valid = false;
  g_layer_frame = -1;
}
