// The text a headless Dear ImGui frame drew, read back from its draw lists
// after ImGui::Render(): every glyph quad is matched to the font atlas by its
// texture coordinates, so text in any window, popup or custom draw counts, and
// text that was clipped away does not. Blanks draw no quad, so searches
// compare with blanks removed on both sides.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/imgui_compat.h"

struct DrawnGlyph {
  unsigned codepoint;
  ImVec2 centre;
  float top;     // of the glyph's line
  ImU32 colour;  // the text colour it was drawn in
};

// Every glyph of the last rendered frame, in drawing order.
inline std::vector<DrawnGlyph> drawn_glyphs() {
  std::map<std::pair<float, float>, const ImFontGlyph*> by_uv;
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible) by_uv[{g.U0, g.V0}] = &g;
  std::vector<DrawnGlyph> out;
  ImDrawData* data = ImGui::GetDrawData();
  if (!data) return out;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i) {
      auto it = by_uv.find({v[i].uv.x, v[i].uv.y});
      if (it == by_uv.end()) continue;
      const ImFontGlyph& g = *it->second;
      if (v[i + 2].uv.x != g.U1 || v[i + 2].uv.y != g.V1) continue;
      out.push_back({g.Codepoint, ImVec2((v[i].pos.x + v[i + 2].pos.x) / 2, (v[i].pos.y + v[i + 2].pos.y) / 2),
                     v[i].pos.y - g.Y0, v[i].col});
      i += 3;
    }
  }
  return out;
}

inline void drawn_text_append_utf8(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The frame's text, one line per run of glyphs on one line (for messages).
inline std::string drawn_text() {
  std::string out;
  float top = -1e9f;
  for (const DrawnGlyph& g : drawn_glyphs()) {
    if (g.top > top + 1.0f || g.top < top - 1.0f) {
      if (!out.empty()) out += '\n';
      top = g.top;
    }
    drawn_text_append_utf8(out, g.codepoint);
  }
  return out;
}

inline std::string drawn_text_squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// True when the frame's text holds `what` (blanks ignored).
inline bool drew(const std::string& text, const std::string& what) {
  return drawn_text_squeezed(text).find(drawn_text_squeezed(what)) != std::string::npos;
}

// The glyphs of the last place the frame drew `what` (blanks ignored); empty
// when it was not drawn.
inline std::vector<DrawnGlyph> drawn_text_glyphs(const std::string& what) {
  const std::vector<DrawnGlyph> glyphs = drawn_glyphs();
  std::string text;
  std::vector<size_t> glyph_of_byte;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    drawn_text_append_utf8(text, glyphs[i].codepoint);
    glyph_of_byte.resize(text.size(), i);
  }
  const std::string needle = drawn_text_squeezed(what);
  const size_t found = text.rfind(needle);
  if (needle.empty() || found == std::string::npos) return {};
  const size_t first = glyph_of_byte[found], last = glyph_of_byte[found + needle.size() - 1];
  return std::vector<DrawnGlyph>(glyphs.begin() + first, glyphs.begin() + last + 1);
}

// The centre of the first glyph of the last place the frame drew `what`
// (blanks ignored): a point inside the button or row that carries the text.
inline bool drawn_text_at(const std::string& what, ImVec2* at) {
  const std::vector<DrawnGlyph> glyphs = drawn_text_glyphs(what);
  if (glyphs.empty()) return false;
  *at = glyphs.front().centre;
  return true;
}

// Clicks (button 0) or right-clicks (1) the text the last frame drew, through
// `frame(mouse, held button or -1)` which draws one frame: the mouse moves
// there, presses, releases, then leaves for one more frame. False when the
// text was not drawn.
template <typename Frame>
bool click_drawn(Frame frame, const std::string& text, int button = 0) {
  ImVec2 at;
  if (!drawn_text_at(text, &at)) return false;
  frame(at, -1);
  frame(at, button);
  frame(at, -1);
  frame(ImVec2(-100, -100), -1);
  return true;
}

// The mouse state for one frame of click_drawn.
inline void drawn_text_mouse(ImVec2 at, int held) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = at;
  io.MouseDown[0] = held == 0;
  io.MouseDown[1] = held == 1;
}

// One step of a page test: what it is, a change to the state, the page drawn,
// and the texts its frame must and must not show.
template <typename Draw>
struct DrawnStep {
  const char* what;
  std::function<void()> change;
  Draw draw;
  std::vector<const char*> shows, hides;
};

// Checks the last rendered frame against a step's texts.
template <typename Draw>
inline void expect_drawn_step(const DrawnStep<Draw>& step) {
  const std::string text = drawn_text();
  for (const char* t : step.shows) EXPECT_TRUE(drew(text, t)) << step.what << ": " << t << "\n" << text;
  for (const char* t : step.hides) EXPECT_FALSE(drew(text, t)) << step.what << ": " << t << "\n" << text;
}
