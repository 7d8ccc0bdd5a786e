// Text laid out in the game window's overlays (the menu, the F7 and F8
// panels): names fitted to their room and key hints broken between items.
// Apart from the menu's own file, so a panel that only lays out text takes
// nothing of the launcher's look with it.
#include "frontend/overlay_text.h"

#include <algorithm>

#include "launcher/toolkit/launcher_theme.h"
#include "runtime/files/utf8_cut.h"
#include "ui/imgui_compat.h"

std::string runtime_text_fitted(const char* text, float width) {
  const std::string whole = text ? text : "";
  if (ImGui::CalcTextSize(whole.c_str()).x <= width) return whole;
  // The mark: an ellipsis where the font has one.
  const ImFont* font = ImGui::GetFont();
  const char* mark = vog_font_holds(font, 0x2026) ? "\xE2\x80\xA6" : "...";
  const float room = width - ImGui::CalcTextSize(mark).x;
  // The longest start that fits, cut between characters.
  size_t cut = 0;
  for (size_t i = 1; i <= whole.size(); ++i) {
    if (cyc_utf8_fit(whole.data(), whole.size(), i) != i) continue;  // inside a character
    if (ImGui::CalcTextSize(whole.data(), whole.data() + i).x > room) break;
    cut = i;
  }
  return whole.substr(0, cut) + mark;
}

float runtime_hints(const char* const* items, size_t count, float width, bool draw) {
  const float gap = ImGui::CalcTextSize("    ").x;
  const float line_h = ImGui::GetTextLineHeight();
  const float line_step = ImGui::GetTextLineHeightWithSpacing();
  const ImVec2 origin = ImGui::GetCursorPos();
  float x = 0.f, y = 0.f;
  bool line_used = false;
  for (size_t i = 0; i < count; ++i) {
    const char* item = items[i];
    if (!item || !*item) continue;
    const float w = ImGui::CalcTextSize(item).x;
    if (line_used && x + gap + w > width) {
      x = 0.f;
      y += line_step;
      line_used = false;
    }
    if (line_used) x += gap;
    // An item wider than the whole line wraps inside itself.
    const float item_h = w > width ? ImGui::CalcTextSize(item, nullptr, false, width).y : line_h;
    if (draw) {
      ImGui::SetCursorPos(ImVec2(origin.x + x, origin.y + y));
      ImGui::PushTextWrapPos(origin.x + width);
      ImGui::TextUnformatted(item);
      ImGui::PopTextWrapPos();
    }
    if (w > width) {
      y += item_h - line_h;
      x = width;
    } else {
      x += w;
    }
    line_used = true;
  }
  const float height = line_used ? y + line_h : std::max(0.f, y - (line_step - line_h));
  if (draw) {
    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + height));
    ImGui::Dummy(ImVec2(0, 0));
  }
  return height;
}
