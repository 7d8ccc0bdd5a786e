// The save page widgets. They only call the slot and password operations;
// a failure there leaves the model as it was and the widgets show that.
#include "launcher/mods/save_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/files/file_access.h"
#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/option_accessors.h"
#include "launcher/mods/card_manager.h"
#include "launcher/mods/mod_pages.h"
#include "launcher/mods/save_slots.h"
#include "launcher/toolkit/launcher_images.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"
#include "runtime/files/utf8_cut.h"

namespace {

// Password edit state that persists across frames. pw_editing switches the row between view and
// edit. pw_buffer holds the draft, seeded from m->password on Edit and handed to vog_password_save
// on Save.
bool pw_editing = false;
char pw_buffer[128];

// Only the alpha channel is scaled; callers fade whole colours this way.
ImVec4 col(const LauncherColor& c, float alpha = 1.0f) { return ImVec4(c.r, c.g, c.b, c.a * alpha); }
ImU32 u32(const LauncherColor& c, float alpha = 1.0f) { return ImGui::GetColorU32(col(c, alpha)); }
const char* tr(const char* s) { return vog_translate(s); }

// Returns a pointer just past the last '/' or '\\'. A path ending in a separator yields an empty
// name.
const char* file_part(const char* path) {
  const char* base = path;
  for (const char* s = path; *s; ++s)
    if (*s == '/' || *s == '\\') base = s + 1;
  return base;
}

// Where the cartridge picker starts: the folder of this slot's cartridge, else
// of another slot's. Never the game file (a picker started on it would offer
// it and then refuse it).
std::string cartridge_folder(const LauncherModel* m, int slot) {
  // k=0 tries the slot itself, then k=1..4 tries slots 0..3 while skipping the slot already tried.
  // For slot 2 the order is 2, 0, 1, 3. The result keeps the trailing separator. A cartridge path
  // with no separator is passed over because name equals cart.
  for (int k = 0; k <= 4; ++k) {
    const int s = k == 0 ? slot : k - 1;
    if (s < 0 || s > 3 || (k > 0 && s == slot)) continue;
    const char* cart = m->settings.pak_cart_path[s];
    if (!cart[0]) continue;
    const char* name = file_part(cart);
    if (name > cart) return std::string(cart, size_t(name - cart));
  }
  return "";
}

// A picture in a box of the given size, or a blank area when it is missing.
void picture(const LauncherTexture& t, float w, float h) {
  if (t.texture) draw_texture_fit(t, w, h);
  else ImGui::Dummy(ImVec2(w, h));
}

}  // namespace

// Set by the caller to ask page_save for the compact layout. page_save clears it on every exit
// path, so the request lasts only one draw.
bool save_in_dashboard_column = false;

// Each cell is 300 wide. Adding one spacing to the width accounts for having one gap fewer than
// cells. For example, width 620 with spacing 8 gives floor(628/308) = 2. The result is clamped to
// 1..cells.
int memcard_grid_columns(int cells, float available_width, float spacing) {
  int fit = (int)std::floor((available_width + spacing) / (300.0f + spacing));
  return std::max(1, std::min(cells, fit));
}

// The file name is cut to at most 39 bytes on a UTF-8 boundary. A null path, or one ending in a
// separator, gives the translated "Memory Card" followed by slot+1.
void memcard_display_name(const char* path, int slot, char* out, int size) {
  const char* base = path ? file_part(path) : "";
  if (!*base) std::snprintf(out, (size_t)size, "%s %d", tr("Memory Card"), slot + 1);
  else std::snprintf(out, (size_t)size, "%.*s", int(cyc_utf8_fit(base, std::strlen(base), 39)), base);
}

void draw_memcard_slot(LauncherModel* m, const LauncherTheme& theme, int n) {
  // Only slots 0 and 1 are drawn. The layout is the card picture with a status group to its right,
  // then the block strip, then the Browse and New buttons.
  if (!m || n < 0 || n > 1) return;
  const bool compact = save_in_dashboard_column;
  const bool enabled = vog_memcard_is_enabled(m, n);
  float h = 108.0f;
  if (compact) {
    ImVec2 avail = ImGui::GetContentRegionAvail();
    // In compact mode the picture takes half the width at a 41:37 height-to-width ratio and leaves
    // 110 px below it, clamped to 92..200. For 300 x 400 available, this is min(166.2, 290) =
    // 166.2.
    h = std::clamp(std::min(avail.x * 0.5f * 41.0f / 37.0f, avail.y - 110.0f), 92.0f, 200.0f);
  }
  const float w = h * 37.0f / 41.0f;
  ImGui::PushID(n);
  ImVec2 top = ImGui::GetCursorPos();
  picture(vog_shared_textures().memcard, w, h);
  // Remembered so the cursor can return below the picture after the group is placed beside it.
  ImVec2 after = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(top.x + w + 14, top.y));
  ImGui::BeginGroup();
  bool on = enabled;
  // The local copy is discarded; toggling the model means the next frame shows the new state.
  if (launcher_checkbox(tr("Enabled"), &on)) vog_memcard_toggle(m, n);
  char name[64];
  memcard_display_name(m->settings.memory_card_path[n], n, name, sizeof name);
  ImGui::TextColored(col(enabled ? theme.accent : theme.text_muted), "%s", name);
  uint16_t used = vog_memcard_used_blocks(m, n);
  int count = 0;
  // Counts the low 15 bits, one per block, to give the "n / 15" figure.
  for (int b = 0; b < 15; ++b) count += (used >> b) & 1;
  ImGui::TextColored(col(theme.text_muted), "%d / 15", count);
  ImGui::EndGroup();
  ImGui::SetCursorPos(after);
  // The block strip: full strength while the card is in, faded when not.
  const float alpha = enabled ? 1.0f : 0.4f;
  // Squares are up to 18 px, shrinking so that all 15 fit in the width minus 56.
  const float side = std::min(18.0f, (ImGui::GetContentRegionAvail().x - 56.0f) / 15.0f);
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int b = 0; b < 15; ++b) {
    ImVec2 a(p.x + b * (side + 4), p.y), z(a.x + side, a.y + side);
    dl->AddRectFilled(a, z, u32((used >> b) & 1 ? theme.accent : theme.control, alpha), 3.0f);
    dl->AddRect(a, z, u32(theme.border, alpha), 3.0f, 0, 1.0f);
  }
  ImGui::Dummy(ImVec2(15 * (side + 4), side));
  // In compact mode the spacer takes up the leftover height, keeping 32 px so the buttons sit at
  // the bottom.
  float gap = compact ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f) : 16.0f;
  ImGui::Dummy(ImVec2(0, gap));
  const float bw = (ImGui::GetContentRegionAvail().x - theme.spacing_sm) / 2;
  if (launcher_button(tr("Browse"), ImVec2(bw, 32)))
    request_open_file(m, "Select memory card image", {"*.mcd", "*.mcr", "*.mc"}, "PS1 memory card (.mcd .mcr .mc)",
                      [m, n](const char* path) {
                        if (path) vog_memcard_set_path(m, n, path);
                      });
  ImGui::SameLine(0, theme.spacing_sm);
  if (launcher_button(tr("New"), ImVec2(bw, 32))) {
    LauncherPickerRequest r;
    r.kind = 1;
    r.title = "Create new memory card";
    r.filters = {"*.mcd", "*.mcr", "*.mc"};
    r.filter_label = "PS1 memory card (.mcd)";
    r.create_new = true;  // a blank card is never written over a file
    r.on_done = [m, n](const char* path) {
      if (path) vog_memcard_create(m, n, path);
    };
    open_file_picker(m, r);
  }
  ImGui::PopID();
}

void page_save(LauncherModel* m, const LauncherTheme& theme) {
  if (!m) return;
  const LauncherCardService* service = m->host.card_service;
  // There are three layouts: the card manager button when the service kind is 1, a SAVES box for
  // profiles whose save_kind is not 2, and otherwise a grid of memory card cells with an optional
  // Quick Mods cell.
  if (service && service->kind == 1) {
    // The launcher opened over a running game (resume): cards are in use.
    const bool running = m->host.resume_mode != 0;
    ImGui::BeginDisabled(running);
    // The manager opens only when it is not already open and no game is running.
    if (launcher_button(tr("Open Memory Card Manager")) && !card_manager_ui::state().manager_open && !running)
      card_manager_ui::open(m);
    ImGui::EndDisabled();
    // IsItemHovered refers to the button just drawn. AllowWhenDisabled is needed because the
    // button is disabled while a game runs.
    if (running && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      launcher_tooltip(tr("Close the game before editing memory cards."));
    ImGui::Spacing();
  }
  if (!m->profile || m->profile->save_kind != 2) {
    // Fits its rows: the title, the password row and the battery-save row.
    const bool password = m->host.password_text_path || m->host.password_record_path;
    // There is one row for the password and one save row when there is no password or an SRAM path
    // exists, matching draw_save_row's early return. A password with no SRAM gives 1 row; both
    // give 2.
    const int rows = (password ? 1 : 0) + (!password || m->host.sram_path ? 1 : 0);
    const float height = ImGui::GetTextLineHeightWithSpacing() * 2 + rows * 38.0f + ImGui::GetStyle().WindowPadding.y * 2;
    begin_transparent_child("save", true, 0, ImVec2(0, height));
    draw_section_title(tr("SAVES"));
    draw_save_row(m, theme);
    end_transparent_child();
    save_in_dashboard_column = false;
    return;
  }
  // A card_slot_count other than 1 or 2 falls back to 2, which vog_memcard_slot_limit may then
  // lower.
  int wanted = m->profile->card_slot_count == 1 || m->profile->card_slot_count == 2 ? m->profile->card_slot_count : 2;
  const int cards = vog_memcard_slot_limit(m, wanted);
  const int cells = cards + (m->host.quick_mods_in_save_page ? 1 : 0);
  const float spacing = theme.spacing_sm;
  const float avail = ImGui::GetContentRegionAvail().x;
  const int columns = memcard_grid_columns(cells, avail, spacing);
  // Cells are 300 wide, except that a single column narrower than 300 takes the whole available
  // width.
  const float cell_w = columns == 1 && avail < 300 ? avail : 300.0f;
  // Compact mode is dropped when 180 px of height or less remain.
  if (save_in_dashboard_column && ImGui::GetContentRegionAvail().y <= 180) save_in_dashboard_column = false;
  const bool compact = save_in_dashboard_column;
  for (int i = 0; i < cells; ++i) {
    // Starts a new row with vertical spacing after every `columns` cells; otherwise stays on the
    // same line.
    if (i % columns == 0 && i != 0) ImGui::Dummy(ImVec2(0, spacing));
    else if (i != 0) ImGui::SameLine(0, spacing);
    // Per-cell ids keep the nested children of different cells apart.
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "mcc%d", i);
    std::snprintf(inner, sizeof inner, "mcp%d", i);
    // Cells past the card count hold Quick Mods. Both kinds open two nested children, which are
    // closed together below.
    if (i >= cards) {
      begin_transparent_child(outer, false, 0, ImVec2(cell_w, 250));
      begin_transparent_child(inner, true, 0, ImVec2(0, 0));
      draw_quick_mods(m);
    } else {
      begin_transparent_child(outer, false, 0, ImVec2(cell_w, compact ? 0 : 256));
      begin_transparent_child(inner, true,
                              compact ? ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse : 0,
                              ImVec2(0, 0));
      draw_memcard_slot(m, theme, i);
    }
    end_transparent_child();
    end_transparent_child();
  }
  save_in_dashboard_column = false;
}

void pak_body_transfer(LauncherModel* m, const LauncherTheme& theme, int p) {
  // Draws the Transfer Pak for port 0..3. Above 420 px of width, the body is 420 wide and the
  // button column 320. Below that, the column is the available width minus 100, but at least 80.
  if (!m || p < 0 || p > 3) return;
  const float avail = ImGui::GetContentRegionAvail().x;
  const float body = avail > 420 ? 420 : avail;
  const float column = avail > 420 ? 320 : std::max(80.0f, avail - 100);
  const char* cart = m->settings.pak_cart_path[p];
  const bool has_cart = cart[0] != 0;
  const LauncherPakInfo& info = m->pak_info[p];
  const bool inspected = m->pak_inspected[p];
  ImGui::PushID(p);
  ImVec2 top = ImGui::GetCursorPos();
  LauncherSharedTextures& tex = vog_shared_textures();
  picture(tex.tpak_empty, 88, 112);
  const float x = top.x + 88 + 12;
  ImGui::SetCursorPos(ImVec2(x, top.y));
  // Icon 0 is used unless an inspected cartridge reports an icon in 1..4.
  int icon = has_cart && inspected && info.icon >= 1 && info.icon <= 4 ? info.icon : 0;
  picture(tex.carts[icon], 28, 28);
  char line[384];
  ImGui::SetCursorPos(ImVec2(x + 32, top.y + 2));
  ellipsize_left(has_cart ? (inspected && info.title[0] ? info.title : file_part(cart)) : tr("Empty"), line,
                 sizeof line, column - 32);
  ImGui::TextColored(col(has_cart ? theme.text : theme.text_muted), "%s", line);
  ImGui::SetCursorPos(ImVec2(x + 32, top.y + 2 + ImGui::GetFontSize() + 4));
  // The detail line gets " · ID …" appended when both detail and id are present.
  std::string second = !has_cart ? tr("No cartridge")
                       : inspected && info.detail[0]
                           ? (info.id[0] ? std::string(info.detail) + "  \xC2\xB7  ID " + info.id : info.detail)
                           : tr("No save data");
  ellipsize_left(second.c_str(), line, sizeof line, column - 32);
  ImGui::TextColored(col(theme.text_muted), "%s", line);
  ImGui::SetCursorPos(ImVec2(x, top.y + 48));
  if (launcher_button(tr(has_cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(column, 28))) {
    LauncherPickerRequest r;
    r.title = "Select Game Boy cartridge";
    r.filters = {"*.gb", "*.gbc"};
    r.filter_label = "Game Boy cartridge (.gb .gbc)";
    r.start_path = cartridge_folder(m, p);
    r.on_done = [m, p](const char* path) {
      if (path) vog_pak_set_cart(m, p, path);
    };
    open_file_picker(m, std::move(r));
  }
  if (has_cart) {
    ImGui::SetCursorPos(ImVec2(x, top.y + 80));
    if (launcher_button(tr("Remove"), ImVec2(column, 26))) {
      // Clearing may switch the pak off, so it is toggled back on when that happens.
      vog_pak_clear(m, p);
      // The slot keeps its Transfer Pak without a cartridge.
      if (!vog_pak_is_enabled(m, p)) vog_pak_toggle(m, p);
    }
    // The battery-save block starts below the picture (112 + 4) or below the buttons, whichever is
    // lower.
    ImGui::SetCursorPos(ImVec2(top.x, std::max(ImGui::GetCursorPosY(), top.y + 116)));
    ImGui::TextColored(col(theme.text_muted), "%s", tr("Battery save"));
    const char* save = m->settings.pak_save_path[p];
    ellipsize_left(save[0] ? file_part(save) : tr("Default (runtime chooses)"), line, sizeof line, body);
    ImGui::TextUnformatted(line);
    const float bw = (body - theme.spacing_sm) / 2;
    if (launcher_button(tr("Browse save..."), ImVec2(bw, 26)))
      request_open_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)", [m, p](const char* path) {
        if (path) vog_pak_set_save(m, p, path);
      });
    ImGui::SameLine(0, theme.spacing_sm);
    // An empty save path selects the default.
    if (launcher_button(tr("Use default"), ImVec2(bw, 26))) vog_pak_set_save(m, p, "");
  } else {
    ImGui::SetCursorPos(ImVec2(top.x, std::max(ImGui::GetCursorPosY(), top.y + 116)));
  }
  ImGui::PopID();
}

void draw_save_row(LauncherModel* m, const LauncherTheme& theme) {
  if (!m) return;
  // When the host has a password path but no SRAM path, only the password row is drawn before
  // returning.
  const bool password = m->host.password_text_path || m->host.password_record_path;
  const char* sram = m->host.sram_path;
  if (password) {
    // The label first, then the caption (the host's two label texts).
    const char* a = static_cast<const char*>(m->host.password_aux_b);
    const char* b = static_cast<const char*>(m->host.password_aux_a);
    // The label comes from password_aux_b if it is non-empty, otherwise from password_aux_a,
    // otherwise "Password".
    const char* label = a && *a ? a : b && *b ? b : "Password";
    ImGui::TextColored(col(theme.text_muted), "%s", tr(label));
    ImGui::SameLine(0, theme.spacing_lg);
    if (pw_editing) {
      launcher_item_width(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * theme.spacing_sm));
      // Edits only the draft. The model changes on Save; Cancel discards the draft.
      vog_input_text("##pwedit", nullptr, pw_buffer, sizeof pw_buffer);
      ImGui::SameLine(0, theme.spacing_sm);
      if (launcher_button(tr("Save"), ImVec2(84, 30))) {
        vog_password_save(m, pw_buffer);
        pw_editing = false;
      }
      ImGui::SameLine(0, theme.spacing_sm);
      if (launcher_button(tr("Cancel"), ImVec2(84, 30))) pw_editing = false;
    } else {
      if (m->password[0]) ImGui::TextUnformatted(m->password);
      else ImGui::TextColored(col(theme.text_muted), "%s", tr("(Not set)"));
      ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 84);
      if (launcher_button(tr("Edit"), ImVec2(84, 30))) {
        // The draft is reseeded each time Edit opens, so text from a cancelled edit does not
        // reappear.
        cyc_utf8_copy(pw_buffer, sizeof pw_buffer, m->password);
        pw_editing = true;
      }
    }
    if (!sram) return;
    ImGui::Dummy(ImVec2(0, 4));
  }
  ImGui::TextColored(col(theme.text_muted), "%s", tr("Save"));
  ImGui::SameLine(76);
  bool have_save = false;
  if (sram && *sram) {
    // have_save decides between the file name and "no save yet", and enables the Clear button.
    have_save = cyc_file_readable(sram, UINT64_MAX);
  }
  if (!have_save) {
    ImGui::TextColored(col(theme.text_muted), "%s", tr("no save yet"));
  } else {
    char name[128];
    std::snprintf(name, sizeof name, "%s", file_part(sram));
    ImGui::TextUnformatted(
        ellipsize_right(name, ImGui::GetContentRegionAvail().x - 168 - theme.spacing_sm - theme.spacing_md).c_str());
  }
  // Right-aligns two 84 px buttons with a small gap between them.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 168 - theme.spacing_sm);
  if (launcher_button(tr("Import"), ImVec2(84, 30)))
    request_open_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char* path) {
      if (path) vog_sram_import(m, path);
    });
  ImGui::SameLine(0, theme.spacing_sm);
  ImGui::BeginDisabled(!have_save);
  if (launcher_button(tr("Clear"), ImVec2(84, 30))) vog_sram_clear(m);
  ImGui::EndDisabled();
}
