// The text a headless Dear ImGui frame drew, read back from its draw lists
// after ImGui::Render(): every glyph quad is matched to the font atlas by its
// texture coordinates, so text in any window, popup or custom draw counts, and
// text that was clipped away does not. Blanks draw no quad, so searches
// compare with blanks removed on both sides.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The atlas's glyphs by the corner they sample and by their atlas cell, so a
// vertex finds the glyph it draws. Built again only when the atlas changed:
// with every character a marker glyph, building it took most of a check.
struct DrawnGlyphIndex {
  static constexpr int kCells = 64;
  std::vector<std::vector<const ImFontGlyph*>> cells;
  std::map<std::pair<float, float>, const ImFontGlyph*> by_uv;
  std::vector<uint64_t> key;
};

inline const DrawnGlyphIndex& drawn_glyph_index(ImFontAtlas* atlas) {
  static DrawnGlyphIndex index;
  // What the index was built from: each font's glyphs where they are, and
  // what they hold.
  std::vector<uint64_t> key = {uint64_t(reinterpret_cast<uintptr_t>(atlas)),
                               uint64_t(reinterpret_cast<uintptr_t>(atlas->TexID)), uint64_t(atlas->TexWidth),
                               uint64_t(atlas->TexHeight)};
  for (ImFont* font : atlas->Fonts) {
    uint64_t sum = 1469598103934665603ull;
    for (const ImFontGlyph& g : font->Glyphs)
      for (float f : {g.U0, g.V0, g.U1, g.V1, float(g.Codepoint), float(g.Visible)}) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        sum = (sum ^ bits) * 1099511628211ull;
      }
    key.insert(key.end(), {uint64_t(reinterpret_cast<uintptr_t>(font)),
                           uint64_t(reinterpret_cast<uintptr_t>(font->Glyphs.Data)), uint64_t(font->Glyphs.Size), sum});
  }
  if (key == index.key) return index;
  constexpr int kCells = DrawnGlyphIndex::kCells;
  index = DrawnGlyphIndex{};
  index.key = std::move(key);
  index.cells.resize(kCells * kCells);
  for (ImFont* font : atlas->Fonts)
    for (const ImFontGlyph& g : font->Glyphs) {
      if (!g.Visible) continue;
      index.by_uv[{g.U0, g.V0}] = &g;
      for (int cy = int(g.V0 * kCells); cy <= std::min(kCells - 1, int(g.V1 * kCells)); ++cy)
        for (int cx = int(g.U0 * kCells); cx <= std::min(kCells - 1, int(g.U1 * kCells)); ++cx)
          index.cells[size_t(cy * kCells + cx)].push_back(&g);
    }
  return index;
}

// Every glyph of the last rendered frame, in drawing order.
inline std::vector<DrawnGlyph> drawn_glyphs() {
  const auto& by_uv = drawn_glyph_index(ImGui::GetIO().Fonts).by_uv;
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
      // A window's font scale draws the glyph's offset scaled as its quad.
      const float scale = g.Y1 > g.Y0 ? (v[i + 2].pos.y - v[i].pos.y) / (g.Y1 - g.Y0) : 1.0f;
      out.push_back({g.Codepoint, ImVec2((v[i].pos.x + v[i + 2].pos.x) / 2, (v[i].pos.y + v[i + 2].pos.y) / 2),
                     v[i].pos.y - g.Y0 * scale, v[i].col});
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

// What a player could not read in the last rendered frame, one line per
// fault (empty when none):
// - a glyph cut inside itself: ImGui cuts text at its frame by drawing part
//   of a glyph (a label wider than its button), or a glyph runs across the
//   left or right edge of the region that clips it or of the display;
// - two glyphs of different texts drawn over each other (the same glyph
//   drawn again a few pixels off, as a shadow or glow, is one text).
// Rows cut at the top or bottom edge of a region that scrolls are not faults.
// With `only`, the glyphs of that window alone (not of the regions in it).
inline std::vector<std::string> drawn_faults(const ImGuiWindow* only = nullptr) {
  std::vector<std::string> faults;
  ImDrawData* data = ImGui::GetDrawData();
  if (!data) return faults;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const DrawnGlyphIndex& index = drawn_glyph_index(atlas);
  const auto& by_uv = index.by_uv;
  auto glyph_holding = [&](ImVec2 a, ImVec2 b) -> const ImFontGlyph* {
    constexpr int kCells = DrawnGlyphIndex::kCells;
    const int cx = std::clamp(int(a.x * kCells), 0, kCells - 1), cy = std::clamp(int(a.y * kCells), 0, kCells - 1);
    for (const ImFontGlyph* g : index.cells[size_t(cy * kCells + cx)])
      if (a.x >= g->U0 && a.x <= g->U1 && a.y >= g->V0 && a.y <= g->V1 && b.x >= g->U0 && b.x <= g->U1 &&
          b.y >= g->V0 && b.y <= g->V1)
        return g;
    return nullptr;
  };
  auto name = [](unsigned c) {
    std::string s = "'";
    drawn_text_append_utf8(s, c);
    return s + "'";
  };
  struct Box {
    unsigned c;
    ImVec2 a, b;
  };
  std::vector<Box> shown;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // A tooltip lies over the page by design (the pointer or the keyboard
  // focus rests on a cut text): its text is checked, not what it covers.
  std::vector<const ImDrawList*> tips;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Flags & ImGuiWindowFlags_Tooltip) tips.push_back(w->DrawList);
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    if (only && list != only->DrawList) continue;
    const bool tip = std::find(tips.begin(), tips.end(), list) != tips.end();
    const ImVector<ImDrawVert>& v = list->VtxBuffer;
    // The clip rectangle of each vertex: the one of the command drawing it.
    std::vector<ImVec4> clip(size_t(v.Size), ImVec4(-1e9f, -1e9f, 1e9f, 1e9f));
    std::vector<bool> font_texture(size_t(v.Size), false);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) continue;
      for (unsigned e = 0; e < cmd.ElemCount; ++e) {
        const size_t at = cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + e)];
        if (at >= clip.size()) continue;
        clip[at] = cmd.ClipRect;
        font_texture[at] = cmd.TextureId == atlas->TexID;
      }
    }
    for (int i = 0; i + 3 < v.Size; ++i) {
      if (!font_texture[size_t(i)]) continue;
      const ImVec2 a = v[i].pos, b = v[i + 2].pos;
      auto whole = by_uv.find({v[i].uv.x, v[i].uv.y});
      const ImFontGlyph* g = whole != by_uv.end() && v[i + 2].uv.x == whole->second->U1 &&
                                     v[i + 2].uv.y == whole->second->V1
                                 ? whole->second
                                 : nullptr;
      if (!g) {
        const ImFontGlyph* part = glyph_holding(v[i].uv, v[i + 2].uv);
        if (part && (v[i + 1].pos.y == a.y && v[i + 3].pos.x == a.x) && b.x > a.x && b.y > a.y) {
          // Cut at the top or bottom: a row scrolled half out of view.
          if (v[i].uv.x != part->U0 || v[i + 2].uv.x != part->U1)
            faults.push_back("glyph " + name(part->Codepoint) + " cut at its frame near (" + std::to_string(int(a.x)) +
                           "," + std::to_string(int(a.y)) + ")");
          i += 3;
        }
        continue;
      }
      i += 3;
      const ImVec4& r = clip[size_t(i - 3)];
      if (b.x <= r.x || a.x >= r.z || b.y <= r.y || a.y >= r.w) continue;  // clipped away whole
      const float in = 0.5f;  // antialiasing room
      if (a.x < r.x - in || b.x > r.z + in)
        faults.push_back("glyph " + name(g->Codepoint) + " cut by its region's side at (" + std::to_string(int(a.x)) +
                         "," + std::to_string(int(a.y)) + ")");
      else if (a.x < -in || b.x > display.x + in)
        faults.push_back("glyph " + name(g->Codepoint) + " outside the window at (" + std::to_string(int(a.x)) + "," +
                         std::to_string(int(a.y)) + ")");
      if (!tip && g->X1 > g->X0 && g->Y1 > g->Y0 && g->Codepoint != ' ')
        shown.push_back({g->Codepoint, ImVec2(std::max(a.x, r.x), std::max(a.y, r.y)),
                         ImVec2(std::min(b.x, r.z), std::min(b.y, r.w))});
    }
  }
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t k = i + 1; k < shown.size(); ++k) {
      const Box &p = shown[i], &q = shown[k];
      const float w = std::min(p.b.x, q.b.x) - std::max(p.a.x, q.a.x);
      const float h = std::min(p.b.y, q.b.y) - std::max(p.a.y, q.a.y);
      if (w <= 0 || h <= 0) continue;
      if (p.c == q.c && std::abs(p.a.x - q.a.x) <= 4 && std::abs(p.a.y - q.a.y) <= 4) continue;
      const float pw = p.b.x - p.a.x, ph = p.b.y - p.a.y, qw = q.b.x - q.a.x, qh = q.b.y - q.a.y;
      if (w > 0.4f * std::min(pw, qw) && h > 0.4f * std::min(ph, qh))
        faults.push_back("glyphs " + name(p.c) + " and " + name(q.c) + " drawn over each other at (" +
                         std::to_string(int(q.a.x)) + "," + std::to_string(int(q.a.y)) + ")");
    }
  return faults;
}
