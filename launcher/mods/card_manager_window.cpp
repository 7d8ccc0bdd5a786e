// The "Memory Card Manager" window: both card drafts side by side, the backup
// locations, the status line and the confirmation dialogs. Every click goes
// to one of the manager's actions; the window never calls the service itself
// except to show the configured backup folders.
#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/mods/card_manager.h"
#include "launcher/shell/launcher_pickers.h"
#include "launcher/shell/launcher_widgets.h"

namespace card_manager_ui {

namespace {

const char* tr(const char* s) { return vog_translate(s); }

void choose_backup_folder(LauncherModel* m, int which) {
  request_folder(m, "Memory card backup folder", [which](const char* path) {
    if (!path) return;
    try {
      run_request(which == 0 ? 8 : 9, 0, 0, 0, path);
    } catch (const std::exception& e) {
      state().status = e.what();
    }
  });
}

void draw_card_pane(LauncherModel* m, int n, const ImVec2& size) {
  State& s = state();
  CardSlotView& v = s.views[n];
  ImGui::PushID(n);
  ImGui::BeginChild("card_pane", size, true, ImGuiWindowFlags_NoScrollbar);
  ImGui::Text(tr("Memory Card %d%s"), n + 1, v.modified ? "  * Unsaved changes" : "");
  std::string shown = v.path.empty() ? tr("No card selected") : ellipsize_right(v.path.c_str(), ImGui::GetContentRegionAvail().x);
  ImGui::TextUnformatted(shown.c_str());
  if (!v.path.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", v.path.c_str());
  if (ImGui::Button(tr("Open Card"))) request_open(n, nullptr);
  ImGui::SameLine();
  if (ImGui::Button(tr("Refresh"))) request_refresh(n);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Read the card again. No backup is created."));
  ImGui::SameLine();
  ImGui::BeginDisabled(!(v.modified && v.loaded && v.structure_ok && v.writable));
  if (ImGui::Button(tr("Save Card"))) request_save(n, false);
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!(v.loaded && v.structure_ok));
  if (ImGui::Button(tr("Save Card As"))) request_save(n, true);
  ImGui::EndDisabled();
  if (!v.reason.empty()) {
    ImGui::TextWrapped(tr("Unavailable: %s"), v.reason.c_str());
  } else if (v.loaded) {
    ImGui::TextColored(v.valid ? ImVec4(0.35f, 0.85f, 0.55f, 1) : ImVec4(1.0f, 0.4f, 0.35f, 1), tr("%s | %d / 15 blocks free"),
                       tr(v.valid ? "Valid card" : "Damaged card"), v.free_blocks);
    if (v.read_only) ImGui::TextDisabled("%s", tr("Disk file is read-only: use Save Card As."));
    for (const std::string& msg : v.messages) ImGui::TextWrapped("%s", msg.c_str());
    const float side = std::clamp((ImGui::GetContentRegionAvail().x - 42) / 15, 2.0f, 22.0f);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int b = 0; b < 15; ++b) {
      ImVec2 a(p.x + b * (side + 3), p.y), z(a.x + side, a.y + side);
      dl->AddRectFilled(a, z, v.block_used[b] ? IM_COL32(60, 160, 130, 255) : ImGui::GetColorU32(ImGuiCol_FrameBg), 3);
      if (ImGui::IsMouseHoveringRect(a, z)) ImGui::SetTooltip(tr("Block %d: %s"), b + 1, tr(v.block_used[b] ? "Used" : "Free / deleted"));
    }
    ImGui::Dummy(ImVec2(15 * (side + 3), side));
    if (v.saves.empty() && v.valid) ImGui::TextDisabled("%s", tr("No saves. Drop a save from the other card here."));
    for (size_t i = 0; i < v.saves.size(); ++i) {
      ImGui::PushID((int)i);
      char row[300];
      std::snprintf(row, sizeof row, "%s\n%s  (%u)", v.saves[i].title.c_str(), v.saves[i].file_name.c_str(), v.saves[i].block_count);
      if (ImGui::Selectable(row, v.selected == (int)i)) v.selected = (int)i;
      ImGui::PopID();
    }
    const bool valid_sel = v.selected >= 0 && (size_t)v.selected < v.saves.size();
    ImGui::BeginDisabled(!valid_sel);
    if (ImGui::Button(tr("Export"))) request_export(n);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!(v.loaded && v.structure_ok));
    if (ImGui::Button(tr("Import"))) request_import(n);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!valid_sel);
    if (ImGui::Button(tr(n == 0 ? "Copy to Card 2" : "Copy to Card 1"))) copy_selected(m, n);
    ImGui::SameLine();
    if (ImGui::Button(tr("Delete"))) request_delete(n);
    ImGui::EndDisabled();
  }
  ImGui::EndChild();
  ImGui::PopID();
}

void draw_dialogs() {
  State& s = state();
  if (s.save_confirm.requested && !s.save_confirm.dialog_open) {
    ImGui::OpenPopup("Save memory card");
    s.save_confirm.dialog_open = true;
  }
  if (ImGui::BeginPopupModal("Save memory card", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    int n = s.save_confirm.slot;
    ImGui::Text(tr("Save Memory Card %d?"), n + 1);
    ImGui::TextUnformatted(s.save_confirm.target.empty() ? s.views[n].path.c_str() : s.save_confirm.target.c_str());
    ImGui::TextWrapped("%s", tr("Write this complete card draft after validation and verified backups? Existing Save As targets are never overwritten."));
    if (ImGui::Button(tr("Cancel"))) s.save_confirm.requested = false;
    ImGui::SameLine();
    if (ImGui::Button(tr("Save"))) confirm_save();
    if (!s.save_confirm.requested) {
      s.save_confirm.dialog_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  if (s.delete_confirm.requested && !s.delete_confirm.dialog_open) {
    ImGui::OpenPopup("Delete save from draft");
    s.delete_confirm.dialog_open = true;
  }
  if (ImGui::BeginPopupModal("Delete save from draft", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text(tr("Delete from Memory Card %d draft?"), s.delete_confirm.slot + 1);
    ImGui::Text("%s\n%s", s.delete_confirm.title.c_str(), s.delete_confirm.file_name.c_str());
    ImGui::TextUnformatted(tr("The disk file stays unchanged until Save Card."));
    if (ImGui::Button(tr("Cancel"))) s.delete_confirm.requested = false;
    ImGui::SameLine();
    if (ImGui::Button(tr("Delete"))) confirm_delete();
    if (!s.delete_confirm.requested) {
      s.delete_confirm.dialog_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  if (s.pending.kind != 0 && !s.pending.dialog_open) {
    ImGui::OpenPopup("Unsaved card changes");
    s.pending.dialog_open = true;
  }
  if (ImGui::BeginPopupModal("Unsaved card changes", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    if (s.pending.kind != 0) {
      const int n = s.pending.slot;
      const CardSlotView& v = s.views[n];
      ImGui::Text(tr("Memory Card %d has unsaved changes."), n + 1);
      ImGui::TextUnformatted(v.path.c_str());
      ImGui::TextUnformatted(tr("Save the draft before closing or opening another card?"));
      if (ImGui::Button(tr("Keep Editing"))) keep_editing();
      ImGui::SameLine();
      if (ImGui::Button(tr("Discard Changes"))) discard_changes();
      ImGui::SameLine();
      ImGui::BeginDisabled(!(v.loaded && v.structure_ok && v.writable));
      if (ImGui::Button(tr("Save and Continue"))) save_and_continue();
      ImGui::EndDisabled();
      if (ImGui::Button(tr("Save As and Continue"))) save_as_and_continue();
    }
    if (s.pending.kind == 0) {
      s.pending.dialog_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

}  // namespace

void draw(LauncherModel* m, const LauncherTheme&) {
  State& s = state();
  if (!s.manager_open) return;
  const float scale = ImGui::GetFontSize() / 16.0f;
  const ImVec2 disp = ImGui::GetIO().DisplaySize;
  const float W = disp.x - 24, H = disp.y - 24;
  if (!ImGui::IsPopupOpen("Memory Card Manager")) ImGui::OpenPopup("Memory Card Manager");
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(W, 620 * scale), std::min(H, 330 * scale)), ImVec2(W, H));
  ImGui::SetNextWindowSize(ImVec2(std::min(W, 1280 * scale), std::min(H, 840 * scale)), ImGuiCond_Appearing);
  bool keep = true;
  if (!ImGui::BeginPopupModal("Memory Card Manager", &keep, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings)) {
    if (!keep) request_close();
    return;
  }
  ImGui::TextWrapped("%s", tr("Drag or copy saves between card drafts. Disk files change only when you choose Save Card."));
  if (ImGui::CollapsingHeader(tr("Backup locations (required before Save)"))) {
    ImGui::TextWrapped("%s", tr("Choose two folders on distinct local NTFS volumes. Opening cards creates no backups. Existing backup versions are verified and reused."));
    for (int which = 0; which < 2; ++which) {
      const char* loc = s.service && s.service->backup_location ? s.service->backup_location(s.instance, which) : nullptr;
      ImGui::PushID(which);
      ImGui::Text("%s: %s", tr(which ? "Secondary" : "Primary"), loc && *loc ? loc : tr("Not configured"));
      ImGui::SameLine();
      if (ImGui::Button(tr("Choose backup folder"))) choose_backup_folder(m, which);
      ImGui::PopID();
    }
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float canvas_h = std::max(70.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() - ImGui::GetStyle().ItemSpacing.y);
  ImGui::BeginChild("cards_canvas", ImVec2(0, canvas_h), false, ImGuiWindowFlags_HorizontalScrollbar);
  const float avail = ImGui::GetContentRegionAvail().x;
  const bool scrolls = 560 * scale + spacing > avail;
  const float pane_w = scrolls ? 560 * scale / 2 : (avail - spacing) / 2;
  const float pane_h = std::max(60.0f, canvas_h - (scrolls ? ImGui::GetStyle().ScrollbarSize : 0));
  draw_card_pane(m, 0, ImVec2(pane_w, pane_h));
  ImGui::SameLine(0, spacing);
  draw_card_pane(m, 1, ImVec2(pane_w, pane_h));
  ImGui::EndChild();
  if (!s.status.empty()) {
    ImGui::TextUnformatted(ellipsize_right(s.status.c_str(), ImGui::GetContentRegionAvail().x).c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", s.status.c_str());
  }
  draw_dialogs();
  if (!s.manager_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace card_manager_ui
