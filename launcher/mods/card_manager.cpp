// The memory-card manager's state and actions. Nothing reaches a card file
// until a save is confirmed; every error lands in the status line.
#include "launcher/mods/card_manager.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "launcher/model/launcher_model.h"
#include "launcher/toolkit/launcher_pickers.h"

namespace card_manager_ui {

namespace {

// The single manager state that every action in this file and the window read and change;
// reset_card_manager replaces it as a whole.
State g_state;

// Thrown by run_request and request_file. Callers catch it as std::exception, so its text ends up
// in the status line like any other error.
struct CardError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Copies the service's record for one slot into its view, turning null strings into empty ones and
// nonzero flags into bools. With no card callback or no record, the view keeps its old contents,
// so a failed refresh never blanks a pane.
void refresh_view(int slot) {
  State& s = g_state;
  const LauncherCardRecord* r = s.service->card ? s.service->card(s.instance, slot) : nullptr;
  if (!r) return;  // no record: keep what we had
  CardSlotView& v = s.views[slot];
  v.path = r->path ? r->path : "";
  v.reason = r->reason ? r->reason : "";
  v.loaded = r->loaded != 0;
  v.modified = r->modified != 0;
  v.writable = r->writable != 0;
  // read_only is kept as the plain inverse of writable; the pane uses it for its read-only hint.
  v.read_only = !v.writable;
  v.valid = r->valid != 0;
  v.structure_ok = r->structure_ok != 0;
  v.free_blocks = r->free_blocks;
  // Bit b of used_blocks marks block b: used_blocks 0b101 marks blocks 0 and 2 used and the other
  // 13 free.
  for (int b = 0; b < 15; ++b) v.block_used[b] = (r->used_blocks >> b) & 1;
  v.revision = r->revision;
  v.messages.clear();
  if (r->message && *r->message) v.messages.push_back(r->message);
  v.saves.clear();
  // A null saves array counts as zero saves whatever save_count says.
  for (uint64_t i = 0; r->saves && i < r->save_count; ++i) {
    const LauncherCardSave& src = r->saves[i];
    CardSaveView sv;
    sv.file_name = src.file_name ? src.file_name : "";
    sv.title = src.title ? src.title : "";
    sv.region = src.region ? src.region : "";
    sv.game_id = src.game_id ? src.game_id : "";
    sv.raw_title = src.raw_title ? src.raw_title : "";
    sv.size_bytes = src.size_bytes;
    sv.block_count = src.block_count;
    // At most three icon frames are kept, each copied as 1024 bytes, which draw_icon reads as 16
    // by 16 pixels of four bytes.
    for (uint32_t f = 0; f < src.icon_frame_count && f < 3; ++f)
      sv.icon_frames.emplace_back(src.icon_frames[f], src.icon_frames[f] + 1024);
    v.saves.push_back(std::move(sv));
  }
  // Drops a selection the new save list no longer reaches: selected 4 with only 3 saves left
  // becomes -1; -1 itself is left alone.
  if (v.selected >= 0 && (uint64_t)v.selected >= v.saves.size()) v.selected = -1;
}

// Runs an action and turns a raised error into the status line.
template <typename F>
bool guarded(F&& f) {
  // Only std::exception is caught; true means the action ran to the end without throwing.
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    g_state.status = e.what();
    return false;
  }
}

// Folder of a file, used as a chooser's start point; a bare file name gives an empty string.
std::string parent_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Guards every index into views, which holds exactly two slots.
bool any_slot(int slot) { return slot == 0 || slot == 1; }

}  // namespace

State& state() { return g_state; }

void run_request(int32_t op, int32_t slot, uint64_t index, int32_t target_slot, const std::string& path,
                 bool confirmed, uint64_t revision) {
  State& s = g_state;
  // Fails before building anything when there is no instance or the service lacks a run callback.
  if (!s.instance || !s.service || !s.service->run) throw CardError("No card service");
  // kCurrentRevision means the revision the view last showed for this slot; a slot outside 0 and 1
  // sends 0 instead.
  if (revision == kCurrentRevision) revision = any_slot(slot) ? s.views[slot].revision : 0;
  LauncherCardRequest req{};
  req.op = op;
  req.slot = slot;
  req.target_slot = target_slot;
  req.confirmed = confirmed ? 1 : 0;
  req.index = index;
  req.revision = revision;
  // The pointer refers to the caller's string, which outlives this synchronous call.
  req.path = path.c_str();
  char error[1024] = {};
  if (!s.service->run(s.instance, &req, error, sizeof error)) {
    // The buffer starts zeroed and its last byte is forced to zero, so even an error text filling
    // all 1024 bytes is terminated.
    error[sizeof error - 1] = 0;
    throw CardError(error);
  }
  // Both views are reread after each successful request, because one request can change the other
  // card too, as a copy into target_slot does.
  refresh_view(0);
  refresh_view(1);
}

void open(LauncherModel* model) {
  reset_card_manager();
  State& s = g_state;
  s.service = model ? model->host.card_service : nullptr;
  // Without a service of kind 1 that has a create callback, the manager stays closed and the state
  // stays fresh.
  if (!s.service || s.service->kind != 1 || !s.service->create) return;
  s.instance = s.service->create();
  if (!s.instance) {
    s.status = "Cannot create card service";
    return;
  }
  // Each slot is loaded from its configured path with the same request a reread uses. Errors are
  // handled per slot, so card 2 still loads when card 1 fails, and a slot left unloaded shows the
  // error as its reason next to the path it tried.
  for (int slot = 0; slot < 2; ++slot) {
    const char* path = model->settings.memory_card_path[slot];
    try {
      run_request(0, slot, 0, 0, path);
      s.views[slot].selected = -1;
    } catch (const std::exception& e) {
      s.status = e.what();
      if (!s.views[slot].loaded) {
        s.views[slot].reason = e.what();
        s.views[slot].path = path;
      }
    }
  }
  s.manager_open = true;
}

// Queues one file choice whose callback runs later through deliver_selection; a second request
// while one is queued throws instead of replacing the first callback.
void request_file(int32_t mode, const std::string& start_path, std::function<void(const char*)> on_chosen) {
  PendingSelection& p = g_state.pending_selection;
  if (p.active) throw CardError("A file selection is already pending");
  p.active = true;
  p.mode = mode;
  p.start_path = start_path;
  p.on_chosen = std::move(on_chosen);
}

void deliver_selection(const PendingSelection& selection, const char* path, const char* error) {
  // An error wins over a path; a null path without an error means nothing was chosen and nothing
  // happens.
  if (error) {
    g_state.status = error;
    return;
  }
  // Runs the callback under guarded, so its errors land in the status line.
  if (path && selection.on_chosen) guarded([&] { selection.on_chosen(path); });
}

void request_open(int32_t slot, std::function<void()> then) {
  if (!any_slot(slot)) return;
  guarded([&] {
    // The chosen file becomes pending action 1. An unmodified slot loads it at once; a modified
    // one waits for the unsaved-changes dialog. then runs only after the load succeeds.
    request_file(0, g_state.views[slot].path, [slot, then](const char* path) {
      PendingAction& p = g_state.pending;
      p = PendingAction{1, slot, path, then, false};
      if (!g_state.views[slot].modified) card_manager_finish_pending();
    });
  });
}

void request_refresh(int32_t slot) {
  if (!any_slot(slot)) return;
  // A reread goes through the same pending path as opening, so unsaved edits are asked about
  // first.
  g_state.pending = PendingAction{2, slot, g_state.views[slot].path, nullptr, false};
  if (!g_state.views[slot].modified) card_manager_finish_pending();
}

void request_save(int32_t slot, bool as_new_file) {
  if (!any_slot(slot)) return;
  // Saving in place only raises the confirmation with an empty target; the revision recorded here
  // lets confirm_save refuse if the draft changed while the dialog was up.
  if (!as_new_file) {
    g_state.save_confirm = SaveConfirm{true, false, slot, g_state.views[slot].revision, ""};
    return;
  }
  guarded([&] {
    // Save As asks for a target first, then raises the same confirmation with that path.
    request_file(1, g_state.views[slot].path, [slot](const char* path) {
      g_state.save_confirm = SaveConfirm{true, false, slot, g_state.views[slot].revision, path};
    });
  });
}

void request_import(int32_t slot) {
  if (!any_slot(slot)) return;
  guarded([&] {
    // The chooser starts in the card file's folder; the import changes only the draft.
    request_file(2, parent_of(g_state.views[slot].path), [slot](const char* path) {
      run_request(4, slot, 0, 0, path);
      g_state.status = "Save imported into the draft. Use Save Card to write changes.";
    });
  });
}

void request_export(int32_t slot) {
  if (!any_slot(slot)) return;
  // A copy of the view, so the index, file name and revision below come from one snapshot.
  const CardSlotView view = g_state.views[slot];
  if (view.selected < 0 || (size_t)view.selected >= view.saves.size()) return;
  const uint64_t index = (uint64_t)view.selected;
  // Suggests the save's file name plus .mcs next to the card: card path d/card1.mcd and file name
  // SAVE give d/SAVE.mcs.
  std::string start = (std::filesystem::path(parent_of(view.path)) / (view.saves[index].file_name + ".mcs")).string();
  guarded([&] {
    // The revision sent is the one seen when export was asked for, not the one current when the
    // file is chosen.
    request_file(3, start, [slot, index, revision = view.revision](const char* path) {
      run_request(5, slot, index, 0, path, false, revision);
      g_state.status = "MCS exported. No card changed and no backup created.";
    });
  });
}

void copy_selected(LauncherModel*, int32_t slot) {
  if (!any_slot(slot)) return;
  const CardSlotView& v = g_state.views[slot];
  if (v.selected < 0 || (size_t)v.selected >= v.saves.size()) return;
  const uint64_t index = (uint64_t)v.selected, revision = v.revision;
  // The copy always goes to the opposite slot: 0 to 1, 1 to 0.
  const int other = 1 - slot;
  auto copy = [slot, index, other, revision] {
    run_request(2, slot, index, other, "", false, revision);
    g_state.status = "Save copied to the other card draft. Use Save Card to write it.";
  };
  // If the other slot holds no loaded card, a card is opened there first and the copy runs as its
  // then step after that load.
  if (g_state.views[other].loaded) guarded(copy);
  else request_open(other, copy);
}

bool save_card(int32_t slot, const std::string& target) {
  return guarded([&] {
    // An empty target means the card's own file and sends request 6; a named target sends 7 with
    // that path. confirmed is set since each caller reaches this from a dialog.
    run_request(target.empty() ? 6 : 7, slot, 0, 0, target, true);
    g_state.status = "Memory Card " + std::to_string(slot + 1) + " saved. Backups verified.";
  });
}

void confirm_save() {
  SaveConfirm& c = g_state.save_confirm;
  // Saves only while the slot's revision still matches the one recorded when the dialog opened;
  // either way requested is cleared so the modal closes.
  if (any_slot(c.slot) && c.revision == g_state.views[c.slot].revision) save_card(c.slot, c.target);
  else g_state.status = "Draft changed after confirmation was opened; review and save again.";
  c.requested = false;
}

void confirm_delete() {
  DeleteConfirm& c = g_state.delete_confirm;
  // The same revision check as saving: an edit since the dialog opened means the stored index may
  // now name a different save.
  if (!any_slot(c.slot) || c.revision != g_state.views[c.slot].revision) {
    g_state.status = "Save selection changed; select it again";
  } else if (guarded([&] { run_request(3, c.slot, c.index, 0, "", true, c.revision); })) {
    g_state.status = "Save removed from the draft. Use Save Card to write changes.";
  }
  c.requested = false;
}

void request_delete(int32_t slot) {
  if (!any_slot(slot)) return;
  const CardSlotView& v = g_state.views[slot];
  if (v.selected < 0 || (size_t)v.selected >= v.saves.size()) return;
  const CardSaveView& sv = v.saves[(size_t)v.selected];
  // Records index, revision and names, so the modal can show them and confirm_delete can check
  // that nothing moved.
  g_state.delete_confirm = DeleteConfirm{true, false, slot, (uint64_t)v.selected, v.revision, sv.file_name, sv.title};
}

void request_close() {
  // Closing goes through the pending action, so unsaved drafts are asked about before the manager
  // shuts.
  g_state.pending = PendingAction{3, 0, "", nullptr, false};
  card_manager_finish_pending();
}

// With kind 0 the unsaved-changes modal closes on its next draw and the drafts stay as they are.
void keep_editing() { g_state.pending.kind = 0; }

void discard_changes() {
  const int slot = g_state.pending.slot;
  // Discards the pending slot's edits with a confirmed request 1 and only then continues; on
  // failure the dialog stays up with the error in status.
  if (guarded([&] { run_request(1, slot, 0, 0, "", true); })) {
    g_state.views[slot].selected = -1;
    card_manager_finish_pending();
  }
}

void save_and_continue() {
  // Continues only after a successful save; a failed save leaves the dialog up.
  if (save_card(g_state.pending.slot, "")) card_manager_finish_pending();
}

void save_as_and_continue() {
  const int slot = g_state.pending.slot;
  guarded([&] {
    request_file(1, g_state.views[slot].path, [slot](const char* path) {
      // The pending action continues only once the chosen target has been written.
      if (save_card(slot, path)) card_manager_finish_pending();
    });
  });
}

}  // namespace card_manager_ui

using namespace card_manager_ui;

void card_manager_finish_pending() {
  State& s = state();
  PendingAction& p = s.pending;
  // Close (3) and quit (4) stop at the first modified slot, 0 before 1, and record it for the
  // dialog; only with neither modified does the manager close.
  if (p.kind == 3 || p.kind == 4) {
    for (int slot = 0; slot < 2; ++slot)
      if (s.views[slot].modified) {
        p.slot = slot;  // the unsaved-changes dialog asks about this card
        return;
      }
    s.manager_open = false;
    s.details_open = false;
    // Remembered for card_manager_take_quit_after_close to report once.
    s.quit_after_close = p.kind == 4;
    p.kind = 0;
  } else if (p.kind == 1 || p.kind == 2) {
    // Works on copies, so the callback can still run if it replaces the pending action.
    std::function<void()> then = p.then;
    const int slot = p.slot;
    const std::string path = p.path;
    try {
      run_request(0, slot, 0, 0, path);
      // The pending action is cleared before then runs, so a then that starts a new pending action
      // is not wiped afterwards.
      p.kind = 0;
      s.views[slot].selected = -1;
      if (then) guarded(then);
    } catch (const std::exception& e) {
      s.status = e.what();
      // A slot with nothing loaded shows the failure as its reason, along with the path it tried.
      if (!s.views[slot].loaded) {
        s.views[slot].reason = e.what();
        s.views[slot].path = path;
      }
    }
  }
}

void reset_card_manager() {
  State& s = state();
  // The instance goes back to the service before the state is replaced, which also drops any
  // queued selection, confirmations and callbacks.
  if (s.instance && s.service && s.service->destroy) s.service->destroy(s.instance);
  s = State{};
}

bool card_manager_has_unsaved_changes() {
  const State& s = state();
  // With no instance there are no drafts, so nothing counts as unsaved.
  return s.instance && (s.views[0].modified || s.views[1].modified);
}

void card_manager_request_quit(LauncherModel*) {
  State& s = state();
  s.pending = PendingAction{4, 0, "", nullptr, false};
  // The manager opens so the unsaved-changes dialog has a window to appear in; with no modified
  // draft the call closes it again and sets quit_after_close.
  s.manager_open = true;
  card_manager_finish_pending();
}

bool card_manager_take_quit_after_close() {
  State& s = state();
  // Read and clear, so a single close reports quit once.
  bool q = s.quit_after_close;
  s.quit_after_close = false;
  return q;
}

bool card_manager_take_file_selection() {
  State& s = state();
  if (!s.pending_selection.active) return false;
  // Clears the queued selection and reports whether one was there.
  s.pending_selection = PendingSelection{};
  return true;
}

// A null text clears the status line.
void card_manager_set_status(const char* text) { state().status = text ? text : ""; }
