/*
 * Draws the lobby room page: the player and spectator seat tables, drag-and-drop seat moves, the
 * P2 memory card toggle and BIOS note for PlayStation rooms, the seat-swap and ROM prompts, and
 * room chat. On each frame draw_lobby_room polls the provider, reports its error and pushes this
 * machine's card and game readiness. It then runs the launch gate and builds one
 * LauncherLobbySnapshot that every table, note and modal reads. Rows carry their absolute seat
 * number as drag payload. A drop goes to handle_seat_drop, which maps seats to a table and row
 * with find_seat before calling the provider's move, seat or swap hooks. The swap asker and the
 * decline timer persist across frames in netplay_ui().
 */
#include "launcher/netplay/lobby_room.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/readiness.h"
#include "launcher/mods/save_slots.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay/room_settings.h"
#include "launcher/toolkit/launcher_emoji.h"
#include "launcher/toolkit/launcher_game_files.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "runtime/files/utf8_cut.h"

namespace {
ImVec4 color(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImU32 color32(const LauncherColor& c) { return ImGui::ColorConvertFloat4ToU32(color(c)); }
// Drag payload type: sources and drop targets must use the same string, or ImGui does not deliver
// the drop.
const char kPayload[] = "NETPLAY_MEMBER_SLOT";


// The format attribute lets the compiler check the arguments. vsnprintf cuts the text to fit
// netplay_status.
void status(LauncherModel* model, const char* format, ...) __attribute__((format(printf, 2, 3)));
void status(LauncherModel* model, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(model->netplay_status, sizeof model->netplay_status, format, args);
  va_end(args);
}

// A seat resolved to its table and row. table is null and row is -1 when no table covers the seat.
struct SeatRef {
  const SeatTable* table;
  int row;
};

// Seats are absolute numbers, and each table covers first_seat through first_seat+rows-1. For
// example, a spectator table with first_seat 4 and 3 rows maps seat 5 to row 1. The first covering
// table wins.
SeatRef find_seat(const SeatTable* tables, int count, int seat) {
  for (int i = 0; i < count; ++i)
    if (seat >= tables[i].first_seat && seat < tables[i].first_seat + tables[i].rows)
      return {&tables[i], seat - tables[i].first_seat};
  return {nullptr, -1};
}

// The local player's own row asks for the target seat.
void request_move(LauncherModel* model, const LauncherNetplayProvider* p, const SeatRef& target, int to) {
  // A nonzero return from request_swap or request_seat means failure and sets the status line. A
  // free seat with no request_seat hook is reported as refused.
  void* ud = p->user_data;
  const SeatTable& t = *target.table;
  if (t.taken[target.row]) {
    // Without request_swap a taken seat cannot be asked for; the message names the seat, for
    // example "P2 is taken.".
    if (!p->request_swap) status(model, "%s%d is taken.", t.prefix, target.row + 1);
    else if (p->request_swap(ud, to)) status(model, "Could not ask %s to swap seats.", t.members[target.row].name);
  } else if (!p->request_seat || p->request_seat(ud, to)) {
    status(model, "Could not move to %s%d (seat refused by the host).", t.prefix, target.row + 1);
  }
}
}  // namespace

// True only when the profile id is exactly "psx". The memory card toggle, its note and the BIOS
// note appear only in such rooms.
bool psx_room(const LauncherModel* model) {
  return model && model->profile && model->profile->id && !std::strcmp(model->profile->id, "psx");
}

// The slot 0 card counts as available when it is enabled and one of these holds: no path is set,
// the card is not inspected yet, or it was inspected and found usable. Only a set path whose card
// was inspected and found unusable rules it out.
bool local_memory_card_available(const LauncherModel* model) {
  return vog_memcard_is_enabled(model, 0) &&
         (!model->settings.memory_card_path[0][0] || !model->card_inspected[0] || model->card_usable[0]);
}

MemoryCardControl p2_memory_card_control(const LauncherNetplayProvider* p, const LauncherLobbyMember& m, bool taken,
                                         bool am_host) {
  MemoryCardControl c{};
  // Without the guest_cards_allowed hook, "allowed" follows whether the seat is taken.
  const bool allowed = p->guest_cards_allowed ? p->guest_cards_allowed(p->user_data) != 0 : taken;
  const bool brings = m.card_capable && m.has_card;
  c.card_in = allowed && brings && m.card_offered;
  // The player's own row can click whenever they bring a card. The host can click to allow guest
  // cards while they are off, or to turn off a card that is in. Example: cards are allowed and P2
  // has a card but has not offered it; then card_in is false, the host cannot click, and the
  // tooltip says only P2 can turn it on.
  c.clickable = m.is_you ? brings : am_host && (!allowed || c.card_in);
  const char* name = m.name;
  char* t = c.tooltip;
  const int n = sizeof c.tooltip;
  // Tooltip branches run from most to least specific; the last one covers members whose launcher
  // is not card-capable.
  if (c.card_in) {
    cyc_utf8_format(t, n,
                  vog_translate("P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for "
                                "everyone this match. The host's slot-2 card is not used.%s"),
                  name, c.clickable ? vog_translate("\nClick to turn it off.") : "");
  } else if (allowed && brings) {
    if (m.is_you)
      std::snprintf(t, n, "%s",
                    vog_translate("Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match "
                                  "(needed for games like Yu-Gi-Oh! where each\nplayer duels from their own card). "
                                  "Click to turn it on."));
    else
      cyc_utf8_format(t, n, vog_translate("%s has a memory card but has not offered it. Only %s can turn\nthat on."),
                    name, name);
  } else if (allowed && m.card_capable) {
    if (m.is_you)
      std::snprintf(t, n, "%s",
                    vog_translate("No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to "
                                  "the match."));
    else
      cyc_utf8_format(t, n, vog_translate("%s has no slot-1 memory card to bring."), name);
  } else if (!allowed && m.card_capable) {
    std::snprintf(t, n,
                  vog_translate("Guest memory cards are turned off by the host \xe2\x80\x94 the match uses the\nhost's "
                                "slot choices only.%s"),
                  am_host ? vog_translate("\nClick to allow P2's card.") : "");
  } else {
    cyc_utf8_format(t, n, vog_translate("%s's launcher cannot bring a memory card (older build)."), name);
  }
  return c;
}

void p2_memory_card_click(const LauncherModel* model, const LauncherNetplayProvider* p, const LauncherLobbyMember& m,
                          const MemoryCardControl& c) {
  if (!c.clickable) return;
  // Own row: the second argument reports whether this machine's card is available, and the third
  // flips the current offer (offered becomes 0). Host: flips permission, sending 0 when the card
  // is in and 1 otherwise.
  if (m.is_you) {
    if (p->offer_memory_card)
      p->offer_memory_card(p->user_data, local_memory_card_available(model) ? 1 : 0, m.card_offered ? 0 : 1);
  } else if (p->set_guest_cards_allowed) {
    p->set_guest_cards_allowed(p->user_data, c.card_in ? 0 : 1);
  }
}

const char* p2_memory_card_note(const LauncherModel* model, const LauncherNetplayProvider* p,
                                const LauncherLobbySnapshot& s, char* out, int out_size) {
  // Needs a taken P2 seat, the offer hook and a psx room; otherwise it returns null and writes
  // nothing to out.
  if (s.seat_count < 2 || !s.seat_taken[1] || !p->offer_memory_card || !psx_room(model)) return nullptr;
  const LauncherLobbyMember& m = s.seats[1];
  if (!m.card_capable || !m.has_card || !m.card_offered) return nullptr;
  // A missing guest_cards_allowed hook counts as allowed here.
  if (p->guest_cards_allowed && !p->guest_cards_allowed(p->user_data)) return nullptr;
  std::snprintf(out, size_t(out_size),
                vog_translate("P2 (%s) brings their memory card \xe2\x80\x94 it is slot 2 for everyone this match."),
                m.name);
  return out;
}

// Only player seats are scanned, and the first taken host seat counts. With no host among them,
// for example a host in the spectator table, it returns null with warn false.
const char* bios_note(const LauncherLobbySnapshot& s, bool* warn) {
  const LauncherLobbyMember* host = nullptr;
  bool all_dumps = true;
  for (int i = 0; i < s.seat_count; ++i) {
    if (!s.seat_taken[i]) continue;
    if (s.seats[i].is_host && !host) host = &s.seats[i];
    if (!s.seats[i].has_bios_info || !s.seats[i].has_bios_dump) all_dumps = false;
  }
  *warn = false;
  if (!host) return nullptr;
  // The host's choice decides first: a host without BIOS info, or one using OpenBIOS, gives the
  // OpenBIOS note whatever the others have.
  if (!host->has_bios_info || host->uses_open_bios)
    return "Host has selected OpenBIOS for this session.\nNote: Save states are not cross compatible with SCPH1001 "
           "and OpenBIOS sessions";
  if (all_dumps)
    return "All users agree on proprietary BIOS SCPH1001.bin for this session.\nNote: Save states are not cross "
           "compatible with SCPH1001 and OpenBIOS sessions";
  *warn = true;
  return "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.\nNote: Save states are "
         "not cross compatible with SCPH1001 and OpenBIOS sessions";
}

// Priority: Host, Watching, then Needs mods before Needs files (only once mods_checked is set),
// then ready. draw_member_rows compares these exact untranslated strings to choose colours.
const char* member_state_text(const LauncherLobbyMember& m, bool spectator_table) {
  if (m.is_host) return "Host";
  if (spectator_table) return "Watching";
  if (m.mods_checked) {
    if (m.missing_mods > 0) return "Needs mods";
    if (m.missing_files > 0) return "Needs files";
  }
  return m.ready ? "Connected" : "Not ready";
}

void handle_seat_drop(LauncherModel* model, const LauncherNetplayProvider* p, int from, int to,
                      const SeatTable* tables, int table_count, bool am_host) {
  // from and to are absolute seats. Drops onto the same seat, or onto a seat no table covers, do
  // nothing.
  if (!p || from == to) return;
  SeatRef source = find_seat(tables, table_count, from);
  SeatRef target = find_seat(tables, table_count, to);
  if (!source.table || !target.table) return;
  const LauncherLobbyMember& mover = source.table->members[source.row];
  void* ud = p->user_data;
  if (am_host) {
    // Host moving another member: move_member with a nonzero result means failure. Without the
    // hook, nothing happens.
    if (!mover.is_you) {
      if (p->move_member && p->move_member(ud, from, to))
        status(model, "Could not move %s to %s%d.", mover.name, target.table->prefix, target.row + 1);
      return;
    }
    // Host moving themselves into or out of the spectator table: move_member is used directly,
    // with its result ignored, only when host_may_spectate allows it.
    if (source.table->spectators || target.table->spectators) {
      bool may = p->host_may_spectate && p->host_may_spectate(ud, from);
      if (may && p->move_member) {
        p->move_member(ud, from, to);
        return;
      }
      // Reached when spectating is not allowed or move_member is missing. Moving into spectators
      // is refused here, while moving back to a player seat falls through to request_move.
      if (target.table->spectators && !(p->host_may_spectate && p->host_may_spectate(ud, from))) {
        status(model, "This room cannot run the match with the host in the spectator table.");
        return;
      }
    }
    request_move(model, p, target, to);
    return;
  }
  // A guest can drag only their own row; drops of other rows are ignored.
  if (mover.is_you) request_move(model, p, target, to);
}

namespace {
// A small card outline, filled while the card is in the match.
void draw_p2_memory_card(const LauncherModel* model, const LauncherTheme& theme, const LauncherNetplayProvider* p,
                         const LauncherLobbyMember& m, bool taken, bool am_host) {
  MemoryCardControl c = p2_memory_card_control(p, m, taken, am_host);
  ImGui::SameLine(0, 8);
  ImVec2 pos = ImGui::GetCursorScreenPos();
  // Centres the 18-px-high button on the text line; a 22 px line height moves it down 2 px.
  pos.y += (ImGui::GetTextLineHeight() - 18) / 2;
  ImGui::SetCursorScreenPos(pos);
  bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(26, 18));
  bool hovered = ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The card's top right corner is cut, as on the real thing.
  const ImVec2 shape[5] = {ImVec2(pos.x + 1, pos.y + 1), ImVec2(pos.x + 20, pos.y + 1), ImVec2(pos.x + 25, pos.y + 6),
                           ImVec2(pos.x + 25, pos.y + 17), ImVec2(pos.x + 1, pos.y + 17)};
  // Accent when the card is in, text colour when hovered and clickable, muted otherwise.
  ImU32 ink = color32(c.card_in ? theme.accent : hovered && c.clickable ? theme.text : theme.text_muted);
  if (c.card_in) draw->AddConvexPolyFilled(shape, 5, ink);
  draw->AddPolyline(shape, 5, ink, ImDrawFlags_Closed, 1.5f);
  if (hovered) {
    if (c.clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    launcher_tooltip(c.tooltip);
  }
  if (clicked) p2_memory_card_click(model, p, m, c);
}
}  // namespace

void draw_member_rows(LauncherModel* model, const LauncherTheme& theme, const LauncherNetplayProvider* p,
                      const SeatTable& table, int row, const SeatTable* tables, int table_count, float row_height,
                      bool am_host) {
  // seat is absolute, while row is the index within this table; the label shows row+1 after the
  // table's prefix.
  const int seat = table.first_seat + row;
  const bool taken = table.taken[row];
  const LauncherLobbyMember& m = table.members[row];
  void* ud = p->user_data;
  ImVec4 muted = color(theme.text_muted);
  // The per-row ID keeps the fixed "##member_row_drop" and "##member_drag_handle" IDs distinct
  // between rows.
  ImGui::PushID(seat);
  ImGui::TableNextRow(0, row_height < 42 ? 42 : row_height);
  ImGui::TableNextColumn();
  ImVec2 row_pos = ImGui::GetCursorPos();
  // A full-row selectable serves as the drop target. AllowItemOverlap plus resetting the cursor to
  // row_pos lets the drag handle sit on top of it.
  ImGui::Selectable("##member_row_drop", false,
                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, 42));
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kPayload)) {
      int from = 0;
      // The payload is the source row's seat int, set by SetDragDropPayload below.
      std::memcpy(&from, payload->Data, sizeof from);
      handle_seat_drop(model, p, from, seat, tables, table_count, am_host);
    }
    ImGui::EndDragDropTarget();
  }
  // A row can be dragged only when it is taken and either the host has move_member or it is the
  // player's own row and a seat or swap hook exists.
  bool active = taken && ((am_host && p->move_member) || (m.is_you && (p->request_seat || p->request_swap)));
  ImGui::SetCursorPos(row_pos);
  ImVec2 handle = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, 42));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (int i = 0; i < 3; ++i) {
    float y = handle.y + 17 + i * 4;
    draw->AddLine(ImVec2(handle.x + 7, y), ImVec2(handle.x + 21, y), color32(active ? theme.text_muted : theme.border),
                  1.5f);
  }
  if (active) {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource()) {
      ImGui::SetDragDropPayload(kPayload, &seat, sizeof seat);
      ImGui::Text("%s%d  %s  %s", table.prefix, row + 1, m.name,
                  vog_translate(m.is_host ? "Host" : table.spectators ? "Watching" : "Connected"));
      ImGui::EndDragDropSource();
    }
  }
  ImGui::TableNextColumn();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 12);
  ImGui::Text("%s%d", table.prefix, row + 1);
  ImGui::TableNextColumn();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 12);
  if (taken) {
    draw_country_flag(theme, m.country);
    char name[128];
    // Emoji in the name are swapped for glyphs into a 128-byte buffer before drawing.
    substitute_emoji_glyphs(m.name, name, sizeof name);
    ImGui::TextUnformatted(name);
    if (!m.is_you) draw_player_menu(model, theme, m.account_id, m.name, nullptr);
    // seat == 1 is the second player seat, P2. The card icon appears only there, in the player
    // table, in psx rooms with the offer hook.
    if (seat == 1 && !table.spectators && p->offer_memory_card && psx_room(model))
      draw_p2_memory_card(model, theme, p, m, taken, am_host);
  } else {
    ImGui::TextColored(muted, "%s", vog_translate(table.spectators ? "Open seat" : "Open slot"));
  }
  ImGui::TableNextColumn();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 12);
  if (taken) {
    const char* text = member_state_text(m, table.spectators);
    // Host and Connected are coloured ok, Watching muted, and every other state warn.
    bool good = !std::strcmp(text, "Host") || !std::strcmp(text, "Connected");
    ImGui::TextColored(good ? color(theme.ok) : !std::strcmp(text, "Watching") ? muted : color(theme.warn), "%s",
                       vog_translate(text));
    if (ImGui::IsItemHovered()) {
      // Branches run in order: not ready without a mods or files problem, then needed files, then
      // spectator, then BIOS details.
      if (!m.is_host && !table.spectators && !m.ready && !(m.mods_checked && (m.missing_mods || m.missing_files))) {
        launcher_tooltip(vog_translate("Has not selected their copy of the game yet."));
      } else if (!std::strcmp(text, "Needs files")) {
        // One byte larger than the member's field, so a full field still fits with its terminator
        // before resolve_mod_plan reads it.
        char plan[sizeof m.needed_files + 1];
        vog_str_copy(plan, sizeof plan, m.needed_files);
        ImGui::SetTooltip(vog_translate("Has to select: %s"), resolve_mod_plan(model, plan).c_str());
      } else if (table.spectators) {
        launcher_tooltip(vog_translate("Runs the match in sync. Its controllers do not reach the game."));
      } else if (m.has_bios_info) {
        ImGui::SetTooltip("BIOS: %s%s", m.uses_open_bios ? "OpenBIOS" : "SCPH-1001",
                          m.has_bios_dump ? "" : " (no SCPH dump)");
      }
    }
  } else {
    ImGui::TextColored(muted, "%s", vog_translate("Waiting"));
  }
  ImGui::TableNextColumn();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 12);
  // A dash for open seats, the player's own row, and negative (unknown) latency.
  if (!taken || m.is_you || m.latency_ms < 0) ImGui::TextColored(muted, "\xe2\x80\x94");
  else ImGui::Text("%d ms", m.latency_ms);
  ImGui::TableNextColumn();
  // Only the host can kick, and never the host's own row; kick_member is called with the absolute
  // seat.
  bool can_kick = taken && am_host && !m.is_host && p->kick_member;
  // The boot emoji when colour emoji can be drawn; a plain cross otherwise.
  char boot[16] = "X";
  if (vog_emoji_backend_available()) substitute_emoji_glyphs("\xf0\x9f\xa5\xbe", boot, sizeof boot);
  if (can_kick) {
    if (launcher_button((std::string(boot) + "##kick").c_str(), ImVec2(34, 34))) p->kick_member(ud, seat);
    if (ImGui::IsItemHovered()) launcher_tooltip(vog_translate("Kick player"));
  } else {
    ImGui::BeginDisabled();
    launcher_button((std::string(boot) + "##kick").c_str(), ImVec2(34, 34));
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      const char* why = !am_host ? "Only the host can kick"
                        : !taken ? (table.spectators ? "Open seat" : "Open slot")
                        : m.is_host ? "Cannot kick the host"
                                    : "Kick unavailable";
      launcher_tooltip(vog_translate(why));
    }
  }
  ImGui::PopID();
}

namespace {
void seat_table(LauncherModel* model, const LauncherTheme& theme, const LauncherNetplayProvider* p, const char* id,
                const SeatTable& table, int from, int to, const SeatTable* tables, int count, bool am_host) {
  // Draws rows from through to-1 of one table. All tables are passed on so a drop can land in
  // another table. Nothing is drawn if BeginTable fails.
  if (!ImGui::BeginTable(id, 6, ImGuiTableFlags_RowBg)) return;
  ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
  ImGui::TableSetupColumn(vog_translate("Slot"), ImGuiTableColumnFlags_WidthFixed, 40);
  ImGui::TableSetupColumn(vog_translate(table.spectators ? "Spectator" : "Player"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(vog_translate("Status"), ImGuiTableColumnFlags_WidthFixed, 100);
  ImGui::TableSetupColumn(vog_translate("Latency"), ImGuiTableColumnFlags_WidthFixed, 72);
  ImGui::TableSetupColumn(vog_translate("Kick"), ImGuiTableColumnFlags_WidthFixed, 56);
  ImGui::TableHeadersRow();
  for (int row = from; row < to; ++row) draw_member_rows(model, theme, p, table, row, tables, count, 42, am_host);
  ImGui::EndTable();
}

void draw_swap_request(const LauncherNetplayProvider* p, const LauncherLobbySnapshot& s, const LauncherTheme& theme) {
  NetplayUiState& ui = netplay_ui();
  void* ud = p->user_data;
  char* name = ui.swap_name;
  int& seat = ui.swap_seat;
  // Polled each frame. During the 30-second decline window, requests are refused automatically.
  // While the popup is open, a new request does not overwrite the name and seat on show.
  if (p->incoming_swap) {
    char asking[64] = {};
    int asked_seat = -1;
    if (p->incoming_swap(ud, asking, &asked_seat)) {
      if (ImGui::GetTime() < ui.swap_decline_until) {
        if (p->answer_swap) p->answer_swap(ud, 0);
      } else if (!ImGui::IsPopupOpen("Swap seats?")) {
        vog_str_copy(name, sizeof ui.swap_name, asking);
        seat = asked_seat;
        ImGui::OpenPopup("Swap seats?");
      }
    }
  }
  if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::Text(vog_translate("%s wants to swap seats with you."), name[0] ? name : vog_translate("Another player"));
  // Seats below spectator_base are player seats shown as P(seat+1); the rest are spectator places.
  // For example, with a base of 4, seat 5 shows as S2.
  if (seat >= 0) {
    if (s.spectator_places == 0 || seat < s.spectator_base)
      ImGui::TextColored(color(theme.text_muted), vog_translate("They are in P%d; you would move there."), seat + 1);
    else
      ImGui::TextColored(color(theme.text_muted),
                         vog_translate("They are watching from S%d; you would move there and they would take your seat."),
                         seat - s.spectator_base + 1);
  }
  ImGui::Separator();
  if (launcher_button(vog_translate("Swap"), ImVec2(120, 0))) {
    if (p->answer_swap) p->answer_swap(ud, 1);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Declining, or backing out of the popup, refuses the request and starts a 30-second window of
  // automatic refusals.
  if (launcher_button(vog_translate("Keep my seat"), ImVec2(140, 0)) || back_out_requested(true)) {
    if (p->answer_swap) p->answer_swap(ud, 0);
    ui.swap_decline_until = ImGui::GetTime() + 30.0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
}  // namespace

namespace {
// "Game ROM needed": opens by itself while the local game is not ready, unless
// the player chose "Later" or the file browser is up.
void draw_rom_prompt(LauncherModel* model, const LauncherTheme& theme, bool game_not_ready) {
  NetplayUiState& ui = netplay_ui();
  const char* id = "Game ROM needed";
  // Clearing "Later" once the game is ready lets the prompt open again the next time the game
  // stops being ready.
  if (!game_not_ready) ui.rom_prompt_later = false;
  // It is held back while the built-in file browser is open, so the prompt does not open over the
  // picker.
  bool want = game_not_ready && !ui.rom_prompt_later && !vog_builtin_browser().open;
  if (want && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Closes the popup on the frame the game becomes ready, even if the player did not press a
  // button.
  if (!game_not_ready) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const char* noun = model->file_noun && *model->file_noun ? model->file_noun : "ROM";
  const char* title = model->game_title && *model->game_title ? model->game_title : vog_translate("this game");
  launcher_push_wrap_width(520);
  ImGui::Text(vog_translate("Every player runs the match from their own copy of %s. Select your %s so the match can "
                            "start."),
              title, noun);
  if (model->file.selected && model->file.verdict == LAUNCHER_VERDICT_NOT_RECOGNIZED)
    ImGui::TextColored(color(theme.warn), vog_translate("%s is not a recognized copy of %s."), model->file.file_name,
                       title);
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  char label[96];
  std::snprintf(label, sizeof label, vog_translate("Select %s\xe2\x80\xa6"), noun);
  if (launcher_button(label, ImVec2(180, 0))) request_game_file_picker(model);
  ImGui::SameLine();
  if (launcher_button(vog_translate("Later"), ImVec2(120, 0)) || back_out_requested(true)) {
    ui.rom_prompt_later = true;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
}  // namespace

void draw_lobby_room(LauncherModel* model, const LauncherTheme& theme) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  void* ud = p->user_data;
  NetplayUiState& ui = netplay_ui();
  draw_display_choice(model);
  // Order matters: poll first, so the error, launch-pending flag and in_lobby state read below are
  // this frame's.
  if (p->poll) p->poll(ud);
  lobby_error_message(model, p);
  if (p->offer_memory_card && psx_room(model))
    p->offer_memory_card(ud, local_memory_card_available(model) ? 1 : 0, -1);
  if (p->set_game_ready) p->set_game_ready(ud, vog_file_ready_to_play(model) ? 1 : 0);
  if (p->launch_pending && p->launch_pending(ud)) netplay_launch_gate(model);
  // Without the in_lobby hook, the session's in_lan_lobby flag decides whether the room is still
  // shown.
  bool in_room = p->in_lobby ? p->in_lobby(ud) != 0 : ui.in_lan_lobby;
  if (!in_room) {
    ImGui::TextUnformatted(vog_translate("Leaving lobby\xe2\x80\xa6"));
    return;
  }
  LauncherLobbySnapshot s;
  build_lobby_snapshot(model, p, &s);
  ImVec4 muted = color(theme.text_muted);
  float width = ImGui::GetContentRegionAvail().x;
  // At 920 px or more, the seats take width-400 and the side panel takes 380 px at width-380,
  // leaving a 20 px gap. Narrower windows stack both at full width.
  bool side_by_side = width >= 920;
  ImVec2 top = ImGui::GetCursorPos();
  begin_transparent_child("lobby_seats", false, side_by_side ? 0 : ImGuiWindowFlags_AlwaysAutoResize,
                          ImVec2(side_by_side ? width - 400 : width, side_by_side ? 0 : 0));
  char seated[64];
  std::snprintf(seated, sizeof seated, vog_translate("  %d / %d seated"), s.seated, s.seat_count);
  draw_title_with_note("PLAYERS", theme.text_muted, seated);
  if (model->netplay_status[0]) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(color(theme.warn), "%s", vog_translate(model->netplay_status));
    ImGui::PopTextWrapPos();
  }
  ImGui::Separator();
  // Player seats start at 0 with prefix P; spectator seats start at spectator_base with prefix S.
  // With no spectator places, table_count is 1, so find_seat never looks at the spectator table.
  SeatTable tables[2] = {{s.seats, s.seat_taken, s.seat_count, 0, false, "P"},
                         {s.spectators, s.spectator_taken, s.spectator_places, s.spectator_base, true, "S"}};
  int table_count = s.spectator_places > 0 ? 2 : 1;
  if (s.spectator_places > 0 && !s.link_lobby) ImGui::TextUnformatted(vog_translate("Players"));
  // A linked lobby splits the player table: rows 0–1 are console A, and rows 2 up to
  // min(seat_count, 4) are console B. With seat_count 3, console B shows only row 2.
  if (!s.link_lobby) {
    seat_table(model, theme, p, "lobby_players", tables[0], 0, s.seat_count, tables, table_count, s.am_host);
  } else {
    ImGui::TextColored(color(theme.accent), "%s", vog_translate("DEV-Idav lobby"));
    ImGui::SameLine();
    ImGui::TextColored(muted, "%s", vog_translate(" \xe2\x80\x94 two linked consoles, 2 players each"));
    ImGui::TextUnformatted(vog_translate("Console A \xe2\x80\x94 Players 1 & 2"));
    seat_table(model, theme, p, "lobby_players_a", tables[0], 0, 2, tables, table_count, s.am_host);
    ImGui::Separator();
    ImGui::TextUnformatted(vog_translate("Console B \xe2\x80\x94 Players 3 & 4"));
    int end = s.seat_count < 4 ? s.seat_count : 4;
    seat_table(model, theme, p, "lobby_players_b", tables[0], 2, end, tables, table_count, s.am_host);
    // Bounds-checked test of seats 2 and 3; if neither is taken, the note about a standard
    // 2-player race is shown.
    bool b_taken = (s.seat_count > 2 && s.seat_taken[2]) || (s.seat_count > 3 && s.seat_taken[3]);
    if (!b_taken)
      ImGui::TextWrapped("%s", vog_translate("Console B is empty \xe2\x80\x94 the match will start as a standard "
                                             "2-player race."));
  }
  char note[256];
  if (p2_memory_card_note(model, p, s, note, sizeof note)) ImGui::TextWrapped("%s", note);
  bool warn = false;
  if (psx_room(model))
    if (const char* bios = bios_note(s, &warn)) {
      ImGui::PushTextWrapPos(0);
      ImGui::TextColored(color(warn ? theme.warn : theme.ok), "%s", vog_translate(bios));
      ImGui::PopTextWrapPos();
    }
  if (s.spectator_places > 0) {
    ImGui::Separator();
    ImGui::TextUnformatted(vog_translate("Spectators"));
    seat_table(model, theme, p, "lobby_spectators", tables[1], 0, s.spectator_places, tables, table_count, s.am_host);
    // Only the first spectator row that holds the host gets the note.
    for (int i = 0; i < s.spectator_places; ++i) {
      if (!s.spectator_taken[i] || !s.spectators[i].is_host) continue;
      ImGui::TextWrapped("%s", vog_translate(s.spectators[i].is_you
                                                 ? "You are hosting from the spectator table: you keep save states "
                                                   "and the host controls; your controller is not in the game."
                                                 : "The host is spectating and still runs the match."));
      break;
    }
  }
  // swap_status values: 1 is waiting for an answer; -1 is declined and waits for OK before
  // clearing; 2 is cleared at once without a message.
  int swap = p->swap_status ? p->swap_status(ud) : 0;
  if (swap == 1) {
    ImGui::TextUnformatted(vog_translate("Waiting for the other player to accept the seat swap\xe2\x80\xa6"));
  } else if (swap == -1) {
    ImGui::TextColored(color(theme.warn), "%s", vog_translate("That player kept their seat."));
    ImGui::SameLine();
    if (launcher_button("OK##swapres") && p->clear_swap_status) p->clear_swap_status(ud);
  } else if (swap == 2 && p->clear_swap_status) {
    p->clear_swap_status(ud);
  }
  double now = ImGui::GetTime();
  if (now < ui.swap_decline_until)
    ImGui::Text(vog_translate("Declining seat requests for another %d s."), int(ui.swap_decline_until - now) + 1);
  if (s.am_host && (p->move_member || p->kick_member))
    ImGui::TextColored(muted, "%s",
                       vog_translate(s.spectator_places == 0
                                         ? "Drag a row to move a player to another seat."
                                         : "Drag a row to move a player; drag between the tables to move somebody in "
                                           "or out of play."));
  end_transparent_child();
  if (side_by_side) ImGui::SetCursorPos(ImVec2(top.x + width - 380, top.y));
  begin_transparent_child("lobby_side", false, 0, ImVec2(side_by_side ? 380 : width, 0));
  // Chat needs all three hooks; without them, a notice is shown instead.
  if (p->lobby_chat_send && p->lobby_chat_count && p->lobby_chat_get) {
    LauncherChatSource source{ud, p->lobby_chat_send, p->lobby_chat_count, p->lobby_chat_get};
    draw_chat(model, theme, source, "lobby_chat", "CHAT", "Say hello \xe2\x80\x94 everyone in the room sees this.",
              "Message the lobby\xe2\x80\xa6", "Chat is not available in this room.", ui.room_chat_input,
              sizeof ui.room_chat_input, &ui.room_chat_serial, &ui.room_chat_refocus);
  } else {
    draw_section_title(vog_translate("CHAT"));
    ImGui::TextWrapped("%s", vog_translate("This build does not have lobby chat."));
  }
  end_transparent_child();
  // The three modals are called every frame whatever the layout, since each opens or closes itself
  // from state.
  draw_room_settings_modal(model, theme, s.am_host);
  draw_swap_request(p, s, theme);
  draw_rom_prompt(model, theme, s.game_not_ready);
}
