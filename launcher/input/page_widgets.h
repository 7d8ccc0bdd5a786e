// Small drawing helpers shared by the controller page, its binding tables and
// the dashboard's controller panels.
#pragma once

#include <cstdio>
#include <cstring>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"

namespace vog_page {

inline ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
inline const char* tr(const char* s) { return vog_translate(s); }
inline int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

inline bool is(const LauncherModel* m, const char* id) {
    return m && m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}

// The player uses a gamepad that has a device GUID (the device rows and the
// psx gamepad table need one).
inline bool has_pad_device(const LauncherModel* m, int p) {
    return m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0];
}

// A child whose height follows its content (bordered unless asked otherwise).
using Region = FittedRegion;

// A button drawn in the accent colour while its binding is being captured.
inline bool accent_button(bool on, const LauncherTheme& t, const char* label, const ImVec2& size) {
    if (on) ImGui::PushStyleColor(ImGuiCol_Button, v4(t.accent));
    const bool clicked = launcher_button(label, size);
    if (on) ImGui::PopStyleColor();
    return clicked;
}

// SDL's name of a scancode, "(unbound)" below 1 or without a name.
inline void key_name(int32_t code, char* out, size_t size) {
    const char* n = code >= 1 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
    std::snprintf(out, size, "%s", n && *n ? n : "(unbound)");
}

// Wrapped text in the muted colour.
inline void muted_wrapped(const LauncherTheme& t, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_muted));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

}  // namespace vog_page

// The psx gamepad or keyboard table of the controller page (player p, 0-based).
void draw_psx_binding_table(LauncherModel* model, const LauncherTheme& theme, int player);
