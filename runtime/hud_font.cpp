// 3x5 HUD font and text box.
#include "runtime/hud_font.h"

#include <cstring>
#include <initializer_list>

namespace {

// A character's position in this string is its row in kGlyphs; space has no entry and is handled
// by the caller.
const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.:/()=+!?,'";

// Five rows per glyph, top to bottom, each using only its low three bits, with value 4 as the
// leftmost column.
const uint8_t kGlyphs[48][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},                                    // 0-9
    {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4},  // A-F
    {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5}, {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7},  // G-L
    {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5}, {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5},  // M-R
    {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2}, {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5},  // S-X
    {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7},                                                                      // Y-Z
    {0, 0, 7, 0, 0}, {0, 0, 0, 0, 2}, {0, 2, 0, 2, 0}, {1, 1, 2, 4, 4}, {1, 2, 2, 2, 1}, {4, 2, 2, 2, 4},  // - . : / ( )
    {0, 7, 0, 7, 0}, {0, 2, 7, 2, 0}, {2, 2, 2, 0, 2}, {7, 1, 3, 0, 2}, {0, 0, 0, 2, 4}, {2, 2, 0, 0, 0},  // = + ! ? , '
};
// sizeof counts the terminating NUL, hence the minus one.
static_assert(sizeof kChars - 1 == 48, "one glyph per font character");

constexpr uint32_t kGold = 0xFFFFD25Au;
constexpr uint32_t kGrey = 0xFFE6E6E6u;

}  // namespace

const uint8_t* hud_glyph_rows(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // strchr would match the string's own terminator for c == 0 and give index 48, past the table,
  // so NUL is refused first.
  if (c == 0 || c == ' ') return nullptr;
  const char* p = std::strchr(kChars, c);
  return p ? kGlyphs[p - kChars] : nullptr;
}

int hud_draw_text(uint32_t* pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                  const char* text) {
  const uint32_t opaque = colour | 0xFF000000u;
  // The pen advances 4 * scale for every character, including spaces and characters without a
  // glyph, so text keeps its spacing; a null text draws nothing and returns x unchanged.
  for (const char* t = text; t && *t; ++t, x += 4 * scale) {
    const uint8_t* rows = hud_glyph_rows(*t);
    if (!rows) continue;
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c) {
        // 4 >> c picks the column bit: c = 0 gives 4, c = 1 gives 2 and c = 2 gives 1.
        if (!(rows[r] & (4 >> c))) continue;
        // Each font pixel becomes a scale x scale block, clipped pixel by pixel, so text partly
        // off the picture is cut rather than dropped.
        for (int py = y + r * scale; py < y + (r + 1) * scale; ++py) {
          if (py < 0 || py >= height) continue;
          for (int px = x + c * scale; px < x + (c + 1) * scale; ++px)
            if (px >= 0 && px < width) pixels[py * width + px] = opaque;
        }
      }
  }
  return x;
}

void cyc_hud_draw_box(uint32_t* pixels, int width, int height, const char* title, const char* body) {
  // At most eight lines, the title included; body lines past that are dropped.
  const char* line_start[8];
  int line_len[8];
  bool line_title[8];
  int n = 0;
  if (title && *title) {
    line_start[n] = title;
    line_len[n] = static_cast<int>(std::strlen(title));
    line_title[n++] = true;
  }
  if (body) {
    const char* p = body;
    while (*p && n < 8) {
      const char* e = std::strchr(p, '\n');
      const int len = e ? static_cast<int>(e - p) : static_cast<int>(std::strlen(p));
      line_start[n] = p;
      line_len[n] = len;
      line_title[n++] = false;
      // A trailing newline adds no empty line: the loop stops once p reaches the NUL.
      if (!e) break;
      p = e + 1;
    }
  }
  if (n == 0) return;
  int longest = 0;
  for (int i = 0; i < n; ++i)
    if (line_len[i] > longest) longest = line_len[i];

  // Three of the four columns of the last character plus margins: for a longest line of 10, inner
  // is 47, and on a 256-wide picture left = 104, right = 151 and text_x = 108.
  const int inner = 4 * longest + 7;
  int left, right, text_x;
  if (inner < width - 3) {
    left = (width - inner) / 2;
    right = left + inner;
    text_x = left + 4;
  } else {
    left = 2;
    right = width - 2;
    text_x = 6;
  }
  if (right > width) right = width;
  // Lines sit at rows 10 + 8i, each five rows tall; for two lines the bottom rule is at row 26.
  const int bottom = 8 * n + 10;
  if (height >= 7) {
    const int end = bottom + 1 < height ? bottom + 1 : height;
    for (int y = 6; y < end; ++y)
      for (int x = left; x < right; ++x) {
        const uint32_t p = pixels[y * width + x];
        // Each channel is dimmed to about a tenth and lifted, with more lift for blue: a channel
        // of 255 becomes 48 (blue 55), and a channel of 0 becomes 21 (blue 28).
        const uint32_t r = (((p >> 16) & 0xFF) * 27 + 5472) / 255;
        const uint32_t g = (((p >> 8) & 0xFF) * 27 + 5472) / 255;
        const uint32_t b = ((p & 0xFF) * 27 + 7296) / 255;
        pixels[y * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    for (int y : {6, bottom})
      if (y < height)
        for (int x = left; x < right; ++x) pixels[y * width + x] = kGold;
  }
  for (int i = 0; i < n; ++i) {
    char text[96];
    // Lines are not NUL-terminated inside body, so each one is copied to a buffer, cut to 95
    // characters, for hud_draw_text.
    const int len = line_len[i] < 95 ? line_len[i] : 95;
    std::memcpy(text, line_start[i], len);
    text[len] = 0;
    hud_draw_text(pixels, width, height, text_x, 8 * i + 10, 1, line_title[i] ? kGold : kGrey, text);
  }
}
