// The disc console's two binding tables on the controller page: the gamepad
// table for a player with a remembered pad, and the two-key keyboard table
// otherwise. Both lay the 24 inputs out in the map-all order, three columns of
// eight.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/input/launcher_bindings.h"
#include "launcher/input/page_widgets.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/toolkit/launcher_widgets.h"

using namespace vog_page;

namespace {

// Input indices in grid order, read down each column; it names each of 0..23 once and is the same
// sequence rebind_state walks in map-all, so the table reads in capture order.
const int kOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

// ImGui::GetTime() seconds until which each table shows its saved notice; one value per table
// kind, shared by all players, and 0 means the notice is hidden at start.
double g_pad_saved_until = 0;
double g_keys_saved_until = 0;

// A missing profile or an index past its button_count gives "?", so a profile with fewer than 24
// buttons shows "?" cells.
const char* input_name(const LauncherModel* m, int i) {
    if (m->profile && i >= 0 && i < m->profile->button_count) return m->profile->buttons[i].name;
    return "?";
}

// Nonzero slot reads the alternate label table; p and input are not range-checked here.
const char* key_label(const LauncherModel* m, int p, int input, int slot) {
    return slot ? m->key_labels_alt[p][input] : m->key_labels[p][input];
}

// An empty label counts as unbound as well as the literal "(unbound)" text that key_name also
// writes.
bool unbound(const char* label) { return !label[0] || std::strcmp(label, "(unbound)") == 0; }

// Name column width: the widest input name + 20, at least 90.
float label_width(const LauncherModel* m) {
    // Measured on translated names, so the column follows the current language.
    float widest = 0;
    for (int i = 0; i < 24; ++i) {
        const float w = ImGui::CalcTextSize(tr(input_name(m, i))).x;
        if (w > widest) widest = w;
    }
    // E.g. widest 50 gives 70, raised to 90; widest 110 gives 130.
    return widest + 20 > 90 ? widest + 20 : 90;
}

// A new pad capture waits for the pad to be released when it is still held.
void wait_if_held(LauncherModel* m, int p) {
    // Only a real pad that is not idle defers the capture; kLauncherNoPad never sets wait_release.
    const int32_t pad = m->player_pad_id[p];
    if (pad != kLauncherNoPad && !vog_pad_is_idle(pad)) m->capture.wait_release = true;
}

// The 24 inputs in three columns of eight, each cell its input's name and
// whatever cell() draws (control_w wide) after it; in a narrow page fewer,
// longer columns in the same order, and the controls under the names.
template <class Cell>
void input_grid(const LauncherModel* m, const LauncherTheme& t, const char* id, float control_w, Cell cell) {
    // Each cell needs label_w + control_w plus 16 of padding; with 900 available, label_w 90 and
    // control_w 140, 900 / 246 gives 3 columns, while 400 gives 1.
    const float label_w = label_width(m);
    const int columns = clampi(int(ImGui::GetContentRegionAvail().x / (label_w + control_w + 16)), 1, 3);
    // Ceiling division: 3 columns give 8 rows, 2 give 12, 1 gives 24.
    const int rows = (24 + columns - 1) / columns;
    // EndTable may only follow a BeginTable that returned true, hence the early return.
    if (!ImGui::BeginTable(id, columns)) return;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) {
            // The column is advanced before the range check so the table's cell order stays
            // aligned.
            ImGui::TableNextColumn();
            if (col * rows + row >= 24) continue;
            // col * rows + row makes the order column-major; with 8 rows, column 1 row 0 is
            // kOrder[8].
            const int input = kOrder[col * rows + row];
            // Per-input ID scope keeps the identical "##pad" / "##key" labels distinct between
            // cells.
            ImGui::PushID(input);
            draw_column_label(tr(input_name(m, input)), t, label_w, control_w);
            cell(input);
            ImGui::PopID();
        }
    ImGui::EndTable();
}

// "Map All Bindings", "Reset to Defaults" and the right-aligned "Save Profile".
void table_buttons(LauncherModel* m, int p, bool wait_if_pad_held, void (*save)(LauncherModel*, int),
                   double* saved_until) {
    // Starts the whole sequence at the first input; for the pad table a still-held pad delays the
    // first capture.
    if (launcher_button(tr("Map All Bindings"))) {
        vog_bind_map_all_start(m);
        if (wait_if_pad_held) wait_if_held(m, p);
    }
    launcher_same_line_if_room(launcher_button_width(tr("Reset to Defaults")));
    // The reset and save calls take a 1-based player, hence p + 1.
    if (launcher_button(tr("Reset to Defaults"))) binds_reset_player(m, p + 1);
    // 120 matches the width given to the Save Profile button below.
    launcher_align_right(120);
    if (launcher_button(tr("Save Profile"), ImVec2(120, 0))) {
        save(m, p + 1);
        *saved_until = ImGui::GetTime() + 2.5;
    }
}

void saved_notice(const LauncherTheme& t, double until) {
    // Compared each frame, so the notice disappears by itself once the 2.5 s pass.
    if (ImGui::GetTime() < until) ImGui::TextColored(v4(t.accent_text), "%s", tr("Input Profile Saved!"));
}

void draw_pad_table(LauncherModel* m, const LauncherTheme& t, int p) {
    char title[64];
    // The format string is translated before the 1-based player number is put in.
    std::snprintf(title, sizeof title, tr("GAMEPAD BINDINGS - PLAYER %d"), p + 1);
    draw_heading(title, t.accent_text);
    const LauncherCaptureState& c = m->capture;
    input_grid(m, t, "psx_pad_binds", 140, [&](int input) {
        // Only a pad capture that is not a shortcut and targets this input turns this cell into
        // the prompt.
        const bool capturing = c.active && c.pad && !c.shortcut && c.index == input;
        char label[96];
        // The fixed "##pad" ID keeps the button's identity while its visible text switches between
        // prompt and label.
        if (capturing)
            std::snprintf(label, sizeof label, "%s##pad",
                          tr(c.wait_release ? "[ release button... ]" : "[ press a button... ]"));
        else
            std::snprintf(label, sizeof label, "%s##pad",
                          unbound(m->pad_labels[p][input]) ? "(unbound)" : m->pad_labels[p][input]);
        // A click ends any map-all run and clears an old release wait before starting a one-input
        // capture; wait_if_held then re-arms the wait if the pad is still held.
        if (accent_button(capturing, t, label, ImVec2(140, 0))) {
            m->capture.map_all = false;
            m->capture.wait_release = false;
            vog_bind_capture_pad(m, input);
            wait_if_held(m, p);
        }
    });
    table_buttons(m, p, true, vog_bind_psx_save_device, &g_pad_saved_until);
    // The status line appears only while a non-shortcut pad capture runs; c.index is range-checked
    // before naming it.
    if (c.active && c.pad && !c.shortcut) {
        const char* all = c.map_all ? " \xE2\x80\x94 Map All" : "";
        if (c.wait_release)
            ImGui::TextColored(v4(t.warn), tr("Release Button (Esc cancels, Backspace unbinds)%s"), all);
        else
            ImGui::TextColored(v4(t.warn), tr("Map an input to %s (Esc cancels, Backspace unbinds)%s"),
                               c.index >= 0 && c.index <= 23 ? tr(input_name(m, c.index)) : "?", all);
    }
    // Drawn after the buttons so the notice sits under them.
    saved_notice(t, g_pad_saved_until);
}

// Each of the 24 cells holds two buttons, primary (slot 0) and alternate (slot 1).
void draw_key_table(LauncherModel* m, const LauncherTheme& t, int p) {
    char title[64];
    std::snprintf(title, sizeof title, tr("KEYBOARD BINDINGS - PLAYER %d"), p + 1);
    draw_heading(title, t.accent_text);
    // Beside the title, or wrapped under it in a narrow page.
    const char* hint = tr("  (click to rebind, right-click to clear; yellow = bound more than once)");
    // When the hint does not fit, it goes under the title with its leading spaces stripped by
    // strspn.
    const bool beside = launcher_same_line_if_room(ImGui::CalcTextSize(hint).x);
    muted_wrapped(t, beside ? hint : hint + std::strspn(hint, " "));
    const LauncherCaptureState& c = m->capture;
    // Two 112-wide slot buttons and a 4-wide gap.
    input_grid(m, t, "psx_key_binds", 112 + 4 + 112, [&](int input) {
        // Half of what is left after the gap, capped at 112 and at least 1; e.g. 200 available
        // gives (200 - 4) / 2 = 98.
        const float slot_w = std::fmax(1.0f, std::fmin(112.0f, (ImGui::GetContentRegionAvail().x - 4) / 2));
        for (int slot = 0; slot < 2; ++slot) {
            // The alternate button stays on the same line when there is room, otherwise wraps
            // under the primary.
            if (slot) launcher_same_line_if_room(std::fmin(slot_w, launcher_button_min_width()), 4);
            // Separates the two slot buttons, which can carry identical labels.
            ImGui::PushID(slot);
            // A keyboard capture must match both the input and the slot to show its prompt here.
            const bool capturing = c.active && !c.pad && !c.shortcut && c.index == input && c.slot == slot;
            const char* shown = key_label(m, p, input, slot);
            char others[160] = "";
            // The duplicate check is skipped for the cell being captured; others receives the
            // names of the other inputs sharing this key.
            const bool dup = !capturing && psx_key_label_duplicated(m, p, input, slot, others, sizeof others);
            char label[96];
            std::snprintf(label, sizeof label, "%s##key",
                          capturing ? tr("[ press... ]") : unbound(shown) ? "(unbound)" : shown);
            // The warning text colour wraps only the button call and is popped right after, so it
            // does not leak into the tooltip.
            if (dup) ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
            const bool clicked = accent_button(capturing, t, label, ImVec2(slot_w, 0));
            if (dup) ImGui::PopStyleColor();
            // A left-click always starts capture of this slot and ends any map-all run.
            if (clicked) {
                m->capture.map_all = false;
                vog_bind_capture_key_slot(m, input, slot);
            } else if (!c.active && !unbound(shown) && ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
                vog_bind_set_key_slot(m, p + 1, input, slot, 0);
            }
            // The tooltip names the slot, its key and, for a duplicate, the other inputs from
            // others.
            if (ImGui::IsItemHovered()) {
                const char* which = tr(slot ? "Alternate" : "Primary");
                const char* text = unbound(shown) ? "(unbound)" : shown;
                char tip[320];
                if (dup)
                    std::snprintf(tip, sizeof tip,
                                  tr("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), "
                                     "right-click to clear"),
                                  which, text, others);
                else
                    std::snprintf(tip, sizeof tip,
                                  tr("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear"),
                                  which, text);
                launcher_tooltip(tip);
            }
            ImGui::PopID();
        }
    });
    // The keyboard table passes false because there is no pad to wait for.
    table_buttons(m, p, false, vog_bind_psx_save_keys, &g_keys_saved_until);
    // c.slot 1 asks for an alternate key or mouse button; other slots ask for a key.
    if (c.active && !c.pad && !c.shortcut)
        ImGui::TextColored(v4(t.warn), tr("Map %s to %s (Esc cancels, Backspace unbinds)%s"),
                           tr(c.slot == 1 ? "an alternate key / mouse button" : "a key"),
                           c.index >= 0 && c.index <= 23 ? tr(input_name(m, c.index)) : "?",
                           c.map_all ? " \xE2\x80\x94 Map All" : "");
    saved_notice(t, g_keys_saved_until);
}

}  // namespace

// Compares label text, not codes, across both slots of all 24 inputs of player p; the slot itself
// is counted too, so more than one use means a duplicate.
bool psx_key_label_duplicated(const LauncherModel* m, int p, int input, int slot, char* others, size_t size) {
    // others is emptied first so a false result leaves it empty.
    if (others && size) others[0] = 0;
    if (!m || input < 0 || input > 23) return false;
    // The player index is clamped to 0..7 rather than rejected.
    p = clampi(p, 0, 7);
    const char* label = key_label(m, p, input, slot ? 1 : 0);
    if (unbound(label)) return false;
    int uses = 0;
    for (int i = 0; i < 24; ++i)
        for (int s = 0; s < 2; ++s) {
            if (std::strcmp(key_label(m, p, i, s), label) != 0) continue;
            ++uses;
            // Each other input is named once, even when both its keys match.
            const bool named_before = s == 1 && std::strcmp(key_label(m, p, i, 0), label) == 0;
            // The input being checked is counted but never listed in others.
            if (i == input || named_before || !others || !size) continue;
            const size_t len = std::strlen(others);
            // Appends with a ", " separator; snprintf cuts the list off when the buffer fills.
            std::snprintf(others + len, size - len, "%s%s", len ? ", " : "", input_name(m, i));
        }
    return uses > 1;
}

void draw_psx_binding_table(LauncherModel* m, const LauncherTheme& t, int p) {
    // The gamepad table is chosen only for a gamepad source with a remembered GUID; every other
    // player gets the keyboard table.
    if (has_pad_device(m, p))
        draw_pad_table(m, t, p);
    else
        draw_key_table(m, t, p);
}
