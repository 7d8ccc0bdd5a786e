// State and rewind panel. Refused openings and failed actions only change the
// status text; the panel stays as it was.
#include "frontend/state_panel.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/menu_host.h"
#include "frontend/menu_overlay.h"
#include "frontend/overlay_text.h"
#include "frontend/rewind.h"
#include "frontend/state_slots.h"

namespace {

// Which panel is up. state_panel_status reports any value outside 0..2 as "closed".
int32_t g_mode = CYC_PANEL_CLOSED;
// Set whenever the selected slot may have left view (panel opened, selection moved, column count
// changed). draw_browser scrolls to the slot once and clears it after the list.
bool g_scroll_request = false;
// The browser grid's column count as last drawn. Up and Down move by it; for example, with 4
// columns, Down from index 1 asks for index 5.
int32_t g_columns = 4;
// Set by state_panel_init and cleared by shutdown; while it is null, draw_picture makes no
// textures and draws only dark boxes.
SDL_Renderer* g_renderer = nullptr;

void close_with_status() {
  g_mode = CYC_PANEL_CLOSED;
  cyc_states_set_status("Closed without loading a state");
}

// The frame difference times the host's frame_period; for example, now 600, entry 540 and a period
// of 1/60 give 1.0. With no frame callback "now" is 0, so the result goes negative.
double seconds_ago(const CycRewindEntry& e) {
  const CycMenuHost& host = cyc_states_host();
  const int64_t now = host.frame ? host.frame() : 0;
  return static_cast<double>(now - e.frame) * host.frame_period;
}


// A thumbnail picture as a texture made when first drawn, or a dark box.
void draw_picture(SDL_Texture** texture, const uint32_t* pixels, bool valid, float w, float h) {
  // A texture is made once, only for a valid picture with a renderer. If creation fails the box is
  // drawn and creation is tried again next frame. The pitch is CYC_THUMB_W * 4 bytes: one 32-bit
  // ARGB pixel each.
  if (valid && !*texture && g_renderer) {
    *texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, CYC_THUMB_W, CYC_THUMB_H);
    if (*texture) SDL_UpdateTexture(*texture, nullptr, pixels, CYC_THUMB_W * 4);
  }
  if (*texture) {
    // A texture made earlier is drawn stretched to w×h, whatever valid says now.
    ImGui::Image(reinterpret_cast<ImTextureID>(*texture), ImVec2(w, h), ImVec2(0, 0), ImVec2(1, 1));
    return;
  }
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + w, p.y + h), 0xFF2D2019u, 4.0f);
  // The Dummy reserves the box's space and is the item a following IsItemClicked tests.
  ImGui::Dummy(ImVec2(w, h));
}

void draw_entry(const CycRewindEntry& entry, float w, float h) {
  // History is handed out as const, but the texture field is only a cache filled on first draw.
  CycRewindEntry& e = const_cast<CycRewindEntry&>(entry);  // the texture is a cache
  draw_picture(&e.texture, e.thumbnail, e.thumbnail_valid, w, h);
}

// A button as wide as its word, and the row's share of the width where that is more (up to 110).
float button_width(const char* label, int count, float right) {
  // For example, with 500 px and 2 buttons the share is 250 minus spacing, capped to 110; a label
  // 60 px wide still gets 110.
  const ImGuiStyle& style = ImGui::GetStyle();
  return std::max(ImGui::CalcTextSize(label).x + 2 * style.FramePadding.x,
                  std::min(110.0f, right / count - style.ItemSpacing.x));
}

// The panel's buttons in a row, each as wide as its word (a row too narrow
// goes on below); returns the one clicked, or -1.
int draw_buttons(const char* const* labels, int count) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right = ImGui::GetContentRegionAvail().x;
  float x = 0.0f;
  int clicked = -1;
  for (int i = 0; i < count; ++i) {
    const float w = button_width(labels[i], count, right);
    // A button that no longer fits after the previous one starts a new row (no SameLine), and x
    // restarts.
    if (i > 0 && x + style.ItemSpacing.x + w <= right) {
      ImGui::SameLine();
      x += style.ItemSpacing.x;
    } else {
      x = 0.0f;
    }
    if (ImGui::Button(labels[i], ImVec2(w, 0))) clicked = i;
    x += w;
  }
  return clicked;
}

// The status's lines, two (one in a window as small as the game at scale 1):
// a longer status is cut, marked.
size_t status_lines() { return ImGui::GetMainViewport()->Size.y < 300.0f ? 1 : 2; }

// What stays below the list: the buttons and the status line.
float bottom_height(int buttons, const char* const* labels) {
  // Repeats draw_buttons' wrapping only to count rows. The two must stay in step, or the list
  // takes the wrong height and pushes the buttons off.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right = ImGui::GetContentRegionAvail().x;
  float x = 0.0f;
  int rows = 1;
  for (int i = 0; i < buttons; ++i) {
    const float w = button_width(labels[i], buttons, right);
    if (i > 0 && x + style.ItemSpacing.x + w <= right) {
      x += style.ItemSpacing.x + w;
    } else {
      if (i > 0) ++rows;
      x = w;
    }
  }
  // For example, 2 rows and a 2-line status give 2 frame heights plus spacing, two text lines, and
  // one more spacing.
  return rows * (ImGui::GetFrameHeight() + style.ItemSpacing.y) + status_lines() * ImGui::GetTextLineHeight() +
         style.ItemSpacing.y;
}

// The status line under the buttons: its room is the same whatever it says,
// so a long word (a slot that would not load) never moves the list above.
void draw_status() {
  // The status is cut to the width and to status_lines() lines, then joined with newlines into one
  // text item.
  std::string shown;
  for (const std::string& line :
       runtime_text_lines_fitted(cyc_states_status(), ImGui::GetContentRegionAvail().x, status_lines())) {
    if (!shown.empty()) shown += '\n';
    shown += line;
  }
  ImGui::TextUnformatted(shown.c_str());
}

// What a slot's last line says: when it was saved, why it would not load, or
// that it is empty.
std::string slot_line(const CycSaveSlot& slot) {
  // A problem wins even when the file exists.
  if (!slot.problem.empty()) return "Will not load: " + slot.problem;
  if (slot.exists) return slot.modified.empty() ? std::string("Saved") : slot.modified;
  return "Empty";
}

// Starts from the width-based column count. When a cell is wider than the picture the list's
// height allows, columns are recomputed from that smaller width, never fewer than before and at
// most 4.
int32_t browser_columns(float width, float height, float* cell_w, float* thumb_h) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float gap = 12.0f;
  int32_t columns = state_panel_columns_for(width);
  float cell = (width - (columns - 1) * gap) / columns;
  // A cell (title, picture, two lines) fits the list's height: a low window
  // gets smaller pictures and, where they leave room, more of them on a row.
  const float text = ImGui::GetFrameHeight() + 2 * ImGui::GetTextLineHeight() + 4 * style.ItemSpacing.y;
  // Fitting is a picture width: the height left after the text rows, scaled by the thumbnail
  // aspect, at least 24 px.
  const float fitting = std::max(24.0f, (height - text) * CYC_THUMB_W / CYC_THUMB_H);
  if (cell > fitting) {
    // For example, width 900 gives 4 columns of 216; with fitting 120, (900+12)/(120+12)=6 is
    // clamped to 4 and the cell shrinks to 120.
    columns = std::clamp(static_cast<int32_t>((width + gap) / (fitting + gap)), columns, 4);
    cell = std::min(fitting, (width - (columns - 1) * gap) / columns);
  }
  *cell_w = (width - (columns - 1) * gap) / columns;
  *thumb_h = cell * CYC_THUMB_H / CYC_THUMB_W;
  return columns;
}

void draw_browser() {
  static const char* const hints[] = {"Enter / A: load", "S / X: save", "Escape / B: close"};
  static const char* const buttons[] = {"Save slot", "Load slot", "Close"};
  runtime_hints(hints, 3, ImGui::GetContentRegionAvail().x, true);
  ImGui::Separator();
  const ImGuiStyle& style = ImGui::GetStyle();
  // The list takes what the buttons and status leave, at least 1 px so the child always exists.
  const float list_h = std::max(1.0f, ImGui::GetContentRegionAvail().y - bottom_height(3, buttons));
  ImGui::BeginChild("slots", ImVec2(0, list_h), true);
  float cell = 0.0f, th = 0.0f;
  const int32_t columns =
      browser_columns(ImGui::GetContentRegionAvail().x, ImGui::GetContentRegionAvail().y, &cell, &th);
  if (columns != g_columns) g_scroll_request = true;  // the slots moved: the chosen one stays in view
  g_columns = columns;
  const float tw = th * CYC_THUMB_W / CYC_THUMB_H;
  const int32_t selected = cyc_states_selected_slot();
  for (int32_t i = 0; i < CYC_SLOT_COUNT; ++i) {
    ImGui::PushID(i);
    ImGui::BeginGroup();
    // The slot's title as long as the cell holds: its number at the least.
    char label[32], name[16], number[8];
    // The title tries "Slot 03  selected", then "Slot 03", then "03", whichever fits the cell's
    // inner width, before a final cut.
    std::snprintf(label, sizeof label, "Slot %02d%s", i + 1, i == selected ? "  selected" : "");
    std::snprintf(name, sizeof name, "Slot %02d", i + 1);
    std::snprintf(number, sizeof number, "%02d", i + 1);
    const float room = cell - 2 * style.FramePadding.x;
    const char* fits = ImGui::CalcTextSize(label).x <= room  ? label
                       : ImGui::CalcTextSize(name).x <= room ? name
                                                             : number;
    const std::string title = runtime_text_fitted(fits, room);
    if (ImGui::Selectable(title.c_str(), i == selected, 0, ImVec2(cell, 0))) cyc_states_select_slot(i);
    // A zero ratio puts the selected slot at the top of the list.
    if (i == selected && g_scroll_request) ImGui::SetScrollHereY(0.0f);
    CycSaveSlot& slot = cyc_save_slots[i];
    const ImVec2 top = ImGui::GetCursorScreenPos();
    draw_thumbnail(&slot.thumbnail, tw, th);
    if (ImGui::IsItemClicked()) cyc_states_select_slot(i);
    if (i == selected)
      ImGui::GetWindowDrawList()->AddRect(top, ImVec2(top.x + tw, top.y + th), 0xFFFFB264u, 3.0f, 0, 2.0f);
    const std::string line = slot_line(slot);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + cell);
    if (!slot.problem.empty())
      ImGui::TextColored(ImVec4(0.961f, 0.698f, 0.235f, 1.0f), "%s", line.c_str());
    else if (slot.exists)
      ImGui::TextUnformatted(line.c_str());
    else
      ImGui::TextDisabled("%s", line.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(cell, style.ItemSpacing.y));  // rows keep apart
    ImGui::EndGroup();
    ImGui::PopID();
    // Every slot but the last of a row stays on the line; this uses the column count just stored.
    if ((i + 1) % g_columns != 0) ImGui::SameLine(0, 12.0f);
  }
  ImGui::EndChild();
  // The scroll request is honoured for one drawing of the list only.
  g_scroll_request = false;
  switch (draw_buttons(buttons, 3)) {
    case 0: save_to_slot(); break;
    case 1: load_from_slot(); break;
    case 2: close_with_status(); break;
    default: break;
  }
}

void draw_rewind() {
  static const char* const hints[] = {"Left / Right: choose a moment", "Enter / A: resume", "Escape / B: cancel"};
  static const char* const buttons[] = {"Resume here", "Close"};
  runtime_hints(hints, 3, ImGui::GetContentRegionAvail().x, true);
  ImGui::Separator();
  const auto& history = cyc_rewind_history();
  const ImGuiStyle& style = ImGui::GetStyle();
  if (history.empty()) {
    ImGui::TextWrapped("%s", cyc_rewind_settings().enabled ? "Play a little longer to build rewind history."
                                                           : "Rewind is disabled. Enable it in the launcher's settings.");
    if (draw_buttons(buttons + 1, 1) == 0) close_with_status();
    return;
  }
  // The strip shows up to five entries, cursor−2 to cursor+2, cut at both ends of the history.
  int32_t cursor = std::clamp(cyc_rewind_cursor(), 0, static_cast<int32_t>(history.size()) - 1);
  const int32_t first = std::max(cursor - 2, 0);
  const int32_t last = std::min(static_cast<int32_t>(history.size()), cursor + 3) - 1;
  // Moments a few frames apart would read the same at tenths of a second.
  double step = 1.0;
  // Step is the smallest gap between neighbours in the strip; for example, entries 4 frames apart
  // at 1/60 s give 0.067, so two decimals. With one entry it stays 1.0.
  for (int32_t i = first; i < last; ++i) step = std::min(step, seconds_ago(history[i]) - seconds_ago(history[i + 1]));
  const int decimals = step < 0.1 ? 2 : 1;
  ImGui::Text("%.*f seconds ago", decimals, seconds_ago(history[cursor]));
  // An empty format hides the slider's number; the moment is read in the text above.
  if (ImGui::SliderInt("History", &cursor, 0, static_cast<int>(history.size()) - 1, "")) cyc_rewind_set_cursor(cursor);
  const float aw = ImGui::GetContentRegionAvail().x;
  // Five cells and four gaps across the width, each at most 160 px.
  const float cell = std::min((aw - 4 * style.ItemSpacing.x) / 5, 160.0f);
  const float strip = cell * CYC_THUMB_H / CYC_THUMB_W + ImGui::GetTextLineHeightWithSpacing() + style.ItemSpacing.y;
  // The large picture gets the height left under the strip, buttons and spacing. Under 32 px wide
  // it is skipped.
  const float room = ImGui::GetContentRegionAvail().y - strip - bottom_height(2, buttons) - style.ItemSpacing.y;
  const float pw = std::min(aw, room * CYC_THUMB_W / CYC_THUMB_H);
  if (pw >= 32.0f) draw_entry(history[cursor], pw, pw * CYC_THUMB_H / CYC_THUMB_W);
  for (int32_t i = first; i <= last; ++i) {
    ImGui::PushID(i);
    ImGui::BeginGroup();
    draw_entry(history[i], cell, cell * CYC_THUMB_H / CYC_THUMB_W);
    if (ImGui::IsItemClicked()) cyc_rewind_set_cursor(i);
    ImGui::Text("%s%.*fs", i == cursor ? "> " : "", decimals, seconds_ago(history[i]));
    ImGui::EndGroup();
    ImGui::PopID();
    if (i < last) ImGui::SameLine();
  }
  switch (draw_buttons(buttons, 2)) {
    case 0: resume_from_rewind(); break;
    case 1: close_with_status(); break;
    default: break;
  }
}

}  // namespace

// One column per 220 px, 1 to 4; for example, 500 px gives 2.
int32_t state_panel_columns_for(float available_width) {
  return std::clamp(static_cast<int32_t>(available_width / 220), 1, 4);
}

void state_panel_init(SDL_Renderer* renderer, const CycMenuHost* host) {
  // A new session lays the panel out afresh: no earlier window's columns.
  g_columns = 4;
  g_scroll_request = false;
  // The renderer must outlive the panel: textures made from it are released in shutdown.
  g_renderer = renderer;
  cyc_states_set_host(host);
  cyc_rewind_start();
}

void state_panel_shutdown() {
  cyc_rewind_stop();
  // Save-slot and current textures are released here, while the renderer still exists.
  for (CycSaveSlot& s : cyc_save_slots) cyc_thumbnail_release(&s.thumbnail);
  cyc_thumbnail_release(&cyc_current_thumbnail);
  cyc_current_thumbnail.valid = 0;
  cyc_states_set_host(nullptr);
  g_mode = CYC_PANEL_CLOSED;
  g_renderer = nullptr;
}

bool state_panel_open(int32_t kind) {
  // A refused open changes only the status; the mode stays as it was.
  if (!cyc_states_usable()) {
    cyc_states_set_status("Save states and rewind are unavailable during online play");
    return false;
  }
  const int32_t want = kind == 0 ? CYC_PANEL_STATES : CYC_PANEL_REWIND;
  // Asking for the panel already shown closes it, so the same key toggles.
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
    // Opening puts the cursor on the last entry, or on 0 when the history is empty.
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
    // Rewind moves are clamped here; slot selection is left to cyc_states_select_slot.
    cyc_rewind_set_cursor(std::clamp(cyc_rewind_cursor() + delta, 0, static_cast<int32_t>(n) - 1));
  }
}

bool state_panel_event(const SDL_Event& event) {
  if (g_mode == CYC_PANEL_CLOSED) return false;
  enum Action { kNone, kAccept, kCancel, kSave, kUp, kDown, kLeft, kRight } action = kNone;
  if (event.type == SDL_KEYDOWN) {
    const int sc = event.key.keysym.scancode;
    // Keys outside 22..88 go on unhandled. Any key inside that range is consumed, even with no
    // action.
    if (sc < 22 || sc > 88) return false;
    // Repeats of held keys are swallowed without action, except for scancodes 79..82.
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
    // Buttons outside 0..14 pass through; the others are consumed while the panel is open.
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
    // In the browser Up and Down move by a whole row of g_columns slots; in rewind they step one
    // moment.
    case kUp: state_panel_move(browser ? -g_columns : -1); break;
    case kDown: state_panel_move(browser ? g_columns : 1); break;
    case kLeft: state_panel_move(-1); break;
    case kRight: state_panel_move(1); break;
    case kNone: break;
  }
  // Every handled key or button is consumed, including ones with no action.
  return true;
}

void draw_thumbnail(CycThumbnail* t, float width, float height) {
  draw_picture(&t->texture, t->pixels, t->valid, width, height);
}

void draw_state_panel(float top) {
  if (g_mode == CYC_PANEL_CLOSED) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Below a notice at the top, never under it: its title bar, keys and words
  // stay readable while the notice is up.
  const float margin = vp->Size.y * 0.03f;
  // The window starts below the notice, kept between a 3% margin and half the viewport. For
  // example, height 600 and top 10 give room_top 18 and a window 564 high.
  const float room_top = std::clamp(top, margin, vp->Size.y * 0.5f);
  const float room_h = vp->Size.y - room_top - margin;
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + room_top), ImGuiCond_Always,
                          ImVec2(0.5f, 0.f));
  // 96% of the viewport width, at most 1200 px, centred by the 0.5 pivot.
  ImGui::SetNextWindowSize(ImVec2(std::min(vp->Size.x * 0.96f, 1200.0f), room_h), ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.055f, 0.07f, 0.10f, 1.0f));
  bool open = true;
  const bool browser = g_mode == CYC_PANEL_STATES;
  const bool visible = ImGui::Begin(browser ? "Save states" : "Rewind", &open,
                                    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);
  // Closing by the title bar's button sets the mode without the "Closed" status that
  // close_with_status gives.
  if (!open) {
    g_mode = CYC_PANEL_CLOSED;
  } else if (visible) {
    // Smaller type in a small window (the game at scale 1 or 2).
    const float shortest = std::min(vp->Size.x, vp->Size.y);
    // Type is 4.5% of the viewport's shorter side, 12 to 20 px; for example, 480 gives 21.6,
    // clamped to 20.
    ImGui::SetWindowFontScale(std::clamp(0.045f * shortest, 12.0f, 20.0f) / ImGui::GetFont()->FontSize);
    if (browser) draw_browser();
    else draw_rewind();
    draw_status();
  }
  // End and PopStyleColor run whether or not the window was visible, pairing Begin and the push.
  ImGui::End();
  ImGui::PopStyleColor();
}

void state_panel_status(char* buffer, size_t size) {
  static const char* const names[] = {"closed", "states", "rewind"};
  const auto& history = cyc_rewind_history();
  long frame = -1;
  if (g_mode == CYC_PANEL_REWIND && !history.empty())
    frame = static_cast<long>(history[std::clamp(cyc_rewind_cursor(), 0, static_cast<int32_t>(history.size()) - 1)].frame);
  // A JSON fragment: the slot is reported 1-based, and rewind_frame is −1 unless the rewind panel
  // is open with history.
  std::snprintf(buffer, size,
                "\"state_panel\":\"%s\",\"state_slot\":%d,\"rewind_count\":%zu,\"rewind_frame\":%ld,\"rewind_enabled\":%s",
                names[g_mode >= 0 && g_mode <= 2 ? g_mode : 0], cyc_states_selected_slot() + 1, history.size(), frame,
                cyc_rewind_settings().enabled ? "true" : "false");
}
