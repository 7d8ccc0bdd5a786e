// The memory-card manager's state and actions: two card drafts held by the
// host's card service, edited by numbered requests, and one pending action
// that asks about unsaved changes before a draft could be dropped.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/mods/card_service.h"
#include "launcher/mods/launcher_card_manager.h"

struct ImVec2;

struct CardSaveView {
  std::string file_name, title, region, game_id, raw_title;
  uint64_t size_bytes = 0;
  uint32_t block_count = 0;
  std::vector<std::vector<uint8_t>> icon_frames;
};

struct CardSlotView {
  std::string path;
  bool read_only = false;
  std::vector<CardSaveView> saves;
  std::vector<std::string> messages;
  bool block_used[15] = {};
  int32_t free_blocks = 0;
  bool valid = false, structure_ok = false, loaded = false, modified = false, writable = false;
  std::string reason;
  int32_t selected = -1;
  uint64_t revision = 0;
};

namespace card_manager_ui {

constexpr uint64_t kCurrentRevision = ~0ull;

struct PendingSelection {
  bool active = false;
  int32_t mode = 0;  // 0 open a card, 1 Save As target, 2 import a save, 3 export target
  std::string start_path;
  std::function<void(const char*)> on_chosen;
};
struct PendingAction {
  int32_t kind = 0;  // 0 none, 1 open into slot, 2 reread slot, 3 close, 4 quit
  int32_t slot = 0;
  std::string path;
  std::function<void()> then;
  bool dialog_open = false;
};
struct SaveConfirm {
  bool requested = false, dialog_open = false;
  int32_t slot = 0;
  uint64_t revision = 0;
  std::string target;
};
struct DeleteConfirm {
  bool requested = false, dialog_open = false;
  int32_t slot = 0;
  uint64_t index = 0, revision = 0;
  std::string file_name, title;
};

struct State {
  const LauncherCardService* service = nullptr;
  void* instance = nullptr;
  bool manager_open = false;
  bool details_open = false;
  int32_t details_slot = 0;
  bool quit_after_close = false;
  std::string status;
  CardSlotView views[2];
  PendingSelection pending_selection;
  PendingAction pending;
  SaveConfirm save_confirm;
  DeleteConfirm delete_confirm;
};
State& state();

// One request to the service, then both views refreshed; throws the error.
void run_request(int32_t op, int32_t slot, uint64_t index = 0, int32_t target_slot = 0, const std::string& path = "",
                 bool confirmed = false, uint64_t revision = kCurrentRevision);
void open(LauncherModel* model);
void request_file(int32_t mode, const std::string& start_path, std::function<void(const char*)> on_chosen);
void request_open(int32_t slot, std::function<void()> then);
void request_refresh(int32_t slot);
void request_save(int32_t slot, bool as_new_file);
void request_import(int32_t slot);
void request_export(int32_t slot);
void copy_selected(LauncherModel* model, int32_t slot);
bool save_card(int32_t slot, const std::string& target);
void confirm_save();
void confirm_delete();
void request_delete(int32_t slot);
void request_close();
void keep_editing();
void discard_changes();
void save_and_continue();
void save_as_and_continue();
// The backend loop's file chooser for a queued selection: a path, or an error
// text in status, or nothing.
void deliver_selection(const PendingSelection& selection, const char* path, const char* error);

// A save dragged between the panes: the source slot, the save and the draft
// revision when the drag started (24 bytes, the payload of kCardSavePayloadType).
struct CardSaveDragPayload {
  int32_t slot;
  int32_t padding;
  uint64_t index;
  uint64_t revision;
};
static_assert(sizeof(CardSaveDragPayload) == 24, "the drag payload is 24 bytes");
constexpr const char* kCardSavePayloadType = "PS1_CARD_SAVE";
// A delivered drop on a pane: a 24-byte payload becomes a copy request into
// target_slot (the service decides about a copy onto its own card); any other
// size is ignored (false).
bool accept_save_drop(int target_slot, const void* data, int size);
// The icon frame shown at a time in seconds (two frames alternate every
// 0.32 s, others every 0.22 s); -1 without frames.
int card_icon_frame(int frame_count, double time);
// Rows a run of buttons of these widths needs, wrapped at the pane width.
int count_button_rows(const std::vector<float>& widths, float pane_width, float spacing);
void choose_backup_folder(int which);
void draw_card_pane(int slot, const ImVec2& size);

}  // namespace card_manager_ui

void card_manager_finish_pending();
