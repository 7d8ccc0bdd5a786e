// State and rewind panel. Refused openings and failed actions only change the
// status text; the panel stays as it was.
#include "frontend/state_panel.h"

#include <SDL.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/menu_host.h"
#include "frontend/rewind.h"
#include "frontend/state_slots.h"

namespace {

int32_t g_mode = CYC_PANEL_CLOSED;
bool g_scroll_request = false;
int32_t g_columns = 4;
SDL_Renderer* g_renderer = nullptr;
ImFont* g_font = nullptr;

void close_with_status() {
  g_mode = CYC_PANEL_CLOSED;
  cyc_states_set_status("Closed without loading a state");
}

double seconds_ago(const CycRewindEntry& e) {
  const CycMenuHost& host = cyc_states_host();
  const int64_t now = host.frame ? host.frame() : 0;
  return static_cast<double>(now - e.frame) * host.frame_period;
}


// A thumbnail picture as a texture made when first drawn, or a dark box.
void draw_picture(SDL_Texture** texture, const uint32_t* pixels, bool valid, float w, float h) {
  if (valid && !*texture && g_renderer) {
    *texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, CYC_THUMB_W, CYC_THUMB_H);
    if (*texture) SDL_UpdateTexture(*texture, nullptr, pixels, CYC_THUMB_W * 4);
  }
  if (*texture) {
    ImGui::Image(reinterpret_cast<ImTextureID>(*texture), ImVec2(w, h), ImVec2(0, 0), ImVec2(1, 1));
    return;
  }
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + w, p.y + h), 0xFF2D2019u, 4.0f);
  ImGui::Dummy(ImVec2(w, h));
}

void draw_entry(const CycRewindEntry& entry, float w, float h) {
  CycRewindEntry& e = const_cast<CycRewindEntry&>(entry);  // the texture is a cache
  draw_picture(&e.texture, e.thumbnail, e.thumbnail_valid, w, h);
}

void draw_browser() {
  ImGui::TextWrapped("Enter / A: load   S / X: save   Escape / B: close");
  ImGui::Separator();
  ImGui::BeginChild("slots", ImVec2(0, -100), true);
  const float avail = ImGui::GetContentRegionAvail().x;
  g_columns = state_panel_columns_for(avail);
  const float cell = (avail - (g_columns - 1) * 12.0f) / g_columns;
  const int32_t selected = cyc_states_selected_slot();
  for (int32_t i = 0; i < CYC_SLOT_COUNT; ++i) {
    ImGui::PushID(i);
    ImGui::BeginGroup();
    char label[32];
    std::snprintf(label, sizeof label, "Slot %02d%s", i + 1, i == selected ? "  selected" : "");
    if (ImGui::Selectable(label, i == selected, 0, ImVec2(cell, 20))) cyc_states_select_slot(i);
    CycSaveSlot& slot = cyc_save_slots[i];
    const float th = cell * CYC_THUMB_H / CYC_THUMB_W;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    draw_thumbnail(&slot.thumbnail, cell, th);
    if (ImGui::IsItemClicked()) cyc_states_select_slot(i);
    if (i == selected) {
      ImGui::GetWindowDrawList()->AddRect(top, ImVec2(top.x + cell, top.y + th), 0xFFFFB264u, 3.0f, 0, 2.0f);
      if (g_scroll_request) ImGui::SetScrollHereY(0.5f);
    }
    ImGui::TextUnformatted(slot.exists ? slot.modified.c_str() : "Empty");
    ImGui::EndGroup();
    ImGui::PopID();
    if ((i + 1) % g_columns != 0) ImGui::SameLine(0, 12.0f);
  }
  ImGui::EndChild();
  g_scroll_request = false;
  const float bw = std::min((ImGui::GetContentRegionAvail().x - 16) / 3, 190.0f);
  if (ImGui::Button("Save slot", ImVec2(bw, 36))) save_to_slot();
  ImGui::SameLine();
  if (ImGui::Button("Load slot", ImVec2(bw, 36))) load_from_slot();
}

void draw_rewind() {
  ImGui::TextWrapped("Left / Right: choose a moment   Enter / A: resume   Escape / B: cancel");
  ImGui::Separator();
  const auto& history = cyc_rewind_history();
  if (history.empty()) {
    ImGui::TextWrapped("%s", cyc_rewind_settings().enabled ? "Play a little longer to build rewind history."
                                                           : "Rewind is disabled. Enable it in the launcher's settings.");
  } else {
    int32_t cursor = std::clamp(cyc_rewind_cursor(), 0, static_cast<int32_t>(history.size()) - 1);
    ImGui::Text("%.1f seconds ago", seconds_ago(history[cursor]));
    if (ImGui::SliderInt("History", &cursor, 0, static_cast<int>(history.size()) - 1, "")) cyc_rewind_set_cursor(cursor);
    float pw = std::max((ImGui::GetContentRegionAvail().y - 200) * CYC_THUMB_W / CYC_THUMB_H, 100.0f);
    pw = std::min(pw, ImGui::GetContentRegionAvail().x);
    draw_entry(history[cursor], pw, pw * CYC_THUMB_H / CYC_THUMB_W);
    const float cell = std::min((ImGui::GetContentRegionAvail().x - 40) / 5, 160.0f);
    const int32_t first = std::max(cursor - 2, 0);
    const int32_t last = std::min(static_cast<int32_t>(history.size()), cursor + 3) - 1;
    for (int32_t i = first; i <= last; ++i) {
      ImGui::PushID(i);
      ImGui::BeginGroup();
      draw_entry(history[i], cell, cell * CYC_THUMB_H / CYC_THUMB_W);
      if (ImGui::IsItemClicked()) cyc_rewind_set_cursor(i);
      ImGui::Text("%s%.1fs", i == cursor ? "> " : "", seconds_ago(history[i]));
      ImGui::EndGroup();
      ImGui::PopID();
      if (i < last) ImGui::SameLine();
    }
    if (ImGui::Button("Resume here", ImVec2(190, 36))) resume_from_rewind();
  }
}

}  // namespace

int32_t state_panel_columns_for(float available_width) {
  return std::clamp(static_cast<int32_t>(available_width / 220), 1, 4);
}

void state_panel_init(SDL_Renderer* renderer, const CycMenuHost* host) {
  g_renderer = renderer;
  cyc_states_set_host(host);
  cyc_rewind_start();
  g_font = nullptr;
  if (ImGui::GetCurrentContext()) {
    char* base = SDL_GetBasePath();
    if (base) {
      const std::string path = std::string(base) + "assets/fonts/LatoLatin-Regular.ttf";
      SDL_free(base);
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        g_font = ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), 20.0f);
    }
  }
}

void state_panel_shutdown() {
  cyc_rewind_stop();
  for (CycSaveSlot& s : cyc_save_slots) cyc_thumbnail_release(&s.thumbnail);
  cyc_thumbnail_release(&cyc_current_thumbnail);
  cyc_current_thumbnail.valid = 0;
  cyc_states_set_host(nullptr);
  g_mode = CYC_PANEL_CLOSED;
  g_renderer = nullptr;
  g_font = nullptr;
}

bool state_panel_open(int32_t kind) {
  if (!cyc_states_usable()) {
    cyc_states_set_status("Save states and rewind are unavailable during online play");
    return false;
  }
  const int32_t want = kind == 0 ? CYC_PANEL_STATES : CYC_PANEL_REWIND;
  if (g_mode == want) {
    close_with_status();
    return true;
  }
  cyc_states_set_status("");
  g_scroll_request = true;
  g_mode = want;
  if (want == CYC_PANEL_STATES) {
    for (int32_t i = 0; i < CYC_SLOT_COUNT; ++i) refresh_save_slot(i);
    cyc_states_set_status("Save-state browser opened");
  } else {
    const size_t n = cyc_rewind_history().size();
    cyc_rewind_set_cursor(n == 0 ? 0 : static_cast<int32_t>(n) - 1);
    cyc_states_set_status("Rewind opened");
  }
  return true;
}

void state_panel_close() { close_with_status(); }
bool state_panel_is_open() { return g_mode != CYC_PANEL_CLOSED; }
int32_t state_panel_mode() { return g_mode; }
void state_panel_set_mode(int32_t mode) { g_mode = mode; }

void state_panel_move(int32_t delta) {
  if (g_mode == CYC_PANEL_STATES) {
    cyc_states_select_slot(cyc_states_selected_slot() + delta);
    g_scroll_request = true;
  } else if (g_mode == CYC_PANEL_REWIND) {
    const size_t n = cyc_rewind_history().size();
    if (n == 0) return;
    cyc_rewind_set_cursor(std::clamp(cyc_rewind_cursor() + delta, 0, static_cast<int32_t>(n) - 1));
  }
}

bool state_panel_event(const SDL_Event& event) {
  if (g_mode == CYC_PANEL_CLOSED) return false;
  enum Action { kNone, kAccept, kCancel, kSave, kUp, kDown, kLeft, kRight } action = kNone;
  if (event.type == SDL_KEYDOWN) {
    const int sc = event.key.keysym.scancode;
    if (sc < 22 || sc > 88) return false;
    if (event.key.repeat && (sc < 79 || sc > 82)) return true;
    switch (sc) {
      case SDL_SCANCODE_RETURN: case SDL_SCANCODE_SPACE: case SDL_SCANCODE_KP_ENTER: action = kAccept; break;
      case SDL_SCANCODE_ESCAPE: case SDL_SCANCODE_BACKSPACE: action = kCancel; break;
      case SDL_SCANCODE_S: action = kSave; break;
      case SDL_SCANCODE_UP: action = kUp; break;
      case SDL_SCANCODE_DOWN: action = kDown; break;
      case SDL_SCANCODE_LEFT: action = kLeft; break;
      case SDL_SCANCODE_RIGHT: action = kRight; break;
      default: break;
    }
  } else if (event.type == SDL_CONTROLLERBUTTONDOWN) {
    const int b = event.cbutton.button;
    if (b < 0 || b > 14) return false;
    switch (b) {
      case SDL_CONTROLLER_BUTTON_A: action = kAccept; break;
      case SDL_CONTROLLER_BUTTON_B: action = kCancel; break;
      case SDL_CONTROLLER_BUTTON_X: action = kSave; break;
      case SDL_CONTROLLER_BUTTON_DPAD_UP: action = kUp; break;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN: action = kDown; break;
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT: action = kLeft; break;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: action = kRight; break;
      default: break;
    }
  } else {
    return false;
  }
  const bool browser = g_mode == CYC_PANEL_STATES;
  switch (action) {
    case kAccept: browser ? load_from_slot() : resume_from_rewind(); break;
    case kCancel: close_with_status(); break;
    case kSave: if (browser) save_to_slot(); break;
    case kUp: state_panel_move(browser ? -g_columns : -1); break;
    case kDown: state_panel_move(browser ? g_columns : 1); break;
    case kLeft: state_panel_move(-1); break;
    case kRight: state_panel_move(1); break;
    case kNone: break;
  }
  return true;
}

void draw_thumbnail(CycThumbnail* t, float width, float height) {
  draw_picture(&t->texture, t->pixels, t->valid, width, height);
}

void draw_state_panel() {
  if (g_mode == CYC_PANEL_CLOSED) return;
  if (g_font) ImGui::PushFont(g_font);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(vp->Size.x * 0.96f, 1200.0f), vp->Size.y * 0.94f), ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.055f, 0.07f, 0.10f, 1.0f));
  bool open = true;
  const bool browser = g_mode == CYC_PANEL_STATES;
  const bool visible = ImGui::Begin(browser ? "Save states" : "Rewind", &open,
                                    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);
  if (!open) {
    g_mode = CYC_PANEL_CLOSED;
  } else if (visible) {
    if (browser) draw_browser();
    else draw_rewind();
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(110, 36))) close_with_status();
    ImGui::TextWrapped("%s", cyc_states_status());
  }
  ImGui::End();
  ImGui::PopStyleColor();
  if (g_font) ImGui::PopFont();
}

void state_panel_status(char* buffer, size_t size) {
  static const char* const names[] = {"closed", "states", "rewind"};
  const auto& history = cyc_rewind_history();
  long frame = -1;
  if (g_mode == CYC_PANEL_REWIND && !history.empty())
    frame = static_cast<long>(history[std::clamp(cyc_rewind_cursor(), 0, static_cast<int32_t>(history.size()) - 1)].frame);
  std::snprintf(buffer, size,
                "\"state_panel\":\"%s\",\"state_slot\":%d,\"rewind_count\":%zu,\"rewind_frame\":%ld,\"rewind_enabled\":%s",
                names[g_mode >= 0 && g_mode <= 2 ? g_mode : 0], cyc_states_selected_slot() + 1, history.size(), frame,
                cyc_rewind_settings().enabled ? "true" : "false");
}
