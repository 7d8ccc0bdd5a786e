// An ImGui context without a window for the page tests: no settings file,
// a fixed display size and a built font atlas, so frames can be drawn and
// thrown away.
#pragma once
#include "ui/imgui_compat.h"

inline ImGuiIO& start_headless_imgui(float width, float height) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(width, height);
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  return io;
}
