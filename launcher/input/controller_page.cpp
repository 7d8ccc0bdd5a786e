// The controller configuration page (view 2), the dashboard's controller
// section with one panel per player, and the input source combo. One drawer
// serves every profile; each region appears only under its own condition.
// This program draws the host-owned NES road: input source, deadzone, the
// binding table, the Zapper and the host shortcuts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/imgui_compat.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/shell/launcher_pages.h"
#include "launcher/shell/launcher_theme.h"
#include "launcher/shell/launcher_widgets.h"

namespace {

ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
const char* tr(const char* s) { return vog_translate(s); }

bool is(const LauncherModel* m, const char* id) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int g_auto_player = -1;
int g_auto_next = -1;

const char* input_name(const LauncherModel* m, int i) {
    if (m->profile && i >= 0 && i < m->profile->button_count) return m->profile->buttons[i].name;
    return vog_bind_button_label(i);
}

// A child whose height follows its content: ImGui 1.86 has no auto-resizing
// child on one axis, so the region is measured from the previous frame.
struct Region {
    explicit Region(const char* id) : id_(id) {
        ImGuiStorage* st = ImGui::GetStateStorage();
        float h = st->GetFloat(ImGui::GetID(id), 40.0f);
        ImGui::BeginChild(id, ImVec2(0, h), true, ImGuiWindowFlags_NoScrollbar);
    }
    ~Region() {
        float h = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
        ImGui::EndChild();
        ImGui::GetStateStorage()->SetFloat(ImGui::GetID(id_), h);
    }
    const char* id_;
};

void key_name(int32_t code, char* out, size_t size) {
    const char* n = code >= 1 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
    std::snprintf(out, size, "%s", n && *n ? n : "(unbound)");
}

bool accent_button(bool on, const LauncherTheme& t, const char* label, const ImVec2& size) {
    if (on) ImGui::PushStyleColor(ImGuiCol_Button, v4(t.accent));
    bool clicked = ImGui::Button(label, size);
    if (on) ImGui::PopStyleColor();
    return clicked;
}

void draw_source_region(LauncherModel* m, const LauncherTheme& t, int p) {
    Region r("cfg_src");
    ImGui::TextColored(v4(t.accent_text), "%s %d", tr("CONTROLLER - PLAYER"), p + 1);
    draw_row_label("Input source", t);
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("##csrc", tr(vog_input_device_label(m, p)))) {
        draw_input_source_combo(m, p);
        ImGui::EndCombo();
    }
    draw_row_label("Deadzone", t);
    int dz = m->settings.stick_deadzone[p];
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderInt("##dz", &dz, 0, dz > 50 ? 100 : 50, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        vog_input_set_deadzone(m, p, dz);
}

void draw_binding_table(LauncherModel* m, const LauncherTheme& t, int p) {
    Region r("cfg_binds");
    const bool host = m->host.bindings_host_owned && !is(m, "psx");
    const bool pad_mode = m->settings.input_source[p] == 2;
    if (!host) vog_bind_refresh_all(m);
    ImGui::TextColored(v4(t.accent_text), tr("INPUT BINDINGS - PLAYER %d"), p + 1);
    const int count = vog_input_input_count(m, p);
    float widest = 0;
    for (int i = 0; i < count; ++i) widest = std::fmax(widest, ImGui::CalcTextSize(tr(input_name(m, i))).x);
    const float label_w = std::fmax(widest + 20, 70);
    const float cell_w = label_w + 160 + 16;
    const int columns = clampi(int(ImGui::GetContentRegionAvail().x / cell_w), 1, 4);
    const LauncherCaptureState& c = m->capture;
    if (ImGui::BeginTable("binds", columns)) {
        for (int i = 0; i < count; ++i) {
            ImGui::TableNextColumn();
            ImGui::PushID(i);
            ImGui::AlignTextToFramePadding();
            ImGui::TextColored(v4(t.text_muted), "%s", tr(input_name(m, i)));
            ImGui::SameLine(label_w);
            const bool capturing = c.active && !c.shortcut && c.index == i && c.pad == pad_mode;
            char label[96];
            if (capturing) {
                std::snprintf(label, sizeof label, "%s", tr(pad_mode ? "[ press a button... ]" : "[ press a key... ]"));
            } else if (pad_mode) {
                if (host)
                    vog_pad_code_label(m->settings.pad_binding[p][i], label, sizeof label);
                else
                    std::snprintf(label, sizeof label, "%s", m->pad_labels[p][i][0] ? m->pad_labels[p][i] : "(unbound)");
            } else if (host) {
                key_name(m->settings.key_binding[p][i], label, sizeof label);
            } else {
                std::snprintf(label, sizeof label, "%s", m->key_labels[p][i][0] ? m->key_labels[p][i] : "(unbound)");
            }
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
        const bool pad_busy = pad_mode && pad && !vog_pad_is_idle(pad);
        if (ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE, true) || ImGui::Button(tr("Cancel Auto Map"))) {
            g_auto_next = g_auto_player = -1;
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
    } else if (ImGui::Button(tr("Auto Map All"))) {
        g_auto_next = 0;
        g_auto_player = p;
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Reset to Defaults"))) {
        if (host)
            vog_bind_reset_player_host(m, p);
        else
            binds_reset_player(m, p + 1);
    }
    if (g_auto_next >= 0 && g_auto_player == p) {
        const int32_t pad = m->player_pad_id[p];
        if (pad_mode && pad && !vog_pad_is_idle(pad) && !c.active) {
            ImGui::TextColored(v4(t.accent), "%s", tr("Auto Map - release the controller to continue"));
        } else {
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
    bool mouse = m->zapper_mouse;
    if (ImGui::Checkbox(tr("Mouse acts as the Zapper"), &mouse)) vog_bind_toggle_zapper_mouse(m);
    bool cross = m->zapper_crosshair;
    if (ImGui::Checkbox(tr("Show crosshair (hides the OS cursor)"), &cross)) vog_bind_toggle_zapper_crosshair(m);
}

void draw_fast_forward(LauncherModel* m, const LauncherTheme& t) {
    const float scale = float(m->ff_speed_unit);
    draw_section_title("FAST FORWARD");
    float lo = float(m->ff_speed_min) / scale, hi = float(m->ff_speed_max) / scale;
    float speed = float(m->settings.fast_forward_speed) / scale;
    bool changed = ImGui::SliderFloat("##ff_slider", &speed, lo, hi, "%.1fx");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tr("Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play "
                                   "remains at the original speed."));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120);
    changed |= ImGui::InputFloat(tr("Speed"), &speed, 0.1f, 1.0f, "%.1f");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tr("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC."));
    if (changed && std::isfinite(speed)) {
        speed = std::fmin(std::fmax(speed, lo), hi);
        m->settings.fast_forward_speed = int32_t(std::lround(scale * speed));
    }
    for (int n = 2; n <= 5; ++n) {
        char label[8];
        std::snprintf(label, sizeof label, "%dx", n);
        if (n > 2) ImGui::SameLine();
        if (ImGui::Button(label)) m->settings.fast_forward_speed = n * m->ff_speed_unit;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Select this fast-forward speed preset."));
    }
    const char* modes[2] = {"Hold", "Toggle"};
    int mode = m->settings.fast_forward_toggle ? 1 : 0;
    if (ImGui::BeginCombo(tr("Shortcut mode"), tr(modes[mode]))) {
        for (int i = 0; i < 2; ++i)
            if (ImGui::Selectable(tr(modes[i]), i == mode)) m->settings.fast_forward_toggle = i;
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tr("Hold: fast-forward while pressed. Toggle: press once to start and again to stop."));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_muted));
    ImGui::TextWrapped("%s", tr("Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. "
                                "Fast-forward Toggle always switches on/off independently."));
    ImGui::PopStyleColor();
}

void draw_shortcuts_region(LauncherModel* m, const LauncherTheme& t) {
    Region r("cfg_assist_binds");
    const bool assist = m->host.offers_assist_tools != 0;
    ImGui::TextColored(v4(t.accent_text), "%s", tr(assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS"));
    ImGui::SameLine();
    ImGui::TextColored(v4(t.text_muted), "%s",
                       tr(assist ? "(global; requires Assist Tools)" : "(keyboard and controller)"));
    if (m->ff_speed_unit > 1) draw_fast_forward(m, t);
    const bool pad_column = psx_player1_pad_connected(m) != 0;
    const LauncherCaptureState& c = m->capture;
    if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2)) {
        ImGui::TableSetupColumn(tr("Action"));
        ImGui::TableSetupColumn(tr("Keyboard"));
        if (pad_column) ImGui::TableSetupColumn(tr("Controller"));
        ImGui::TableHeadersRow();
        for (int i = 0; i < m->hotkey_count && i < 8; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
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

void draw_shortcut_chord_hint(const LauncherModel* m, const LauncherTheme& t) {
    if (!is(m, "psx")) return;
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
    draw_source_region(m, t, p);
    if (m->host.offers_mouse && m->settings.input_source[p] == 1) {
        Region r("cfg_mouse");
        draw_section_title("MOUSE");
        draw_row_label("Sensitivity", t);
        float s = m->settings.mouse_sensitivity;
        ImGui::SetNextItemWidth(200);
        if (ImGui::SliderFloat("##msens", &s, 0.01f, 0.5f, "%.2f")) vog_input_set_mouse_sensitivity(m, s);
        bool ix = m->settings.mouse_invert_x != 0, iy = m->settings.mouse_invert_y != 0;
        if (ImGui::Checkbox(tr("Invert X"), &ix)) vog_input_toggle_invert_x(m);
        if (ImGui::Checkbox(tr("Invert Y"), &iy)) vog_input_toggle_invert_y(m);
        static const char* const kRows[3] = {"Left click", "Right click", "Middle click"};
        const int count = vog_input_input_count(m, p);
        for (int row = 0; row < 3; ++row) {
            ImGui::PushID(row);
            draw_row_label(kRows[row], t);
            int target = m->settings.mouse_button[row];
            ImGui::SetNextItemWidth(200);
            if (ImGui::BeginCombo("##mbtn", target < 0 || target >= count ? tr("None") : tr(input_name(m, target)))) {
                if (ImGui::Selectable(tr("None"), target < 0)) vog_input_set_mouse_button(m, row, -1);
                for (int i = 0; i < count; ++i)
                    if (ImGui::Selectable(tr(input_name(m, i)), target == i)) vog_input_set_mouse_button(m, row, i);
                ImGui::EndCombo();
            }
            ImGui::PopID();
        }
    }
    draw_binding_table(m, t, p);
    if (m->host.offers_zapper_section) draw_zapper_region(m, t);
    if (m->hotkey_count > 0 && m->host.hotkey_rows) draw_shortcuts_region(m, t);
}

void draw_input_source_combo(LauncherModel* m, int p) {
    if (!m) return;
    p = clampi(p, 0, 7);
    const LauncherSettings& s = m->settings;
    if (ImGui::Selectable(tr("None"), s.input_source[p] == 0)) vog_input_set_source(m, p, 0, 0, nullptr, nullptr);
    if (m->host.offers_mouse && p == 0) {
        if (ImGui::Selectable(tr("Keyboard + Mouse"), s.input_source[0] == 1 && s.mouse_enabled))
            vog_input_use_keyboard(m, true);
        if (ImGui::Selectable(tr("Keyboard"), s.input_source[0] == 1 && !s.mouse_enabled))
            vog_input_use_keyboard(m, false);
    } else if (ImGui::Selectable(tr("Keyboard"), s.input_source[p] == 1)) {
        vog_input_set_source(m, p, 1, 0, nullptr, nullptr);
    }
    int count = 0;
    const LauncherPadInfo* pads = vog_bind_connected_pads(&count);
    const int limit = vog_model_player_limit(m);
    for (int i = 0; i < count; ++i) {
        const LauncherPadInfo& pad = pads[i];
        const bool selected = s.input_source[p] == 2 &&
                              (s.pad_instance[p] == pad.instance_id + 1 ||
                               (s.pad_instance[p] == 0 && std::strcmp(s.pad_guid[p], pad.guid) == 0));
        bool taken = false;
        if (!is(m, "nes"))
            for (int o = 0; o < limit && o < 8; ++o)
                if (o != p && s.input_source[o] == 2 && s.pad_instance[o] == pad.instance_id + 1) taken = true;
        char label[96];
        std::snprintf(label, sizeof label, "%s##pad%d", pad.name, i);
        if (ImGui::Selectable(label, selected, taken ? ImGuiSelectableFlags_Disabled : 0))
            vog_input_set_source(m, p, 2, pad.instance_id, pad.name, pad.guid);
    }
    if (count == 0) ImGui::Selectable(tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
}

void draw_player_controller_panel(LauncherModel* m, const LauncherTheme& t, int player, float width) {
    char id[16];
    std::snprintf(id, sizeof id, "player%d", player);
    Region r(id);
    (void)width;
    char title[64];
    std::snprintf(title, sizeof title, "%s %d", tr("PLAYER"), player + 1);
    draw_section_title(title);
    ImGui::Dummy(ImVec2(0, ImGui::GetFontSize()));
    const LauncherSharedTextures& tex = vog_shared_textures();
    const LauncherTexture& pic = tex.pad;
    const float x0 = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    if (pic.texture) {
        ImGui::SetCursorPosX(x0 + std::fmax(0.0f, (avail - 120) * 0.5f));
        draw_texture_fit(pic, 120, 78);
    } else {
        ImGui::Dummy(ImVec2(120, 78));
    }
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##src", tr(vog_input_device_label(m, player)))) {
        draw_input_source_combo(m, player);
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 4));
    if (ImGui::Button(tr("Configure"), ImVec2((ImGui::GetContentRegionAvail().x - t.spacing_sm) * 0.5f, 32)))
        vog_model_open_controller_config(m, player);
    const bool connected = m->settings.input_source[player] > 0;
    const char* status = tr(connected ? "connected" : "not assigned");
    const float text_w = ImGui::CalcTextSize(status).x;
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - text_w - 16);
    ImVec2 c = ImGui::GetCursorScreenPos();
    c.y += 16;
    c.x += 5;
    ImU32 col = ImGui::GetColorU32(v4(connected ? t.ok : t.text_muted));
    if (connected)
        ImGui::GetWindowDrawList()->AddCircleFilled(c, 5, col);
    else
        ImGui::GetWindowDrawList()->AddCircle(c, 5, col);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 14);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 8);
    ImGui::TextColored(v4(connected ? t.ok : t.text_muted), "%s", status);
}

void draw_controller_section(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    static int selected = 0;
    const int n = clampi(vog_model_player_limit(m), 1, 8);
    if (selected >= n) selected = 0;
    if (n > 1) {
        const float w = std::fmin((ImGui::GetContentRegionAvail().x - 4 * (n - 1)) / n, 120.0f);
        for (int i = 0; i < n; ++i) {
            if (i) ImGui::SameLine(0, 4);
            const bool on = i == selected;
            ImGui::PushStyleColor(ImGuiCol_Button, v4(on ? t.accent : t.control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(on ? t.accent : t.control_hover));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(t.accent));
            ImGui::PushStyleColor(ImGuiCol_Text,
                                  v4(on ? t.on_accent : m->settings.input_source[i] > 0 ? t.text : t.text_muted));
            char label[48];
            std::snprintf(label, sizeof label, "%s %d###ptab%d", tr("PLAYER"), i + 1, i);
            if (ImGui::Button(label, ImVec2(w, 30))) selected = i;
            ImGui::PopStyleColor(4);
        }
        ImGui::Dummy(ImVec2(0, t.spacing_sm));
    }
    ImGui::BeginChild("pc", ImVec2(0, 0), false);
    draw_player_controller_panel(m, t, selected, ImGui::GetContentRegionAvail().x);
    ImGui::EndChild();
}
