// Chat overlay: records, commands, the RAM-effect step and the panel renderer.
#include "frontend/chat_overlay.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "frontend/command_server.h"
#include "runtime/state/mod.h"
#include "runtime/files/utf8_cut.h"

namespace {

// The public-domain font8x8_basic glyphs for characters 32..126: one byte per
// row, top first, bit 0 the leftmost pixel.
const uint8_t kFont[95][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x18, 0x3C, 0x3C, 0x18, 0x18, 0x00, 0x18, 0x00},
    {0x36, 0x36, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x36, 0x36, 0x7F, 0x36, 0x7F, 0x36, 0x36, 0x00},
    {0x0C, 0x3E, 0x03, 0x1E, 0x30, 0x1F, 0x0C, 0x00}, {0x00, 0x63, 0x33, 0x18, 0x0C, 0x66, 0x63, 0x00},
    {0x1C, 0x36, 0x1C, 0x6E, 0x3B, 0x33, 0x6E, 0x00}, {0x06, 0x06, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x18, 0x0C, 0x06, 0x06, 0x06, 0x0C, 0x18, 0x00}, {0x06, 0x0C, 0x18, 0x18, 0x18, 0x0C, 0x06, 0x00},
    {0x00, 0x66, 0x3C, 0xFF, 0x3C, 0x66, 0x00, 0x00}, {0x00, 0x0C, 0x0C, 0x3F, 0x0C, 0x0C, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x06}, {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C, 0x00}, {0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x01, 0x00},
    {0x3E, 0x63, 0x73, 0x7B, 0x6F, 0x67, 0x3E, 0x00}, {0x0C, 0x0E, 0x0C, 0x0C, 0x0C, 0x0C, 0x3F, 0x00},
    {0x1E, 0x33, 0x30, 0x1C, 0x06, 0x33, 0x3F, 0x00}, {0x1E, 0x33, 0x30, 0x1C, 0x30, 0x33, 0x1E, 0x00},
    {0x38, 0x3C, 0x36, 0x33, 0x7F, 0x30, 0x78, 0x00}, {0x3F, 0x03, 0x1F, 0x30, 0x30, 0x33, 0x1E, 0x00},
    {0x1C, 0x06, 0x03, 0x1F, 0x33, 0x33, 0x1E, 0x00}, {0x3F, 0x33, 0x30, 0x18, 0x0C, 0x0C, 0x0C, 0x00},
    {0x1E, 0x33, 0x33, 0x1E, 0x33, 0x33, 0x1E, 0x00}, {0x1E, 0x33, 0x33, 0x3E, 0x30, 0x18, 0x0E, 0x00},
    {0x00, 0x0C, 0x0C, 0x00, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x00, 0x0C, 0x0C, 0x06},
    {0x18, 0x0C, 0x06, 0x03, 0x06, 0x0C, 0x18, 0x00}, {0x00, 0x00, 0x3F, 0x00, 0x00, 0x3F, 0x00, 0x00},
    {0x06, 0x0C, 0x18, 0x30, 0x18, 0x0C, 0x06, 0x00}, {0x1E, 0x33, 0x30, 0x18, 0x0C, 0x00, 0x0C, 0x00},
    {0x3E, 0x63, 0x7B, 0x7B, 0x7B, 0x03, 0x1E, 0x00}, {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00},
    {0x3F, 0x66, 0x66, 0x3E, 0x66, 0x66, 0x3F, 0x00}, {0x3C, 0x66, 0x03, 0x03, 0x03, 0x66, 0x3C, 0x00},
    {0x1F, 0x36, 0x66, 0x66, 0x66, 0x36, 0x1F, 0x00}, {0x7F, 0x46, 0x16, 0x1E, 0x16, 0x46, 0x7F, 0x00},
    {0x7F, 0x46, 0x16, 0x1E, 0x16, 0x06, 0x0F, 0x00}, {0x3C, 0x66, 0x03, 0x03, 0x73, 0x66, 0x7C, 0x00},
    {0x33, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x33, 0x00}, {0x1E, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x1E, 0x00},
    {0x78, 0x30, 0x30, 0x30, 0x33, 0x33, 0x1E, 0x00}, {0x67, 0x66, 0x36, 0x1E, 0x36, 0x66, 0x67, 0x00},
    {0x0F, 0x06, 0x06, 0x06, 0x46, 0x66, 0x7F, 0x00}, {0x63, 0x77, 0x7F, 0x7F, 0x6B, 0x63, 0x63, 0x00},
    {0x63, 0x67, 0x6F, 0x7B, 0x73, 0x63, 0x63, 0x00}, {0x1C, 0x36, 0x63, 0x63, 0x63, 0x36, 0x1C, 0x00},
    {0x3F, 0x66, 0x66, 0x3E, 0x06, 0x06, 0x0F, 0x00}, {0x1E, 0x33, 0x33, 0x33, 0x3B, 0x1E, 0x38, 0x00},
    {0x3F, 0x66, 0x66, 0x3E, 0x36, 0x66, 0x67, 0x00}, {0x1E, 0x33, 0x07, 0x0E, 0x38, 0x33, 0x1E, 0x00},
    {0x3F, 0x2D, 0x0C, 0x0C, 0x0C, 0x0C, 0x1E, 0x00}, {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x3F, 0x00},
    {0x33, 0x33, 0x33, 0x33, 0x33, 0x1E, 0x0C, 0x00}, {0x63, 0x63, 0x63, 0x6B, 0x7F, 0x77, 0x63, 0x00},
    {0x63, 0x63, 0x36, 0x1C, 0x1C, 0x36, 0x63, 0x00}, {0x33, 0x33, 0x33, 0x1E, 0x0C, 0x0C, 0x1E, 0x00},
    {0x7F, 0x63, 0x31, 0x18, 0x4C, 0x66, 0x7F, 0x00}, {0x1E, 0x06, 0x06, 0x06, 0x06, 0x06, 0x1E, 0x00},
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0x40, 0x00}, {0x1E, 0x18, 0x18, 0x18, 0x18, 0x18, 0x1E, 0x00},
    {0x08, 0x1C, 0x36, 0x63, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},
    {0x0C, 0x0C, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x1E, 0x30, 0x3E, 0x33, 0x6E, 0x00},
    {0x07, 0x06, 0x06, 0x3E, 0x66, 0x66, 0x3B, 0x00}, {0x00, 0x00, 0x1E, 0x33, 0x03, 0x33, 0x1E, 0x00},
    {0x38, 0x30, 0x30, 0x3E, 0x33, 0x33, 0x6E, 0x00}, {0x00, 0x00, 0x1E, 0x33, 0x3F, 0x03, 0x1E, 0x00},
    {0x1C, 0x36, 0x06, 0x0F, 0x06, 0x06, 0x0F, 0x00}, {0x00, 0x00, 0x6E, 0x33, 0x33, 0x3E, 0x30, 0x1F},
    {0x07, 0x06, 0x36, 0x6E, 0x66, 0x66, 0x67, 0x00}, {0x0C, 0x00, 0x0E, 0x0C, 0x0C, 0x0C, 0x1E, 0x00},
    {0x30, 0x00, 0x30, 0x30, 0x30, 0x33, 0x33, 0x1E}, {0x07, 0x06, 0x66, 0x36, 0x1E, 0x36, 0x67, 0x00},
    {0x0E, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x1E, 0x00}, {0x00, 0x00, 0x33, 0x7F, 0x7F, 0x6B, 0x63, 0x00},
    {0x00, 0x00, 0x1F, 0x33, 0x33, 0x33, 0x33, 0x00}, {0x00, 0x00, 0x1E, 0x33, 0x33, 0x33, 0x1E, 0x00},
    {0x00, 0x00, 0x3B, 0x66, 0x66, 0x3E, 0x06, 0x0F}, {0x00, 0x00, 0x6E, 0x33, 0x33, 0x3E, 0x30, 0x78},
    {0x00, 0x00, 0x3B, 0x6E, 0x66, 0x06, 0x0F, 0x00}, {0x00, 0x00, 0x3E, 0x03, 0x1E, 0x30, 0x1F, 0x00},
    {0x08, 0x0C, 0x3E, 0x0C, 0x0C, 0x2C, 0x18, 0x00}, {0x00, 0x00, 0x33, 0x33, 0x33, 0x33, 0x6E, 0x00},
    {0x00, 0x00, 0x33, 0x33, 0x33, 0x1E, 0x0C, 0x00}, {0x00, 0x00, 0x63, 0x6B, 0x7F, 0x7F, 0x36, 0x00},
    {0x00, 0x00, 0x63, 0x36, 0x1C, 0x36, 0x63, 0x00}, {0x00, 0x00, 0x33, 0x33, 0x33, 0x3E, 0x30, 0x1F},
    {0x00, 0x00, 0x3F, 0x19, 0x0C, 0x26, 0x3F, 0x00}, {0x38, 0x0C, 0x0C, 0x07, 0x0C, 0x0C, 0x38, 0x00},
    {0x18, 0x18, 0x18, 0x00, 0x18, 0x18, 0x18, 0x00}, {0x07, 0x0C, 0x0C, 0x38, 0x0C, 0x0C, 0x07, 0x00},
    {0x6E, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

// The one reply every content command gets from handle_refused.
constexpr const char* kRefusal = "Enable Twitch chat and effects in Mods first";
// In field order show, right, top, offset, lines, ms, scale: shown, left edge, anchored at the
// bottom, 3% offset, 8 lines, 20000 ms, scale 0. cyc_chat_reset_for_tests restores it;
// handle_clear does not touch the panel.
constexpr CycChatPanel kPanelDefaults{1, 0, 0, 3, 8, 20000, 0};

// lines is a ring: head is the newest slot and count grows to CYC_CHAT_LINES, then stays there.
// Older lines are reached as (head - i + CYC_CHAT_LINES) % CYC_CHAT_LINES for i counting up from
// 0.
struct ChatState {
  CycChatLine lines[CYC_CHAT_LINES];
  int32_t head;   // index of the newest line
  int32_t count;
  uint32_t banner_start;
  uint32_t banner_ms;  // 0: no banner
  CycChatPadEffect pad[CYC_CHAT_PAD_EFFECTS];
  CycChatRamEffect ram[CYC_CHAT_RAM_EFFECTS];
  CycChatPanel panel;
  CycChatSurface surface;
};

// The only chat state. It starts with no lines, no active effects, the default panel and no
// surface.
ChatState g_chat{{}, 0, 0, 0, 0, {}, {}, kPanelDefaults, {nullptr, 0, 0}};

uint32_t now_ms() { return SDL_GetTicks(); }

// Unsigned subtraction keeps the test right across the 32-bit tick wrap. For example, start
// 4294967000 and now 200 give 496. A start later than now gives a huge difference, so that line is
// not showing.
bool line_showing(const CycChatLine& l, uint32_t now) { return now - l.start_ms < l.duration_ms; }

// Value-initialising each slot clears active along with every other field.
void clear_effects() {
  for (CycChatPadEffect& e : g_chat.pad) e = CycChatPadEffect{};
  for (CycChatRamEffect& e : g_chat.ram) e = CycChatRamEffect{};
}

const uint8_t* glyph(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Bytes outside 32..126 draw as '?'. This includes each byte of a multibyte UTF-8 character,
  // since the byte is read as unsigned.
  return kFont[u >= 32 && u <= 126 ? u - 32 : '?' - 32];
}

// Paints one pixel of colour with alpha a over the surface.
void blend(int32_t x, int32_t y, uint32_t color, int32_t a) {
  CycChatSurface& s = g_chat.surface;
  // No surface, a non-positive alpha or a point off the surface paints nothing, so callers may
  // draw partly or wholly off-screen.
  if (!s.pixels || a <= 0 || x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  uint32_t& dst = s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)];
  uint32_t da = dst >> 24;
  // An opaque source or a fully transparent destination is written straight, with alpha capped at
  // 255.
  if (a > 254 || da == 0) {
    dst = (static_cast<uint32_t>(a > 255 ? 255 : a) << 24) | (color & 0xFFFFFF);
    return;
  }
  uint32_t ua = static_cast<uint32_t>(a);
  // Source-over alpha: a=128 over da=128 gives 128 + 127*128/255 = 191. out_a is at least a, which
  // is at least 1, so the division below never divides by zero.
  uint32_t out_a = ua + (255 - ua) * da / 255;
  uint32_t out = out_a << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t src = (color >> shift) & 0xFF;
    uint32_t dc = (dst >> shift) & 0xFF;
    // Shifts 0, 8 and 16 cover the three colour bytes of 0xRRGGBB. Each channel mixes source and
    // destination by their coverage, then divides by out_a to give unpremultiplied colour; the cap
    // absorbs rounding.
    uint32_t ch = (ua * src + dc * da * (255 - ua) / 255) / out_a;
    out |= (ch > 255 ? 255 : ch) << shift;
  }
  dst = out;
}

// Every pixel goes through blend, so clipping is per pixel; a width or height of 0 or less paints
// nothing.
void fill_box(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color, int32_t a) {
  for (int32_t j = 0; j < h; j++)
    for (int32_t i = 0; i < w; i++) blend(x + i, y + j, color, a);
}

// One wrapped row of a message. message indexes both the ring and the per-slot text buffer in
// cyc_chat_draw_panel.
struct DisplayLine {
  int32_t message;  // ring index of the message it belongs to
  int32_t first;    // offset into the message's text
  int32_t length;
  int32_t name_chars;  // leading characters drawn in the line's colour
  int32_t alpha;
};

// With a user the text reads "USER: TEXT"; a system line is its text alone.
void compose_text(const CycChatLine& l, char* out, size_t size) {
  if (l.user[0])
    cyc_utf8_format(out, size, "%s: %s", l.user, l.text);
  else
    cyc_utf8_copy(out, size, l.text);
}

// Splits text into display lines of at most n characters, breaking at the last
// space past the middle where there is one; returns the count.
int32_t wrap(const char* text, int32_t n, int32_t* starts, int32_t* lengths, int32_t max_lines) {
  // Lengths and n are counted in bytes, and each byte is later drawn as one 8-pixel glyph.
  int32_t len = static_cast<int32_t>(std::strlen(text));
  int32_t pos = 0, count = 0;
  while (pos < len && count < max_lines) {
    int32_t take = len - pos;
    if (take > n) {
      // Never inside a character; one longer than a line goes whole.
      take = int32_t(cyc_utf8_fit(text + pos, size_t(len - pos), size_t(n)));
      // A fit of zero is retried with a 4-byte allowance, then forced to one byte, so pos always
      // advances and the loop ends.
      if (take == 0) take = int32_t(cyc_utf8_fit(text + pos, size_t(len - pos), 4));
      if (take == 0) take = 1;
      // k starts at take, so the byte just past the row is tested first. For "hello world this is"
      // with n=16, text[16] is a space, so the row is "hello world this" and the space is skipped
      // below. Spaces at or before n/2 are never used.
      for (int32_t k = take; k > n / 2; k--) {
        if (pos + k < len && text[pos + k] == ' ') {
          take = k;
          break;
        }
      }
    }
    // At most max_lines rows are produced; text past them is not shown.
    starts[count] = pos;
    lengths[count] = take;
    count++;
    pos += take;
    while (pos < len && text[pos] == ' ') pos++;
  }
  return count;
}

// Every content command ends here, changing nothing and answering with kRefusal.
void handle_refused(int32_t id, char* line) { qa_reply_error(id, kRefusal); }

void handle_config(int32_t id, char* line) {
  CycChatPanel& p = g_chat.panel;
  // Out-of-range numbers are clamped; ones that are not whole numbers change nothing.
  int64_t lines = p.lines, ms = p.ms, scale = p.scale, offset = p.offset;
  // The reads land in locals, so a bad key stops the command before any panel field changes.
  if (qa_read_int(line, "lines", &lines) == CYC_QA_INT_BAD || qa_read_int(line, "ms", &ms) == CYC_QA_INT_BAD ||
      qa_read_int(line, "scale", &scale) == CYC_QA_INT_BAD || qa_read_int(line, "offset", &offset) == CYC_QA_INT_BAD) {
    qa_reply_error(id, "chat_config: lines, ms, scale and offset are whole numbers");
    return;
  }
  uint8_t show = p.show;
  qa_get_bool(line, "show", &show);  // one that is no boolean never reaches here
  p.show = show;
  char word[16];
  // A side or valign that is present but not exactly "right" or "top" selects left or bottom.
  if (qa_get_string(line, "side", word, sizeof word)) p.right = std::strcmp(word, "right") == 0;
  if (qa_get_string(line, "valign", word, sizeof word)) p.top = std::strcmp(word, "top") == 0;
  p.lines = static_cast<int32_t>(lines < 1 ? 1 : lines > 16 ? 16 : lines);
  p.ms = static_cast<uint32_t>(ms < 500 ? 500 : ms > 600000 ? 600000 : ms);
  p.scale = static_cast<int32_t>(scale < 0 ? 0 : scale > 8 ? 8 : scale);
  p.offset = static_cast<int32_t>(offset < 0 ? 0 : offset > 80 ? 80 : offset);
  // The reply echoes the stored, clamped values, so the client sees what took effect.
  char payload[192];
  std::snprintf(payload, sizeof payload,
                "\"show\":%s,\"side\":\"%s\",\"valign\":\"%s\",\"offset\":%d,\"lines\":%d,\"ms\":%u,\"scale\":%d",
                p.show ? "true" : "false", p.right ? "right" : "left", p.top ? "top" : "bottom", p.offset, p.lines,
                p.ms, p.scale);
  qa_reply_ok(id, payload);
}

// Only count and head are reset; the old text stays in the array but can no longer be reached.
// Panel settings are kept.
void handle_clear(int32_t id, char* line) {
  g_chat.head = g_chat.count = 0;
  g_chat.banner_ms = 0;
  clear_effects();
  qa_reply_ok(id, nullptr);
}

// Walks the ring newest first and counts only the lines still inside their duration. enabled is
// always reported false.
void handle_state(int32_t id, char* line) {
  uint32_t now = now_ms();
  int32_t messages = 0;
  for (int32_t i = 0; i < g_chat.count; i++) {
    const CycChatLine& l = g_chat.lines[(g_chat.head - i + CYC_CHAT_LINES) % CYC_CHAT_LINES];
    if (line_showing(l, now)) messages++;
  }
  int32_t pads = 0, rams = 0;
  for (const CycChatPadEffect& e : g_chat.pad) pads += e.active ? 1 : 0;
  for (const CycChatRamEffect& e : g_chat.ram) rams += e.active ? 1 : 0;
  // The banner uses the same wrap-safe test as chat lines, plus a banner_ms of 0 meaning none.
  bool banner = g_chat.banner_ms != 0 && now - g_chat.banner_start < g_chat.banner_ms;
  char payload[192];
  std::snprintf(payload, sizeof payload,
                "\"enabled\":false,\"messages\":%d,\"banner\":%s,\"pad_effects\":%d,\"ram_effects\":%d,\"show\":%s",
                messages, banner ? "true" : "false", pads, rams, g_chat.panel.show ? "true" : "false");
  qa_reply_ok(id, payload);
}

}  // namespace

// The six content commands share handle_refused. Only chat_config is registered with a list of key
// types.
void cyc_chat_register_commands() {
  qa_register_command("chat", "a chat line over the game: user, text, color (RRGGBB), ms", handle_refused);
  qa_register_command("chat_banner", "a big line across the picture: text, color, ms", handle_refused);
  qa_register_command("chat_poll",
                      "a poll over the game: title, options a|b|c, votes 1|0|2, ms, countdown, winner, y (%)",
                      handle_refused);
  qa_register_command("chat_pad", "player 1 input effect: buttons, mode press|tap|block|invert, frames, label",
                      handle_refused);
  qa_register_command("chat_ram", "RAM effect: addr, set|add|or|and, min, max, frames, every, if_addr, if_eq, label",
                      handle_refused);
  qa_register_command("chat_call", "run a routine of the program now and keep its RAM effects: addr, a, x, y",
                      handle_refused);
  qa_register_command("chat_config",
                      "the chat panel: show, side left|right, valign top|bottom, offset (% of height), lines, ms, scale",
                      handle_config,
                      "show:boolean side:string valign:string lines:integer ms:integer scale:integer offset:integer");
  qa_register_command("chat_clear", "drop chat lines, the banner and every chat effect", handle_clear);
  qa_register_command("chat_state", "chat lines up, banner, active effects", handle_state);
}

// Returns the pad unchanged, but clears every pad and RAM effect on each call. Effects put in with
// cyc_chat_set_effects_for_tests last only until the next call.
uint8_t cyc_chat_filter_pad(uint8_t pad) {
  clear_effects();
  return pad;
}

void cyc_chat_draw() {}

// An if_address of 0 or more makes the effect conditional. An address above 0xFFFF, a failed peek
// or a byte other than if_value writes nothing.
void cyc_chat_apply_ram_effect(const CycChatRamEffect& e) {
  if (e.if_address >= 0) {
    uint8_t b = 0;
    if (e.if_address > 0xFFFF || !cyc_mod_peek_into(static_cast<uint16_t>(e.if_address), &b) || b != e.if_value)
      return;
  }
  int32_t c = cyc_mod_peek(e.address);
  int32_t v = c;
  switch (e.mode) {
    case CYC_CHAT_RAM_SET: v = e.value; break;
    // Only add is clamped to min..max; for example, 250 + 10 with max 255 writes 255.
    case CYC_CHAT_RAM_ADD:
      v = c + e.value;
      if (v < e.min) v = e.min;
      if (v > e.max) v = e.max;
      break;
    case CYC_CHAT_RAM_OR: v = c | e.value; break;
    case CYC_CHAT_RAM_AND: v = c & e.value; break;
    // An unknown mode writes nothing.
    default: return;
  }
  // Only the low 8 bits are written, so set 300 writes 44, and the results of or and and are cut
  // the same way.
  cyc_mod_write_ram(e.address, static_cast<uint8_t>(v));
}

void cyc_chat_draw_glyph(int32_t x, int32_t y, char c, uint32_t color, int32_t alpha) {
  if (alpha <= 0) return;
  const uint8_t* rows = glyph(c);
  // Bit i of row j paints pixel (x + i, y + j).
  for (int32_t j = 0; j < 8; j++)
    for (int32_t i = 0; i < 8; i++)
      if (rows[j] & (1u << i)) blend(x + i, y + j, color, alpha);
}

// Each set bit becomes a scale × scale box, always black, so the glyph spans 8 × scale pixels; a
// scale of 0 or less draws nothing.
void cyc_chat_draw_glyph_scaled(int32_t x, int32_t y, int32_t scale, char c, int32_t alpha) {
  if (alpha <= 0 || scale <= 0) return;
  const uint8_t* rows = glyph(c);
  for (int32_t j = 0; j < 8; j++)
    for (int32_t i = 0; i < 8; i++)
      if (rows[j] & (1u << i)) fill_box(x + i * scale, y + j * scale, scale, scale, 0x000000, alpha);
}

void cyc_chat_draw_text(int32_t x, int32_t y, const char* text, int32_t length, uint32_t color, int32_t alpha) {
  // Stops at length or at a NUL, whichever comes first. Glyphs sit 8 pixels apart.
  for (int32_t k = 0; k < length && text[k]; k++) {
    // The shadow, one pixel right and down at three quarters of the alpha (191 at 255), is drawn
    // first so the coloured glyph covers it.
    cyc_chat_draw_glyph(x + k * 8 + 1, y + 1, text[k], 0x000000, alpha * 3 / 4);
    cyc_chat_draw_glyph(x + k * 8, y, text[k], color, alpha);
  }
}

void cyc_chat_draw_panel(uint32_t now, int32_t width, int32_t height) {
  const CycChatPanel& p = g_chat.panel;
  // Characters per row: 16 below 320 pixels wide, otherwise width / 20 up to 48. For example, 640
  // gives 32 and 1280 gives 48.
  int32_t n = width < 320 ? 16 : (width / 20 < 48 ? width / 20 : 48);
  // Indexed by ring slot, so each message is composed once into its own buffer; 32 + 2 + 256
  // leaves room for the user, ": " and the text.
  char texts[CYC_CHAT_LINES][32 + 2 + 256];
  DisplayLine shown[16];
  int32_t shown_count = 0;  // collected newest first
  // Walks messages newest first and stops once p.lines rows are collected, so older messages lose
  // rows first.
  for (int32_t i = 0; i < g_chat.count && shown_count < p.lines; i++) {
    int32_t index = (g_chat.head - i + CYC_CHAT_LINES) % CYC_CHAT_LINES;
    const CycChatLine& l = g_chat.lines[index];
    if (!line_showing(l, now)) continue;
    uint32_t remaining = l.duration_ms - (now - l.start_ms);
    // Fades over the last second: 500 ms left gives alpha 127. Under 4 ms left gives 0, and that
    // message is skipped.
    int32_t alpha = remaining < 1000 ? static_cast<int32_t>(remaining * 255 / 1000) : 255;
    if (alpha == 0) continue;
    compose_text(l, texts[index], sizeof texts[index]);
    int32_t starts[40], lengths[40];
    int32_t parts = wrap(texts[index], n, starts, lengths, 40);
    // Counts the colon too: user "bob" gives 4 for "bob:".
    int32_t name_chars = l.user[0] ? static_cast<int32_t>(std::strlen(l.user)) + 1 : 0;
    // A message's rows are added last row first, so after the reversal at draw time they read top
    // to bottom. Only a user message's first row carries a coloured name; a system line is
    // coloured whole.
    for (int32_t k = parts - 1; k >= 0 && shown_count < p.lines; k--) {
      int32_t colored = l.user[0] ? (k == 0 ? name_chars : 0) : lengths[k];
      shown[shown_count++] = DisplayLine{index, starts[k], lengths[k], colored, alpha};
    }
  }
  // On the right the box starts n*8 + 12 pixels from the edge, with the text 2 pixels inside it;
  // on the left the box is at 4 and the text at 6.
  int32_t text_x = p.right ? width - n * 8 - 10 : 6;
  int32_t box_x = p.right ? width - n * 8 - 12 : 4;
  // The offset is a percentage of the height plus 2. At the bottom, height 240, offset 3 and 4
  // rows give 240 - 40 - 9 = 191.
  int32_t top = height * p.offset / 100 + 2;
  if (!p.top) top = height - shown_count * 10 - top;
  for (int32_t row = 0; row < shown_count; row++) {
    const DisplayLine& d = shown[shown_count - 1 - row];  // oldest at the top
    const CycChatLine& l = g_chat.lines[d.message];
    int32_t y = top + row * 10;
    // The backing box is 4 pixels wider than the row's glyphs and 10 high, at up to 150/255 alpha,
    // fading with the text.
    fill_box(box_x, y, d.length * 8 + 4, 10, 0x0C0C14, d.alpha * 150 / 255);
    const char* text = texts[d.message] + d.first;
    // Capped at the row's length so a name longer than a row stays within that row.
    int32_t colored = d.name_chars < d.length ? d.name_chars : d.length;
    cyc_chat_draw_text(text_x, y + 1, text, colored, l.color, d.alpha);
    // The rest of a user message is light grey; a system line keeps its own colour.
    cyc_chat_draw_text(text_x + colored * 8, y + 1, text + colored, d.length - colored, l.user[0] ? 0xF0F0F0 : l.color,
                       d.alpha);
  }
}

const CycChatPanel& cyc_chat_panel() { return g_chat.panel; }

// The surface is copied; a null pointer detaches it, after which blend paints nothing.
void cyc_chat_set_surface(const CycChatSurface* surface) {
  g_chat.surface = surface ? *surface : CycChatSurface{nullptr, 0, 0};
}

void cyc_chat_add_line_for_tests(const char* user, const char* text, uint32_t color, uint32_t start_ms,
                                 uint32_t duration_ms) {
  // The first line goes to slot 0; each later one advances head, overwriting the oldest once
  // CYC_CHAT_LINES are held.
  g_chat.head = g_chat.count == 0 ? 0 : (g_chat.head + 1) % CYC_CHAT_LINES;
  if (g_chat.count < CYC_CHAT_LINES) g_chat.count++;
  CycChatLine& l = g_chat.lines[g_chat.head];
  cyc_utf8_copy(l.user, sizeof l.user, user);
  cyc_utf8_copy(l.text, sizeof l.text, text);
  l.color = color;
  l.start_ms = start_ms;
  l.duration_ms = duration_ms;
}

void cyc_chat_set_effects_for_tests(int32_t pad_effects, int32_t ram_effects) {
  // Marks the first pad_effects and ram_effects slots active and the rest inactive; counts above
  // the array sizes mark all.
  for (int32_t i = 0; i < CYC_CHAT_PAD_EFFECTS; i++) g_chat.pad[i].active = i < pad_effects;
  for (int32_t i = 0; i < CYC_CHAT_RAM_EFFECTS; i++) g_chat.ram[i].active = i < ram_effects;
}

// Unlike chat_clear, this also restores the default panel and detaches the surface.
void cyc_chat_reset_for_tests() {
  g_chat.head = g_chat.count = 0;
  g_chat.banner_ms = 0;
  clear_effects();
  g_chat.panel = kPanelDefaults;
  g_chat.surface = CycChatSurface{nullptr, 0, 0};
}
