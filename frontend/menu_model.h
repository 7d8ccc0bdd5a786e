// Settings-menu model: the state of one menu built from a schema (sections,
// cursor, folders, toast, pending confirmation, text edit, message box) and
// the navigation that turns abstract inputs into cursor moves and value
// changes through the host's callbacks. It draws nothing; the ImGui overlay
// and the software renderer read it through the queries below.
//
// Every operation accepts a null model (queries answer 0, null or "").
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/menu_schema.h"

// The seven abstract menu events.
enum CycMenuInput : int32_t {
  CYC_MENU_INPUT_MENU = 0,
  CYC_MENU_INPUT_BACK = 1,
  CYC_MENU_INPUT_UP = 2,
  CYC_MENU_INPUT_DOWN = 3,
  CYC_MENU_INPUT_LEFT = 4,
  CYC_MENU_INPUT_RIGHT = 5,
  CYC_MENU_INPUT_ACCEPT = 6,
};

constexpr size_t CYC_MENU_TOAST_BYTES = 512;
constexpr uint32_t CYC_MENU_TOAST_FRAMES = 180;       // shown toasts and confirmation texts
constexpr uint32_t CYC_MENU_TOAST_SHORT_FRAMES = 90;  // the automatic "Saved" and "Done"
constexpr float CYC_MENU_DIM_START = 150.0f / 255.0f;
constexpr uint64_t CYC_MENU_MAX_DEPTH = 8;
// The message box's text: a notice may name a path (at most 4,095 bytes) and
// say why it cannot be used, and is shown whole.
constexpr size_t CYC_MENU_MESSAGE_BODY_BYTES = 4608;

struct CycMenuModel {
  CycMenuConfig config;
  std::vector<std::string> sections;  // distinct top-level sections, first appearance first
  uint64_t section_index = 0;         // current (highlighted) section
  uint64_t cursor = 0;                // selected row on the current page
  uint32_t open = 0;
  uint32_t in_section = 0;  // 0: the section list has the focus; 1: a section's page
  char subpath[192] = {};   // sub-folder path inside the section, "/"-joined; empty at its top
  uint64_t depth = 0;       // entries in saved_cursors
  uint64_t saved_cursors[CYC_MENU_MAX_DEPTH] = {};
  uint32_t toast_frames = 0;   // 0 hides the toast
  float toast_fraction = 0.f;  // part frame carried by time-based countdowns
  // A time-based countdown starts at the toast's first drawn frame: the time
  // since the frame before (a stall, a menu shown again after a while) passed
  // before the toast was there.
  uint32_t toast_drawn = 0;
  // Room for a reason naming a file by its whole name (up to 255 bytes).
  char toast[CYC_MENU_TOAST_BYTES] = {};
  // What the builder allocated; the configuration's items point into owned_items.
  std::vector<CycMenuItem> owned_items;
  std::vector<const char*> owned_view_labels;
  std::vector<int32_t> owned_view_values;
  std::vector<const char*> confirm_texts;  // one per item, or empty: no item needs confirming
  const CycMenuItem* pending_confirm = nullptr;
  uint32_t editing_text = 0;
  char edit_buffer[128] = {};
  float dim = CYC_MENU_DIM_START;  // darkening of the game behind the menu, 0..1
  float opacity = 1.0f;            // strength of the menu's backgrounds, 0..1
  char message_title[96] = {};
  char message_body[CYC_MENU_MESSAGE_BODY_BYTES] = {};
};

// What a renderer needs of one visible row.
struct CycMenuRowInfo {
  const CycMenuItem* item;  // null for sections and folders
  char label[96];
  char value[96];
  uint32_t enabled;
};

// Creation and life. menu_create is the builder's; hosts use menu_build_schema.
CycMenuModel* menu_create(const CycMenuConfig* config);
void menu_destroy(CycMenuModel* menu);
int menu_is_open(const CycMenuModel* menu);
void menu_open(CycMenuModel* menu);
void menu_close(CycMenuModel* menu);
void menu_set_backdrop(CycMenuModel* menu, float dim, float opacity);

// Sections.
uint64_t menu_section_count(const CycMenuModel* menu);
const char* menu_section_name(const CycMenuModel* menu, uint64_t index);  // null out of range

// Pages and rows.
uint64_t menu_row_count(const CycMenuModel* menu);
const CycMenuItem* menu_row(const CycMenuModel* menu, uint64_t index, char* name, size_t size);
uint64_t menu_visible_count(const CycMenuModel* menu);
uint64_t menu_current_index(const CycMenuModel* menu);
int menu_row_info(const CycMenuModel* menu, uint64_t index, CycMenuRowInfo* out);
void menu_breadcrumb(const CycMenuModel* menu, char* buffer, size_t size);
uint64_t menu_section_item_count(const CycMenuModel* menu, uint64_t section);
const CycMenuItem* menu_section_item(const CycMenuModel* menu, uint64_t section, uint64_t n);

// Values.
int menu_item_value(const CycMenuModel* menu, const CycMenuItem* item, int32_t* out);
void menu_item_text(const CycMenuModel* menu, const CycMenuItem* item, char* buffer, size_t size);
// For a row that is not a text item: the host's own text for its value (an
// action's word, a state the value cannot show), when the host gives one.
bool menu_item_shown_value(const CycMenuModel* menu, const CycMenuItem* item, char* buffer, size_t size);
int menu_item_enabled(const CycMenuModel* menu, const CycMenuItem* item);
void menu_value_text(const CycMenuModel* menu, const CycMenuItem* item, char buffer[96]);
// The option label a choice shows for a value (value table, else value - min
// as position); null when the value has no label.
const char* menu_choice_label(const CycMenuItem* item, int32_t value);

// Navigation and actions.
int menu_input(CycMenuModel* menu, CycMenuInput event, int pressed, int repeat);  // 1: consumed
void menu_open_section(CycMenuModel* menu, uint64_t index);
int menu_open_at_section(CycMenuModel* menu, const char* name);
void menu_back_to_sections(CycMenuModel* menu);
int menu_enter_folder(CycMenuModel* menu, uint64_t row);
int menu_leave_folder(CycMenuModel* menu);
void menu_adjust(CycMenuModel* menu, int direction, int accept, int repeat);
void menu_select_first_row(CycMenuModel* menu);
void menu_show_toast(CycMenuModel* menu, const char* text);
// The menu's word on a change: "Saved", or "Not saved: " and why, long
// enough to read (reason null or empty: the file could not be written).
void menu_say_saved(CycMenuModel* menu, bool saved, const char* reason);
int menu_confirm(CycMenuModel* menu, const CycMenuItem* item, const char* text);
int menu_commit_text(CycMenuModel* menu, const CycMenuItem* item, const char* text);
int menu_is_editing_text(const CycMenuModel* menu);
void menu_set_message(CycMenuModel* menu, const char* title, const char* body);
int menu_has_message(const CycMenuModel* menu);
