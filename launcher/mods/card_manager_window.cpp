// The "Memory Card Manager" window: both card drafts side by side, the backup
// locations, the status line and the dialogs. Every click goes to one of the
// manager's actions; the window never calls the service itself except to
// show the configured backup folders.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/mods/card_manager.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_widgets.h"

namespace card_manager_ui {

namespace {

LauncherModel* g_model = nullptr;  // the model of the frame being drawn (for pickers)

// Every visible caption goes through the launcher's translation; format strings are translated
// before formatting.
const char* tr(const char* s) { return vog_translate(s); }

bool valid_selection(const CardSlotView& v) { return v.selected >= 0 && (size_t)v.selected < v.saves.size(); }
// A card counts as editable once loaded with a sound structure; this gates dragging, dropping and
// the edit buttons and menu items.
bool editable(const CardSlotView& v) { return v.loaded && v.structure_ok; }
// Names the opposite card: pane 0 copies to Card 2, pane 1 to Card 1.
const char* copy_label(int n) { return n == 0 ? "Copy to Card 2" : "Copy to Card 1"; }

// Text width plus frame padding on both sides, capped at the pane width so one long caption still
// fits on a line.
float button_width(const char* label, float pane_width) {
  return std::min(ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x, pane_width);
}

// Lays out buttons left to right, wrapping at the pane width: true when the
// next button of this width still fits on the current line.
struct ButtonFlow {
  float pane_width;
  float used = -1;  // -1: nothing on the line yet
  // Joins the current line with SameLine, or leaves ImGui to start a new one. Example: pane 200,
  // spacing 8, three buttons of 90 give 90, then 188 on the same line, then a new line since 188 +
  // 8 + 90 = 286 exceeds 200.
  void place(float width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    if (used >= 0 && used + spacing + width <= pane_width) {
      ImGui::SameLine(0, spacing);
      used += spacing + width;
    } else {
      used = width;
    }
  }
};

// A circular arrow over the blanks that lead the "Refresh" caption.
void draw_refresh_icon(const ImVec2& item_min, const ImVec2& item_max) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The radius scales with the font; the centre sits just inside the left frame padding, over the
  // caption's leading blanks.
  const float r = 0.27f * ImGui::GetFontSize();
  const ImVec2 c(item_min.x + ImGui::GetStyle().FramePadding.x + r + 1, (item_min.y + item_max.y) / 2);
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  // The arc runs from -2.1 to 2.5 radians, leaving a gap on the left side of the circle.
  dl->PathArcTo(c, r, -2.1f, 2.5f, 16);
  dl->PathStroke(colour, 0, 1.5f);
  // The arrowhead sits at the arc's end: its point runs along the tangent, and its base spreads
  // 0.6 h to each side along the radius.
  const float a = 2.5f;
  const ImVec2 tip(c.x + std::cos(a) * r, c.y + std::sin(a) * r);
  const ImVec2 along(-std::sin(a), std::cos(a));  // direction of travel at the end of the arc
  const ImVec2 out(std::cos(a), std::sin(a));
  const float h = r * 0.7f;
  dl->AddTriangleFilled(ImVec2(tip.x + along.x * h, tip.y + along.y * h),
                        ImVec2(tip.x + out.x * h * 0.6f, tip.y + out.y * h * 0.6f),
                        ImVec2(tip.x - out.x * h * 0.6f, tip.y - out.y * h * 0.6f), colour);
}

void draw_icon(const CardSaveView& save) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // The 32-pixel frame is drawn even without icon data, so every row keeps the same layout.
  dl->AddRectFilled(p, ImVec2(p.x + 32, p.y + 32), ImGui::GetColorU32(ImGuiCol_FrameBg), 4);
  const int frame = card_icon_frame((int)save.icon_frames.size(), ImGui::GetTime());
  if (frame >= 0) {
    const std::vector<uint8_t>& px = save.icon_frames[(size_t)frame];
    // Each of the 16 by 16 source pixels is four bytes (red, green, blue, alpha) and becomes a 2
    // by 2 square; pixels with alpha 0 are skipped so the frame background shows through.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t* c = &px[(size_t)(y * 16 + x) * 4];
        if (c[3] == 0) continue;
        const ImVec2 a(p.x + x * 2, p.y + y * 2);
        dl->AddRectFilled(a, ImVec2(a.x + 2, a.y + 2), IM_COL32(c[0], c[1], c[2], c[3]));
      }
  }
  // Draw-list shapes do not move the cursor, so a 32 by 32 dummy reserves their space in the cell.
  ImGui::Dummy(ImVec2(32, 32));
}

void draw_saves_table(int n, CardSlotView& v) {
  // Leaves one text line under the table for the empty-card hint, never going below 90 pixels.
  const float height = std::max(90.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing());
  const ImGuiTableFlags flags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
  if (!ImGui::BeginTable("saves", 3, flags, ImVec2(0, height))) return;
  // Keeps the header row in view while the rows scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn(tr("Icon"), ImGuiTableColumnFlags_WidthFixed, 38);
  ImGui::TableSetupColumn(tr("Save / PS1 file"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(tr("Blocks"), ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize(tr("Blocks")).x);
  ImGui::TableHeadersRow();
  // Rows are at least 36 pixels for the 32-pixel icon, and grow to two text lines for title and
  // file name.
  const float row_h = std::max(36.0f, 2 * ImGui::GetTextLineHeightWithSpacing());
  for (size_t i = 0; i < v.saves.size(); ++i) {
    const CardSaveView& save = v.saves[i];
    ImGui::PushID((int)i);
    ImGui::TableNextRow(0, row_h);
    ImGui::TableSetColumnIndex(0);
    draw_icon(save);
    ImGui::TableSetColumnIndex(1);
    const ImVec2 text_pos = ImGui::GetCursorPos();
    const float column_w = ImGui::GetContentRegionAvail().x;
    // An unlabelled selectable spanning all columns makes the whole row clickable;
    // AllowItemOverlap lets the text drawn afterwards sit on top of it.
    if (ImGui::Selectable("##save", v.selected == (int)i,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0, row_h)))
      v.selected = (int)i;
    // Only an editable card can be dragged from. The payload carries source slot, row and draft
    // revision, and the drag tooltip shows the title and block count.
    if (editable(v) && ImGui::BeginDragDropSource()) {
      CardSaveDragPayload payload{};
      payload.slot = n;
      payload.index = i;
      payload.revision = v.revision;
      ImGui::SetDragDropPayload(kCardSavePayloadType, &payload, sizeof payload);
      ImGui::TextUnformatted(save.title.c_str());
      ImGui::Text(tr("Copy %zu block(s)"), (size_t)save.block_count);
      ImGui::EndDragDropSource();
    }
    // Right-clicking a row selects it first, so the menu actions work on that row.
    if (ImGui::BeginPopupContextItem("save_actions")) {
      v.selected = (int)i;
      if (ImGui::MenuItem(tr(copy_label(n)), nullptr, false, editable(v))) copy_selected(g_model, n);
      if (ImGui::MenuItem(tr("Export"), nullptr, false, editable(v))) request_export(n);
      if (ImGui::MenuItem(tr("Delete from draft"), nullptr, false, editable(v))) request_delete(n);
      if (ImGui::MenuItem(tr("Details"))) {
        state().details_open = true;
        state().details_slot = n;
      }
      ImGui::EndPopup();
    }
    // Returns to the cell's start, so title and file name are drawn over the selectable, each cut
    // to the column width.
    ImGui::SetCursorPos(text_pos);
    ImGui::TextUnformatted(ellipsize_right(save.title.c_str(), column_w).c_str());
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(ellipsize_right(save.file_name.c_str(), column_w).c_str());
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(2);
    ImGui::Text("%d", (int)save.block_count);
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// A confirmation modal: opened once while asked for (dialog_open remembers
// it), auto-sized (at a fixed width when width > 0), closed as soon as
// nothing asks for it any more.
template <typename Asked, typename Body>
void confirmation(const char* title, Asked asked, bool& dialog_open, float width, Body body) {
  // Nothing to do while no one asks for the dialog and it is not showing.
  if (!asked() && !dialog_open) return;
  // OpenPopup runs only on the first frame of a request; dialog_open keeps it from being called
  // every frame.
  if (!dialog_open) {
    ImGui::OpenPopup(title);
    dialog_open = true;
  }
  // Equal minimum and maximum widths pin the width while the height still follows the content.
  if (width > 0) ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    // When the modal is not showing, the flag is dropped once the request is gone, so a later
    // request opens it again.
    if (!asked()) dialog_open = false;
    return;
  }
  body();
  // A body button can clear the request within this frame; the modal then closes before EndPopup.
  if (!asked()) {
    dialog_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_dialogs() {
  State& s = state();
  const ImVec2 disp = ImGui::GetIO().DisplaySize;
  // Save details.
  if (s.details_open && !ImGui::IsPopupOpen("Save details")) {
    ImGui::OpenPopup("Save details");
    ImGui::SetNextWindowSize(ImVec2(std::min(disp.x - 40, 700.0f), std::min(disp.y - 40, 570.0f)));
  }
  if (ImGui::BeginPopupModal("Save details", &s.details_open)) {
    // Any details_slot other than 1 shows the first card.
    const int n = s.details_slot == 1 ? 1 : 0;
    const CardSlotView& v = s.views[n];
    // The body stays empty if the selection no longer exists, for example after a refresh reset
    // it.
    if (valid_selection(v)) {
      const CardSaveView& save = v.saves[(size_t)v.selected];
      ImGui::TextWrapped("%s", save.title.c_str());
      ImGui::Separator();
      ImGui::Text(tr("Memory Card: %d"), n + 1);
      ImGui::Text(tr("Path: %s"), v.path.c_str());
      ImGui::Text(tr("PS1 file: %s"), save.file_name.c_str());
      ImGui::Text(tr("Game ID: %s"), save.game_id.c_str());
      ImGui::Text(tr("Region: %s"), save.region.c_str());
      ImGui::Text(tr("Size: %zu bytes | %zu blocks | %zu icon frames"), (size_t)save.size_bytes,
                  (size_t)save.block_count, save.icon_frames.size());
      ImGui::Text(tr("Structure: %s"),
                  tr(v.structure_ok ? "Valid chain and directory" : "Card has errors / unsupported features"));
      ImGui::TextDisabled("%s", tr("PS1 cards do not store per-save modification dates."));
      if (ImGui::CollapsingHeader(tr("Raw Shift-JIS title (unchanged)"))) ImGui::TextWrapped("%s", save.raw_title.c_str());
    }
    // Close and back-out both clear the flag, and the popup closes in the same frame.
    if (launcher_button(tr("Close")) || back_out_requested(true)) s.details_open = false;
    if (!s.details_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // Save confirmation.
  confirmation("Save Card confirmation", [&] { return s.save_confirm.requested; }, s.save_confirm.dialog_open,
               std::min(disp.x - 32, 600.0f), [&] {
                 const int n = s.save_confirm.slot == 1 ? 1 : 0;
                 ImGui::Text(tr("Save Memory Card %d?"), n + 1);
                 // An empty target means the card's own file, so that path is shown instead.
                 ImGui::TextUnformatted(s.save_confirm.target.empty() ? s.views[n].path.c_str()
                                                                      : s.save_confirm.target.c_str());
                 ImGui::TextWrapped("%s", tr("Write this complete card draft after validation and verified backups? "
                                             "Existing Save As targets are never overwritten."));
                 if (launcher_button(tr("Cancel")) || back_out_requested(true)) s.save_confirm.requested = false;
                 ImGui::SameLine();
                 // confirm_save clears requested, so the helper closes the modal in this frame
                 // whatever the outcome.
                 if (launcher_button(tr("Save"))) confirm_save();
               });
  // Delete confirmation.
  confirmation("Delete save from draft", [&] { return s.delete_confirm.requested; }, s.delete_confirm.dialog_open, 0,
               [&] {
                 ImGui::Text(tr("Delete from Memory Card %d draft?"), s.delete_confirm.slot + 1);
                 ImGui::Text("%s\n%s", s.delete_confirm.title.c_str(), s.delete_confirm.file_name.c_str());
                 ImGui::TextUnformatted(tr("The disk file stays unchanged until Save Card."));
                 if (launcher_button(tr("Cancel")) || back_out_requested(true)) s.delete_confirm.requested = false;
                 ImGui::SameLine();
                 if (launcher_button(tr("Delete"))) confirm_delete();
               });
  // Unsaved changes.
  confirmation("Unsaved card changes", [&] { return s.pending.kind != 0; }, s.pending.dialog_open,
               std::min(disp.x - 32, 650.0f), [&] {
                 // If the pending action was cleared elsewhere, the helper draws the modal once
                 // more to close it, and the body then shows nothing.
                 if (s.pending.kind == 0) return;
                 const int n = s.pending.slot == 1 ? 1 : 0;
                 const CardSlotView& v = s.views[n];
                 ImGui::Text(tr("Memory Card %d has unsaved changes."), n + 1);
                 ImGui::TextUnformatted(v.path.c_str());
                 ImGui::TextUnformatted(tr("Save the draft before closing or opening another card?"));
                 // Keep Editing and back-out both drop the pending action and leave the drafts as
                 // they are.
                 if (launcher_button(tr("Keep Editing")) || back_out_requested(true)) keep_editing();
                 ImGui::SameLine();
                 if (launcher_button(tr("Discard Changes"))) discard_changes();
                 ImGui::SameLine();
                 // Save and Continue needs a loaded, sound, writable card; Save As and Continue
                 // stays available for read-only files.
                 ImGui::BeginDisabled(!(v.loaded && v.structure_ok && v.writable));
                 if (launcher_button(tr("Save and Continue"))) save_and_continue();
                 ImGui::EndDisabled();
                 if (launcher_button(tr("Save As and Continue"))) save_as_and_continue();
               });
}

}  // namespace

int card_icon_frame(int frame_count, double time) {
  // No frames gives -1, which draw_icon treats as nothing to draw.
  if (frame_count <= 0) return -1;
  // Example: 2 frames at 1.0 s give floor(3.125) = 3, which is frame 1; 3 frames at 1.0 s give
  // floor(4.54) = 4, also frame 1.
  const double period = frame_count == 2 ? 0.32 : 0.22;
  return (int)((long long)std::floor(time / period) % frame_count);
}

// Uses the same wrapping rule as ButtonFlow::place but counts lines instead of placing buttons, so
// a pane can reserve their height first. Widths 90, 90, 90 in 200 with spacing 8 need 2 rows.
int count_button_rows(const std::vector<float>& widths, float pane_width, float spacing) {
  int rows = 0;
  float used = -1;
  for (float w : widths) {
    // Caps each width the way button_width does, so the count matches what is drawn.
    w = std::min(w, pane_width);
    if (used >= 0 && used + spacing + w <= pane_width) {
      used += spacing + w;
    } else {
      ++rows;
      used = w;
    }
  }
  return rows;
}

bool accept_save_drop(int target_slot, const void* data, int size) {
  // Anything but the 24-byte layout is refused; a payload of the right size always returns true,
  // with any copy error in the status line.
  if (size != (int)sizeof(CardSaveDragPayload) || !data) return false;
  CardSaveDragPayload payload;
  // Copied rather than cast, so the struct is read without assuming how data is aligned.
  std::memcpy(&payload, data, sizeof payload);
  try {
    // Uses the slot, index and revision captured when the drag started, not the current selection.
    run_request(kCardOpCopy, payload.slot, payload.index, target_slot, "", false, payload.revision);
    state().status = "Save copied to the other card draft. Use Save Card to write it.";
  } catch (const std::exception& e) {
    state().status = e.what();
  }
  return true;
}

void choose_backup_folder(int which) {
  request_folder(g_model, "Memory card backup folder", [which](const char* path) {
    // A null path means no folder was chosen.
    if (!path) return;
    try {
      // Sent with slot 0; which picks the primary backup for 0 and the secondary for any other
      // value.
      run_request(which == 0 ? kCardOpSetPrimaryBackup : kCardOpSetSecondaryBackup, 0, 0, 0, path);
    } catch (const std::exception& e) {
      state().status = e.what();
    }
  });
}

void draw_card_pane(int n, const ImVec2& size) {
  State& s = state();
  CardSlotView& v = s.views[n];
  // The ID push keeps the two panes' identically named children and buttons apart.
  ImGui::PushID(n);
  ImGui::BeginChild("card_pane", size, true, ImGuiWindowFlags_NoScrollbar);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float pane_w = ImGui::GetContentRegionAvail().x;
  // The bottom action captions are measured first, so the body can leave room for however many
  // rows they wrap into.
  const char* actions[5] = {"Export", "Import", copy_label(n), "Delete", "Details"};
  std::vector<float> widths;
  for (const char* label : actions) widths.push_back(button_width(tr(label), pane_w));
  const int rows = count_button_rows(widths, pane_w, style.ItemSpacing.x);
  const float body_h =
      std::max(1.0f, ImGui::GetContentRegionAvail().y - (rows * ImGui::GetFrameHeightWithSpacing() + 2 * style.WindowPadding.y));
  ImGui::BeginChild("card_body", ImVec2(0, body_h), false);
  ImGui::Text(tr("Memory Card %d%s"), n + 1, v.modified ? tr("  * Unsaved changes") : "");
  // Long paths are cut to the width, with the full path in a tooltip.
  std::string shown = v.path.empty() ? tr("No card selected") : ellipsize_right(v.path.c_str(), ImGui::GetContentRegionAvail().x);
  ImGui::TextUnformatted(shown.c_str());
  if (!v.path.empty() && ImGui::IsItemHovered()) launcher_tooltip(v.path.c_str());
  ButtonFlow flow{pane_w};
  auto flowed_button = [&](const char* label) {
    const float w = button_width(label, pane_w);
    flow.place(w);
    return launcher_button(label, ImVec2(w, 0));
  };
  if (flowed_button(tr("Open Card"))) request_open(n, nullptr);
  // Three leading blanks leave room for the arrow drawn over the button just after it.
  if (flowed_button("   Refresh")) request_refresh(n);
  draw_refresh_icon(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (ImGui::IsItemHovered()) launcher_tooltip(tr("Read the card again. No backup is created."));
  // Save Card needs unsaved changes in a loaded, sound, writable card; Save Card As needs only an
  // editable one, so read-only files can be saved elsewhere.
  ImGui::BeginDisabled(!(v.modified && v.loaded && v.structure_ok && v.writable));
  if (flowed_button(tr("Save Card"))) request_save(n, false);
  ImGui::EndDisabled();
  ImGui::BeginDisabled(!editable(v));
  if (flowed_button(tr("Save Card As"))) request_save(n, true);
  ImGui::EndDisabled();
  // A reason replaces the card contents; it is set when loading failed.
  if (!v.reason.empty()) {
    ImGui::TextWrapped(tr("Unavailable: %s"), v.reason.c_str());
  } else if (v.loaded) {
    ImGui::TextColored(v.valid ? ImVec4(0.35f, 0.85f, 0.55f, 1) : ImVec4(1.0f, 0.4f, 0.35f, 1),
                       tr("%s | %d / 15 blocks free"), tr(v.valid ? "Valid card" : "Damaged card"), v.free_blocks);
    if (v.read_only) ImGui::TextDisabled("%s", tr("Disk file is read-only: use Save Card As."));
    for (const std::string& msg : v.messages) ImGui::TextWrapped("%s", msg.c_str());
    // The 14 three-pixel gaps take 42 pixels, and the rest is split 15 ways and clamped to 2 to
    // 22. Example: 372 pixels give (372 - 42) / 15 = 22.
    const float side = std::clamp((ImGui::GetContentRegionAvail().x - 42) / 15, 2.0f, 22.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int b = 0; b < 15; ++b) {
      const ImVec2 a(p.x + b * (side + 3), p.y), z(a.x + side, a.y + side);
      dl->AddRectFilled(a, z, v.block_used[b] ? IM_COL32(60, 160, 130, 255) : ImGui::GetColorU32(ImGuiCol_FrameBg), 3);
      // Checks both the square and the window, so a square under a popup shows no tooltip.
      if (ImGui::IsMouseHoveringRect(a, z) && ImGui::IsWindowHovered())
        ImGui::SetTooltip(tr("Block %d: %s"), b + 1, tr(v.block_used[b] ? "Used" : "Free / deleted"));
    }
    // Reserves the strip the squares were drawn on.
    ImGui::Dummy(ImVec2(15 * (side + 3), side));
    draw_saves_table(n, v);
    if (v.valid && v.saves.empty()) ImGui::TextDisabled("%s", tr("No saves. Drop a save from the other card here."));
  }
  ImGui::EndChild();
  // The drop target is the body child just ended, and only an editable card accepts drops.
  if (editable(v) && ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kCardSavePayloadType))
      accept_save_drop(n, payload->Data, payload->DataSize);
    ImGui::EndDragDropTarget();
  }
  const bool selection = valid_selection(v);
  ButtonFlow actions_flow{pane_w};
  auto action = [&](const char* label, bool enabled) {
    const float w = button_width(tr(label), pane_w);
    actions_flow.place(w);
    ImGui::BeginDisabled(!enabled);
    const bool pressed = launcher_button(tr(label), ImVec2(w, 0));
    ImGui::EndDisabled();
    return pressed;
  };
  // Export, copy and delete need a valid selection and an editable card; Import needs only an
  // editable card, Details only a selection.
  if (action("Export", selection && editable(v))) request_export(n);
  if (action("Import", editable(v))) request_import(n);
  if (action(copy_label(n), selection && editable(v))) copy_selected(g_model, n);
  if (action("Delete", selection && editable(v))) request_delete(n);
  if (action("Details", selection)) {
    s.details_open = true;
    s.details_slot = n;
  }
  ImGui::EndChild();
  ImGui::PopID();
}

void draw(LauncherModel* m, const LauncherTheme&) {
  State& s = state();
  if (!s.manager_open) return;
  g_model = m;
  // Sizes are given for a 16-pixel font and scaled to the current one.
  const float scale = ImGui::GetFontSize() / 16.0f;
  const ImVec2 disp = ImGui::GetIO().DisplaySize;
  // The window stays 12 pixels inside each display edge.
  const float W = disp.x - 24, H = disp.y - 24;
  // Reopened while manager_open holds, so the manager stays up until the state says otherwise.
  if (!ImGui::IsPopupOpen("Memory Card Manager")) ImGui::OpenPopup("Memory Card Manager");
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(W, 620 * scale), std::min(H, 330 * scale)), ImVec2(W, H));
  // The default size applies only when the window appears; later resizing stands.
  ImGui::SetNextWindowSize(ImVec2(std::min(W, 1280 * scale), std::min(H, 840 * scale)), ImGuiCond_Appearing);
  bool keep = true;
  if (!ImGui::BeginPopupModal("Memory Card Manager", &keep, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings)) {
    // The close box goes through request_close, which asks about unsaved drafts before the manager
    // really closes.
    if (!keep) request_close();
    return;
  }
  ImGui::TextWrapped("%s", tr("Drag or copy saves between card drafts. Disk files change only when you choose Save Card."));
  if (ImGui::CollapsingHeader(tr("Backup locations (required before Save)"))) {
    ImGui::TextWrapped("%s", tr("Choose two folders on distinct local NTFS volumes. Opening cards creates no backups. "
                                "Existing backup versions are verified and reused."));
    for (int which = 0; which < 2; ++which) {
      // Backup folders are read straight from the service; a missing callback or an empty answer
      // shows as not configured.
      const char* loc = s.service && s.service->backup_location ? s.service->backup_location(s.instance, which) : nullptr;
      ImGui::PushID(which);
      ImGui::Text("%s: %s", tr(which ? "Secondary" : "Primary"), loc && *loc ? loc : tr("Not configured"));
      if (launcher_button(tr("Choose backup folder"))) choose_backup_folder(which);
      ImGui::PopID();
    }
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const float spacing = style.ItemSpacing.x;
  const float canvas_h =
      std::max(70.0f, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing() - style.ItemSpacing.y);
  ImGui::BeginChild("cards_canvas", ImVec2(0, canvas_h), false, ImGuiWindowFlags_HorizontalScrollbar);
  const float avail = ImGui::GetContentRegionAvail().x;
  // If both panes at 560 scaled pixels plus spacing don't fit, each gets 280 and the canvas
  // scrolls sideways, giving up the scrollbar's height; otherwise they split the width evenly.
  const bool scrolls = 560 * scale + spacing > avail;
  const float pane_w = scrolls ? 560 * scale / 2 : (avail - spacing) / 2;
  const float pane_h = std::max(60.0f, canvas_h - (scrolls ? style.ScrollbarSize : 0));
  draw_card_pane(0, ImVec2(pane_w, pane_h));
  ImGui::SameLine(0, spacing);
  draw_card_pane(1, ImVec2(pane_w, pane_h));
  ImGui::EndChild();
  if (!s.status.empty()) {
    // The status line is cut to the width, with the full text in a tooltip.
    ImGui::TextUnformatted(ellipsize_right(s.status.c_str(), ImGui::GetContentRegionAvail().x).c_str());
    if (ImGui::IsItemHovered()) launcher_tooltip(s.status.c_str());
  }
  draw_dialogs();
  // An action in this frame may have cleared manager_open, such as a close with no unsaved drafts;
  // the popup is closed before EndPopup.
  if (!s.manager_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace card_manager_ui
