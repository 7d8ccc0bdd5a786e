// Chat overlay: chat lines, a banner, a poll and chat-driven effects on player
// 1's input and on RAM, fed through the command server. The feature is switched
// off in this program: the six commands that would add content answer with a
// refusal, the panel can still be configured, cleared and queried, and the
// panel renderer and RAM-effect routine are present but have no caller.
#pragma once
#include <cstdint>

enum : int32_t {
  CYC_CHAT_LINES = 48,
  CYC_CHAT_PAD_EFFECTS = 8,
  CYC_CHAT_RAM_EFFECTS = 16,
};

struct CycChatLine {
  char user[32];  // empty for system lines
  char text[256];
  uint32_t color;  // 0xRRGGBB
  uint32_t start_ms;
  uint32_t duration_ms;
};

struct CycChatPadEffect {
  uint8_t active;
  uint32_t buttons;
  int32_t mode;  // 0 press, 1 tap, 2 block, 3 invert
  int32_t frames;
  char label[32];
};

enum CycChatRamMode : int32_t { CYC_CHAT_RAM_SET = 0, CYC_CHAT_RAM_ADD = 1, CYC_CHAT_RAM_OR = 2, CYC_CHAT_RAM_AND = 3 };

struct CycChatRamEffect {
  uint8_t active;
  uint16_t address;
  int32_t mode;  // CycChatRamMode
  int32_t value;
  int32_t min;
  int32_t max;
  int32_t frames;
  int32_t every;
  char label[32];
  int64_t if_address;  // -1: unconditional
  uint8_t if_value;
};

struct CycChatPanel {
  uint8_t show;
  uint8_t right;      // 1: right edge, else left
  uint8_t top;        // 1: anchored at the top, else the bottom
  int32_t offset;     // % of the picture height, 0..80
  int32_t lines;      // 1..16
  uint32_t ms;        // 500..600000
  int32_t scale;      // 0..8
};

// The ARGB pixels the drawing routines paint into; nothing in this program
// provides one (tests do).
struct CycChatSurface {
  uint32_t* pixels;
  int32_t width;
  int32_t height;
};

void cyc_chat_register_commands();
uint8_t cyc_chat_filter_pad(uint8_t pad);
void cyc_chat_draw();

void cyc_chat_apply_ram_effect(const CycChatRamEffect& effect);
void cyc_chat_draw_panel(uint32_t now, int32_t width, int32_t height);
void cyc_chat_draw_text(int32_t x, int32_t y, const char* text, int32_t length, uint32_t color, int32_t alpha);
void cyc_chat_draw_glyph(int32_t x, int32_t y, char c, uint32_t color, int32_t alpha);
void cyc_chat_draw_glyph_scaled(int32_t x, int32_t y, int32_t scale, char c, int32_t alpha);

const CycChatPanel& cyc_chat_panel();
void cyc_chat_set_surface(const CycChatSurface* surface);

// Test support: the renderer's input cannot be filled through the commands
// here, so tests put lines and effects in directly; reset restores the start.
void cyc_chat_add_line_for_tests(const char* user, const char* text, uint32_t color, uint32_t start_ms,
                                 uint32_t duration_ms);
void cyc_chat_set_effects_for_tests(int32_t pad_effects, int32_t ram_effects);
void cyc_chat_reset_for_tests();
