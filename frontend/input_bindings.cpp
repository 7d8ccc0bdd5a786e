/*
 * Turns binding text, defaults and one snapshot of keyboard and controller state into the values
 * the rest of the frontend uses. Text goes through the parse and format functions, which share one
 * integer controller code for buttons, axis directions and chords. map_input first works out the
 * shortcuts and records in a Consumed table the keys, buttons and axis directions they took. It
 * then assigns controllers to players and builds each player's pad byte and game buttons, skipping
 * the inputs recorded as taken. A shortcut held on any controller therefore never also presses a
 * player's button.
 */
#include "frontend/input_bindings.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Indexed by CycNesButton, so the order must stay a, b, select, start, up, down, left, right; the
// labels below follow the same order.
const char* const kButtonNames[CYC_NES_BUTTON_COUNT] = {"a", "b", "select", "start", "up", "down", "left", "right"};
const char* const kButtonLabels[CYC_NES_BUTTON_COUNT] = {"A",  "B",    "Select", "Start",
                                                         "Up", "Down", "Left",   "Right"};
// Indexed by CycShortcut; both arrays must follow that enum's order.
const char* const kShortcutNames[CYC_SHORTCUT_COUNT] = {"disk",       "menu",       "fast_forward", "screenshot",
                                                        "fullscreen", "state_menu", "rewind"};
const char* const kShortcutLabels[CYC_SHORTCUT_COUNT] = {
    "Disk (show / swap side)", "Menu", "Fast-forward (hold)", "Screenshot", "Fullscreen", "Save-state menu", "Rewind"};
const char* const kGameButtonNames[2] = {"l", "r"};
const char* const kGameButtonLabels[2] = {"Game L", "Game R"};

// Adds one because code 0 means unbound, so SDL button A (0) becomes code 1.
constexpr int32_t button_code(SDL_GameControllerButton b) { return static_cast<int32_t>(b) + 1; }
constexpr int32_t axis_code(SDL_GameControllerAxis a, bool plus) {
  // Two codes per axis, the odd one for the plus direction; the right trigger (SDL axis 5) pressed
  // becomes 100 + 10 + 1 = 111.
  return CYC_PAD_AXIS_BASE + static_cast<int32_t>(a) * 2 + (plus ? 1 : 0);
}
constexpr int32_t chord_code(uint32_t mask) { return CYC_PAD_CHORD_BASE + static_cast<int32_t>(mask); }
constexpr uint32_t bit(SDL_GameControllerButton b) { return 1u << static_cast<int>(b); }
// The low 21 bits, one per controller button a formatted chord may name.
constexpr uint32_t kChordMask = (1u << CYC_CONTROLLER_BUTTONS) - 1;

// Half of full deflection: a shortcut on an axis fires there whatever the deadzone.
constexpr int32_t kShortcutAxisThreshold = 16384;

// True only when both texts end together, so "esc" does not match "escape".
bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

const char* skip_blanks(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

bool key_pressed(const CycInputSnapshot* in, int32_t key) {
  // Key 0, the unbound value, never reads as pressed. A true result also means key is a valid
  // index into Consumed::keys, which callers rely on.
  return key >= 1 && key < in->key_count && key < CYC_KEY_COUNT && in->keys && in->keys[key];
}

int32_t axis_value(const CycInputSnapshot* in, int c, int axis) { return in->axes[c][axis]; }

// What a controller has given to the shortcuts during one mapping pass.
struct Consumed {
  // Keys a shortcut took, indexed by scancode.
  uint8_t keys[CYC_KEY_COUNT];
  // Per controller, the mask of buttons a shortcut took, chords included.
  uint32_t buttons[CYC_MAPPED_CONTROLLERS];
  // Per controller, one axis direction a shortcut took; if a second axis shortcut fires on the
  // same controller, the later one replaces it.
  int32_t axis_code[CYC_MAPPED_CONTROLLERS];
};

// A shortcut's controller code on controller c; marks what it used.
bool shortcut_pad_active(const CycInputSnapshot* in, int c, int32_t code, Consumed* used) {
  const uint32_t held = in->buttons[c];
  // Codes 22 to 99 fall in the button range but name no button, so they never fire.
  if (code >= 1 && code < CYC_PAD_AXIS_BASE) {
    const int b = code - 1;
    if (b >= CYC_CONTROLLER_BUTTONS || !(held & (1u << b))) return false;
    used->buttons[c] |= 1u << b;
    return true;
  }
  if (code >= CYC_PAD_AXIS_BASE && code < CYC_PAD_CHORD_BASE) {
    const int axis = (code - CYC_PAD_AXIS_BASE) / 2;
    if (axis >= CYC_CONTROLLER_AXES) return false;
    const int32_t v = axis_value(in, c, axis);
    // The base 100 is even, so an odd code is the plus direction.
    const bool on = (code & 1) ? v >= kShortcutAxisThreshold : v <= -kShortcutAxisThreshold;
    if (on) used->axis_code[c] = code;
    return on;
  }
  // Code 1000 itself is an empty chord and falls through to false.
  if (code > CYC_PAD_CHORD_BASE) {
    const uint32_t mask = static_cast<uint32_t>(code - CYC_PAD_CHORD_BASE);
    if ((held & mask) != mask) return false;
    used->buttons[c] |= mask;
    return true;
  }
  return false;
}

// A player's controller code on its assigned controller c; inputs a shortcut
// took in this pass do not count.
bool player_pad_active(const CycInputSnapshot* in, int c, int32_t code, int32_t threshold, const Consumed& used) {
  const uint32_t held = in->buttons[c];
  if (code >= 1 && code < CYC_PAD_AXIS_BASE) {
    const int b = code - 1;
    // A button a shortcut took this pass is masked out of the held set.
    return b < CYC_CONTROLLER_BUTTONS && (held & ~used.buttons[c] & (1u << b));
  }
  if (code >= CYC_PAD_AXIS_BASE && code < CYC_PAD_CHORD_BASE) {
    const int axis = (code - CYC_PAD_AXIS_BASE) / 2;
    // Only the exact direction a shortcut used is blocked; the opposite direction of the same axis
    // still counts.
    if (axis >= CYC_CONTROLLER_AXES || code == used.axis_code[c]) return false;
    const int32_t v = axis_value(in, c, axis);
    return (code & 1) ? v >= threshold : v <= -threshold;
  }
  if (code > CYC_PAD_CHORD_BASE) {
    const uint32_t mask = static_cast<uint32_t>(code - CYC_PAD_CHORD_BASE);
    // A chord is blocked if any one of its buttons went to a shortcut.
    return (held & mask) == mask && !(mask & used.buttons[c]);
  }
  return false;
}

bool player_input_active(const CycBindings* b, const CycInputSnapshot* in, int player, int c, int32_t key,
                         int32_t code, int32_t threshold, const Consumed& used) {
  // The key counts only for a keyboard player, and key_pressed is tested before used.keys is
  // indexed. The controller counts whenever one is assigned, so a keyboard player 1 can also play
  // on a controller.
  if (b->source[player] == CYC_SOURCE_KEYBOARD && key_pressed(in, key) && !used.keys[key]) return true;
  return c >= 0 && player_pad_active(in, c, code, threshold, used);
}

}  // namespace

const char* binding_button_name(int32_t index) {
  // Out of range gives an empty text, never null.
  return index >= 0 && index < CYC_NES_BUTTON_COUNT ? kButtonNames[index] : "";
}
const char* binding_button_label(int32_t index) {
  return index >= 0 && index < CYC_NES_BUTTON_COUNT ? kButtonLabels[index] : "";
}
const char* shortcut_name(int32_t index) {
  return index >= 0 && index < CYC_SHORTCUT_COUNT ? kShortcutNames[index] : "";
}
const char* shortcut_label(int32_t index) {
  return index >= 0 && index < CYC_SHORTCUT_COUNT ? kShortcutLabels[index] : "";
}
const char* game_button_name(int32_t index) { return index == 0 || index == 1 ? kGameButtonNames[index] : ""; }
const char* game_button_label(int32_t index) { return index == 0 || index == 1 ? kGameButtonLabels[index] : ""; }

void default_bindings(CycBindings* b) {
  // Zeroing leaves every input unbound and both device texts empty, so either player may take any
  // controller.
  std::memset(b, 0, sizeof *b);
  b->source[0] = CYC_SOURCE_KEYBOARD;
  b->source[1] = CYC_SOURCE_CONTROLLER;
  // 30 percent becomes a threshold of 30 * 32767 / 100 = 9830 in map_input.
  b->deadzone[0] = b->deadzone[1] = 30;

  const int32_t keys[CYC_NES_BUTTON_COUNT] = {SDL_SCANCODE_Z,  SDL_SCANCODE_X,    SDL_SCANCODE_BACKSLASH,
                                              SDL_SCANCODE_RETURN, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,
                                              SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT};
  // NES B sits on the X button, not on controller B.
  const int32_t pads[CYC_NES_BUTTON_COUNT] = {
      button_code(SDL_CONTROLLER_BUTTON_A),         button_code(SDL_CONTROLLER_BUTTON_X),
      button_code(SDL_CONTROLLER_BUTTON_BACK),      button_code(SDL_CONTROLLER_BUTTON_START),
      button_code(SDL_CONTROLLER_BUTTON_DPAD_UP),   button_code(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
      button_code(SDL_CONTROLLER_BUTTON_DPAD_LEFT), button_code(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)};
  for (int i = 0; i < CYC_NES_BUTTON_COUNT; ++i) {
    b->buttons[0][i] = {keys[i], pads[i]};
    b->buttons[1][i] = {0, pads[i]};  // player 2 has no default keys
  }

  // Screenshot and fullscreen have no controller input. State menu is the chord Back (button 4)
  // plus left stick (button 7): mask 0x90, code 1144.
  const CycButtonBinding shortcuts[CYC_SHORTCUT_COUNT] = {
      {SDL_SCANCODE_D, button_code(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)},
      {SDL_SCANCODE_ESCAPE, button_code(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)},
      {SDL_SCANCODE_TAB, axis_code(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true)},
      {SDL_SCANCODE_F12, 0},
      {SDL_SCANCODE_F11, 0},
      {SDL_SCANCODE_F7, chord_code(bit(SDL_CONTROLLER_BUTTON_BACK) | bit(SDL_CONTROLLER_BUTTON_LEFTSTICK))},
      {SDL_SCANCODE_F8, chord_code(bit(SDL_CONTROLLER_BUTTON_BACK) | bit(SDL_CONTROLLER_BUTTON_RIGHTSTICK))},
  };
  std::memcpy(b->shortcuts, shortcuts, sizeof shortcuts);
}

bool parse_key_binding(const char* text, int32_t* out) {
  text = skip_blanks(text);
  // An empty text or "none", in any case, unbinds the key.
  if (!*text || equal_nocase(text, "none")) {
    *out = 0;
    return true;
  }
  const SDL_Scancode sc = SDL_GetScancodeFromName(text);
  if (sc != SDL_SCANCODE_UNKNOWN) {
    *out = sc;
    return true;
  }
  // Tried only for names SDL does not know.
  static const struct {
    const char* name;
    int32_t code;
  } kAliases[] = {{"enter", SDL_SCANCODE_RETURN}, {"esc", SDL_SCANCODE_ESCAPE},  {"lshift", SDL_SCANCODE_LSHIFT},
                  {"rshift", SDL_SCANCODE_RSHIFT}, {"lctrl", SDL_SCANCODE_LCTRL}, {"rctrl", SDL_SCANCODE_RCTRL}};
  for (const auto& alias : kAliases) {
    if (equal_nocase(text, alias.name)) {
      *out = alias.code;
      return true;
    }
  }
  return false;
}

// Unbound or out-of-range keys, and keys SDL has no name for, are written as "None", which
// parse_key_binding reads back as 0.
int format_key_binding(int32_t key, char* buffer, size_t size) {
  const char* name = key >= 1 && key < CYC_KEY_COUNT ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : "";
  return std::snprintf(buffer, size, "%s", name && *name ? name : "None");
}

bool parse_pad_binding(const char* text, int32_t* out) {
  // Room for the longest chord the formatter writes (every button, about 150
  // characters), so whatever is written reads back.
  char copy[256];
  std::snprintf(copy, sizeof copy, "%s", skip_blanks(text));
  // Anything from the first comma onwards is ignored.
  if (char* comma = std::strchr(copy, ',')) *comma = 0;
  size_t n = std::strlen(copy);
  while (n > 0 && (copy[n - 1] == ' ' || copy[n - 1] == '\t')) copy[--n] = 0;
  // Lower-cased before the lookups, so "Back" and "BACK" parse the same.
  for (size_t i = 0; i < n; ++i) copy[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(copy[i])));

  if (n == 0 || !std::strcmp(copy, "none")) {
    *out = 0;
    return true;
  }
  // A trailing sign selects an axis direction, so "triggerright+" gives 111. A text such as
  // "back+" is therefore read as an axis and fails.
  if (copy[n - 1] == '+' || copy[n - 1] == '-') {
    const bool plus = copy[n - 1] == '+';
    copy[n - 1] = 0;
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(copy);
    if (axis == SDL_CONTROLLER_AXIS_INVALID) return false;
    *out = axis_code(axis, plus);
    return true;
  }
  // Buttons joined by "+": one is a button, more make a chord.
  uint32_t mask = 0;
  for (char* part = copy;;) {
    char* plus = std::strchr(part, '+');
    if (plus) *plus = 0;
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(part);
    // An empty part, as in "a++b", is not a button name, so the whole text fails and *out is left
    // unchanged.
    if (button == SDL_CONTROLLER_BUTTON_INVALID || button >= CYC_CONTROLLER_BUTTONS) return false;
    mask |= 1u << button;
    if (!plus) break;
    part = plus + 1;
  }
  if (mask == 0) return false;
  // A single button is stored as a plain button code: "a" gives mask 1 and code 1. Only two or
  // more buttons give a chord code.
  if ((mask & (mask - 1)) == 0) {
    *out = __builtin_ctz(mask) + 1;
  } else {
    *out = chord_code(mask);
  }
  return true;
}

void format_pad_binding(int32_t code, char* buffer, size_t size) {
  if (size == 0) return;
  // SDL names only the buttons it knows; any other button code is written as "none".
  if (code >= 1 && code < CYC_PAD_AXIS_BASE) {
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code - 1));
    std::snprintf(buffer, size, "%s", name ? name : "none");
    return;
  }
  if (code >= CYC_PAD_AXIS_BASE && code < CYC_PAD_CHORD_BASE) {
    const int axis = (code - CYC_PAD_AXIS_BASE) / 2;
    const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
    std::snprintf(buffer, size, "%s%c", name ? name : "none", (code & 1) ? '+' : '-');
    return;
  }
  // Codes below 1 and the empty chord 1000 give "none". Chord bits above the 21 buttons are
  // dropped.
  const uint32_t mask = code >= CYC_PAD_CHORD_BASE ? static_cast<uint32_t>(code - CYC_PAD_CHORD_BASE) & kChordMask : 0;
  if (mask == 0) {
    std::snprintf(buffer, size, "none");
    return;
  }
  // Whole names only: a chord cut inside a name would read back as another chord.
  buffer[0] = 0;
  size_t used = 0;
  // Names go out in ascending button order, so 1144 formats as "back+leftstick".
  for (int b = 0; b < CYC_CONTROLLER_BUTTONS; ++b) {
    if (!(mask & (1u << b))) continue;
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b));
    const int n = std::snprintf(buffer + used, size - used, "%s%s", used ? "+" : "", name ? name : "?");
    if (n < 0 || static_cast<size_t>(n) >= size - used) {
      // Clears any partial name snprintf wrote, keeping the text to whole names.
      buffer[used] = 0;
      return;
    }
    used += static_cast<size_t>(n);
  }
}

void format_binding_label(CycButtonBinding binding, char* buffer, size_t size) {
  if (size == 0) return;
  char key[32] = "";
  if (binding.key != 0) format_key_binding(binding.key, key, sizeof key);

  char pad[48] = "";
  // Common controller inputs get short names; anything else falls back to the full text form, such
  // as "back+leftstick".
  switch (binding.pad) {
    case 0: break;
    case button_code(SDL_CONTROLLER_BUTTON_BACK): std::snprintf(pad, sizeof pad, "BACK"); break;
    case button_code(SDL_CONTROLLER_BUTTON_GUIDE): std::snprintf(pad, sizeof pad, "GUIDE"); break;
    case button_code(SDL_CONTROLLER_BUTTON_START): std::snprintf(pad, sizeof pad, "START"); break;
    case button_code(SDL_CONTROLLER_BUTTON_LEFTSTICK): std::snprintf(pad, sizeof pad, "L3"); break;
    case button_code(SDL_CONTROLLER_BUTTON_RIGHTSTICK): std::snprintf(pad, sizeof pad, "R3"); break;
    case button_code(SDL_CONTROLLER_BUTTON_LEFTSHOULDER): std::snprintf(pad, sizeof pad, "LB"); break;
    case button_code(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER): std::snprintf(pad, sizeof pad, "RB"); break;
    case axis_code(SDL_CONTROLLER_AXIS_TRIGGERLEFT, true): std::snprintf(pad, sizeof pad, "LT"); break;
    case axis_code(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true): std::snprintf(pad, sizeof pad, "RT"); break;
    default: format_pad_binding(binding.pad, pad, sizeof pad); break;
  }

  if (*key && *pad) std::snprintf(buffer, size, "%s / %s", key, pad);
  else if (*key || *pad) std::snprintf(buffer, size, "%s", *key ? key : pad);
  else std::snprintf(buffer, size, "DISK");
  // Upper-casing turns key D with the left shoulder into "D / LB" and a pad text "a" into "A".
  for (char* p = buffer; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

void apply_binding_profile(CycBindings* b, const CycGameBindingProfile* profile) {
  if (!profile) return;
  // Keys apply to player 1 only; a key text that fails to parse leaves the binding as it was.
  if (profile->l_key) parse_key_binding(profile->l_key, &b->game_buttons[0].l_key);
  if (profile->r_key) parse_key_binding(profile->r_key, &b->game_buttons[0].r_key);
  int32_t code = 0;
  // A parsed pad text goes to both players. On a failed parse the condition is false, so a value
  // left in code from an earlier text is never assigned.
  if (profile->l_pad && parse_pad_binding(profile->l_pad, &code))
    b->game_buttons[0].l_pad = b->game_buttons[1].l_pad = code;
  if (profile->r_pad && parse_pad_binding(profile->r_pad, &code))
    b->game_buttons[0].r_pad = b->game_buttons[1].r_pad = code;
  for (int i = 0; i < CYC_SHORTCUT_COUNT; ++i)
    if (profile->shortcut_pad[i]) parse_pad_binding(profile->shortcut_pad[i], &b->shortcuts[i].pad);
}

void assign_controllers(const CycBindings* b, const CycInputSnapshot* in, int32_t out[CYC_PLAYER_COUNT]) {
  out[0] = out[1] = -1;
  // Controllers beyond the first eight are never assigned.
  const int n = in->controller_count < CYC_MAPPED_CONTROLLERS ? in->controller_count : CYC_MAPPED_CONTROLLERS;
  bool claimed[CYC_MAPPED_CONTROLLERS] = {};
  auto claim_first = [&](const char* guid) {
    for (int c = 0; c < n; ++c) {
      if (claimed[c]) continue;
      // A null guid takes the first free controller. Otherwise the controller's GUID must match
      // exactly.
      if (guid && (!in->guid[c] || std::strcmp(in->guid[c], guid) != 0)) continue;
      claimed[c] = true;
      return c;
    }
    return -1;
  };
  // Preferred devices first, so each player finds its own controller in any order.
  for (int p = 0; p < CYC_PLAYER_COUNT; ++p)
    if (b->source[p] == CYC_SOURCE_CONTROLLER && b->device[p][0]) out[p] = claim_first(b->device[p]);
  // A missing preferred device falls back to any free controller. Player 1 takes one even when
  // playing by keyboard, player 2 only when its source is controller.
  if (out[0] < 0 && (b->source[0] == CYC_SOURCE_KEYBOARD || b->source[0] == CYC_SOURCE_CONTROLLER))
    out[0] = claim_first(nullptr);
  if (out[1] < 0 && b->source[1] == CYC_SOURCE_CONTROLLER) out[1] = claim_first(nullptr);
}

void map_input(const CycBindings* b, const CycInputSnapshot* in, CycMappedInput* out) {
  // Clears all pad bits, shortcuts and game buttons; controller is set below by
  // assign_controllers.
  std::memset(out, 0, sizeof *out);
  Consumed used;
  std::memset(&used, 0, sizeof used);
  const int controllers = in->controller_count < CYC_MAPPED_CONTROLLERS ? in->controller_count : CYC_MAPPED_CONTROLLERS;

  // Alt+Enter is the fullscreen switch whatever the bindings say.
  const bool alt = key_pressed(in, SDL_SCANCODE_LALT) || key_pressed(in, SDL_SCANCODE_RALT);
  const bool enter = key_pressed(in, SDL_SCANCODE_RETURN) || key_pressed(in, SDL_SCANCODE_KP_ENTER);
  if (alt && enter) {
    out->shortcut[CYC_SHORTCUT_FULLSCREEN] = 1;
    // Marking these keys stops the default Start key (Return) from also pressing Start for player
    // 1.
    for (int k : {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) used.keys[k] = 1;
  }

  // Shortcuts must run before the players so that Consumed is complete. They are tested on every
  // mapped controller, not only the assigned ones.
  for (int s = 0; s < CYC_SHORTCUT_COUNT; ++s) {
    const CycButtonBinding& sc = b->shortcuts[s];
    if (key_pressed(in, sc.key)) {
      out->shortcut[s] = 1;
      used.keys[sc.key] = 1;
    }
    for (int c = 0; c < controllers; ++c)
      if (shortcut_pad_active(in, c, sc.pad, &used)) out->shortcut[s] = 1;
  }

  assign_controllers(b, in, out->controller);

  for (int p = 0; p < CYC_PLAYER_COUNT; ++p) {
    if (b->source[p] == CYC_SOURCE_NONE) continue;
    // Clamped to 5..95 percent, so 0 cannot make a resting stick count as pressed. 30 gives 9830.
    int32_t deadzone = b->deadzone[p] < 5 ? 5 : b->deadzone[p] > 95 ? 95 : b->deadzone[p];
    const int32_t threshold = deadzone * 32767 / 100;
    const int c = out->controller[p];

    uint8_t pad = 0;
    for (int i = 0; i < CYC_NES_BUTTON_COUNT; ++i) {
      const CycButtonBinding& bb = b->buttons[p][i];
      // Button i sets bit 7 - i: A is 0x80, Right is 0x01.
      if (player_input_active(b, in, p, c, bb.key, bb.pad, threshold, used)) pad |= static_cast<uint8_t>(0x80 >> i);
    }
    // The left stick always steers, whatever the direction bindings are.
    if (c >= 0) {
      const int32_t x = axis_value(in, c, SDL_CONTROLLER_AXIS_LEFTX);
      const int32_t y = axis_value(in, c, SDL_CONTROLLER_AXIS_LEFTY);
      // Negative Y is read as Up. The stick is not checked against Consumed, so it steers even if
      // a shortcut uses the same axis.
      if (y <= -threshold) pad |= 0x80 >> CYC_NES_UP;
      else if (y >= threshold) pad |= 0x80 >> CYC_NES_DOWN;
      if (x <= -threshold) pad |= 0x80 >> CYC_NES_LEFT;
      else if (x >= threshold) pad |= 0x80 >> CYC_NES_RIGHT;
    }
    // Opposite directions cancel: the game never sees both held.
    const uint8_t up_down = (0x80 >> CYC_NES_UP) | (0x80 >> CYC_NES_DOWN);
    const uint8_t left_right = (0x80 >> CYC_NES_LEFT) | (0x80 >> CYC_NES_RIGHT);
    // Both opposite bits are cleared, so holding Left and Right gives neither.
    if ((pad & up_down) == up_down) pad &= static_cast<uint8_t>(~up_down);
    if ((pad & left_right) == left_right) pad &= static_cast<uint8_t>(~left_right);
    out->pad[p] = pad;

    const CycGameButtonBinding& g = b->game_buttons[p];
    // L sets bit 0 and R bit 1, with the same keyboard, controller and Consumed rules as the NES
    // buttons.
    if (player_input_active(b, in, p, c, g.l_key, g.l_pad, threshold, used)) out->game_buttons[p] |= 1;
    if (player_input_active(b, in, p, c, g.r_key, g.r_pad, threshold, used)) out->game_buttons[p] |= 2;
  }
}
