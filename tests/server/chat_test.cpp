// The chat overlay with the feature off: its nine commands over a loopback
// socket, the RAM-effect step on a loaded cartridge, and the panel renderer on
// a surface of its own.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/machine.h"
#include "frontend/chat_overlay.h"
#include "frontend/command_server.h"
#include "loopback_client.h"
#include "mmc3_image.h"
#include "runtime/state/mod.h"

namespace {

class Chat : public ::testing::Test {
 protected:
  void SetUp() override {
    cyc_chat_reset_for_tests();
    qa_reset_commands_for_tests();
    cyc_chat_register_commands();
    ASSERT_NE(listen_on_free_port(), 0);
  }
  void TearDown() override {
    close_server();
    qa_reset_commands_for_tests();
    cyc_chat_reset_for_tests();
  }
};

TEST_F(Chat, ContentCommandsAreRefusedWhateverTheirFields) {
  LoopbackClient c(qa_server_port());
  const char* requests[] = {
      R"({"cmd":"chat","id":1,"user":"a","text":"hello","color":"FF0000","ms":1000})",
      R"({"cmd":"chat_banner","id":1,"text":"BIG"})",
      R"({"cmd":"chat_poll","id":1,"title":"t","options":"a|b"})",
      R"({"cmd":"chat_pad","id":1,"buttons":"a","mode":"press"})",
      R"({"cmd":"chat_ram","id":1,"addr":768,"set":1})",
      R"({"cmd":"chat_call","id":1,"addr":32768})",
  };
  for (const char* r : requests)
    EXPECT_EQ(c.request(r), R"({"id":1,"ok":false,"err":"Enable Twitch chat and effects in Mods first"})") << r;
  EXPECT_EQ(c.request(R"({"cmd":"chat_state","id":2})"),
            R"({"id":2,"ok":true,"enabled":false,"messages":0,"banner":false,"pad_effects":0,"ram_effects":0,"show":true})");
}

// The manual quotes the refusal as it is sent, so a user can search for it.
TEST_F(Chat, TheManualQuotesTheRefusalWordForWord) {
  std::ifstream readme(CYC_SOURCE_DIR "/docs/command-server.md");
  ASSERT_TRUE(readme) << CYC_SOURCE_DIR "/docs/command-server.md cannot be read";
  const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  std::string flat;  // lines joined as a reader sees them
  for (char ch : text) flat += ch == '\n' ? ' ' : ch;
  EXPECT_NE(flat.find("\"Enable Twitch chat and effects in Mods first\""), std::string::npos);
}

TEST_F(Chat, ConfigClampsEveryFieldAndKeepsAbsentOnes) {
  LoopbackClient c(qa_server_port());
  struct Case {
    const char* fields;
    const char* reply;
  } cases[] = {
      {"", R"("show":true,"side":"left","valign":"bottom","offset":3,"lines":8,"ms":20000,"scale":0)"},
      {R"(,"lines":0)", R"("show":true,"side":"left","valign":"bottom","offset":3,"lines":1,"ms":20000,"scale":0)"},
      {R"(,"lines":40,"ms":100)", R"("show":true,"side":"left","valign":"bottom","offset":3,"lines":16,"ms":500,"scale":0)"},
      {R"(,"ms":10000000,"scale":-2,"offset":95)",
       R"("show":true,"side":"left","valign":"bottom","offset":80,"lines":16,"ms":600000,"scale":0)"},
      {R"(,"side":"right","valign":"top","show":false,"scale":"9")",
       R"("show":false,"side":"right","valign":"top","offset":80,"lines":16,"ms":600000,"scale":8)"},
      {R"(,"side":"Right","valign":"middle","show":1,"offset":-4)",
       R"("show":true,"side":"left","valign":"bottom","offset":0,"lines":16,"ms":600000,"scale":8)"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(c.request(std::string(R"({"cmd":"chat_config","id":4)") + k.fields + "}"),
              std::string(R"({"id":4,"ok":true,)") + k.reply + "}")
        << k.fields;
  // A field that is not a whole number changes nothing, not even the others.
  for (const char* fields : {R"(,"lines":2,"ms":1e300)", R"(,"show":false,"scale":2.5)", R"(,"offset":"9x")"})
    EXPECT_EQ(c.request(std::string(R"({"cmd":"chat_config","id":5)") + fields + "}"),
              R"({"id":5,"ok":false,"err":"chat_config: lines, ms, scale and offset are whole numbers"})")
        << fields;
  EXPECT_EQ(c.request(R"({"cmd":"chat_config","id":6,"lines":18446744073709551615})"),
            R"({"id":6,"ok":false,"err":"chat_config: lines, ms, scale and offset are whole numbers"})");
  EXPECT_EQ(c.request(R"({"cmd":"chat_config","id":7})"),
            R"({"id":7,"ok":true,"show":true,"side":"left","valign":"bottom","offset":0,"lines":16,"ms":600000,"scale":8})");
}

TEST_F(Chat, StateCountsShowingLinesAndEffectsAndClearEmptiesThem) {
  uint32_t now = SDL_GetTicks();
  cyc_chat_add_line_for_tests("u", "one", 0xFF0000, now, 60000);
  cyc_chat_add_line_for_tests("", "gone", 0xFF0000, now - 5000, 1000);
  cyc_chat_set_effects_for_tests(2, 3);
  LoopbackClient c(qa_server_port());
  EXPECT_EQ(c.request(R"({"cmd":"chat_state","id":1})"),
            R"({"id":1,"ok":true,"enabled":false,"messages":1,"banner":false,"pad_effects":2,"ram_effects":3,"show":true})");
  EXPECT_EQ(cyc_chat_filter_pad(0x81), 0x81);  // the per-frame filter drops every effect
  EXPECT_EQ(c.request(R"({"cmd":"chat_state","id":2})"),
            R"({"id":2,"ok":true,"enabled":false,"messages":1,"banner":false,"pad_effects":0,"ram_effects":0,"show":true})");
  EXPECT_EQ(c.request(R"({"cmd":"chat_clear","id":3})"), R"({"id":3,"ok":true})");
  EXPECT_EQ(c.request(R"({"cmd":"chat_state","id":4})"),
            R"({"id":4,"ok":true,"enabled":false,"messages":0,"banner":false,"pad_effects":0,"ram_effects":0,"show":true})");
}

// An MMC3 image whose work RAM the effect writes into.
class ChatRam : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(load_mmc3_with_work_ram()); }
};

TEST_F(ChatRam, EffectModesAndCondition) {
  struct Case {
    int32_t mode, value, min, max;
    int64_t if_address;
    uint8_t if_value, before, after;
  } cases[] = {
      {CYC_CHAT_RAM_ADD, 10, 0, 100, -1, 0, 95, 100},
      {CYC_CHAT_RAM_ADD, -10, 5, 100, -1, 0, 12, 5},
      {CYC_CHAT_RAM_SET, 0x42, 0, 0, -1, 0, 7, 0x42},
      {CYC_CHAT_RAM_OR, 0x0F, 0, 0, -1, 0, 0x30, 0x3F},
      {CYC_CHAT_RAM_AND, 0x0F, 0, 0, -1, 0, 0x3C, 0x0C},
      {CYC_CHAT_RAM_ADD, 10, 0, 100, 0x0301, 9, 95, 100},  // condition byte is 9
      {CYC_CHAT_RAM_ADD, 10, 0, 100, 0x0301, 8, 95, 95},   // differs: nothing written
      {CYC_CHAT_RAM_SET, 1, 0, 0, 0x8000, 0, 50, 1},       // ROM byte 0 is readable
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(cyc_mod_write_ram(0x6010, k.before));
    ASSERT_TRUE(cyc_mod_write_ram(0x0301, 9));
    CycChatRamEffect e{};
    e.active = 1;
    e.address = 0x6010;
    e.mode = k.mode;
    e.value = k.value;
    e.min = k.min;
    e.max = k.max;
    e.if_address = k.if_address;
    e.if_value = k.if_value;
    cyc_chat_apply_ram_effect(e);
    EXPECT_EQ(cyc_mod_peek(0x6010), k.after) << "mode " << k.mode << " before " << int(k.before);
  }
}

class ChatPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    cyc_chat_reset_for_tests();
    pixels_.assign(static_cast<size_t>(kW) * kH, 0);
    CycChatSurface s{pixels_.data(), kW, kH};
    cyc_chat_set_surface(&s);
  }
  void TearDown() override { cyc_chat_reset_for_tests(); }
  uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * kW + x]; }
  // Rows that hold any painted pixel.
  std::vector<int> painted_rows() const {
    std::vector<int> rows;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        if (at(x, y)) {
          rows.push_back(y);
          break;
        }
    return rows;
  }
  static constexpr int kW = 256, kH = 240;
  std::vector<uint32_t> pixels_;
};

TEST_F(ChatPanel, GlyphsAndCompositing) {
  cyc_chat_draw_glyph(0, 0, 'A', 0x00FF00, 255);
  // 'A' row 0 is 0x0C: pixels 2 and 3 set.
  EXPECT_EQ(at(1, 0), 0u);
  EXPECT_EQ(at(2, 0), 0xFF00FF00u);
  EXPECT_EQ(at(3, 0), 0xFF00FF00u);
  // Half alpha over an opaque pixel: alpha stays opaque, colour halfway.
  cyc_chat_draw_glyph(0, 0, 'A', 0xFF0000, 128);
  uint32_t p = at(2, 0);
  EXPECT_EQ(p >> 24, 255u);
  EXPECT_EQ((p >> 16) & 0xFF, 128u);
  EXPECT_EQ((p >> 8) & 0xFF, 127u);
  // Alpha 0 and off-surface drawing change nothing; unknown characters draw '?'.
  std::vector<uint32_t> before = pixels_;
  cyc_chat_draw_glyph(0, 0, 'W', 0xFFFFFF, 0);
  cyc_chat_draw_glyph(-8, -8, 'W', 0xFFFFFF, 255);
  cyc_chat_draw_glyph(kW, kH, 'W', 0xFFFFFF, 255);
  EXPECT_EQ(pixels_, before);
  cyc_chat_draw_glyph(100, 100, '\x7F', 0xFFFFFF, 255);
  cyc_chat_draw_glyph(120, 100, '?', 0xFFFFFF, 255);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(at(100 + x, 100 + y), at(120 + x, 100 + y));
  // Scaled glyph: each bit is a scale x scale black block.
  cyc_chat_draw_glyph_scaled(0, 200, 3, 'A', 255);
  EXPECT_EQ(at(6, 200), 0xFF000000u);
  EXPECT_EQ(at(8, 202), 0xFF000000u);
  EXPECT_EQ(at(5, 200), 0u);
}

TEST_F(ChatPanel, PanelWrapsNewestAtTheBottomAndFadesInTheLastSecond) {
  uint32_t now = 100000;
  // 16 characters per display line on a 256-wide surface.
  cyc_chat_add_line_for_tests("", "first message that wraps", 0xFFFFFF, now - 100, 60000);
  cyc_chat_add_line_for_tests("bob", "hi", 0x00FF00, now - 100, 60000);
  cyc_chat_draw_panel(now, kW, kH);
  // Three display lines of 10 pixels anchored at the bottom, offset 3%.
  int top = kH - 3 * 10 - (kH * 3 / 100 + 2);
  std::vector<int> rows = painted_rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), top);
  EXPECT_EQ(rows.back(), top + 29);
  // The newest line is last: "bob:" in its colour, the message in light grey.
  int y = top + 20 + 1;
  bool green = false, grey = false;
  for (int x = 6; x < 6 + 4 * 8; x++)
    for (int j = 0; j < 8; j++) green = green || (at(x, y + j) & 0xFFFFFF) == 0x00FF00;
  for (int x = 6 + 5 * 8; x < 6 + 7 * 8; x++)
    for (int j = 0; j < 8; j++) grey = grey || (at(x, y + j) & 0xFFFFFF) == 0xF0F0F0;
  EXPECT_TRUE(green);
  EXPECT_TRUE(grey);
  // The box behind a line starts at x 4 and is characters * 8 + 4 wide ("bob: hi" = 7).
  EXPECT_NE(at(4, top + 20), 0u);
  EXPECT_NE(at(4 + 7 * 8 + 3, top + 20), 0u);
  EXPECT_EQ(at(4 + 7 * 8 + 4, top + 20), 0u);

  // In its last second a line fades: its box is fainter than a fresh one's.
  std::fill(pixels_.begin(), pixels_.end(), 0);
  cyc_chat_reset_for_tests();
  CycChatSurface s{pixels_.data(), kW, kH};
  cyc_chat_set_surface(&s);
  cyc_chat_add_line_for_tests("", "x", 0xFFFFFF, now - 59500, 60000);
  cyc_chat_draw_panel(now, kW, kH);
  int fade_top = kH - 10 - (kH * 3 / 100 + 2);
  EXPECT_EQ(at(4, fade_top) >> 24, (500u * 255 / 1000) * 150 / 255);
  // Lines whose time is up are not drawn.
  std::fill(pixels_.begin(), pixels_.end(), 0);
  cyc_chat_draw_panel(now + 1000, kW, kH);
  EXPECT_TRUE(painted_rows().empty());
}

}  // namespace
