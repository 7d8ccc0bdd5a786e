// Text laid out in the game window's overlays (the menu, the F7 and F8
// panels): names fitted to their room and key hints broken between items.
// Apart from the menu's own file, so a panel that only lays out text takes
// nothing of the launcher's look with it.
#include "frontend/overlay_text.h"

#include <algorithm>

#include "runtime/files/utf8_cut.h"
#include "ui/glyph_marker.h"
#include "ui/imgui_compat.h"

namespace {

float text_width(const std::string& s, size_t from = 0, size_t to = std::string::npos) {
  to = std::min(to, s.size());
  return ImGui::CalcTextSize(s.data() + from, s.data() + to).x;
}

// The mark: an ellipsis where the font has one.
const char* cut_mark() {
  const ImFont* font = ImGui::GetFont();
  return vog_font_holds(font, 0x2026) ? "\xE2\x80\xA6" : "...";
}

// The length of the longest start of s that fits room, cut between characters.
size_t fitting_start(const std::string& s, float room) {
  size_t cut = 0;
  for (size_t i = 1; i <= s.size(); ++i) {
    if (cyc_utf8_fit(s.data(), s.size(), i) != i) continue;  // inside a character
    if (text_width(s, 0, i) > room) break;
    cut = i;
  }
  return cut;
}

}  // namespace

std::string runtime_text_fitted(const char* text, float width) {
  const std::string whole = text ? text : "";
  if (ImGui::CalcTextSize(whole.c_str()).x <= width) return whole;
  const char* mark = cut_mark();
  return whole.substr(0, fitting_start(whole, width - ImGui::CalcTextSize(mark).x)) + mark;
}

std::vector<std::string> runtime_text_lines(const char* text, float width) {
  std::vector<std::string> lines;
  const std::string all = text ? text : "";
  std::string line;
  bool line_open = false;
  size_t at = 0;
  while (at <= all.size()) {
    const size_t end = std::min(all.find_first_of(" \n", at), all.size());
    std::string word = all.substr(at, end - at);
    if (word.empty() && !(end < all.size() && all[end] == '\n')) {
      at = end + 1;
      continue;
    }
    const std::string joined = line_open ? line + " " + word : word;
    if (text_width(joined) <= width) {
      line = joined;
      line_open = true;
    } else {
      if (line_open) lines.push_back(line);
      // A word wider than a line: its pieces, each ending after a slash where
      // one falls inside the room, else at the last character that fits.
      while (text_width(word) > width) {
        // At least one whole character, however narrow the line.
        size_t cut = fitting_start(word, width);
        while (cut < word.size() && (cut == 0 || cyc_utf8_fit(word.data(), word.size(), cut) != cut)) ++cut;
        const size_t slash = word.find_last_of("/\\", cut - 1);
        if (slash != std::string::npos && slash + 1 < cut && slash > 0) cut = slash + 1;
        if (cut >= word.size()) break;
        lines.push_back(word.substr(0, cut));
        word.erase(0, cut);
      }
      line = word;
      line_open = true;
    }
    if (end < all.size() && all[end] == '\n') {
      lines.push_back(line);
      line.clear();
      line_open = false;
    }
    at = end + 1;
  }
  if (line_open) lines.push_back(line);
  return lines;
}

std::vector<std::string> runtime_text_lines_fitted(const char* text, float width, size_t max_lines) {
  std::vector<std::string> lines = runtime_text_lines(text, width);
  if (lines.size() <= max_lines) return lines;
  lines.resize(max_lines);
  if (max_lines == 0) return lines;
  // The last line kept, marked: the rest does not follow.
  const char* mark = cut_mark();
  std::string& last = lines.back();
  last = last.substr(0, fitting_start(last, width - ImGui::CalcTextSize(mark).x)) + mark;
  return lines;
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
