// The controller configuration page (view 2), the dashboard's controller
// section with one panel per player, and the input source combo. One drawer
// serves every profile; each region appears only under its own condition.
// This program draws the host-owned NES road: input source, deadzone, the
// binding table, the Zapper and the host shortcuts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/input/launcher_bindings.h"
#include "launcher/input/page_widgets.h"
#include "launcher/input/snes_gamepad_map.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/save_data.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"

using namespace vog_page;

namespace {

// Draws the controller configuration view for one player, `config_player` clamped to 0..7.
// `draw_controller_config` stacks regions: input source and deadzone, pak, mouse, motion, camera,
// bindings, Zapper and shortcuts. Each region appears only when its host flag, profile or player
// test passes. The auto map is a small state machine held in file-level globals: "Auto Map All"
// records the player and the next input index, and each later frame with no capture pending starts
// the capture for the next input until every input has been offered. The cancel button's rectangle
// and frame number are recorded so that `controller_page_cancel_auto_map_at` can end the auto map
// from a click that arrives between frames. `controller_page_reset` clears all of this state.
int g_auto_player = -1;
// Index of the next input the auto map will capture; it is advanced as soon as that capture
// starts. When both this and `g_auto_player` are -1, no auto map is running.
int g_auto_next = -1;
// Where "Cancel Auto Map" showed in the frame last drawn (clipped to its
// window), and that frame: a capture takes every click, but not this one.
ImRect g_auto_cancel_rect;
// -1 never equals ImGui's frame count, which starts at 0, so a stale rectangle is never
// hit-tested.
int g_auto_cancel_frame = -1;

// Ends the auto map; the inputs it captured stay bound.
void end_auto_map(LauncherModel* m) {
    // Clearing the frame stamp makes `controller_page_cancel_auto_map_at` stop matching the old
    // button at once.
    g_auto_next = g_auto_player = -1;
    g_auto_cancel_frame = -1;
    // Only a key or pad capture is cancelled here. A shortcut capture started from the shortcuts
    // table keeps listening.
    if (m->capture.active && !m->capture.shortcut) vog_bind_capture_cancel(m);
}

// Uses the profile's own button name while `i` is inside its `button_count`; past that, or with no
// profile, it falls back to the generic `vog_bind_button_label`, so every index still gets a
// label.
const char* input_name(const LauncherModel* m, int i) {
    if (m->profile && i >= 0 && i < m->profile->button_count) return m->profile->buttons[i].name;
    return vog_bind_button_label(i);
}

// The profiles whose binding files keep gamepad bindings beside the keys.
bool has_pad_bindings(const LauncherModel* m) {
    // In `draw_binding_table`, when this is false and the host does not own the bindings, the
    // table is keys only and pad mode never turns on.
    return is(m, "psx") || is(m, "n64") || is(m, "gba") || is(m, "snes") || is(m, "genesis");
}

// ---- Device rows and their rename dialogs ----

struct RenameDialog {
    const char* popup;   // the popup's id; its title is the text before "##"
    const char* prompt;
    const char* input_id;
    // Called only with a non-empty buffer and a 1-based player number (p + 1).
    void (*rename)(LauncherModel*, int, const char*);
    // Seeded from the player's current pad name each time the dialog opens, so the field starts
    // with that name.
    char buffer[64];
    // Set by `open_rename` and cleared by Cancel or OK; while it is set, the popup is asked to
    // centre on the main viewport.
    bool open;
};

// `OpenPopup` and the later `BeginPopupModal` must run under the same ID stack; `draw_device_row`
// keeps this by calling both in one pass over the row.
void open_rename(RenameDialog& d, const LauncherModel* m, int p) {
    vog_str_copy(d.buffer, sizeof d.buffer, m->player_pad_name[p]);
    d.open = true;
    ImGui::OpenPopup(d.popup);
}

void draw_rename_dialog(RenameDialog& d, LauncherModel* m, int p) {
    if (d.open) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        // `ImGuiCond_Appearing` applies the position only on the frame the popup appears, and the
        // 0.5 pivot centres the window on the viewport's midpoint.
        ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                                ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    }
    // `EndPopup` is reached only when `BeginPopupModal` returned true, as ImGui requires.
    if (!ImGui::BeginPopupModal(d.popup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(tr(d.prompt));
    launcher_item_width(320);
    // `EnterReturnsTrue` makes Enter in the field count as OK.
    bool confirm = vog_input_text(d.input_id, nullptr, d.buffer, sizeof d.buffer, ImGuiInputTextFlags_EnterReturnsTrue);
    if (launcher_button(tr("Cancel"), ImVec2(120, 0)) || back_out_requested(true)) {
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Enter can still set `confirm` while the field is empty, so the rename below tests the buffer
    // again rather than relying on the disabled button.
    ImGui::BeginDisabled(!d.buffer[0]);
    confirm |= launcher_button(tr("OK"), ImVec2(120, 0));
    ImGui::EndDisabled();
    if (confirm && d.buffer[0]) {
        d.rename(m, p + 1, d.buffer);
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// A null text shows nothing. `AllowWhenDisabled` keeps tooltips working while the row is disabled
// for lack of a pad device.
void tooltip(const char* text) {
    if (text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) launcher_tooltip(tr(text));
}

const char* const kSaveTip =
    "Store this controller's mapping, name and deadzone so it comes back next time it is selected";

// One console's device row: save (absent on psx), rename and delete.
struct DeviceRow {
    // Matched with `is()`; only the row of the active profile is drawn.
    const char* profile;
    // Null hides the Save Profile button and the save notice.
    void (*save)(LauncherModel*, int);
    double saved_until;  // below 0: the save shows no notice
    const char* rename_label;
    RenameDialog dialog;
    const char* delete_label;
    const char* delete_tip;
    void (*forget)(LauncherModel*, int);
};

// Mutable because `saved_until` and each dialog's buffer and open flag change while drawing. snes
// and psx start `saved_until` at -1, so only the n64 row shows the saved notice.
DeviceRow g_device_rows[] = {
    {"snes", vog_bind_snes_save_device, -1, "Rename",
     {"Rename Controller##snes", "Display name for this controller:", "##snes_rename_pad",
      vog_bind_snes_rename_device, "", false},
     "Delete Profile", "Forget this controller's saved profile. The mapping in use is not changed.",
     vog_bind_snes_forget_device},
    {"n64", vog_bind_n64_save_device, 0, "Rename Gamepad",
     {"Rename Gamepad##n64", "Display name for this gamepad:", "##n64_rename_pad", vog_bind_n64_rename_device, "",
      false},
     "Delete Gamepad", "Forget this controller's saved mapping, name and deadzone.", vog_bind_n64_forget_device},
    {"psx", nullptr, -1, "Rename Gamepad",
     {"Rename Gamepad##psx", "Display name for this gamepad:", "##rename_pad", vog_bind_psx_rename_device, "",
      false},
     "Delete Gamepad", nullptr, vog_bind_psx_forget_device},
};

void draw_device_row(LauncherModel* m, const LauncherTheme& t, int p) {
    for (DeviceRow& row : g_device_rows) {
        if (!is(m, row.profile)) continue;
        // The whole row is disabled until the player has a pad device; every callback receives the
        // 1-based player number.
        ImGui::BeginDisabled(!has_pad_device(m, p));
        // One row where it fits, the buttons wrapping onto rows of their own
        // in a narrow page.
        if (row.save) {
            if (launcher_button(tr("Save Profile"))) {
                row.save(m, p + 1);
                // The notice lasts 2.5 seconds of ImGui time after the click.
                if (row.saved_until >= 0) row.saved_until = ImGui::GetTime() + 2.5;
            }
            tooltip(kSaveTip);
            // Rename joins the Save button's line only when its measured width still fits;
            // otherwise it wraps.
            launcher_same_line_if_room(launcher_button_width(tr(row.rename_label)));
        }
        if (launcher_button(tr(row.rename_label))) open_rename(row.dialog, m, p);
        // Delete is pushed to the right edge with a fixed 130-pixel width that matches its button
        // size.
        launcher_align_right(130);
        if (launcher_button(tr(row.delete_label), ImVec2(130, 0))) row.forget(m, p + 1);
        tooltip(row.delete_tip);
        // The disabled block ends before the notice and the dialog, so the rename popup stays
        // usable.
        ImGui::EndDisabled();
        if (row.saved_until >= 0 && ImGui::GetTime() < row.saved_until)
            ImGui::TextColored(v4(t.accent_text), "%s", tr("Input Profile Saved!"));
        draw_rename_dialog(row.dialog, m, p);
    }
}

void draw_source_region(LauncherModel* m, const LauncherTheme& t, int p) {
    Region r("cfg_src");
    char heading[96];
    // The heading shows the 1-based player number, for example "CONTROLLER - PLAYER 2" for p = 1.
    std::snprintf(heading, sizeof heading, "%s %d", tr("CONTROLLER - PLAYER"), p + 1);
    draw_heading(heading, t.accent_text);
    draw_row_label("Input source", t);
    launcher_item_width(200);
    if (launcher_begin_combo("##csrc", tr(vog_input_device_label(m, p)))) {
        draw_input_source_combo(m, p);
        ImGui::EndCombo();
    }
    // `draw_device_row` matches the profile again and draws only that profile's row.
    if (is(m, "psx") || is(m, "snes") || is(m, "n64")) draw_device_row(m, t, p);
    draw_row_label("Deadzone", t);
    int dz = m->settings.stick_deadzone[p];
    // The value beside the slider, where its handle never covers it.
    const float value_w = ImGui::CalcTextSize("100%").x;
    // The slider leaves room for the value text. With a fitted width of 200, a "100%" width of 30
    // and spacing of 4, the slider is 166 wide; it is never below 1.
    ImGui::SetNextItemWidth(std::max(1.0f, launcher_fit_width(200) - value_w - ImGui::GetStyle().ItemInnerSpacing.x));
    // The range is normally 0..50. A stored value above 50 raises the top to 100 so that
    // `AlwaysClamp` does not pull it down, for example 70 stays 70. The empty format hides the
    // slider's own text, and the value is drawn beside it instead.
    if (ImGui::SliderInt("##dz", &dz, 0, dz > 50 ? 100 : 50, "", ImGuiSliderFlags_AlwaysClamp))
        vog_input_set_deadzone(m, p, dz);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::Text("%d%%", dz);
}

void draw_pak_region(LauncherModel* m, const LauncherTheme& t, int p) {
    // The regions below each open their own `Region` scope, named after the region.
    Region r("cfg_pak");
    draw_section_title("CONTROLLER PAK");
    draw_pak_kind_combo(m, p, ImGui::GetContentRegionAvail().x);
    // The body comes from the pak kind table and is null for "None", so only a pak kind that has a
    // body draws one.
    if (LauncherPakBody body = pak_kind_body(m, p)) {
        ImGui::Dummy(ImVec2(0, 8));
        body(m, t, p);
    }
}

void draw_mouse_region(LauncherModel* m, const LauncherTheme& t, int p) {
    Region r("cfg_mouse");
    draw_section_title("MOUSE");
    draw_row_label("Sensitivity", t);
    // The slider edits a copy; the setter is called only when the user changes the value, between
    // 0.01 and 0.5.
    float s = m->settings.mouse_sensitivity;
    launcher_item_width(200);
    if (ImGui::SliderFloat("##msens", &s, 0.01f, 0.5f, "%.2f")) vog_input_set_mouse_sensitivity(m, s);
    // The checkboxes flip local copies; a change calls the toggle function, which flips the stored
    // flag itself.
    bool ix = m->settings.mouse_invert_x != 0, iy = m->settings.mouse_invert_y != 0;
    if (launcher_checkbox(tr("Invert X"), &ix)) vog_input_toggle_invert_x(m);
    if (launcher_checkbox(tr("Invert Y"), &iy)) vog_input_toggle_invert_y(m);
    static const char* const kRows[3] = {"Left click", "Right click", "Middle click"};
    // Each mouse button maps to an input index in `[0, count)` or -1 for none.
    const int count = vog_input_input_count(m, p);
    for (int row = 0; row < 3; ++row) {
        // `PushID(row)` keeps the three "##mbtn" combos distinct.
        ImGui::PushID(row);
        draw_row_label(kRows[row], t);
        const int target = m->settings.mouse_button[row];
        launcher_item_width(200);
        // A stored target outside the player's inputs shows as "None".
        if (launcher_begin_combo("##mbtn", target < 0 || target >= count ? tr("None") : tr(input_name(m, target)))) {
            if (ImGui::Selectable(tr("None"), target < 0)) vog_input_set_mouse_button(m, row, -1);
            for (int i = 0; i < count; ++i)
                if (ImGui::Selectable(tr(input_name(m, i)), target == i)) vog_input_set_mouse_button(m, row, i);
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
}

// The gyro meter: a bar from the centre towards the output, ticks at 0, 20 %
// and 40 % of the width each side.
void draw_motion_meter(const LauncherModel* m, const LauncherTheme& t) {
    // Player 1's gyro reading, already scaled and clamped by `vog_input_motion_reading`.
    const LauncherMotionReading r = vog_input_motion_reading(m);
    ImGui::TextUnformatted(tr(r.caption));
    // The meter is at most 360 pixels wide.
    const float w = std::fmin(ImGui::GetContentRegionAvail().x, 360.0f);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // The invisible button reserves the meter's space in the layout, at least 1 pixel wide;
    // everything else is painted straight to the draw list.
    ImGui::InvisibleButton("##gyro_meter", ImVec2(w > 1 ? w : 1, 26));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 b(a.x + w, a.y + 26);
    dl->AddRectFilled(a, b, ImGui::GetColorU32(v4(t.control)), 4.0f);
    const float cx = a.x + w * 0.5f;
    const ImU32 tick = ImGui::GetColorU32(v4(t.text_muted));
    // Ticks at -40 %, -20 %, 0, 20 % and 40 % of the width around the centre; the centre tick is
    // twice as thick.
    for (float f : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f})
        dl->AddLine(ImVec2(cx + f * w, a.y + 4), ImVec2(cx + f * w, b.y - 4), tick, f == 0.0f ? 2.0f : 1.0f);
    // ±1536 maps to ±half the width. For example, an output of 768 on a 360-pixel meter puts the
    // marker 90 pixels right of centre.
    const float x = cx + r.output / 1536.0f * w * 0.5f;
    const float mid = a.y + 13;
    // The bar from the centre is drawn only for a non-zero output.
    if (r.output != 0.0f) dl->AddLine(ImVec2(cx, mid), ImVec2(x, mid), ImGui::GetColorU32(v4(t.accent)), 3.0f);
    // The marker uses the ok colour when a gyro was found and the warn colour otherwise.
    dl->AddLine(ImVec2(x, a.y + 2), ImVec2(x, b.y - 2), ImGui::GetColorU32(v4(r.has_gyro ? t.ok : t.warn)), 3.0f);
    ImGui::Text(tr("Output %+.0f / 1536   Sensor %+.2f rad/s"), double(r.output), double(r.sensor));
    muted_wrapped(t, tr("A compatible controller motion sensor is used automatically. Mouse drag remains "
                                "available as a fallback."));
}

void draw_motion_region(LauncherModel* m, const LauncherTheme& t) {
    Region r("cfg_motion");
    draw_section_title("MOTION");
    draw_row_label("Gyro sensitivity", t);
    float g = m->settings.gyro_sensitivity;
    launcher_item_width(200);
    // Gyro sensitivity runs from 0.25x to 4x and feeds the output scale in
    // `vog_input_motion_reading`.
    if (ImGui::SliderFloat("##gyrosens", &g, 0.25f, 4.0f, "%.2fx")) vog_input_set_gyro_sensitivity(m, g);
    draw_motion_meter(m, t);
}

// The first enabled mod feature that takes camera input opens the region.
bool camera_feature_enabled(const LauncherModel* m) {
    const HaldenLauncherCModProvider* mods = m->mod_provider;
    // A provider missing either callback counts as having no camera feature.
    if (!mods || !mods->feature_count || !mods->get_feature) return false;
    const int count = mods->feature_count(mods->user_data);
    for (int i = 0; i < count; ++i) {
        HaldenLauncherCModFeature f{};
        // `f` starts zeroed and is read only when `get_feature` reports success.
        if (mods->get_feature(mods->user_data, i, &f) && f.enabled && f.camera_input) return true;
    }
    return false;
}

void draw_camera_region(LauncherModel* m, const LauncherTheme& t) {
    // Twelve camera actions, one row each; only the first four have a gamepad default to show.
    static const char* const kActions[12] = {"Look up",   "Look down",      "Look left",     "Look right",
                                             "Roll left", "Roll right",     "Zoom in",       "Zoom out",
                                             "Sprites smaller", "Sprites larger", "Reset view", "Toggle Raroz 3D"};
    static const char* const kPadDefaults[4] = {"Right stick up", "Right stick down", "Right stick left",
                                                "Right stick right"};
    // Refreshes the labels and state this region reads before any row is drawn.
    vog_bind_refresh_camera(m);
    Region r("cfg_camera");
    draw_section_title("3D CAMERA");
    muted_wrapped(t, tr("Active while the enabled Raroz mod is running. Right-stick look is the gamepad default; "
                        "keyboard actions use the numpad."));
    const LauncherCaptureState& c = m->capture;
    if (ImGui::BeginTable("camera_binds", 3)) {
        ImGui::TableSetupColumn(tr("Action"));
        ImGui::TableSetupColumn(tr("Keyboard"));
        ImGui::TableSetupColumn(tr("Gamepad default"));
        ImGui::TableHeadersRow();
        for (int i = 0; i < 12; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(tr(kActions[i]));
            ImGui::TableNextColumn();
            // Only the row whose `camera_index` matches a camera capture shows the prompt.
            const bool capturing = c.camera && c.camera_index == i;
            char label[64];
            std::snprintf(label, sizeof label, "%s##cam",
                          capturing ? tr("[ press a key... ]") : m->camera_labels[i][0] ? m->camera_labels[i] : "(unbound)");
            if (accent_button(capturing, t, label, ImVec2(-1, 0))) vog_bind_capture_camera(m, i);
            ImGui::TableNextColumn();
            // Rows 4 and up have no gamepad default and show "-".
            ImGui::TextColored(v4(t.text_muted), "%s", i < 4 ? tr(kPadDefaults[i]) : "-");
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (launcher_button(tr("Reset Camera Bindings"))) vog_bind_reset_camera(m);
    if (c.camera) ImGui::TextColored(v4(t.warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
}

void draw_binding_table(LauncherModel* m, const LauncherTheme& t, int p) {
    Region r("cfg_binds");
    // psx has its own table and takes over the whole region.
    if (is(m, "psx")) {
        draw_psx_binding_table(m, t, p);
        return;
    }
    // With host-owned bindings there is one slot, and labels are formatted from the stored codes
    // in settings, so the binding-file refresh is skipped.
    const bool host = m->host.bindings_host_owned != 0;
    int slots = 1;
    if (!host) {
        slots = vog_bind_key_slots(m);
        vog_bind_refresh_all(m);
    }
    // Keys only when the launcher owns the binding file and the profile keeps no pad bindings
    // there. Pad mode needs a gamepad source, input source 2.
    const bool keys_only = !host && !has_pad_bindings(m);
    const bool pad_mode = !keys_only && m->settings.input_source[p] == 2;
    char heading[96];
    std::snprintf(heading, sizeof heading, tr(keys_only ? "KEYBOARD BINDINGS - PLAYER %d" : "INPUT BINDINGS - PLAYER %d"),
                  p + 1);
    draw_heading(heading, t.accent_text);
    const int count = vog_input_input_count(m, p);
    float widest = 0;
    for (int i = 0; i < count; ++i) widest = std::fmax(widest, ImGui::CalcTextSize(tr(input_name(m, i))).x);
    // The label column is the widest translated name plus 20, at least 70.
    const float label_w = std::fmax(widest + 20, 70);
    const bool two = slots >= 2 && !pad_mode;
    // With `label_w` 90: two slots need 90+118+6+118+16 = 348 pixels per cell, one slot needs
    // 90+160+16 = 266.
    const float cell_w = two ? label_w + 118 + 6 + 118 + 16 : label_w + 160 + 16;
    // Cells that fit the width, 1 to 4. For example, 800 / 348 gives 2 columns.
    const int columns = clampi(int(ImGui::GetContentRegionAvail().x / cell_w), 1, 4);
    const LauncherCaptureState& c = m->capture;
    if (ImGui::BeginTable("binds", columns)) {
        for (int i = 0; i < count; ++i) {
            ImGui::TableNextColumn();
            ImGui::PushID(i);
            // A column narrower than a cell: the buttons under the name.
            draw_column_label(tr(input_name(m, i)), t, label_w, cell_w - 16 - label_w);
            // Each slot gets half of what remains after a 6-pixel gap, capped at 118 and at least
            // 1.
            const float slot_w = std::fmax(1.0f, std::fmin(118.0f, (ImGui::GetContentRegionAvail().x - 6) / 2));
            char label[96];
            if (two) {
                for (int slot = 0; slot < 2; ++slot) {
                    // A first label grown past its share leaves the second
                    // what remains of the line, or pushes it under.
                    if (slot) launcher_same_line_if_room(std::fmin(slot_w, launcher_button_min_width()), 6);
                    // A key-slot capture matches only a plain key capture of this input and slot.
                    const bool capturing = c.active && !c.shortcut && !c.pad && c.index == i && c.slot == slot;
                    const char* shown = slot ? m->key_labels_alt[p][i] : m->key_labels[p][i];
                    std::snprintf(label, sizeof label, "%s##key%d",
                                  capturing ? tr("[ press a key... ]") : shown[0] ? shown : "(unbound)", slot);
                    if (accent_button(capturing, t, label, ImVec2(slot_w, 0))) vog_bind_capture_key_slot(m, i, slot);
                }
                // The two-slot path pops its ID itself, because `continue` skips the single-button
                // code and its `PopID`.
                ImGui::PopID();
                continue;
            }
            // A single-button capture matches only when its pad flag agrees with the table's mode.
            const bool capturing = c.active && !c.shortcut && c.index == i && c.pad == pad_mode;
            if (capturing) {
                std::snprintf(label, sizeof label, "%s", tr(pad_mode ? "[ press a button... ]" : "[ press a key... ]"));
            } else if (pad_mode) {
                // Host-owned labels come from the stored codes; otherwise from the labels
                // refreshed from the binding file.
                if (host)
                    vog_pad_code_label(m->settings.pad_binding[p][i], label, sizeof label);
                else
                    std::snprintf(label, sizeof label, "%s", m->pad_labels[p][i][0] ? m->pad_labels[p][i] : "(unbound)");
            } else if (host) {
                key_name(m->settings.key_binding[p][i], label, sizeof label);
            } else {
                std::snprintf(label, sizeof label, "%s", m->key_labels[p][i][0] ? m->key_labels[p][i] : "(unbound)");
            }
            // Appends the ID suffix within the room left, so the visible text stays the label and
            // the ID stays unique under `PushID(i)`.
            std::strncat(label, "##bind", sizeof label - std::strlen(label) - 1);
            if (accent_button(capturing, t, label, ImVec2(160, 0))) {
                if (pad_mode)
                    vog_bind_capture_pad(m, i);
                else
                    vog_bind_capture_key(m, i);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // The auto map offers every input in turn.
    const bool auto_here = g_auto_next >= 0 && g_auto_player == p;
    if (auto_here) {
        const int32_t pad = m->player_pad_id[p];
        // While the player's pad is not idle, no new capture starts, so the press that ended one
        // capture is not taken as the next input.
        const bool pad_busy = pad_mode && pad != kLauncherNoPad && !vog_pad_is_idle(pad);
        // Escape (or Back) that closed a list over the page did only that.
        const bool cancel = (ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE, true) ||
                             vog_gamepad_button_pressed(SDL_CONTROLLER_BUTTON_BACK)) &&
                            press_reaches_caller();
        // A cancel key skips drawing the button, so no rectangle is recorded this frame.
        bool stop = cancel;
        if (!stop) {
            stop = launcher_button(tr("Cancel Auto Map"));
            // The rectangle is clipped to the window, so a click on a part that was scrolled out
            // of view does not cancel.
            g_auto_cancel_rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            g_auto_cancel_rect.ClipWith(ImGui::GetCurrentWindow()->ClipRect);
            g_auto_cancel_frame = ImGui::GetFrameCount();
        }
        if (stop) {
            end_auto_map(m);
        } else if (!c.active && !pad_busy) {
            if (g_auto_next >= count) {
                g_auto_next = g_auto_player = -1;
            } else {
                if (pad_mode)
                    vog_bind_capture_pad(m, g_auto_next);
                else
                    vog_bind_capture_key(m, g_auto_next);
                ++g_auto_next;
            }
        }
    } else if (launcher_button(tr("Auto Map All"))) {
        g_auto_next = 0;
        g_auto_player = p;
    }
    launcher_same_line_if_room(launcher_button_width(tr("Reset to Defaults")));
    // Host-owned bindings reset through the host; otherwise the binding file's player entry, which
    // is 1-based.
    if (launcher_button(tr("Reset to Defaults"))) {
        if (host)
            vog_bind_reset_player_host(m, p);
        else
            binds_reset_player(m, p + 1);
    }
    // Tested again because the block above may have just ended the auto map.
    if (g_auto_next >= 0 && g_auto_player == p) {
        const int32_t pad = m->player_pad_id[p];
        if (pad_mode && pad != kLauncherNoPad && !vog_pad_is_idle(pad) && !c.active) {
            ImGui::TextColored(v4(t.accent), "%s", tr("Auto Map - release the controller to continue"));
        } else {
            // The input now listening is `g_auto_next - 1`. Before the first capture this is -1,
            // so input 0 is named. For example, after the capture of input 3 starts, the text
            // reads "Auto Map 4/12 - press" followed by input 3's name.
            int shown = g_auto_next - 1;
            if (shown < 0 || shown >= count) shown = 0;
            ImGui::TextColored(v4(t.accent), tr("Auto Map %d/%d - press %s%s"), g_auto_next, count,
                               tr(input_name(m, shown)), pad_mode ? tr(" on the controller") : "");
        }
    } else if (c.active && !c.shortcut) {
        ImGui::TextColored(v4(t.warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
    }
}

void draw_zapper_region(LauncherModel* m, const LauncherTheme& t) {
    Region r("cfg_zapper");
    ImGui::TextColored(v4(t.accent), "%s", tr("ZAPPER (LIGHT GUN)"));
    ImGui::TextColored(v4(t.text_muted), "%s", tr("The mouse is the Zapper: move to aim, left-click to fire."));
    ImGui::Dummy(ImVec2(0, 4));
    // Each checkbox flips a local copy; a change calls the toggle function, which flips the
    // model's flag.
    bool mouse = m->zapper_mouse;
    if (launcher_checkbox(tr("Mouse acts as the Zapper"), &mouse)) vog_bind_toggle_zapper_mouse(m);
    bool cross = m->zapper_crosshair;
    if (launcher_checkbox(tr("Show crosshair (hides the OS cursor)"), &cross)) vog_bind_toggle_zapper_crosshair(m);
}

void draw_fast_forward(LauncherModel* m, const LauncherTheme& t) {
    // Speeds are stored as integers in units of `ff_speed_unit`. With a unit of 10, a stored 25
    // shows as 2.5x, and the minimum and maximum are divided the same way.
    const float scale = float(m->ff_speed_unit);
    draw_section_title("FAST FORWARD");
    float lo = float(m->ff_speed_min) / scale, hi = float(m->ff_speed_max) / scale;
    float speed = float(m->settings.fast_forward_speed) / scale;
    bool changed = ImGui::SliderFloat("##ff_slider", &speed, lo, hi, "%.1fx");
    if (ImGui::IsItemHovered())
        launcher_tooltip(tr("Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play "
                                   "remains at the original speed."));
    ImGui::SameLine();
    launcher_item_width(120);
    changed |= ImGui::InputFloat(tr("Speed"), &speed, 0.1f, 1.0f, "%.1f");
    if (ImGui::IsItemHovered())
        launcher_tooltip(tr("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC."));
    // A non-finite entry is ignored. Otherwise the value is clamped to `lo..hi` and rounded to
    // whole units: 2.46 with a unit of 10 stores 25.
    if (changed && std::isfinite(speed)) {
        speed = std::fmin(std::fmax(speed, lo), hi);
        m->settings.fast_forward_speed = int32_t(std::lround(scale * speed));
    }
    for (int n = 2; n <= 5; ++n) {
        char label[8];
        std::snprintf(label, sizeof label, "%dx", n);
        if (n > 2) ImGui::SameLine();
        // Each preset stores n whole units; 3x with a unit of 10 stores 30.
        if (launcher_button(label)) m->settings.fast_forward_speed = n * m->ff_speed_unit;
        if (ImGui::IsItemHovered()) launcher_tooltip(tr("Select this fast-forward speed preset."));
    }
    const char* modes[2] = {"Hold", "Toggle"};
    // 0 is Hold and 1 is Toggle, matching the `modes` array and the stored flag.
    int mode = m->settings.fast_forward_toggle ? 1 : 0;
    if (launcher_begin_combo(tr("Shortcut mode"), tr(modes[mode]))) {
        for (int i = 0; i < 2; ++i)
            if (ImGui::Selectable(tr(modes[i]), i == mode)) m->settings.fast_forward_toggle = i;
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered())
        launcher_tooltip(tr("Hold: fast-forward while pressed. Toggle: press once to start and again to stop."));
    muted_wrapped(t, tr("Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. "
                                "Fast-forward Toggle always switches on/off independently."));
}

void draw_shortcuts_region(LauncherModel* m, const LauncherTheme& t) {
    Region r("cfg_assist_binds");
    const bool assist = m->host.offers_assist_tools != 0;
    draw_heading(tr(assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS"), t.accent_text);
    ImGui::SameLine();
    ImGui::TextColored(v4(t.text_muted), "%s",
                       tr(assist ? "(global; requires Assist Tools)" : "(keyboard and controller)"));
    // The fast-forward controls appear only when speeds have a unit above 1.
    if (m->ff_speed_unit > 1) draw_fast_forward(m, t);
    // The controller column exists only while player 1's pad is connected.
    const bool pad_column = psx_player1_pad_connected(m) != 0;
    const LauncherCaptureState& c = m->capture;
    if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2)) {
        ImGui::TableSetupColumn(tr("Action"));
        ImGui::TableSetupColumn(tr("Keyboard"));
        if (pad_column) ImGui::TableSetupColumn(tr("Controller"));
        ImGui::TableHeadersRow();
        // At most 8 rows, also bounded by the model's hotkey count.
        for (int i = 0; i < m->hotkey_count && i < 8; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            // A missing row table or name shows an empty label.
            const char* name = m->host.hotkey_rows && m->host.hotkey_rows[i] ? m->host.hotkey_rows[i] : "";
            ImGui::TextUnformatted(tr(name));
            ImGui::TableNextColumn();
            char label[128];
            const bool key_capture = c.active && c.shortcut && !c.pad && c.index == i;
            if (key_capture)
                std::snprintf(label, sizeof label, "%s", tr("[ key... ]"));
            else
                key_name(m->settings.hotkey_key[i], label, sizeof label);
            std::strncat(label, "##key", sizeof label - std::strlen(label) - 1);
            if (accent_button(key_capture, t, label, ImVec2(-1, 0))) vog_bind_capture_shortcut(m, i, false);
            if (pad_column) {
                ImGui::TableNextColumn();
                const bool pad_capture = c.active && c.shortcut && c.pad && c.index == i;
                if (pad_capture)
                    std::snprintf(label, sizeof label, "%s", tr("[ button... ]"));
                else
                    format_shortcut_pad_label(m, m->settings.hotkey_pad[i], label, 112);
                std::strncat(label, "##pad", sizeof label - std::strlen(label) - 1);
                if (accent_button(pad_capture, t, label, ImVec2(-1, 0))) vog_bind_capture_shortcut(m, i, true);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // The hint names the reason from player 1's source: 2 means a gamepad is chosen but not
    // connected, and anything else means no gamepad is chosen.
    if (!pad_column)
        ImGui::TextColored(v4(t.text_muted), "%s",
                           tr(m->settings.input_source[0] == 2
                                  ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                  : "Controller shortcuts hidden: set Player 1's input source to a gamepad."));
    else
        draw_shortcut_chord_hint(m, t);
    if (c.active && c.shortcut)
        ImGui::TextColored(v4(t.warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
}

}  // namespace

void controller_page_reset() {
    // Unlike `end_auto_map`, this leaves any capture in progress alone.
    g_auto_player = g_auto_next = -1;
    g_auto_cancel_frame = -1;
}

bool controller_page_cancel_auto_map_at(LauncherModel* m, float x, float y) {
    // The button of the frame the pointer was seen over (events come between frames).
    if (!controller_page_auto_map_shown(m) || !ImGui::GetCurrentContext() ||
        g_auto_cancel_frame != ImGui::GetFrameCount() || !g_auto_cancel_rect.Contains(ImVec2(x, y)))
        return false;
    end_auto_map(m);
    return true;
}

bool controller_page_auto_map_shown(const LauncherModel* m) {
    // As draw_controller_config reaches the generic table's auto map.
    return m && m->view == LAUNCHER_VIEW_CONTROLLER && g_auto_next >= 0 &&
           g_auto_player == clampi(m->config_player, 0, 7) && !m->host.bindings_section_hidden && !is(m, "psx");
}

void draw_shortcut_chord_hint(const LauncherModel* m, const LauncherTheme& t) {
    if (!is(m, "psx")) return;
    // The hint appears once, and only if some shortcut has a pad code from 1 to 999.
    for (int i = 0; i < m->hotkey_count && i < 8; ++i)
        if (m->settings.hotkey_pad[i] >= 1 && m->settings.hotkey_pad[i] <= 999) {
            ImGui::TextColored(v4(t.text_muted), "%s",
                               tr("Single-button shortcuts fire with Select held; capture two buttons together "
                                  "for a chord without Select."));
            return;
        }
}

void draw_controller_config(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    const int p = clampi(m->config_player, 0, 7);
    // A psx player with a device but no name gets the names resolved before the source row shows
    // them.
    if (is(m, "psx") && has_pad_device(m, p) && !m->player_pad_name[p][0]) vog_bind_psx_resolve_names(m);
    draw_source_region(m, t, p);
    // Only players below the pak count get a pak region.
    if (p < vog_pak_count(m)) draw_pak_region(m, t, p);
    // The mouse region needs a host that offers a mouse and a keyboard source (1), which covers
    // both keyboard entries of the source combo.
    if (m->host.offers_mouse && m->settings.input_source[p] == 1) draw_mouse_region(m, t, p);
    if (m->host.offers_gyro && p == 0) draw_motion_region(m, t);
    if (p == 0 && camera_feature_enabled(m)) draw_camera_region(m, t);
    // A host that keeps the bindings out of the launcher: no tables, Zapper or shortcuts.
    if (m->host.bindings_section_hidden) return;
    draw_binding_table(m, t, p);
    if (m->host.offers_zapper_section) draw_zapper_region(m, t);
    if (m->hotkey_count > 0 && m->host.hotkey_rows) draw_shortcuts_region(m, t);
}

// Only a gamepad source for player 1 is read. The pad is matched by instance first and then by
// stored GUID.
LauncherMotionReading vog_input_motion_reading(const LauncherModel* m) {
    LauncherMotionReading r{};
    const LauncherPadInfo* found = nullptr;
    // Null `m` or a non-gamepad source leaves `found` null, so the caption reports no gyro
    // controller and the output is 0.
    if (m && m->settings.input_source[0] == 2) {
        int count = 0;
        const LauncherPadInfo* pads = vog_bind_connected_pads(&count);
        const int32_t id = m->player_pad_id[0];
        const char* guid = m->settings.pad_guid[0];
        for (int i = 0; i < count && !found && id != kLauncherNoPad; ++i)
            if (pads[i].instance_id == id) found = &pads[i];
        for (int i = 0; i < count && !found && guid[0]; ++i)
            if (std::strcmp(pads[i].guid, guid) == 0) found = &pads[i];
    }
    if (found && found->gyro_present) {
        r.has_gyro = true;
        r.sensor = found->gyro_value;
        vog_str_copy(r.caption, sizeof r.caption, found->name);
    } else {
        vog_str_copy(r.caption, sizeof r.caption,
                     found ? "Selected controller has no gyro sensor" : "No gyro controller detected");
    }
    // The output is `-sensor * 128 * sensitivity`: 2.0 rad/s at 1x gives -256. It is clamped to
    // ±1536, which 1x reaches at 12 rad/s. Without a model the sensitivity is 1.
    const float out = -r.sensor * 128.0f * (m ? m->settings.gyro_sensitivity : 1.0f);
    r.output = std::fmin(std::fmax(out, -1536.0f), 1536.0f);
    if (r.output == 0.0f) r.output = 0.0f;  // no negative zero in the readout
    return r;
}
