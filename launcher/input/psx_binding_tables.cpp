// The disc console's two binding tables on the controller page: the gamepad
// table for a player with a remembered pad, and the two-key keyboard table
// otherwise. Both lay the 24 inputs out in the map-all order, three columns of
// eight.
#include <cstdio>
#include <cstring>

#include "launcher/input/launcher_bindings.h"
#include "launcher/input/page_widgets.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/toolkit/launcher_widgets.h"

using namespace vog_page;

namespace {

const int kOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

double g_pad_saved_until = 0;
double g_keys_saved_until = 0;

const char* input_name(const LauncherModel* m, int i) {
    if (m->profile && i >= 0 && i < m->profile->button_count) return m->profile->buttons[i].name;
    return "?";
}

const char* key_label(const LauncherModel* m, int p, int input, int slot) {
    return slot ? m->key_labels_alt[p][input] : m->key_labels[p][input];
}

bool unbound(const char* label) { return !label[0] || std::strcmp(label, "(unbound)") == 0; }

// Name column width: the widest input name + 20, at least 90.
float label_width(const LauncherModel* m) {
    float widest = 0;
    for (int i = 0; i < 24; ++i) {
        const float w = ImGui::CalcTextSize(tr(input_name(m, i))).x;
        if (w > widest) widest = w;
    }
    return widest + 20 > 90 ? widest + 20 : 90;
}

void name_cell(const LauncherModel* m, const LauncherTheme& t, int input, float label_w) {
    ImGui::AlignTextToFramePadding();
    const char* name = tr(input_name(m, input));
    ImGui::TextColored(v4(t.text_muted), "%s", name);
    const float used = ImGui::CalcTextSize(name).x;
    ImGui::SameLine(0, label_w - used > 6 ? label_w - used : 6);
}

// A new pad capture waits for the pad to be released when it is still held.
void wait_if_held(LauncherModel* m, int p) {
    const int32_t pad = m->player_pad_id[p];
    if (pad != kLauncherNoPad && !vog_pad_is_idle(pad)) m->capture.wait_release = true;
}

// The 24 inputs in three columns of eight, each cell its input's name and
// whatever cell() draws after it.
template <class Cell>
void input_grid(const LauncherModel* m, const LauncherTheme& t, const char* id, Cell cell) {
    const float label_w = label_width(m);
    if (!ImGui::BeginTable(id, 3)) return;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 3; ++col) {
            ImGui::TableNextColumn();
            const int input = kOrder[col * 8 + row];
            ImGui::PushID(input);
            name_cell(m, t, input, label_w);
            cell(input);
            ImGui::PopID();
        }
    ImGui::EndTable();
}

// "Map All Bindings", "Reset to Defaults" and the right-aligned "Save Profile".
void table_buttons(LauncherModel* m, int p, bool wait_if_pad_held, void (*save)(LauncherModel*, int),
                   double* saved_until) {
    if (launcher_button(tr("Map All Bindings"))) {
        vog_bind_map_all_start(m);
        if (wait_if_pad_held) wait_if_held(m, p);
    }
    ImGui::SameLine();
    if (launcher_button(tr("Reset to Defaults"))) binds_reset_player(m, p + 1);
    align_right(120);
    if (launcher_button(tr("Save Profile"), ImVec2(120, 0))) {
        save(m, p + 1);
        *saved_until = ImGui::GetTime() + 2.5;
    }
}

void saved_notice(const LauncherTheme& t, double until) {
    if (ImGui::GetTime() < until) ImGui::TextColored(v4(t.accent_text), "%s", tr("Input Profile Saved!"));
}

void draw_pad_table(LauncherModel* m, const LauncherTheme& t, int p) {
    char title[64];
    std::snprintf(title, sizeof title, tr("GAMEPAD BINDINGS - PLAYER %d"), p + 1);
    ImGui::TextColored(v4(t.accent_text), "%s", title);
    const LauncherCaptureState& c = m->capture;
    input_grid(m, t, "psx_pad_binds", [&](int input) {
        const bool capturing = c.active && c.pad && !c.shortcut && c.index == input;
        char label[96];
        if (capturing)
            std::snprintf(label, sizeof label, "%s##pad",
                          tr(c.wait_release ? "[ release button... ]" : "[ press a button... ]"));
        else
            std::snprintf(label, sizeof label, "%s##pad",
                          unbound(m->pad_labels[p][input]) ? "(unbound)" : m->pad_labels[p][input]);
        if (accent_button(capturing, t, label, ImVec2(140, 0))) {
            m->capture.map_all = false;
            m->capture.wait_release = false;
            vog_bind_capture_pad(m, input);
            wait_if_held(m, p);
        }
    });
    table_buttons(m, p, true, vog_bind_psx_save_device, &g_pad_saved_until);
    if (c.active && c.pad && !c.shortcut) {
        const char* all = c.map_all ? " \xE2\x80\x94 Map All" : "";
        if (c.wait_release)
            ImGui::TextColored(v4(t.warn), tr("Release Button (Esc cancels, Backspace unbinds)%s"), all);
        else
            ImGui::TextColored(v4(t.warn), tr("Map an input to %s (Esc cancels, Backspace unbinds)%s"),
                               c.index >= 0 && c.index <= 23 ? tr(input_name(m, c.index)) : "?", all);
    }
    saved_notice(t, g_pad_saved_until);
}

void draw_key_table(LauncherModel* m, const LauncherTheme& t, int p) {
    char title[64];
    std::snprintf(title, sizeof title, tr("KEYBOARD BINDINGS - PLAYER %d"), p + 1);
    ImGui::TextColored(v4(t.accent_text), "%s", title);
    ImGui::SameLine();
    ImGui::TextColored(v4(t.text_muted), "%s",
                       tr("  (click to rebind, right-click to clear; yellow = bound more than once)"));
    const LauncherCaptureState& c = m->capture;
    input_grid(m, t, "psx_key_binds", [&](int input) {
        for (int slot = 0; slot < 2; ++slot) {
            if (slot) ImGui::SameLine(0, 4);
            ImGui::PushID(slot);
            const bool capturing = c.active && !c.pad && !c.shortcut && c.index == input && c.slot == slot;
            const char* shown = key_label(m, p, input, slot);
            char others[160] = "";
            const bool dup = !capturing && psx_key_label_duplicated(m, p, input, slot, others, sizeof others);
            char label[96];
            std::snprintf(label, sizeof label, "%s##key",
                          capturing ? tr("[ press... ]") : unbound(shown) ? "(unbound)" : shown);
            if (dup) ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
            const bool clicked = accent_button(capturing, t, label, ImVec2(112, 0));
            if (dup) ImGui::PopStyleColor();
            if (clicked) {
                m->capture.map_all = false;
                vog_bind_capture_key_slot(m, input, slot);
            } else if (!c.active && !unbound(shown) && ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
                vog_bind_set_key_slot(m, p + 1, input, slot, 0);
            }
            if (ImGui::IsItemHovered()) {
                const char* which = tr(slot ? "Alternate" : "Primary");
                const char* text = unbound(shown) ? "(unbound)" : shown;
                if (dup)
                    ImGui::SetTooltip(tr("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse "
                                         "button), right-click to clear"),
                                      which, text, others);
                else
                    ImGui::SetTooltip(tr("%s bind: %s\nClick to rebind (key or mouse button), right-click "
                                         "to clear"),
                                      which, text);
            }
            ImGui::PopID();
        }
    });
    table_buttons(m, p, false, vog_bind_psx_save_keys, &g_keys_saved_until);
    if (c.active && !c.pad && !c.shortcut)
        ImGui::TextColored(v4(t.warn), tr("Map %s to %s (Esc cancels, Backspace unbinds)%s"),
                           tr(c.slot == 1 ? "an alternate key / mouse button" : "a key"),
                           c.index >= 0 && c.index <= 23 ? tr(input_name(m, c.index)) : "?",
                           c.map_all ? " \xE2\x80\x94 Map All" : "");
    saved_notice(t, g_keys_saved_until);
}

}  // namespace

bool psx_key_label_duplicated(const LauncherModel* m, int p, int input, int slot, char* others, size_t size) {
    if (others && size) others[0] = 0;
    if (!m || input < 0 || input > 23) return false;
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
            if (i == input || named_before || !others || !size) continue;
            const size_t len = std::strlen(others);
            std::snprintf(others + len, size - len, "%s%s", len ? ", " : "", input_name(m, i));
        }
    return uses > 1;
}

void draw_psx_binding_table(LauncherModel* m, const LauncherTheme& t, int p) {
    if (has_pad_device(m, p))
        draw_pad_table(m, t, p);
    else
        draw_key_table(m, t, p);
}
