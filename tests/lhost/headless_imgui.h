// A headless Dear ImGui context for drawing launcher pages without a window:
// the theme's fonts built into the atlas, no renderer. The caller makes its
// copy of the theme the current one (vog_set_current_theme).
#pragma once

#include "ui/imgui_compat.h"
#include "launcher/shell/launcher_theme.h"

inline LauncherTheme start_headless_imgui(int theme_id) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1100, 880);
    io.DeltaTime = 1.0f / 60.0f;
    const LauncherTheme theme = vog_theme_make(theme_id);
    build_theme_fonts(theme, "", "", "", "", 1.0f);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    return theme;
}
