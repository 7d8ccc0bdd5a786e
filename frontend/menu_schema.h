// Settings-menu engine: the item record, the host's callback block and the
// schema a host hands to the builder. The engine knows nothing about the game
// or the runtime; it never stores a value, it asks the host each time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

struct CycMenuModel;

// Item types (CycMenuItem::type).
enum CycMenuItemType : uint32_t {
  CYC_MENU_TOGGLE = 0,  // 0 "Off", anything else "On"; a change writes the logical negation
  CYC_MENU_RANGE = 1,   // min..max, +-step, clamped
  CYC_MENU_CHOICE = 2,  // one of option_count values, stepping wraps
  CYC_MENU_ACTION = 3,  // no value; accept calls activate
  CYC_MENU_TEXT = 4,    // a host-owned string through text_get / text_set
};

// One menu item. Every string is borrowed and must outlive the menu: the
// builder copies the record by value, not its texts.
struct CycMenuItem {
  const char* id;           // dotted lower case, owner word first ("display.fullscreen"); never shown
  const char* section;      // "Section" or "Section/Folder/..."; null or empty means "Settings"
  const char* label;
  const char* description;  // help line for the selected row; may be null
  uint32_t type;            // CycMenuItemType
  int32_t min;
  int32_t max;
  int32_t step;                  // range step; below 1 counts as 1
  const char* const* options;    // choice labels, or null
  uint64_t option_count;         // labels in options (and values in option_values)
  const int32_t* option_values;  // value of each label, or null: label i stands for min + i
};

// The host's callbacks; every pointer may be null. `user` comes back as the
// first argument of each call.
struct CycMenuCallbacks {
  void* user;
  int (*get)(void* user, const CycMenuItem* item, int32_t* out);  // 0: value unavailable
  int (*set)(void* user, const CycMenuItem* item, int32_t value);  // non-zero: applied
  int (*activate)(void* user, const CycMenuItem* item);            // non-zero: done
  int (*enabled)(void* user, const CycMenuItem* item);             // 0: greyed out and inert
  // After every applied set / text_set: 1 when the change is kept; 0 when it
  // is not, reason (a buffer of size bytes) saying why; negative while it is
  // being written: the host says which later (menu_say_saved).
  int (*changed)(void* user, char* reason, size_t size);
  void (*open_changed)(void* user, int open);
  int (*text_get)(void* user, const CycMenuItem* item, char* buffer, size_t size);  // 0: none
  int (*text_set)(void* user, const CycMenuItem* item, const char* text);          // non-zero: stored
};

// Feature bits of CycMenuSchema::features: each adds catalogue items. The
// items come in catalogue order, which is not the order of the bits.
enum CycMenuFeature : uint32_t {
  CYC_MENU_FEATURE_FULLSCREEN = 0,
  CYC_MENU_FEATURE_WINDOW_SCALE = 1,
  CYC_MENU_FEATURE_VIEW_MODE = 2,
  CYC_MENU_FEATURE_WIDESCREEN_HUD = 3,
  CYC_MENU_FEATURE_INTEGER_SCALE = 4,
  CYC_MENU_FEATURE_LINEAR_FILTER = 5,
  CYC_MENU_FEATURE_TEXTURE_FILTER = 6,
  CYC_MENU_FEATURE_RESOLUTION_SCALE = 7,
  CYC_MENU_FEATURE_COLOR_CORRECTION = 8,
  CYC_MENU_FEATURE_LCD_GHOSTING = 9,
  CYC_MENU_FEATURE_AUDIO_ENABLED = 10,
  CYC_MENU_FEATURE_AUDIO_VOLUME = 11,
  CYC_MENU_FEATURE_RESUME = 12,
  CYC_MENU_FEATURE_SAVE_STATE = 13,
  CYC_MENU_FEATURE_LOAD_STATE = 14,
  CYC_MENU_FEATURE_RESET = 15,
  CYC_MENU_FEATURE_FMV_FILTER = 16,
  CYC_MENU_FEATURE_RETURN_TO_LAUNCHER = 17,
  CYC_MENU_FEATURE_QUIT = 18,
  CYC_MENU_FEATURE_BACKDROP = 19,  // two items: game dimming and menu opacity
  CYC_MENU_FEATURE_PAUSE_IN_MENU = 20,
  CYC_MENU_FEATURE_STATE_SLOT = 21,
};

// The part of the schema the model keeps (its first ten fields).
struct CycMenuConfig {
  const char* title;     // null shows "Settings"
  const char* subtitle;  // may be null
  CycMenuItem* items;
  uint64_t item_count;
  CycMenuCallbacks callbacks;
  const char* console_id;    // picks the colours ("nes")
  const char* accept_label;  // footer name of the accept key; null shows "Select"
  const char* back_label;    // footer name of the back key; null shows "Back"
  uint32_t layout_flags;     // bit 0: large-screen overlay layout
  uint8_t navigation_flags;  // bit 0: up and down skip disabled item rows
};

// The builder's input. The host leaves items and item_count null; the builder
// fills them in the configuration it hands to the model.
struct CycMenuSchema {
  const char* title;
  const char* subtitle;
  CycMenuItem* items;
  uint64_t item_count;
  CycMenuCallbacks callbacks;
  const char* console_id;
  const char* accept_label;
  const char* back_label;
  uint32_t layout_flags;
  uint8_t navigation_flags;
  uint64_t features;                 // CycMenuFeature bits
  uint32_t view_mode_mask;           // bit 1: second view option, bit 2: third; the first always exists
  const char* view_mode_labels[3];   // null: "Native", "16:9 fixed", "Adaptive"
  int32_t window_scale_max;          // below 1: 8
  int32_t resolution_scale_max;      // below 1: 8
  const CycMenuItem* extra_items;    // the host's own items, after the catalogue
  uint64_t extra_count;
  int32_t state_slot_max;            // below 1: 10
};

// Builds the item array (catalogue items in catalogue order, then the extra
// items) and the model over it. Null for a null schema, for a schema without
// features and extra items, or when memory runs out. The model owns what the
// builder allocated; the schema may be discarded afterwards.
CycMenuModel* menu_build_schema(const CycMenuSchema* schema);

// A section path is valid when it does not begin with "/" and has no empty
// component ("a//b", "a/"). Items with an invalid path are never shown.
bool menu_section_path_valid(std::string_view path);
