// Emoji text of the netplay pages: runs with a picture become one private-use
// glyph for display and come back as the written emoji when text is sent; the
// chat field keeps its text substituted while typing. Pictures come from a
// small flag sheet holding only New Zealand.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/toolkit/launcher_emoji.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/netplay/host_lobby.h"
#include "launcher/netplay/netplay_account.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/room_footer.h"
#include "netplay_test_support.h"
#include "runtime/files/utf8_cut.h"
#include "support/routed_input.h"
#include "support/typing_script.h"

namespace {
const char kNz[] = "\xF0\x9F\x87\xB3\xF0\x9F\x87\xBF";  // regional N, Z
const char kBolt[] = "\xE2\x9A\xA1";                   // an emoji without a picture here

class EmojiText : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 26 x 26 sheet of 4 x 3 cells; only the N/Z cell is painted.
    std::vector<unsigned char> px(size_t(26 * 4) * (26 * 3) * 4, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        unsigned char* p = px.data() + (size_t(13 * 3 + y) * (26 * 4) + size_t(25 * 4 + x)) * 4;
        p[2] = 200;
        p[3] = 255;
      }
    // A name of this test's own: the tests of this file run side by side.
    std::string sheet = (std::filesystem::temp_directory_path() /
                         ("netplay_emoji_flags_" + std::to_string(getpid()) + "_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png"))
                            .string();
    stbi_write_png(sheet.c_str(), 26 * 4, 26 * 3, 4, px.data(), 26 * 4 * 4);
    ASSERT_TRUE(vog_flag_atlas_load(sheet.c_str()));
    std::filesystem::remove(sheet);
    start_headless_imgui(theme_);  // builds an atlas, so pictures have a size
    ASSERT_GT(vog_emoji_render_size(), 0);
  }
  void TearDown() override {
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }
  LauncherTheme theme_;
};

// The display text of s, as a std::string.
std::string shown(const std::string& s) {
  char out[256];
  substitute_emoji_glyphs(s.c_str(), out, sizeof out);
  return out;
}
std::string restored(const std::string& s) {
  char out[kRestoredTextSize];
  restore_emoji_text(s.c_str(), out);
  return out;
}
}  // namespace

TEST_F(EmojiText, PicturedRunsBecomeOneGlyphAndComeBack) {
  const std::string text = std::string("hi ") + kNz + " and " + kBolt + "!";
  const std::string display = shown(text);
  // The flag is one 3-byte private-use character; the bolt has no picture and
  // stays as written.
  ASSERT_EQ(display.size(), text.size() - 8 + 3);
  EXPECT_EQ(display.substr(0, 3), "hi ");
  EXPECT_EQ(static_cast<unsigned char>(display[3]), 0xEE);
  EXPECT_NE(display.find(kBolt), std::string::npos);
  EXPECT_EQ(shown(text), display);  // the cache gives the same glyph again
  EXPECT_EQ(restored(display), text);
  EXPECT_EQ(restored(text), text);  // plain text and unknown emoji pass unchanged

  // A private-use character that is not a cache entry is copied unchanged, and
  // malformed bytes are copied one by one.
  const std::string stranger = "a\xEF\xA3\xBF" "b\xC3" "c";
  EXPECT_EQ(restored(stranger), stranger);

  // A glyph is written whole or not at all, and plain text is cut between characters.
  char three[4];
  substitute_emoji_glyphs((std::string("ab") + kNz).c_str(), three, sizeof three);
  EXPECT_STREQ(three, "ab");
  substitute_emoji_glyphs("ab\xC3\xA9", three, sizeof three);
  EXPECT_STREQ(three, "ab");
}

TEST_F(EmojiText, RestoredTextIsCutAtWholeSequences) {
  std::string glyph = shown(kNz);
  ASSERT_EQ(glyph.size(), 3u);
  // 1,020 plain bytes leave room for three more: the 8-byte flag does not fit.
  std::string text = std::string(1020, 'x') + glyph + "y";
  std::string out = restored(text);
  EXPECT_EQ(out, std::string(1020, 'x'));
}

TEST_F(EmojiText, ChatFieldSubstitutesWhileTypingAndKeepsTheCursor) {
  // The user typed a flag between "a" and "b"; the cursor is after the flag.
  char buf[64];
  std::snprintf(buf, sizeof buf, "a%sb", kNz);
  ImGuiInputTextCallbackData data;
  data.EventFlag = ImGuiInputTextFlags_CallbackEdit;
  data.Buf = buf;
  data.BufTextLen = int(std::strlen(buf));
  data.BufSize = int(sizeof buf);
  data.CursorPos = 1 + 8;
  EXPECT_EQ(chat_input_callback(&data), 0);
  EXPECT_EQ(std::string(buf), shown(std::string("a") + kNz + "b"));
  EXPECT_EQ(data.BufTextLen, 1 + 3 + 1);
  EXPECT_EQ(data.CursorPos, 4);
  EXPECT_EQ(data.SelectionStart, 4);
  EXPECT_EQ(data.SelectionEnd, 4);

  // Already substituted text and other events are left alone.
  std::string before = buf;
  data.CursorPos = 2;
  chat_input_callback(&data);
  EXPECT_EQ(std::string(buf), before);
  EXPECT_EQ(data.CursorPos, 2);
  std::snprintf(buf, sizeof buf, "%s", kNz);
  data.BufTextLen = 8;
  data.EventFlag = ImGuiInputTextFlags_CallbackAlways;
  chat_input_callback(&data);
  EXPECT_STREQ(buf, kNz);
}

// Fills the process-wide cache and exits 0 when it stopped at 1,024 entries
// and the next distinct run stayed text.
[[noreturn]] void fill_the_cache() {
  // Distinct single-character runs from the pictograph block.
  auto run = [](unsigned cp) {
    char s[5] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)), char(0x80 | ((cp >> 6) & 0x3F)),
                 char(0x80 | (cp & 0x3F)), 0};
    return std::string(s);
  };
  std::vector<std::string> runs;
  for (unsigned cp = 0x1F300; cp <= 0x1F3FA; ++cp) runs.push_back(run(cp));  // before the skin tones
  for (unsigned cp = 0x1F400; cp <= 0x1F64F; ++cp) runs.push_back(run(cp));
  for (unsigned cp = 0x1F900; cp <= 0x1F9FF; ++cp) runs.push_back(run(cp));
  size_t i = 0;
  while (!vog_emoji_glyph_info(0xE000 + 1023, nullptr, nullptr) && i < runs.size()) vog_emoji_glyph_for(runs[i++]);
  bool full = vog_emoji_glyph_info(0xE000 + 1023, nullptr, nullptr);
  const std::string extra = runs.at(i);
  bool left = shown(extra) == extra && vog_emoji_glyph_for(extra) == 0 &&
              !vog_emoji_glyph_info(0xE000 + 1024, nullptr, nullptr);
  std::exit(full && left ? 0 : 1);
}

TEST_F(EmojiText, TheCacheHoldsAtMost1024Runs) {
  // In a child process, so the other tests keep an open cache.
  EXPECT_EXIT(fill_the_cache(), ::testing::ExitedWithCode(0), "");
}

// Typed text reaches the fields the way a key press does (an SDL text input
// event through the loop's routing into ImGui): characters above U+FFFF,
// which this ImGui cannot hold, come out of the field as they were written.
TEST_F(EmojiText, TypedCharactersAboveTheBasicPlaneReachTheStoredText) {
  const std::string dragon = "\xF0\x9F\x90\xB2", kanji = "\xE9\xBE\x8D";
  auto m = std::make_unique<LauncherModel>();
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  ImGui::GetIO().DisplaySize = ImVec2(1100, 880);
  launcher_input_reset();

  // A chat line: the flag (a pictured run), the dragon and the kanji, sent
  // as written.
  static std::string sent;
  sent.clear();
  LauncherChatSource source{nullptr, [](void*, const char* text) { return sent = text, 0; },
                            [](void*) { return 0; }, nullptr};
  char input[256] = "";
  int serial = 0;
  bool refocus = false;
  auto chat = [&] {
    draw_chat(m.get(), theme_, source, "chat", "CHAT", "No messages", "Say hello", "failed", input, sizeof input,
              &serial, &refocus);
  };
  for (int i = 0; i < 2; ++i) routed_frame(m.get(), chat);
  ASSERT_TRUE(routed_click(m.get(), chat, "Say hello")) << drawn_text();
  const std::string line = "hi " + std::string(kNz) + " " + dragon + " " + kanji;
  routed_frame(m.get(), chat, {routed_text("hi "), routed_text(kNz), routed_text(" " + dragon), routed_text(" " + kanji)});
  routed_frame(m.get(), chat);
  EXPECT_EQ(std::string(input), line) << "the field's buffer";
  ASSERT_TRUE(routed_click(m.get(), chat, "Send")) << drawn_text();
  EXPECT_EQ(sent, line);

  // The lobby name, typed after the default.
  netplay_ui_reset();
  std::strcpy(m->lobby_name, "Ana");
  netplay_ui().host_lobby_open = true;
  auto host = [&] { draw_host_lobby_modal(m.get(), theme_); };
  for (int i = 0; i < 2; ++i) routed_frame(m.get(), host);
  ASSERT_TRUE(routed_click(m.get(), host, "Ana")) << drawn_text();
  // To the end of the field (End), then the characters.
  ImGui::GetIO().KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
  routed_frame(m.get(), host, {routed_key(SDL_KEYDOWN, SDL_SCANCODE_END, SDLK_END)});
  routed_frame(m.get(), host, {routed_key(SDL_KEYUP, SDL_SCANCODE_END, SDLK_END), routed_text(dragon + kanji)});
  routed_frame(m.get(), host);
  EXPECT_EQ(std::string(m->lobby_name), "Ana" + dragon + kanji);
  netplay_ui_reset();
  launcher_input_reset();
}

// Every netplay field that takes text, typed as real keys arrive (several in
// one pass, an emoji last in its pass with letters in the next, emoji in a
// row, passes the page is not redrawn after): the field keeps all of it, in
// order, whichever frame each piece came in.
TEST_F(EmojiText, TypingAtThePaceOfRealKeysKeepsEveryCharacter) {
  auto m = std::make_unique<LauncherModel>();
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  ImGui::GetIO().DisplaySize = ImVec2(1100, 880);
  LauncherChatSource source{nullptr, [](void*, const char*) { return 0; }, [](void*) { return 0; }, nullptr};
  char input[256] = "";
  int serial = 0;
  bool refocus = false;
  struct Field {
    const char* name;
    std::function<void()> open;    // shows the field empty
    std::function<void()> draw;
    const char* focus;             // the label that places the field
    std::function<std::string()> stored;
    typing_script::Place place = typing_script::Place::kBelow;
  };
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vog_typing_browser_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const Field fields[] = {
      {"chat", [&] { input[0] = 0; },
       [&] {
         draw_chat(m.get(), theme_, source, "chat", "CHAT", "No messages", "Say hello", "failed", input, sizeof input,
                   &serial, &refocus);
       },
       "Say hello", [&] { return std::string(input); }, typing_script::Place::kOn},
      {"lobby name",
       [&] {
         m->lobby_name[0] = 0;
         netplay_ui().host_lobby_open = true;
       },
       [&] { draw_host_lobby_modal(m.get(), theme_); }, "Lobby name", [&] { return std::string(m->lobby_name); }},
      {"Player Name",
       [&] {
         m->settings.player_name[0] = 0;
         open_player_name_editor(m.get());
       },
       [&] { draw_player_name_modal(m.get(), theme_); }, "Player name",
       [&] { return std::string(m->name_editor_text); }},
      {"the built-in browser's File field",
       [&] {
         LauncherPickerRequest r;
         r.kind = 0;
         r.start_path = folder.string();
         open_builtin_browser(m.get(), std::move(r));
       },
       [&] { builtin_file_browser(theme_, true); }, "File", [] { return std::string(vog_builtin_browser().selected); },
       typing_script::Place::kBeside},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    netplay_ui_reset();
    launcher_input_reset();
    ImGui::ClearActiveID();
    f.open();
    ASSERT_TRUE(typing_script::focus_field(m.get(), f.draw, f.focus, f.place)) << drawn_text();
    const std::string typed = typing_script::type(m.get(), f.draw);
    EXPECT_EQ(f.stored(), typed);
  }
  finish_builtin_browser(nullptr);
  std::filesystem::remove_all(folder);
  netplay_ui_reset();
  launcher_input_reset();
}

// The port fields take decimal digits only, whatever else is typed among them.
TEST_F(EmojiText, PortFieldsTakeDigitsOnly) {
  auto m = std::make_unique<LauncherModel>();
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  ImGui::GetIO().DisplaySize = ImVec2(1100, 880);
  struct Field {
    const char* name;
    std::function<void()> open;
    std::function<void()> draw;
    std::function<std::string()> stored;
  };
  const Field fields[] = {
      {"host lobby",
       [&] {
         m->port_text[0] = 0;
         netplay_ui().host_lobby_open = true;
       },
       [&] { draw_host_lobby_modal(m.get(), theme_); }, [&] { return std::string(m->port_text); }},
      {"join direct",
       [&] {
         netplay_ui().direct_port[0] = 0;
         netplay_ui().join_direct_open = true;
       },
       [&] { draw_join_direct_modal(m.get(), theme_); }, [] { return std::string(netplay_ui().direct_port); }},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    netplay_ui_reset();
    launcher_input_reset();
    ImGui::ClearActiveID();
    f.open();
    ASSERT_TRUE(typing_script::focus_field(m.get(), f.draw, "Port", typing_script::Place::kBelow)) << drawn_text();
    routed_frame(m.get(), f.draw, {routed_text("7a7-8"), routed_text("+."), routed_text("*/9 ")});
    routed_frame(m.get(), f.draw, {routed_text(typing_script::kDragon), routed_text("0")});
    routed_frame(m.get(), f.draw, {routed_text(",1e")});
    routed_frame(m.get(), f.draw);
    EXPECT_EQ(f.stored(), "778901");
  }
  netplay_ui_reset();
  launcher_input_reset();
}

// A piece longer than the field's room (an input method's commit, which SDL
// hands over in pieces of at most 31 bytes, or a paste), holding characters
// above U+FFFF, keeps as much of itself as fits, cut between characters;
// typed over a selection, it has the selection's room too.
TEST_F(EmojiText, APieceLongerThanTheFieldKeepsWhatFits) {
  const std::string pad = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x83\x91\xE3\x83\x83\xE3\x83\x89";  // ゲームパッド
  const std::string smile = "\xF0\x9F\x98\x80", fire = "\xF0\x9F\x94\xA5";
  // コントローラー甲乙丙丁戊己庚辛壬癸😀🔥ゲームパッド (77 bytes), ゲームパッド again and 😀: 99 bytes.
  const std::string name = "\xE3\x82\xB3\xE3\x83\xB3\xE3\x83\x88\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\xA9\xE3\x83\xBC"
                           "\xE7\x94\xB2\xE4\xB9\x99\xE4\xB8\x99\xE4\xB8\x81\xE6\x88\x8A\xE5\xB7\xB1\xE5\xBA\x9A"
                           "\xE8\xBE\x9B\xE5\xA3\xAC\xE7\x99\xB8" + smile + fire + pad + pad + smile;
  ASSERT_EQ(name.size(), 99u);
  auto m = std::make_unique<LauncherModel>();
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1100, 880);
  io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
  io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
  LauncherChatSource source{nullptr, [](void*, const char*) { return 0; }, [](void*) { return 0; }, nullptr};
  char input[96] = "";  // 95 bytes: the name up to the second ゲームパッド
  int serial = 0;
  bool refocus = false;
  auto chat = [&] {
    draw_chat(m.get(), theme_, source, "chat", "CHAT", "No messages", "Say hello", "failed", input, sizeof input,
              &serial, &refocus);
  };
  auto keys = [](Uint32 type, SDL_Scancode sc, SDL_Keycode sym) {
    return std::vector<SDL_Event>{routed_key(type, SDL_SCANCODE_LCTRL, SDLK_LCTRL), routed_key(type, sc, sym)};
  };
  for (const bool pasted : {false, true}) {
    SCOPED_TRACE(pasted ? "pasted" : "typed");
    launcher_input_reset();
    ImGui::ClearActiveID();  // the field lets go of its text
    std::strcpy(input, "Ana");
    for (int i = 0; i < 2; ++i) routed_frame(m.get(), chat);
    ASSERT_TRUE(routed_click(m.get(), chat, "Ana")) << drawn_text();
    routed_frame(m.get(), chat, keys(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a));  // all of "Ana" chosen
    routed_frame(m.get(), chat, keys(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a));
    if (pasted) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
      vog_text_clipboard_install();
      ASSERT_EQ(SDL_SetClipboardText(name.c_str()), 0) << SDL_GetError();
      routed_frame(m.get(), chat, keys(SDL_KEYDOWN, SDL_SCANCODE_V, SDLK_v));
      routed_frame(m.get(), chat, keys(SDL_KEYUP, SDL_SCANCODE_V, SDLK_v));
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
      std::vector<SDL_Event> pieces;
      for (size_t at = 0; at < name.size();) {
        const size_t n = cyc_utf8_fit(name.data() + at, name.size() - at, 31);
        pieces.push_back(routed_text(name.substr(at, n)));
        at += n;
      }
      routed_frame(m.get(), chat, pieces);
    }
    routed_frame(m.get(), chat);
    EXPECT_EQ(std::string(input), name.substr(0, sizeof input - 1));
  }
  launcher_input_reset();
}

// Pasted text takes the same way: the clipboard's emoji come into the field
// as ImGui can hold them, and text copied out of a field leaves as written.
TEST_F(EmojiText, TheClipboardCarriesCharactersAboveTheBasicPlane) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
  const std::string text = std::string("a ") + kNz + " \xF0\x9F\x90\xB2 \xE9\xBE\x8D";
  vog_text_clipboard_install();
  ImGuiIO& io = ImGui::GetIO();
  io.SetClipboardTextFn(nullptr, shown(text).c_str());
  char* held = SDL_GetClipboardText();
  EXPECT_EQ(std::string(held ? held : ""), text) << "what other programs get";
  SDL_free(held);
  const std::string pasted = io.GetClipboardTextFn(nullptr);
  EXPECT_EQ(pasted, shown(text));
  EXPECT_EQ(restored(pasted), text);
  EXPECT_EQ(pasted.find("\xF0"), std::string::npos) << "nothing above U+FFFF reaches ImGui";
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
