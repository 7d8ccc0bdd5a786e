/*
 * Draws the menu in software into a 32-bit pixel buffer. While the menu is closed only the message
 * box appears; while it is open the game is dimmed, then the panel, heading, scrolling rows, help
 * line, toast and message box are drawn in that order. Every size is a whole multiple of one scale
 * factor derived from the height, and every helper ends in fill, which clips to the surface. Text
 * uses a fixed-width bitmap font; bytes of 128 and above are skipped both when measuring and when
 * drawing, so measured widths match what is drawn.
 */
#include "frontend/menu_soft_renderer.h"

#include <algorithm>
#include <cstring>

#include "frontend/menu_font.h"
#include "frontend/menu_model.h"
#include "frontend/menu_palette.h"

namespace {

// Every pixel written gets this alpha byte, blended ones included.
constexpr uint32_t kOpaque = 0xFF000000u;

struct Surface {
  uint32_t* pixels;
  int width, height, stride;  // stride in bytes
  // The stride is in bytes and may exceed width * 4, so each row's address is computed bytewise.
  uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * stride); }
};

// Clips x, y, w, h to the surface; false when nothing is left.
bool clip(const Surface& s, int& x, int& y, int& w, int& h) {
  // The right and bottom edges are computed before left and top are clamped, so the off-surface
  // part is cut: x = -5, w = 10 on a 100-wide surface gives x = 0, w = 5.
  int x2 = std::min(x + w, s.width), y2 = std::min(y + h, s.height);
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = x2 - x;
  h = y2 - y;
  return w > 0 && h > 0;
}

void fill(const Surface& s, int x, int y, int w, int h, uint32_t rgb) {
  if (!clip(s, x, y, w, h)) return;
  const uint32_t c = kOpaque | (rgb & 0xFFFFFFu);
  for (int yy = y; yy < y + h; ++yy) std::fill_n(s.row(yy) + x, w, c);
}

void blend(const Surface& s, int x, int y, int w, int h, uint32_t rgb, int alpha) {
  // Full alpha is a plain fill; negative alpha is treated as 0, which leaves the colour but still
  // sets the pixel opaque.
  if (alpha >= 255) return fill(s, x, y, w, h, rgb);
  if (!clip(s, x, y, w, h)) return;
  const uint32_t a = static_cast<uint32_t>(std::max(alpha, 0)), keep = 255 - a;
  const uint32_t cr = a * ((rgb >> 16) & 0xFF), cg = a * ((rgb >> 8) & 0xFF), cb = a * (rgb & 0xFF);
  for (int yy = y; yy < y + h; ++yy) {
    uint32_t* p = s.row(yy) + x;
    for (int i = 0; i < w; ++i) {
      const uint32_t v = p[i];
      // Integer mix (a * src + (255 - a) * dst) / 255, truncated: a = 128, src 255, dst 0 gives
      // 32640 / 255 = 128.
      const uint32_t r = (cr + keep * ((v >> 16) & 0xFF)) / 255;
      const uint32_t g = (cg + keep * ((v >> 8) & 0xFF)) / 255;
      const uint32_t b = (cb + keep * (v & 0xFF)) / 255;
      p[i] = kOpaque | r << 16 | g << 8 | b;
    }
  }
}

// Four bars of thickness t drawn inward from the rectangle's edges; the corners are filled twice.
void outline(const Surface& s, int x, int y, int w, int h, int t, uint32_t rgb) {
  fill(s, x, y, w, t, rgb);
  fill(s, x, y + h - t, w, t, rgb);
  fill(s, x, y, t, h, rgb);
  fill(s, x + w - t, y, t, h, rgb);
}

// Counts only bytes below 128 because draw_text skips the others.
int text_width(const char* text, int scale) {
  int n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p < 128) ++n;
  return n * CYC_MENU_GLYPH_ADVANCE * scale;
}

int text_width(const char* text, size_t len, int scale) {
  int n = 0;
  for (size_t i = 0; i < len; ++i)
    if (static_cast<unsigned char>(text[i]) < 128) ++n;
  return n * CYC_MENU_GLYPH_ADVANCE * scale;
}

void draw_text(const Surface& s, int x, int y, int scale, uint32_t rgb, const char* text, size_t len, int right) {
  for (size_t i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 128) continue;
    // A glyph that would cross the right limit ends the whole string.
    if (x + CYC_MENU_GLYPH_W * scale > right) return;
    const uint64_t glyph = menu_font_glyph(c);
    for (int row = 0; row < CYC_MENU_GLYPH_H; ++row)
      for (int col = 0; col < CYC_MENU_GLYPH_W; ++col)
        if (menu_glyph_pixel(glyph, col, row)) fill(s, x + col * scale, y + row * scale, scale, scale, rgb);
    x += CYC_MENU_GLYPH_ADVANCE * scale;
  }
}

void draw_text(const Surface& s, int x, int y, int scale, uint32_t rgb, const char* text, int right) {
  draw_text(s, x, y, scale, rgb, text, std::strlen(text), right);
}

void draw_message_box(const CycMenuModel* m, const Surface& s, int sc) {
  struct Line {
    const char* text;
    size_t len;
    bool title;
  } lines[8];
  int count = 0;
  if (m->message_title[0]) lines[count++] = {m->message_title, std::strlen(m->message_title), true};
  for (const char* p = m->message_body; *p && count < 8;) {
    const char* end = std::strchr(p, '\n');
    const size_t len = end ? size_t(end - p) : std::strlen(p);
    lines[count++] = {p, len, false};
    if (!end) break;
    p = end + 1;  // a trailing break ends the loop without adding a line
  }
  if (count == 0) return;
  const CycMenuMessagePalette pal = menu_message_palette_for(m->config.console_id);
  int longest = 0;
  for (int i = 0; i < count; ++i) longest = std::max(longest, text_width(lines[i].text, lines[i].len, sc));
  // The longest line plus 4 * sc padding on each side, capped to leave one sc of margin on each
  // side: sc 2 and a 100-pixel line give 116.
  const int box_w = std::min(longest + 8 * sc, s.width - 2 * sc);
  // Each line takes 9 * sc, plus 6 * sc of padding; line i is drawn at 8 * sc + 9 * sc * i, which
  // is 4 * sc below the box top.
  const int box_x = (s.width - box_w) / 2, box_y = 4 * sc, box_h = count * 9 * sc + 6 * sc;
  blend(s, box_x, box_y, box_w, box_h, pal.box, static_cast<int>(230.0f * m->opacity));
  outline(s, box_x, box_y, box_w, box_h, std::max(1, sc / 2), pal.accent);
  for (int i = 0; i < count; ++i)
    draw_text(s, box_x + 4 * sc, 8 * sc + 9 * sc * i, sc, lines[i].title ? pal.accent : pal.text, lines[i].text,
              lines[i].len, box_x + box_w - 4 * sc);
}

}  // namespace

void menu_render(CycMenuModel* m, uint32_t* pixels, int width, int height, int stride_bytes) {
  // A stride smaller than one row of 4-byte pixels is rejected.
  if (!m || !pixels || width <= 0 || height <= 0 || stride_bytes < 4 * width) return;
  const Surface s{pixels, width, height, stride_bytes};
  // A whole scale factor with a minimum of 1: height 480 gives 2, height 200 gives 1.
  const int sc = height >= 224 ? height / 224 : 1;
  if (!m->open) {
    if (menu_has_message(m)) draw_message_box(m, s, sc);
    return;
  }
  const CycMenuPalette& pal = menu_palette_for(m->config.console_id);
  // 244 * sc wide, narrowed to keep at least 6 * sc free on each side.
  const int W = std::min(244 * sc, width - 12 * sc);
  const int x0 = (width - W) / 2, top = 6 * sc, panel_h = height - 12 * sc;
  const int x1 = x0 + W - 8 * sc, xl = x0 + 8 * sc;

  // The alpha grows with m->dim and is capped at 255, which sends a full dim through fill.
  blend(s, 0, 0, width, height, 0x000000, std::min(255, static_cast<int>(130.0f * m->dim / 0.5882353f)));
  blend(s, x0, top, W, panel_h, pal.panel, static_cast<int>(238.0f * m->opacity));
  outline(s, x0, top, W, panel_h, sc, pal.accent);

  // Heading: the title, and right of it the breadcrumb inside a folder or the subtitle.
  const char* title = m->config.title ? m->config.title : "Settings";
  char crumb[256];
  const char* second = m->config.subtitle ? m->config.subtitle : "";
  if (m->in_section && m->subpath[0]) {
    menu_breadcrumb(m, crumb, sizeof crumb);
    second = crumb;
  }
  draw_text(s, xl, 14 * sc, sc, pal.accent, title, x1);
  int shift = 0;
  if (second[0]) {
    const int second_w = text_width(second, sc);
    int y = 14 * sc;
    // When title, gap and second text don't fit, the second text drops to 24 * sc and shift moves
    // everything below down by 10 * sc.
    if (text_width(title, sc) + second_w + 4 * sc > W - 16 * sc) {
      y = 24 * sc;
      shift = 10 * sc;
    }
    draw_text(s, std::max(xl, x1 - second_w), y, sc, pal.muted, second, x1);
  }
  fill(s, xl, 30 * sc + shift, W - 16 * sc, sc, pal.line);

  // The list: sections on the section list, else the page's rows.
  const int first_y = 38 * sc + shift, pitch = 15 * sc;
  // Rows that fit between the first row and the footer at a 15 * sc pitch, at least 1.
  const int visible = std::max(1, (height - 34 * sc - first_y) / pitch);
  const uint64_t count = menu_visible_count(m), selected = menu_current_index(m);
  // Past the first page, the selected row is kept as the last visible one: 5 visible rows with row
  // 7 selected show rows 3 to 7.
  const uint64_t first = selected < uint64_t(visible) ? 0 : selected - visible + 1;
  const CycMenuItem* selected_item = nullptr;
  bool selected_folder = false;
  for (uint64_t i = first; i < count && i < first + visible; ++i) {
    const int y = first_y + int(i - first) * pitch;
    const bool is_selected = i == selected;
    // The highlight is drawn before the row lookup, so it stays even when the lookup fails.
    if (is_selected) fill(s, x0 + 4 * sc, y - 3 * sc, W - 8 * sc, pitch, pal.highlight);
    CycMenuRowInfo info;
    if (!menu_row_info(m, i, &info)) continue;
    if (is_selected) {
      selected_item = info.item;
      // Inside a section, a row without an item is a folder.
      selected_folder = m->in_section && !info.item;
    }
    if (info.item) {
      // The value is right-aligned at x1, and the label is clipped 8 * sc before it.
      const int value_x = x1 - text_width(info.value, sc);
      const bool lit = is_selected && info.enabled;
      draw_text(s, xl, y, sc, lit ? pal.text : pal.muted, info.label, value_x - 8 * sc);
      draw_text(s, value_x, y, sc, lit ? pal.accent : pal.muted, info.value, x1);
    } else {
      draw_text(s, xl, y, sc, is_selected ? pal.text : pal.muted, info.label, x1 - 12 * sc);
      draw_text(s, x1 - 5 * sc, y, sc, is_selected ? pal.accent : pal.muted, ">", x1);
    }
  }

  // The selected item's description replaces the default hints; on a folder, the open/back hints
  // appear instead.
  const char* help = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
  if (m->in_section && selected_item && selected_item->description && selected_item->description[0])
    help = selected_item->description;
  else if (selected_folder)
    help = "ENTER OPEN  ESC BACK";
  fill(s, xl, height - 38 * sc, W - 16 * sc, sc, pal.line);
  draw_text(s, xl, height - 31 * sc, sc, pal.muted, help, x1);

  if (m->toast_frames != 0) {
    // Right-aligned; a toast wider than the panel starts at its left edge.
    draw_text(s, std::max(xl, x1 - text_width(m->toast, sc)), height - 18 * sc, sc, pal.accent, m->toast, x1);
    // Counts down once per open frame drawn, so closed frames don't shorten the toast.
    --m->toast_frames;
  }
  // Drawn last so it sits over the panel.
  if (menu_has_message(m)) draw_message_box(m, s, sc);
}
