#include "frontend/menu_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "frontend/menu_model.h"
#include "runtime/files/utf8_cut.h"
#include "launcher/shell/launcher.h"
#include "launcher/toolkit/launcher_text_field.h"

namespace {

ImVec4 vec(LauncherColor c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImVec4 with_alpha(LauncherColor c, float alpha) { return ImVec4(c.r, c.g, c.b, alpha); }
ImU32 packed(LauncherColor c, float alpha_scale = 1.f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

// The footer's hints, one per item; a line breaks only between items.
size_t footer_items(const CycMenuModel* m, bool large, char (*items)[96]) {
  if (large) {
    std::snprintf(items[0], 96, "Tap a section or setting");
    return 1;
  }
  std::snprintf(items[0], 96, "%s  Select", m->config.accept_label ? m->config.accept_label : "Select");
  std::snprintf(items[1], 96, "%s  Back", m->config.back_label ? m->config.back_label : "Back");
  std::snprintf(items[2], 96, "D-pad / Arrows  Navigate");
  return 3;
}

// The value shown right of an item row.
void row_value(const CycMenuModel* m, const CycMenuItem* item, char* out, size_t size) {
  if (menu_item_shown_value(m, item, out, size)) return;
  if (item->type == CYC_MENU_ACTION) {
    out[0] = 0;  // the label names the action; a word would only repeat it
    return;
  }
  if (item->type == CYC_MENU_TEXT) {
    menu_item_text(m, item, out, size);
    if (!out[0]) std::snprintf(out, size, "(not set)");
    return;
  }
  int32_t value = 0;
  if (!menu_item_value(m, item, &value)) {
    std::snprintf(out, size, "Unavailable");
    return;
  }
  if (item->type == CYC_MENU_TOGGLE) {
    std::snprintf(out, size, "%s", value ? "On" : "Off");
  } else if (item->type == CYC_MENU_CHOICE && item->options && item->option_count) {
    const char* label = menu_choice_label(item, value);
    std::snprintf(out, size, "%s", label ? label : "Unavailable");
  } else if (item->id && std::strcmp(item->id, "input.gyro_sensitivity") == 0) {
    std::snprintf(out, size, "%.2fx", value / 100.0);
  } else {
    std::snprintf(out, size, "%d", value);
  }
}

// Where the cursor stood when the last frame was drawn. A move made since then
// came from the keys, a controller or the command server, and the selected
// row scrolls into view; the mouse's own moves (made while drawing) do not
// scroll, so the list never jumps under the pointer.
struct CycOverlayFollow {
  const CycMenuModel* model;
  uint64_t section, cursor;
  uint32_t in_section, open;
  char subpath[sizeof CycMenuModel::subpath];
  float list_h;  // the list's height: a footer that grows (a word, a notice) shrinks it
  bool scroll;  // this frame brings the selected row into view
};
CycOverlayFollow g_follow{};

void follow_begin(const CycMenuModel* m) {
  g_follow.scroll = g_follow.model != m || g_follow.open != m->open || g_follow.section != m->section_index ||
                    g_follow.cursor != m->cursor || g_follow.in_section != m->in_section ||
                    std::strcmp(g_follow.subpath, m->subpath) != 0;
}

void follow_end(const CycMenuModel* m) {
  g_follow.model = m;
  g_follow.open = m->open;
  g_follow.section = m->section_index;
  g_follow.cursor = m->cursor;
  g_follow.in_section = m->in_section;
  std::memcpy(g_follow.subpath, m->subpath, sizeof g_follow.subpath);
  g_follow.scroll = false;
}

// The list's height this frame: a change brings the selected row into view
// again (the footer grew by a word and the list shrank under it).
void follow_list_height(float list_h) {
  if (list_h != g_follow.list_h) g_follow.scroll = true;
  g_follow.list_h = list_h;
}

// Scrolls the enclosing list so that the item just drawn lies wholly inside it
// (applied from the next frame on, as ImGui scrolls); the first row scrolls to
// the very top, so the breadcrumb above it shows again. A row taller than the
// list shows from its top: its label is never sliced.
void scroll_into_view_if_followed(bool first_row) {
  if (!g_follow.scroll) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float top = ImGui::GetItemRectMin().y, bottom = ImGui::GetItemRectMax().y;
  const float clip_top = draw->GetClipRectMin().y, clip_bottom = draw->GetClipRectMax().y;
  const bool taller = bottom - top > clip_bottom - clip_top;
  if (top < clip_top || (taller && bottom > clip_bottom)) {
    if (first_row) ImGui::SetScrollY(0.f);
    else ImGui::SetScrollHereY(0.f);
  } else if (bottom > clip_bottom) {
    ImGui::SetScrollHereY(1.f);
  }
}

// Hovering moves the selection only while the mouse moves: a pointer resting
// over the menu would otherwise take the selection back from the keys every frame.
bool hovered_by_moving_mouse() {
  const ImVec2 d = ImGui::GetIO().MouseDelta;
  return (d.x != 0.f || d.y != 0.f) && ImGui::IsItemHovered();
}

// A row of the menu's lists. Only the selected row is lit: a pointer resting
// on another row (the keys moved the selection away from it) lights nothing.
bool lit_row(const char* label, bool selected, ImGuiSelectableFlags flags, ImVec2 size) {
  if (!selected) ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0, 0, 0, 0));
  const bool clicked = ImGui::Selectable(label, selected, flags, size);
  if (!selected) ImGui::PopStyleColor();
  return clicked;
}

// Keeps the keyboard focus where it was while the mouse changes the section.
void preview_section(CycMenuModel* m, uint64_t index) {
  const uint32_t focus = m->in_section;
  menu_open_section(m, index);
  m->in_section = focus;
}

void focus_row(CycMenuModel* m, uint64_t row) {
  m->cursor = row;
  m->in_section = 1;
}

struct Metrics {
  float sm, md, lg, radius_sm, radius_lg, row_h;
  float stepper_w, stepper_gap, stepper_h, edit_w;
  float value_inset;  // from the row's right edge to where every value of the page ends
};

Metrics metrics_for(const LauncherTheme& t, bool large, float row_width) {
  // The small layout's theme has its row height scaled down; the steppers follow it.
  const float small = std::min(1.f, t.row_height / 44.f);
  Metrics k{t.spacing_sm, t.spacing_md, t.spacing_lg, t.radius_sm, t.radius_lg, t.row_height,
            38 * small, 6 * small, 0, 200 * small, t.spacing_md};
  const float frame_h = ImGui::GetFrameHeight();
  k.stepper_h = frame_h;
  if (large) {
    k.stepper_w = std::max(76.f, 0.9f * k.row_h);
    k.stepper_gap = 12;
    k.stepper_h = std::max(0.72f * k.row_h, frame_h);
    k.edit_w = std::clamp(0.42f * row_width, 240.f, 520.f);
  }
  return k;
}

// The spacings, radii and row height times k.
LauncherTheme theme_scaled_by(const LauncherTheme& t, float k) {
  LauncherTheme s = t;
  s.spacing_sm *= k;
  s.spacing_md *= k;
  s.spacing_lg *= k;
  s.radius_sm *= k;
  s.radius_lg *= k;
  s.row_height *= k;
  return s;
}

// The large layout scales the spacings, radii and row height with the display.
LauncherTheme scaled_theme(const LauncherTheme& t, float display_w, float display_h) {
  return theme_scaled_by(t, std::clamp(0.085f * std::min(display_w, display_h), 92.f, 124.f) / t.row_height);
}

void count_down_toast(CycMenuModel* m) {
  // ImGui's frame time runs from the frame before, which may lie seconds back
  // (a loaded host, the UI not drawn for a while): the toast's time starts
  // with the frame that first shows it.
  if (!m->toast_drawn) {
    m->toast_drawn = 1;
    return;
  }
  float elapsed = ImGui::GetIO().DeltaTime * 60.f;
  if (elapsed <= 0.f) return;
  elapsed += m->toast_fraction;
  if (elapsed >= float(m->toast_frames)) {
    m->toast_frames = 0;
    m->toast_fraction = 0.f;
    return;
  }
  const float whole = std::floor(elapsed);
  m->toast_frames -= uint32_t(whole);
  m->toast_fraction = elapsed - whole;
}

void draw_setting_row(CycMenuModel* m, const LauncherTheme& theme, const Metrics& k, uint64_t i,
                      const CycMenuItem* item) {
  const bool enabled = menu_item_enabled(m, item) != 0;
  const bool selected = m->in_section && m->cursor == i;
  const bool has_description = item->description && item->description[0];
  const bool is_range = item->type == CYC_MENU_RANGE;
  const bool is_text = item->type == CYC_MENU_TEXT;
  const bool editing = is_text && m->editing_text && selected && enabled;
  char value[128];
  row_value(m, item, value, sizeof value);
  // Descriptions wrap at the row's width, clear of a range's steppers; the row
  // grows by the extra lines.
  const float line_h = ImGui::GetTextLineHeight();
  const float stepper_area = is_range ? 2 * k.stepper_w + k.stepper_gap + k.sm : 0.f;
  const float wrap_w = std::max(1.f, ImGui::GetContentRegionAvail().x - 2 * k.md - stepper_area);
  const float description_h =
      has_description ? ImGui::CalcTextSize(item->description, nullptr, false, wrap_w).y : 0.f;
  // Values end in one column down the page, clear of the steppers. A label
  // too long for the room left of its value keeps its words: the value goes
  // to a line of its own below it, and a label wider than its row wraps.
  const float row_w = ImGui::GetContentRegionAvail().x;
  const float value_w = editing ? 0.f : ImGui::CalcTextSize(value).x;
  const char* label_text = item->label ? item->label : "";
  const float beside = row_w - k.value_inset - value_w - k.md - (value_w > 0.f ? k.md : 0.f);
  const bool value_below = value_w > 0.f && ImGui::CalcTextSize(label_text).x > beside;
  const float own_lines = row_w - 2 * k.md - stepper_area;
  const float label_room = std::max(1.f, editing || (value_w > 0.f && !value_below) ? beside : own_lines);
  const float label_h = ImGui::CalcTextSize(label_text, nullptr, false, label_room).y;
  const float below_h = value_below ? line_h + 2 : 0.f;
  const float text_h = label_h - line_h + below_h;  // above the description
  const float row_h =
      k.row_h + (has_description ? k.sm + std::max(0.f, description_h - line_h) : 0.f) + std::max(0.f, text_h);

  ImGui::PushID(int(i));
  ImGui::BeginDisabled(!enabled);
  const ImGuiSelectableFlags flags = (is_range || is_text) ? kImGuiSelectableAllowOverlap : 0;
  const bool clicked = lit_row("##setting", selected, flags, ImVec2(0, row_h));
  if (is_range || is_text) imgui_compat_allow_overlap();
  if (selected) scroll_into_view_if_followed(i == 0);
  const bool hovered = hovered_by_moving_mouse();
  const ImVec2 top_left = ImGui::GetItemRectMin(), bottom_right = ImGui::GetItemRectMax();
  const ImVec2 after = ImGui::GetCursorScreenPos();
  if (clicked) {
    focus_row(m, i);
    if (!is_range) menu_adjust(m, +1, 1, 0);
  } else if (hovered) {
    focus_row(m, i);
  }

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 label_colour = enabled ? packed(theme.text) : packed(theme.text_muted, 0.65f);
  const float value_x = bottom_right.x - k.value_inset - value_w;
  draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(top_left.x + k.md, top_left.y + k.sm), label_colour,
                label_text, nullptr, label_room);
  if (!editing) {
    const ImU32 value_colour = selected && enabled ? packed(theme.accent_text) : packed(theme.text_muted);
    const float value_y = top_left.y + k.sm + (value_below ? label_h + 2 : 0.f);
    // A value wider than the row's room (only on its own line) is cut, marked.
    const std::string shown = runtime_text_fitted(value, std::max(1.f, own_lines));
    draw->AddText(ImVec2(std::max(top_left.x + k.md, value_x), value_y), value_colour, shown.c_str());
  }
  if (has_description)
    draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                  ImVec2(top_left.x + k.md, top_left.y + k.sm + std::max(0.f, text_h) + line_h + 2),
                  packed(theme.text_muted), item->description, nullptr, wrap_w);

  const float centre_y = (top_left.y + bottom_right.y) * 0.5f;
  if (is_range && enabled) {
    const float right = bottom_right.x - k.sm;
    ImGui::SetCursorScreenPos(ImVec2(right - 2 * k.stepper_w - k.stepper_gap, centre_y - k.stepper_h * 0.5f));
    if (ImGui::Button("-", ImVec2(k.stepper_w, k.stepper_h))) {
      focus_row(m, i);
      menu_adjust(m, -1, 1, 0);
    }
    ImGui::SetCursorScreenPos(ImVec2(right - k.stepper_w, centre_y - k.stepper_h * 0.5f));
    if (ImGui::Button("+", ImVec2(k.stepper_w, k.stepper_h))) {
      focus_row(m, i);
      menu_adjust(m, +1, 1, 0);
    }
  }
  if (editing) {
    const float edit_h = k.stepper_h;
    ImGui::SetCursorScreenPos(ImVec2(bottom_right.x - k.md - k.edit_w, centre_y - edit_h * 0.5f));
    ImGui::SetNextItemWidth(k.edit_w);
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    if (vog_input_text("##edit", nullptr, m->edit_buffer, sizeof m->edit_buffer,
                       ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
      menu_commit_text(m, item, m->edit_buffer);
      m->editing_text = 0;
    } else if (ImGui::IsItemDeactivated()) {  // Escape, or another item took the focus
      m->editing_text = 0;  // ended without committing
    }
  }
  ImGui::SetCursorScreenPos(after);
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::EndDisabled();
  ImGui::PopID();
}

// The small window's type and metrics: a window too small for the compact
// layout (the game at scale 1) keeps the sections and rows usable by shrinking
// them together.
constexpr float kSmallMetrics = 0.6f;

LauncherTheme small_theme(const LauncherTheme& t) { return theme_scaled_by(t, kSmallMetrics); }

}  // namespace

LauncherTheme* runtime_theme_for_console(LauncherTheme* out, const char* console_id) {
  if (out) *out = vog_theme_make(vog_theme_for_console_id(console_id));
  return out;
}

CycOverlayLayout runtime_overlay_layout(float dw, float dh, bool large) {
  CycOverlayLayout l{};
  if (large) {
    const float shortest = std::min(dw, dh);
    const float margin = 0.025f * shortest > 20.f ? 0.05f * shortest : 40.f;
    l.window_w = dw - margin;
    l.window_h = dh - margin;
    l.two_panes = l.window_w >= 900.f;
  } else {
    l.window_w = std::min(dw - 48.f, 780.f);
    l.window_h = std::min(dh - 48.f, 680.f);
    l.two_panes = l.window_w >= 640.f;
    // Too small for the compact margins: nearly the whole window, smaller type.
    l.small = l.window_w < 360.f || l.window_h < 300.f;
    if (l.small) {
      l.window_w = std::max(1.f, dw - 8.f);
      l.window_h = std::max(1.f, dh - 8.f);
    }
  }
  return l;
}



void draw_runtime_list(CycMenuModel* m, const LauncherTheme& theme, bool enter_on_click) {
  const uint64_t count = menu_section_count(m);
  for (uint64_t i = 0; i < count; ++i) {
    ImGui::PushID(int(i));
    const bool current = i == m->section_index;
    // A name wider than the pane is cut between characters, marked.
    const std::string name =
        runtime_text_fitted(menu_section_name(m, i), std::max(1.f, ImGui::GetContentRegionAvail().x)) + "##section";
    const bool clicked = lit_row(name.c_str(), current, 0, ImVec2(0, theme.row_height));
    if (current && !m->in_section) scroll_into_view_if_followed(i == 0);
    if (clicked) {
      if (enter_on_click)
        menu_open_section(m, i);
      else if (!current)
        preview_section(m, i);
    } else if (!current && hovered_by_moving_mouse()) {
      preview_section(m, i);  // the item pane follows the mouse
    }
    ImGui::PopID();
  }
}

void draw_runtime_setting_rows(CycMenuModel* m, const LauncherTheme& theme, bool large) {
  Metrics k = metrics_for(theme, large, ImGui::GetContentRegionAvail().x);
  const uint64_t rows = menu_row_count(m);
  for (uint64_t i = 0; i < rows; ++i) {
    char name[112];
    const CycMenuItem* item = menu_row(m, i, name, sizeof name);
    if (item && item->type == CYC_MENU_RANGE && menu_item_enabled(m, item)) {
      k.value_inset = k.md + 2 * k.stepper_w + k.stepper_gap + k.sm;
      break;
    }
  }
  for (uint64_t i = 0; i < rows; ++i) {
    char name[112];
    const CycMenuItem* item = menu_row(m, i, name, sizeof name);
    if (item) {
      draw_setting_row(m, theme, k, i, item);
      continue;
    }
    const std::string label =
        runtime_text_fitted(name, std::max(1.f, ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("  >").x)) +
        "  >##folder";
    ImGui::PushID(int(i));
    const bool selected = m->in_section && m->cursor == i;
    const bool clicked = lit_row(label.c_str(), selected, 0, ImVec2(0, k.row_h));
    if (selected) scroll_into_view_if_followed(i == 0);
    const bool hovered = hovered_by_moving_mouse();
    ImGui::PopID();
    if (clicked) {
      focus_row(m, i);
      if (menu_enter_folder(m, i)) break;  // the page changed: the rest waits for the next frame
    } else if (hovered) {
      focus_row(m, i);
    }
  }
}

namespace {

// A notice's body shortened until its lines fit max_h: the longest word (a
// folder's path) loses characters from its middle first, so the words that
// say what happened and what to do stay; then the lines that do not fit go,
// the last one kept marked.
std::vector<std::string> toast_lines(const char* body, float width, float max_h) {
  const float line_h = ImGui::GetTextLineHeight();
  const size_t max_lines = size_t(std::max(1.f, std::floor(max_h / line_h)));
  std::string text = body;
  const char* mark = "\xE2\x80\xA6";
  for (;;) {
    std::vector<std::string> lines = runtime_text_lines(text.c_str(), width);
    if (lines.size() <= max_lines) return lines;
    size_t best = 0, best_len = 0;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find_first_of(" \n", at), text.size());
      if (end - at > best_len) best = at, best_len = end - at;
      at = end + 1;
    }
    if (best_len <= 24) return runtime_text_lines_fitted(text.c_str(), width, max_lines);
    // A tenth of the word from its middle, cut between characters.
    const size_t drop = std::max<size_t>(best_len / 10, 4);
    size_t from = best + (best_len - drop) / 2, to = from + drop;
    while (from > best && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
    while (to < best + best_len && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
    const size_t marked = text.compare(from >= 3 ? from - 3 : from, 3, mark) == 0 ? from - 3 : from;
    text.replace(marked, to - marked, mark);
  }
}

// The notice's body as shown in room_w x room_h with the current type. Laid
// out again only when the words, the room or the type change: a path of
// thousands of bytes is shortened once, not every frame.
const std::string& notice_body(const char* body, float room_w, float room_h) {
  struct Laid {
    std::string body, shown;
    float w = 0.f, h = 0.f, size = 0.f;
    const ImFont* font = nullptr;
  };
  static Laid laid;
  const float size = ImGui::GetFontSize();
  const ImFont* font = ImGui::GetFont();
  if (laid.body != body || laid.w != room_w || laid.h != room_h || laid.size != size || laid.font != font) {
    laid = Laid{body, "", room_w, room_h, size, font};
    for (const std::string& line : toast_lines(body, room_w, room_h)) {
      if (!laid.shown.empty()) laid.shown += '\n';
      laid.shown += line;
    }
  }
  return laid.shown;
}

// The notice's title line and separator, as tall as they are drawn.
float notice_title_h(const CycMenuModel* m) {
  return m->message_title[0] ? ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().ItemSpacing.y + 1.f : 0.f;
}

void draw_notice_title(const CycMenuModel* m, const LauncherTheme& theme, float room_w) {
  if (!m->message_title[0]) return;
  ImGui::TextColored(vec(theme.accent_text), "%s", runtime_text_fitted(m->message_title, room_w).c_str());
  if (m->message_body[0]) ImGui::Separator();
}

}  // namespace

float draw_runtime_toast(CycMenuModel* m, const LauncherTheme& given) {
  if (!m || !ImGui::GetCurrentContext()) return 0.f;
  const ImGuiIO& io = ImGui::GetIO();
  const float dw = io.DisplaySize.x, dh = io.DisplaySize.y;
  if (dw <= 0 || dh <= 0) return 0.f;
  // A window too small for the compact menu (the game at scale 1) takes the
  // small menu's type and spacings: a notice never covers more of a small
  // picture than of a larger one.
  const bool small = runtime_overlay_layout(dw, dh, false).small;
  const LauncherTheme theme = small ? small_theme(given) : given;
  const float margin = small ? 4.f : theme.spacing_lg;
  const ImVec2 padding(theme.spacing_lg, theme.spacing_md);
  ImGui::SetNextWindowPos(ImVec2(dw * 0.5f, margin), ImGuiCond_Always, ImVec2(0.5f, 0.f));
  ImGui::SetNextWindowBgAlpha(0.92f * m->opacity);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, theme.radius_lg);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(theme.spacing_sm, theme.spacing_sm));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(theme.panel));
  ImGui::PushStyleColor(ImGuiCol_Border, with_alpha(theme.accent_text, theme.accent_text.a * 0.85f));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(theme.text));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##halden-runtime-ui-toast", nullptr, flags)) {
    if (small) {
      const float base = ImGui::GetFont()->FontSize * io.FontGlobalScale;
      ImGui::SetWindowFontScale(std::clamp(theme.font_size_small / base, 0.25f, 1.f));
    }
    // The whole notice inside the window: lines broken between words (a path
    // after its slashes), shortened only where the window cannot hold them.
    const float room_w = std::max(16.f, dw - 2 * margin - 2 * padding.x);
    const float room_h = std::max(16.f, dh - 2 * margin - 2 * padding.y);
    const float title_h = notice_title_h(m);
    draw_notice_title(m, theme, room_w);
    if (m->message_body[0]) {
      ImGui::TextUnformatted(notice_body(m->message_body, room_w, room_h - title_h).c_str());
    }
  }
  // Its size is known from its second frame on (it fits itself to its text).
  const ImGuiWindow* box = ImGui::GetCurrentWindow();
  const float bottom = box->Pos.y + box->Size.y + margin;
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(4);
  return bottom;
}

float draw_runtime_ui(CycMenuModel* m) {
  if (!m || !ImGui::GetCurrentContext()) return 0.f;
  LauncherTheme theme;
  runtime_theme_for_console(&theme, m->config.console_id);
  if (!menu_is_open(m)) return menu_has_message(m) ? draw_runtime_toast(m, theme) : 0.f;
  const ImGuiIO& io = ImGui::GetIO();
  const float dw = io.DisplaySize.x, dh = io.DisplaySize.y;
  if (dw <= 0 || dh <= 0) return 0.f;
  const bool large = m->config.layout_flags & 1u;
  if (large) theme = scaled_theme(theme, dw, dh);
  follow_begin(m);
  const CycOverlayLayout layout = runtime_overlay_layout(dw, dh, large);
  if (layout.small) theme = small_theme(theme);

  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(dw, dh),
                                                IM_COL32(0, 0, 0, int(255.f * m->dim + 0.5f)));
  ImGui::SetNextWindowPos(ImVec2(dw * 0.5f, dh * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(layout.window_w, layout.window_h), ImGuiCond_Always);

  const ImGuiStyle& style = ImGui::GetStyle();
  const float scrollbar = large ? std::max(30.f, 1.5f * theme.spacing_lg) : style.ScrollbarSize;
  const float grab = large ? std::max(30.f, 1.5f * theme.spacing_lg) : style.GrabMinSize;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, theme.radius_lg);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, theme.radius_sm);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, theme.radius_sm);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(theme.spacing_lg, theme.spacing_lg));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(theme.spacing_sm, theme.spacing_sm));
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, scrollbar);
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, with_alpha(theme.background, m->opacity * 0.98f * theme.background.a));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, with_alpha(theme.panel, m->opacity * 0.96f * theme.panel.a));
  ImGui::PushStyleColor(ImGuiCol_Border, vec(theme.border));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(theme.text));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, vec(theme.text_muted));
  ImGui::PushStyleColor(ImGuiCol_Header, vec(theme.control_hover));
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, vec(theme.card));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, vec(theme.accent_dim));
  ImGui::PushStyleColor(ImGuiCol_Button, vec(theme.control));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(theme.control_hover));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(theme.accent_dim));

  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings;
  if (!m->editing_text) flags |= ImGuiWindowFlags_NoNavInputs;  // the model navigates itself
  if (ImGui::Begin("##halden-runtime-ui", nullptr, flags)) {
    if (large) {
      const ImFont* font = ImGui::GetFont();
      const float base = font->FontSize * font->Scale * io.FontGlobalScale;
      const float wanted = std::clamp(0.036f * std::min(dw, dh), 34.f, 48.f);
      ImGui::SetWindowFontScale(std::clamp(wanted / base, 1.f, 4.f));
    } else if (layout.small) {
      const float base = ImGui::GetFont()->FontSize * io.FontGlobalScale;
      ImGui::SetWindowFontScale(std::clamp(theme.font_size_small / base, 0.25f, 1.f));
    }
    // In a small window Resume sits at the end of the title's row, so the key
    // hints have the whole width below and take as few lines as they can.
    const bool resume_on_title = layout.small && !large;
    const float resume_text = ImGui::CalcTextSize("Resume").x + 2 * theme.spacing_lg;
    const float title_button_w = resume_on_title ? resume_text + style.ItemSpacing.x : 0.f;
    // The title gives way to the subtitle: cut between characters, marked.
    const char* subtitle = m->config.subtitle && m->config.subtitle[0] ? m->config.subtitle : nullptr;
    const float subtitle_w = subtitle ? ImGui::CalcTextSize(subtitle).x + 2 * style.ItemSpacing.x : 0.f;
    const std::string title =
        runtime_text_fitted(m->config.title ? m->config.title : "Settings",
                            std::max(1.f, ImGui::GetContentRegionAvail().x - subtitle_w - title_button_w));
    if (resume_on_title) ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(theme.accent_text), "%s", title.c_str());
    const float right = ImGui::GetWindowContentRegionMax().x - title_button_w;
    if (subtitle) {
      ImGui::SameLine();
      ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - ImGui::CalcTextSize(subtitle).x));
      ImGui::TextDisabled("%s", subtitle);
    }
    if (resume_on_title) {
      ImGui::SameLine();
      ImGui::SetCursorPosX(right + style.ItemSpacing.x);
      if (ImGui::Button("Resume", ImVec2(resume_text, 0.f))) menu_close(m);
    }
    ImGui::Separator();

    // Footer measures first: the body gets what the footer leaves.
    char footer_buffer[3][96];
    const size_t footer_count = footer_items(m, large, footer_buffer);
    const char* footer[3] = {footer_buffer[0], footer_buffer[1], footer_buffer[2]};
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float button_w = resume_on_title ? 0.f
                           : large         ? std::min(0.4f * avail.x, std::max(320.f, resume_text))
                                           : std::min(0.4f * avail.x, resume_text);
    const float button_h = large ? std::max(0.82f * theme.row_height, ImGui::GetFrameHeight()) : 0.f;
    const float footer_w =
        resume_on_title ? std::max(1.f, avail.x) : std::max(1.f, avail.x - button_w - style.ItemSpacing.x);
    const bool notice = menu_has_message(m) != 0;
    const float notice_pad = theme.spacing_sm;
    const float notice_w = std::max(16.f, avail.x - 2 * notice_pad);
    // The list keeps room for its page's heading and the focused row.
    const float least_list = theme.row_height + ImGui::GetTextLineHeightWithSpacing() + theme.spacing_lg + 2;
    const float word_h =
        m->toast_frames > 0 ? ImGui::CalcTextSize(m->toast, nullptr, false, footer_w).y + style.ItemSpacing.y : 0.f;
    const float hints_h = runtime_hints(footer, footer_count, footer_w, false);
    const float notice_title = notice ? notice_title_h(m) + 2 * notice_pad + style.ItemSpacing.y : 0.f;
    const float whole_notice_h =
        notice && m->message_body[0] ? notice_title + ImGui::CalcTextSize(m->message_body, nullptr, false, notice_w).y
                                     : notice_title;
    // In a window too small for the list beside the notice and the menu's
    // word, the key hints (what the footer can best spare) give their
    // lines to the notice while it is up.
    const float with_hints = avail.y - hints_h - word_h;
    const bool hints = !notice || with_hints - std::min(whole_notice_h, 0.5f * with_hints) >= least_list;
    const float text_h = (hints ? hints_h : 0.f) + word_h;
    const float footer_h = resume_on_title ? text_h : std::max(large ? button_h : ImGui::GetFrameHeight(), text_h);
    // A notice while the menu is open stands in it, above the footer: no word
    // lies over another, and the menu's own word stays readable beside it.
    // It takes at most half of what the footer leaves (all but the list's
    // least once the hints gave way), its body shortened to fit as a
    // notice's is.
    std::string notice_text;
    float notice_h = 0.f;
    if (notice) {
      const float room = avail.y - footer_h;
      const float share = hints ? 0.5f * room : std::max(0.5f * room, room - least_list);
      const float most = std::max(ImGui::GetTextLineHeight(), share - notice_title_h(m) - 2 * notice_pad);
      // Short of room, a body the menu's word already says whole is not
      // said twice: the notice keeps its title beside the word.
      const bool said = m->toast_frames > 0 && m->message_body[0] && std::strstr(m->toast, m->message_body);
      if (m->message_body[0] && !(said && !hints)) notice_text = notice_body(m->message_body, notice_w, most);
      notice_h = notice_title_h(m) + (notice_text.empty() ? 0.f : ImGui::CalcTextSize(notice_text.c_str()).y) +
                 2 * notice_pad + style.ItemSpacing.y;
    }
    const float body_h = std::max(1.f, avail.y - footer_h - notice_h - theme.spacing_lg - 2);
    follow_list_height(body_h);

    char crumb[256];
    menu_breadcrumb(m, crumb, sizeof crumb);
    // The page's heading stands above its list, outside what scrolls: a list
    // scrolled on the page before (the sections) never hides it.
    auto heading = [&](bool back, ImVec4 colour) {
      const float top = ImGui::GetCursorPosY();
      bool pressed = false;
      if (back) {
        pressed = ImGui::SmallButton("< Back");
        ImGui::SameLine();
      }
      const std::string shown = runtime_text_fitted(crumb, std::max(1.f, ImGui::GetContentRegionAvail().x));
      ImGui::TextColored(colour, "%s", shown.c_str());
      return std::make_pair(pressed, ImGui::GetCursorPosY() - top);
    };
    if (layout.two_panes) {
      const float pane_w = large ? std::clamp(0.2f * layout.window_w, 280.f, 520.f) : 190.f;
      imgui_compat_begin_child("##sections", ImVec2(pane_w, body_h), true, 0);
      draw_runtime_list(m, theme, false);
      ImGui::EndChild();
      ImGui::SameLine();
      ImGui::BeginGroup();
      const auto [back, heading_h] = heading(m->subpath[0] != 0, vec(theme.accent_text));
      if (back) menu_leave_folder(m);
      imgui_compat_begin_child("##items", ImVec2(0, std::max(1.f, body_h - heading_h)), true, 0);
      draw_runtime_setting_rows(m, theme, large);
      ImGui::EndChild();
      ImGui::EndGroup();
    } else if (m->in_section) {
      const auto [back, heading_h] = heading(true, vec(theme.text));
      if (back && !menu_leave_folder(m)) menu_back_to_sections(m);
      imgui_compat_begin_child("##content", ImVec2(0, std::max(1.f, body_h - heading_h)), true, 0);
      draw_runtime_setting_rows(m, theme, large);
      ImGui::EndChild();
    } else {
      imgui_compat_begin_child("##content", ImVec2(0, body_h), true, 0);
      draw_runtime_list(m, theme, true);
      ImGui::EndChild();
    }
    ImGui::Separator();
    if (notice) {
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(notice_pad, notice_pad));
      ImGui::PushStyleColor(ImGuiCol_Border, with_alpha(theme.accent_text, theme.accent_text.a * 0.85f));
      imgui_compat_begin_child("##notice", ImVec2(0, notice_h - style.ItemSpacing.y), true,
                               ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
      draw_notice_title(m, theme, notice_w);
      if (!notice_text.empty()) ImGui::TextUnformatted(notice_text.c_str());
      ImGui::EndChild();
      ImGui::PopStyleColor();
      ImGui::PopStyleVar();
    }

    imgui_compat_begin_child("##footer", ImVec2(footer_w, footer_h), false,
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PushTextWrapPos(0.f);
    ImGui::PushStyleColor(ImGuiCol_Text, vec(theme.text_muted));
    if (hints) runtime_hints(footer, footer_count, footer_w, true);
    ImGui::PopStyleColor();
    if (m->toast_frames > 0) {
      ImGui::PushStyleColor(ImGuiCol_Text, vec(theme.accent_text));
      ImGui::TextWrapped("%s", m->toast);
      ImGui::PopStyleColor();
      count_down_toast(m);
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    if (!resume_on_title) {
      ImGui::SameLine();
      if (ImGui::Button("Resume", ImVec2(button_w, button_h))) menu_close(m);
    }
  }
  ImGui::End();
  follow_end(m);
  ImGui::PopStyleColor(11);
  ImGui::PopStyleVar(7);
  return 0.f;
}
