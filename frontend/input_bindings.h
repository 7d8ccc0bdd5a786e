// Input bindings: which key and which controller input drives each NES button,
// the two extra game buttons and the window shortcuts; their text forms in
// config.ini; controller assignment; and the mapper from one snapshot of the
// keyboard and controllers to two pad bytes and the shortcut states.
//
// Controller code, the one encoding of a controller input:
//   0            unbound
//   1 .. 99      SDL game-controller button (code - 1)
//   100 .. 999   one direction of an SDL axis: axis (code - 100) / 2, plus when odd
//   1000 and up  chord: code - 1000 is a mask of buttons that must all be held
// Key code: an SDL scancode, 0 unbound, 1 .. 511 valid.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int CYC_PLAYER_COUNT = 2;
constexpr int CYC_NES_BUTTON_COUNT = 8;  // a, b, select, start, up, down, left, right
constexpr int CYC_SHORTCUT_COUNT = 7;
constexpr int CYC_KEY_COUNT = 512;
constexpr int CYC_MAPPED_CONTROLLERS = 8;  // controllers beyond these are not looked at
constexpr int CYC_CONTROLLER_AXES = 6;
constexpr int CYC_CONTROLLER_BUTTONS = 21;  // SDL 2 buttons a .. touchpad
constexpr int CYC_DEVICE_TEXT_SIZE = 40;    // a GUID text and its NUL

constexpr int32_t CYC_PAD_AXIS_BASE = 100;
constexpr int32_t CYC_PAD_CHORD_BASE = 1000;

enum CycBindingSource : int32_t {
  CYC_SOURCE_NONE = 0,
  CYC_SOURCE_KEYBOARD = 1,
  CYC_SOURCE_CONTROLLER = 2,
};

// NES buttons in binding order; the pad byte holds button i at bit 7 - i.
enum CycNesButton : int32_t {
  CYC_NES_A, CYC_NES_B, CYC_NES_SELECT, CYC_NES_START,
  CYC_NES_UP, CYC_NES_DOWN, CYC_NES_LEFT, CYC_NES_RIGHT,
};

enum CycShortcut : int32_t {
  CYC_SHORTCUT_DISK, CYC_SHORTCUT_MENU, CYC_SHORTCUT_FAST_FORWARD, CYC_SHORTCUT_SCREENSHOT,
  CYC_SHORTCUT_FULLSCREEN, CYC_SHORTCUT_STATE_MENU, CYC_SHORTCUT_REWIND,
};

struct CycButtonBinding {
  int32_t key;  // scancode, 0 unbound
  int32_t pad;  // controller code, 0 unbound
};

// The extra L and R buttons a game module may use.
struct CycGameButtonBinding {
  int32_t l_key;
  int32_t l_pad;
  int32_t r_key;
  int32_t r_pad;
};

struct CycBindings {
  int32_t source[CYC_PLAYER_COUNT];                        // CycBindingSource, 0..2
  char device[CYC_PLAYER_COUNT][CYC_DEVICE_TEXT_SIZE];     // preferred controller GUID, empty = any
  int32_t deadzone[CYC_PLAYER_COUNT];                      // percent of full deflection, 0..100
  CycButtonBinding buttons[CYC_PLAYER_COUNT][CYC_NES_BUTTON_COUNT];
  CycButtonBinding shortcuts[CYC_SHORTCUT_COUNT];
  CycGameButtonBinding game_buttons[CYC_PLAYER_COUNT];
};

// A game's own binding profile (from its hook table); every text may be null.
// Key texts use the key syntax, pad texts the controller syntax.
struct CycGameBindingProfile {
  const char* name;
  const char* l_label;
  const char* r_label;
  const char* l_key;
  const char* r_key;
  const char* l_pad;
  const char* r_pad;
  const char* shortcut_pad[CYC_SHORTCUT_COUNT];
};

// One pass's keyboard and controller state.
struct CycInputSnapshot {
  const uint8_t* keys;   // scancode-indexed, non-zero = pressed
  int32_t key_count;     // valid entries of keys (512)
  int32_t controller_count;
  uint32_t buttons[CYC_MAPPED_CONTROLLERS];  // bit b = button b held
  int16_t axes[CYC_MAPPED_CONTROLLERS][CYC_CONTROLLER_AXES];
  const char* guid[CYC_MAPPED_CONTROLLERS];
};

struct CycMappedInput {
  uint8_t pad[CYC_PLAYER_COUNT];        // bit 7..0 = A, B, Select, Start, Up, Down, Left, Right
  uint8_t shortcut[CYC_SHORTCUT_COUNT];  // 1 while active
  int32_t controller[CYC_PLAYER_COUNT];  // assigned controller index, -1 none
  uint32_t game_buttons[CYC_PLAYER_COUNT];  // bit 0 = L, bit 1 = R
};

// Names and labels; the empty text out of range.
const char* binding_button_name(int32_t index);
const char* binding_button_label(int32_t index);
const char* shortcut_name(int32_t index);
const char* shortcut_label(int32_t index);
const char* game_button_name(int32_t index);
const char* game_button_label(int32_t index);

void default_bindings(CycBindings* b);

// Parsers leave the output untouched when they fail.
bool parse_key_binding(const char* text, int32_t* out);
int format_key_binding(int32_t key, char* buffer, size_t size);  // the snprintf result
bool parse_pad_binding(const char* text, int32_t* out);
void format_pad_binding(int32_t code, char* buffer, size_t size);
// Short upper-case label for menus and status texts ("D / LB").
void format_binding_label(CycButtonBinding binding, char* buffer, size_t size);

void apply_binding_profile(CycBindings* b, const CycGameBindingProfile* profile);
void assign_controllers(const CycBindings* b, const CycInputSnapshot* in, int32_t out[CYC_PLAYER_COUNT]);
void map_input(const CycBindings* b, const CycInputSnapshot* in, CycMappedInput* out);
