// The runtime's in-game menu: the engine's catalogue items for the game
// window plus its own items (VSync, synthesis, the disk drive and its helper
// options, the shortcut lines, the game module's items, Zapper, quit, save
// states, rewind), and the callbacks that answer them against the live
// settings record, the disk drive, the game module and the window's host
// callbacks. Every applied change is written to config.ini at once.
// Main thread only; the UI layer (frontend/ui_layer.h) owns the model.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/menu_host.h"
#include "frontend/menu_model.h"
#include "runtime/disk_control.h"
#include "cart/fds.h"

constexpr int CYC_UI_MAX_ITEMS = 128;
constexpr uint64_t CYC_UI_QUIT_WINDOW_MS = 2999;  // a second "Quit" within this quits

// The disk drive as the menu uses it. The disk system's own functions serve
// unless a test hands in a stand-in drive.
struct CycMenuDiskOps {
  bool (*status_now)(uint64_t ms, CycDiskStatus* out);
  int32_t (*action_press)(uint64_t ms, int64_t frame);
  int32_t (*action_select)(uint64_t ms, int64_t frame, int32_t side);
  bool (*eject)(int64_t frame);
  bool (*insert)(int64_t frame, int32_t side);
  void (*cancel_pending)();
  int32_t (*last_side)();
  int32_t (*side_count)();
  int (*format_side)(char* buffer, size_t size, int32_t side);
  const char* (*save_status)();
  bool (*hle_option)(int32_t axis, CycFdsHleOption* out);
  void (*hle_set_setting)(int32_t axis, int32_t value);
};
// Null restores the disk system's own functions.
void cyc_ui_set_disk_ops(const CycMenuDiskOps* ops);

// Builds the game window's menu over a copy of the host record (once per
// window). Null when the menu cannot be made.
CycMenuModel* build_runtime_menu(const CycMenuHost* host);
// Forgets the host record and the item table (the UI layer's shutdown).
void cyc_ui_items_reset();

// Rewrites the texts that change while the menu is open: the drive status, the
// eject label, the disk helper options' status and the shortcut lines.
void cyc_ui_refresh_texts();
// The same, when a menu exists (every drawn UI frame).
void cyc_ui_refresh();

// The engine's callbacks (user word unused).
int cyc_ui_item_get(void* user, const CycMenuItem* item, int32_t* out);
int cyc_ui_item_set(void* user, const CycMenuItem* item, int32_t value);
int cyc_ui_item_activate(void* user, const CycMenuItem* item);
int cyc_ui_item_enabled(void* user, const CycMenuItem* item);
int cyc_ui_item_changed(void* user, char* reason, size_t size);
// The value a row shows instead of its own, when the window knows better: an
// action's word ("Browse", "Press twice", nothing), "No sound device".
int cyc_ui_item_text(void* user, const CycMenuItem* item, char* buffer, size_t size);
void cyc_ui_menu_open_changed(void* user, int open);
