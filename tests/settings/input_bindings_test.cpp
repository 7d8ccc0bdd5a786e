// Binding text forms against SDL's own key and controller names, labels, the
// defaults, controller assignment and the mapper over synthetic snapshots.
#include "frontend/input_bindings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Bit for an SDL controller button in a controller's button mask; for example, button 9 gives
// 0x200.
constexpr uint32_t button(SDL_GameControllerButton b) { return 1u << b; }
// Bit for an NES button in the pad byte, counted from the high end: index 0 is 0x80 and index 7 is
// 0x01.
constexpr uint8_t nes(CycNesButton b) { return static_cast<uint8_t>(0x80 >> b); }

// Key codes are SDL scancodes. Parsing trims leading blanks, ignores case, accepts short aliases
// such as lshift and rctrl, and reads none or blank text as 0. A failed parse leaves the output
// untouched, which the -9 sentinel checks.
TEST(KeyText, ParsesNamesAliasesAndNone) {
  const struct {
    const char* text;
    bool ok;
    int32_t code;
  } cases[] = {
      {"  none", true, 0}, {"NONE", true, 0},   {"", true, 0},         {" \t", true, 0},
      {"Esc", true, 41},   {"LSHIFT", true, 225}, {"enter", true, 40},   {"rctrl", true, 228},
      {"F1", true, 58},    {"return", true, 40},  {"Return", true, 40},  {"\\", true, 49},
      {"Keypad Enter", true, 88}, {"  Z", true, 29}, {"nonsense", false, -9}, {"Left Shiftt", false, -9},
  };
  for (const auto& c : cases) {
    int32_t code = -9;
    EXPECT_EQ(parse_key_binding(c.text, &code), c.ok) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
}

// Round trip over every scancode below CYC_KEY_COUNT. The text must equal SDL's own name, the
// returned length must equal strlen of the text, and keys SDL leaves unnamed must format as None.
TEST(KeyText, EveryNamedKeyFormatsAndReadsBack) {
  char text[96];
  int named = 0;
  for (int32_t key = 1; key < CYC_KEY_COUNT; ++key) {
    const char* sdl = SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
    const int n = format_key_binding(key, text, sizeof text);
    EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
    if (!*sdl) {
      EXPECT_STREQ(text, "None") << key;
      continue;
    }
    ++named;
    EXPECT_STREQ(text, sdl);
    int32_t back = 0;
    ASSERT_TRUE(parse_key_binding(text, &back)) << text;
    // SDL gives a few keys one name (Return and Return2): the text is what is kept.
    char again[96];
    format_key_binding(back, again, sizeof again);
    EXPECT_STREQ(again, text);
    if (std::strcmp(text, "Return") != 0) { EXPECT_EQ(back, key) << text; }
  }
  // Without this floor, an SDL that named no keys would let the loop pass while checking nothing.
  EXPECT_GT(named, 200);
  // Zero, negative and too-large codes all format as None.
  for (int32_t key : {0, -1, 512, 100000}) {
    format_key_binding(key, text, sizeof text);
    EXPECT_STREQ(text, "None") << key;
  }
}

// Pad codes: 0 is none; a button is its SDL index plus 1 (a is 1, dpup is 12); an axis is 100 +
// 2*axis, plus 1 for the positive side (righttrigger+ is 100+2*5+1 = 111); a chord is 1000 plus a
// mask of button indices (a+start is 1000+1+64 = 1065). A one-button chord such as a+a collapses
// to the button code, chord order does not matter, text after a comma is ignored, and an axis
// cannot be part of a chord.
TEST(PadText, ParsesButtonsAxesAndChords) {
  const struct {
    const char* text;
    bool ok;
    int32_t code;
  } cases[] = {
      {"a+start", true, 1065},    {"start+a", true, 1065},   {"a+a", true, 1},          {"leftx-", true, 100},
      {"righttrigger+", true, 111}, {"a, b", true, 1},        {"  none", true, 0},       {"NONE", true, 0},
      {"", true, 0},              {"A", true, 1},            {"  b \t", true, 2},       {"back+leftstick", true, 1144},
      {"Back+RightStick", true, 1272}, {"touchpad", true, 21}, {"dpup", true, 12},      {"lefty+ , x", true, 103},
      {"a+", false, -9},          {"leftx", false, -9},      {"a++b", false, -9},       {"+", false, -9},
      {"a+leftx+", false, -9},    {"bogus", false, -9},      {"leftx-+a", false, -9},   {"-", false, -9},
  };
  for (const auto& c : cases) {
    int32_t code = -9;
    EXPECT_EQ(parse_pad_binding(c.text, &code), c.ok) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
}

// Formatting does not fail. Unknown buttons, the empty chord 1000 and chord bits past the last
// button come out as none, while an unnamed axis keeps its sign: 121 is axis 10 positive, so it
// formats as none+.
TEST(PadText, FormatsAndReadsBack) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {1144, "back+leftstick"}, {1000, "none"}, {0, "none"},  {-5, "none"},      {111, "righttrigger+"},
      {100, "leftx-"},          {1, "a"},       {50, "none"}, {121, "none+"},    {120, "none-"},
      {1000 + (1 << 20) + 1, "a+touchpad"},  {1000 + (1 << 25), "none"},
  };
  char text[256];
  for (const auto& c : cases) {
    format_pad_binding(c.code, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.code;
  }
  // Every button, every axis direction and the chord of all buttons read back.
  std::vector<int32_t> codes;
  // Every button code from 1 to CYC_CONTROLLER_BUTTONS, then both directions of the six axes,
  // codes 100 to 111.
  for (int32_t b = 1; b <= CYC_CONTROLLER_BUTTONS; ++b) codes.push_back(b);
  for (int32_t a = 100; a < 112; ++a) codes.push_back(a);
  // The chord with every button bit set, which gives the longest chord text.
  codes.push_back(1000 + (1 << CYC_CONTROLLER_BUTTONS) - 1);
  for (int32_t code : codes) {
    format_pad_binding(code, text, sizeof text);
    int32_t back = 0;
    ASSERT_TRUE(parse_pad_binding(text, &back)) << text;
    EXPECT_EQ(back, code) << text;
  }
  // A chord that does not fit keeps whole names only.
  char small[12];
  // 1145 adds A's bit 0 to back+leftstick. The 16 characters don't fit in 11 plus the terminator,
  // so leftstick is dropped whole rather than cut short.
  format_pad_binding(1144 + 1, small, sizeof small);  // a+back+leftstick
  EXPECT_STREQ(small, "a+back");
}

// Labels are upper case, join the key and the pad with a slash, use short controller forms (LB,
// RB, RT, LT, L3, R3) and leave out an unbound side. The first list is the default shortcut
// bindings in shortcut index order.
TEST(BindingLabels, ShortUpperCaseTexts) {
  CycBindings b;
  default_bindings(&b);
  const char* const shortcut_labels[CYC_SHORTCUT_COUNT] = {
      "D / LB", "ESCAPE / RB", "TAB / RT", "F12", "F11", "F7 / BACK+LEFTSTICK", "F8 / BACK+RIGHTSTICK"};
  char text[96];
  for (int i = 0; i < CYC_SHORTCUT_COUNT; ++i) {
    format_binding_label(b.shortcuts[i], text, sizeof text);
    EXPECT_STREQ(text, shortcut_labels[i]);
  }
  const struct {
    CycButtonBinding binding;
    const char* text;
  } cases[] = {{{0, 0}, "DISK"},     {{0, 109}, "LT"},   {{0, 6}, "GUIDE"}, {{0, 7}, "START"},  {{0, 8}, "L3"},
               {{0, 9}, "R3"},       {{0, 5}, "BACK"},   {{0, 1}, "A"},     {{49, 0}, "\\"},    {{0, 100}, "LEFTX-"},
               {{600, 0}, "NONE"},   {{29, 1065}, "Z / A+START"}, {{40, 12}, "RETURN / DPUP"}};
  for (const auto& c : cases) {
    format_binding_label(c.binding, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

// Each lookup returns an empty string for an index outside its table: 8 binding buttons, 7
// shortcuts and 2 game buttons.
TEST(BindingNames, TablesAndOutOfRange) {
  EXPECT_STREQ(binding_button_name(2), "select");
  EXPECT_STREQ(binding_button_label(7), "Right");
  EXPECT_STREQ(shortcut_name(2), "fast_forward");
  EXPECT_STREQ(shortcut_label(0), "Disk (show / swap side)");
  EXPECT_STREQ(shortcut_label(5), "Save-state menu");
  EXPECT_STREQ(game_button_name(1), "r");
  EXPECT_STREQ(game_button_label(0), "Game L");
  for (int32_t bad : {-1, 8}) {
    EXPECT_STREQ(binding_button_name(bad), "");
    EXPECT_STREQ(binding_button_label(bad), "");
  }
  EXPECT_STREQ(shortcut_name(7), "");
  EXPECT_STREQ(shortcut_label(-1), "");
  EXPECT_STREQ(game_button_name(2), "");
  EXPECT_STREQ(game_button_label(-1), "");
}

// The profile's game-button keys go to player 1 only, and its pads go to both players. The
// unparsable r_key ends at 0. A shortcut pad replaces only the pad half, so the menu keeps its
// default Escape key. A null profile must leave every byte unchanged.
TEST(BindingProfile, SetsGameButtonsAndShortcutPads) {
  CycBindings b;
  default_bindings(&b);
  CycGameBindingProfile p = {};
  p.l_key = "q";
  p.r_key = "nonsense";
  p.l_pad = "leftshoulder";
  p.r_pad = "righttrigger+";
  p.shortcut_pad[CYC_SHORTCUT_MENU] = "guide";
  apply_binding_profile(&b, &p);
  EXPECT_EQ(b.game_buttons[0].l_key, SDL_SCANCODE_Q);
  EXPECT_EQ(b.game_buttons[0].r_key, 0);
  EXPECT_EQ(b.game_buttons[1].l_key, 0);  // player 2's keys are never set
  EXPECT_EQ(b.game_buttons[0].l_pad, 10);
  EXPECT_EQ(b.game_buttons[1].l_pad, 10);
  EXPECT_EQ(b.game_buttons[1].r_pad, 111);
  EXPECT_EQ(b.shortcuts[CYC_SHORTCUT_MENU].pad, 6);
  EXPECT_EQ(b.shortcuts[CYC_SHORTCUT_MENU].key, SDL_SCANCODE_ESCAPE);
  CycBindings before = b;
  apply_binding_profile(&b, nullptr);
  EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);
}

// A keyboard and up to eight controllers, all at rest.
struct Input {
  // Key states indexed by scancode; a nonzero value means held.
  uint8_t keys[CYC_KEY_COUNT] = {};
  CycInputSnapshot snap = {};
  Input(int controllers = 0) {
    // The snapshot points at this object's own array, so a copy of an Input would still read the
    // original's keys. Each Input is therefore used in place or as a single temporary chain.
    snap.keys = keys;
    snap.key_count = CYC_KEY_COUNT;
    snap.controller_count = controllers;
  }
  Input& press(SDL_Scancode k) {
    keys[k] = 1;
    return *this;
  }
  // ORs the mask in, so repeated hold calls on one controller add up.
  Input& hold(int c, uint32_t buttons) {
    snap.buttons[c] |= buttons;
    return *this;
  }
  // Raw SDL axis values, from -32768 to 32767.
  Input& axis(int c, SDL_GameControllerAxis a, int16_t v) {
    snap.axes[c][a] = v;
    return *this;
  }
  CycMappedInput map(const CycBindings& b) {
    CycMappedInput out;
    // Filled with 0xAA so that a field map_input leaves unwritten shows as a nonzero pattern
    // instead of passing as zero.
    std::memset(&out, 0xAA, sizeof out);
    map_input(&b, &snap, &out);
    return out;
  }
};

CycBindings defaults() {
  CycBindings b;
  default_bindings(&b);
  return b;
}

// Names of the shortcuts that fired, space-separated in index order (for example "disk
// fast_forward state_menu"), so one string comparison checks the whole set.
std::string shortcuts(const CycMappedInput& m) {
  std::string s;
  for (int i = 0; i < CYC_SHORTCUT_COUNT; ++i)
    if (m.shortcut[i]) s += std::string(s.empty() ? "" : " ") + shortcut_name(i);
  return s;
}

// With the defaults, D is disk, Return is Start, Z is A and X is B. A shortcut input goes only to
// its shortcut, and with no controllers connected both players report controller -1.
TEST(MapInput, ShortcutKeysAreConsumed) {
  const CycBindings b = defaults();
  CycMappedInput m = Input().press(SDL_SCANCODE_D).map(b);
  EXPECT_EQ(shortcuts(m), "disk");
  EXPECT_EQ(m.pad[0], 0);
  EXPECT_EQ(m.controller[0], -1);
  EXPECT_EQ(m.controller[1], -1);

  // Alt+Return is the fullscreen switch and never presses Start.
  m = Input().press(SDL_SCANCODE_LALT).press(SDL_SCANCODE_RETURN).press(SDL_SCANCODE_Z).map(b);
  EXPECT_EQ(shortcuts(m), "fullscreen");
  EXPECT_EQ(m.pad[0], nes(CYC_NES_A));
  m = Input().press(SDL_SCANCODE_RALT).press(SDL_SCANCODE_KP_ENTER).map(b);
  EXPECT_EQ(shortcuts(m), "fullscreen");
  m = Input().press(SDL_SCANCODE_RETURN).map(b);
  EXPECT_EQ(shortcuts(m), "");
  EXPECT_EQ(m.pad[0], nes(CYC_NES_START));

  // A key bound to a shortcut and to a button only works the shortcut.
  CycBindings shared = b;
  // TAB is fast-forward by default. Binding player 1's B to TAB as well must leave B unpressed,
  // and X, B's former key, is now unbound.
  shared.buttons[0][CYC_NES_B].key = SDL_SCANCODE_TAB;
  m = Input().press(SDL_SCANCODE_TAB).press(SDL_SCANCODE_X).map(shared);
  EXPECT_EQ(shortcuts(m), "fast_forward");
  EXPECT_EQ(m.pad[0], 0);
}

// Each input that works a shortcut is withheld from the game even when a button is bound to it,
// while the D-pad Up held alongside still reaches player 1.
TEST(MapInput, ShortcutControllerInputsAreConsumed) {
  CycBindings b = defaults();
  b.buttons[0][CYC_NES_B].pad = 10;   // leftshoulder, also the disk shortcut
  b.buttons[0][CYC_NES_A].pad = 111;  // righttrigger+, also fast-forward
  // back+leftstick is the state menu; Select (back) does not go to the game.
  Input in(1);
  in.hold(0, button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER) | button(SDL_CONTROLLER_BUTTON_BACK) |
                 button(SDL_CONTROLLER_BUTTON_LEFTSTICK) | button(SDL_CONTROLLER_BUTTON_DPAD_UP));
  in.axis(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
  CycMappedInput m = in.map(b);
  EXPECT_EQ(shortcuts(m), "disk fast_forward state_menu");
  EXPECT_EQ(m.pad[0], nes(CYC_NES_UP));

  // Shortcut axes fire at half deflection whatever the deadzone.
  b = defaults();
  // Deadzone 0 would set ordinary axes at the 5 percent floor, 1638, but shortcut axes need 16384,
  // half of full travel.
  b.deadzone[0] = 0;
  EXPECT_EQ(shortcuts(Input(1).axis(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16383).map(b)), "");
  EXPECT_EQ(shortcuts(Input(1).axis(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384).map(b)), "fast_forward");
  // Any controller works a shortcut, assigned or not.
  EXPECT_EQ(shortcuts(Input(3).hold(2, button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)).map(b)), "menu");
}

// Codes outside the tables never fire, even with all 21 button bits held (0x1FFFFF). 113 is axis 6
// positive, past SDL's six axes; 118 is axis 9 negative; 60 is no button; chord bit 24 names no
// button.
TEST(MapInput, CodesThatNeverFire) {
  CycBindings b = defaults();
  b.buttons[0][CYC_NES_A].pad = 1000;                  // empty chord
  b.buttons[0][CYC_NES_B].pad = 100 + 6 * 2 + 1;       // axis 6
  b.buttons[0][CYC_NES_SELECT].pad = 60;               // no such button
  b.buttons[0][CYC_NES_START].pad = 1000 + (1 << 24);  // chord of a button that does not exist
  b.shortcuts[CYC_SHORTCUT_SCREENSHOT].pad = 1000;
  b.shortcuts[CYC_SHORTCUT_FULLSCREEN].pad = 100 + 9 * 2;
  Input in(1);
  in.hold(0, 0x1FFFFF);
  const CycMappedInput m = in.map(b);
  EXPECT_EQ(m.pad[0] & (nes(CYC_NES_A) | nes(CYC_NES_B) | nes(CYC_NES_SELECT) | nes(CYC_NES_START)), 0);
  EXPECT_EQ(m.shortcut[CYC_SHORTCUT_SCREENSHOT], 0);
  EXPECT_EQ(m.shortcut[CYC_SHORTCUT_FULLSCREEN], 0);
}

// Worked threshold: deadzone 30 gives 30*32767/100 = 9830.1, truncated to 9830. Deadzones 0 and 2
// clamp up to 5, giving 1638, and 100 clamps to 95, giving 31128. A value equal to the threshold
// fires and one below it does not. The left stick drives the D-pad, with negative Y as Up.
TEST(MapInput, DeadzoneClampsAndTheLeftStickSteers) {
  const struct {
    int32_t deadzone;
    int16_t fires_at;  // clamp(deadzone, 5, 95) * 32767 / 100
  } cases[] = {{0, 1638}, {2, 1638}, {5, 1638}, {30, 9830}, {95, 31128}, {100, 31128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deadzone);
    CycBindings b = defaults();
    b.deadzone[0] = c.deadzone;
    EXPECT_EQ(Input(1).axis(0, SDL_CONTROLLER_AXIS_LEFTX, c.fires_at).map(b).pad[0], nes(CYC_NES_RIGHT));
    EXPECT_EQ(Input(1).axis(0, SDL_CONTROLLER_AXIS_LEFTX, c.fires_at - 1).map(b).pad[0], 0);
    EXPECT_EQ(Input(1).axis(0, SDL_CONTROLLER_AXIS_LEFTY, static_cast<int16_t>(-c.fires_at)).map(b).pad[0],
              nes(CYC_NES_UP));
  }
  // A bound axis obeys the same threshold.
  CycBindings b = defaults();
  // 9830 is enough with the default deadzone, and that one deflection sets both the bound A and
  // the stick's Down.
  b.buttons[0][CYC_NES_A].pad = 103;  // lefty+, which the stick also reads as Down
  EXPECT_EQ(Input(1).axis(0, SDL_CONTROLLER_AXIS_LEFTY, 9830).map(b).pad[0], nes(CYC_NES_A) | nes(CYC_NES_DOWN));
}

// When both directions of a pair are set, whether by the stick or by a binding, both are cleared.
// Up and Down cancel here, while Left and A still reach the game.
TEST(MapInput, OppositeDirectionsCancel) {
  CycBindings b = defaults();
  b.buttons[0][CYC_NES_RIGHT].pad = 100;  // leftx-
  // The stick says Left, the binding says Right: neither reaches the game.
  EXPECT_EQ(Input(1).axis(0, SDL_CONTROLLER_AXIS_LEFTX, -32768).map(b).pad[0], 0);
  b = defaults();
  Input in;
  in.press(SDL_SCANCODE_UP).press(SDL_SCANCODE_DOWN).press(SDL_SCANCODE_LEFT).press(SDL_SCANCODE_Z);
  EXPECT_EQ(in.map(b).pad[0], nes(CYC_NES_LEFT) | nes(CYC_NES_A));
}

TEST(MapInput, SourcesDecideWhoPlays) {
  CycBindings b = defaults();
  // Defaults: player 1 plays the keyboard and the first controller, player 2
  // the second controller.
  Input two(2);
  // The keyboard's X and controller 0's Start both land in player 1's pad, and controller 1's A
  // lands only in player 2's.
  two.press(SDL_SCANCODE_X).hold(0, button(SDL_CONTROLLER_BUTTON_START)).hold(1, button(SDL_CONTROLLER_BUTTON_A));
  CycMappedInput m = two.map(b);
  EXPECT_EQ(m.controller[0], 0);
  EXPECT_EQ(m.controller[1], 1);
  EXPECT_EQ(m.pad[0], nes(CYC_NES_B) | nes(CYC_NES_START));
  EXPECT_EQ(m.pad[1], nes(CYC_NES_A));

  // Player 2 on the keyboard gets keys but never a controller.
  b.source[1] = CYC_SOURCE_KEYBOARD;
  b.buttons[1][CYC_NES_A].key = SDL_SCANCODE_K;
  m = Input(2).press(SDL_SCANCODE_K).hold(1, button(SDL_CONTROLLER_BUTTON_B)).map(b);
  EXPECT_EQ(m.controller[1], -1);
  EXPECT_EQ(m.pad[1], nes(CYC_NES_A));

  // Player 1 on no source is silent whatever is pressed.
  b.source[0] = CYC_SOURCE_NONE;
  // Every button bit and a full stick push, and still nothing reaches player 1.
  m = Input(1).press(SDL_SCANCODE_Z).hold(0, 0x1FFFFF).axis(0, SDL_CONTROLLER_AXIS_LEFTX, 32767).map(b);
  EXPECT_EQ(m.pad[0], 0);
  EXPECT_EQ(m.controller[0], -1);

  // Player 2 on a controller does not read keys.
  b = defaults();
  // Player 2 keeps its default controller source, so a key given to it is ignored.
  b.buttons[1][CYC_NES_A].key = SDL_SCANCODE_K;
  EXPECT_EQ(Input().press(SDL_SCANCODE_K).map(b).pad[1], 0);
}

TEST(MapInput, GameButtons) {
  CycBindings b = defaults();
  // Fields are {l_key, l_pad, r_key, r_pad}. Y on controller 0 and the W key together set both
  // game-button bits, giving 3.
  b.game_buttons[0] = {SDL_SCANCODE_Q, 4 /* y */, SDL_SCANCODE_W, 0};
  b.game_buttons[1] = {SDL_SCANCODE_O, 0, 0, 10 /* leftshoulder, also the disk shortcut */};
  CycMappedInput m = Input(2).press(SDL_SCANCODE_W).press(SDL_SCANCODE_O).hold(0, button(SDL_CONTROLLER_BUTTON_Y))
                         .hold(1, button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)).map(b);
  EXPECT_EQ(m.game_buttons[0], 3u);
  EXPECT_EQ(m.game_buttons[1], 0u);  // keys only on the keyboard; the shoulder went to the shortcut
  // Neither Y nor W is bound to player 1's NES pad by default, so pad[0] stays 0.
  EXPECT_EQ(m.pad[0], 0);
}

// A player's device text must match a snapshot GUID exactly. Players whose device is connected
// take it first, and the rest take free controllers in index order. A silent player and a keyboard
// player 2 get -1, while a keyboard player 1 ignores its device and still takes a controller.
TEST(AssignControllers, PreferredDevicesFirstThenInOrder) {
  const char* guids[3] = {"G1", "G2", "G3"};
  const struct {
    const char* name;
    int32_t source0, source1;
    const char* device0;
    const char* device1;
    int controllers;
    int32_t want0, want1;
  } cases[] = {
      {"none connected", 1, 2, "", "", 0, -1, -1},
      {"one", 1, 2, "", "", 1, 0, -1},
      {"two", 1, 2, "", "", 2, 0, 1},
      {"devices in the other order", 2, 2, "G2", "G1", 2, 1, 0},
      {"keyboard player 1 ignores its device", 1, 2, "G2", "", 2, 0, 1},
      {"device missing", 2, 2, "G9", "", 2, 0, 1},
      {"player 2 device taken first", 2, 2, "", "G1", 3, 1, 0},
      {"player 2 on the keyboard", 1, 1, "", "", 2, 0, -1},
      {"player 1 silent", 0, 2, "", "", 2, -1, 0},
      {"device text is case-sensitive", 2, 2, "g2", "", 2, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CycBindings b = defaults();
    b.source[0] = c.source0;
    b.source[1] = c.source1;
    std::strcpy(b.device[0], c.device0);
    std::strcpy(b.device[1], c.device1);
    Input in(c.controllers);
    // All three GUIDs are set even with fewer controllers connected; the "none connected" case
    // shows that only controller_count of them are used.
    for (int i = 0; i < 3; ++i) in.snap.guid[i] = guids[i];
    // 7 exposes any entry that assign_controllers leaves unwritten.
    int32_t out[2] = {7, 7};
    assign_controllers(&b, &in.snap, out);
    EXPECT_EQ(out[0], c.want0);
    EXPECT_EQ(out[1], c.want1);
  }
}

}  // namespace
