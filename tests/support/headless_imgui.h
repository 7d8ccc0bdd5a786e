// An ImGui context without a window for the launcher page tests: no settings
// file, a fixed display size, 60 frames a second and a built font atlas, so
// frames can be drawn and thrown away. With a theme, its fonts are built into
// the atlas; without, ImGui's own font serves. The caller destroys the
// context (ImGui::DestroyContext).
#pragma once

#include "launcher/toolkit/launcher_theme.h"
#include "ui/imgui_compat.h"

inline ImGuiIO& start_headless_imgui(ImVec2 size, const LauncherTheme* fonts = nullptr) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = size;
  io.DeltaTime = 1.0f / 60.0f;
  if (fonts) build_theme_fonts(*fonts, VogTextFontPaths{}, 1.0f);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  return io;
}

// The launcher window's size with one theme's fonts; the theme is returned
// (the caller makes its copy the current one where the pages read it).
inline LauncherTheme start_headless_imgui(int theme_id) {
  const LauncherTheme theme = vog_theme_make(theme_id);
  start_headless_imgui(ImVec2(1100, 880), &theme);
  return theme;
}
