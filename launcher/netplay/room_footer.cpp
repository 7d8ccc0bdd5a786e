/*
 * Draws the footers under the lobby room and the lobby list, plus the Join Direct dialog, and
 * carries out their buttons through the netplay provider's hooks. The room footer reads a snapshot
 * of the room to decide whether the host's PLAY button is enabled and why not. start_room_match
 * derives input delay and prediction from the highest latency among other members before asking
 * the provider to start. Below 708 units the list footer collapses into one Actions menu. In
 * Online mode it shows the automatch state built by automatch_button. Mode and dialog flags live
 * in the shared netplay UI state, which leave_room resets.
 */
#include "launcher/netplay/room_footer.h"

#include <cstdio>
#include <cstring>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/netplay/automatch.h"
#include "launcher/netplay/host_lobby.h"
#include "launcher/netplay/lobby_list.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/lobby_snapshot.h"
#include "launcher/netplay/netplay_ports.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay/room_settings.h"
#include "launcher/toolkit/launcher_game_files.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"

namespace {
void status(LauncherModel* model, const char* text) {
  vog_str_copy(model->netplay_status, sizeof model->netplay_status, text);
}

}  // namespace

// Rollback uses latency bands: 60 ms gives 5, 150 gives 8, and 200 or more gives 10. Otherwise the
// delay is one frame per started 33 ms plus 3, capped at 20, and zero latency gives 4. For
// example, 70 ms gives 3 + 3 = 6, and 600 ms gives 19 started steps, so the cap of 20.
int auto_input_delay(int m, bool rollback) {
  if (rollback) return m < 50 ? 4 : m < 80 ? 5 : m < 120 ? 7 : m < 160 ? 8 : m < 200 ? 9 : 10;
  if (m <= 0) return 4;
  // ceil(m / 33) without the overflow of (m + 32) / 33 near INT_MAX.
  int u = m / 33 + (m % 33 != 0 ? 1 : 0);
  return u < 18 ? u + 3 : 20;
}

void start_room_match(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  void* ud = p->user_data;
  // The rollback choice is sent first, before the delay settings that depend on it.
  if (p->set_rollback) p->set_rollback(ud, model->rollback ? 1 : 0);
  int highest = 0;
  int count = p->member_count ? p->member_count(ud) : 0;
  for (int i = 0; i < count && p->get_member; ++i) {
    LauncherLobbyMember m;
    std::memset(&m, 0, sizeof m);
    // Only other members count, so a room with nobody else yields 0 and the lowest delay.
    if (p->get_member(ud, i, &m, 0) && !m.is_you && m.latency_ms > highest) highest = m.latency_ms;
  }
  NetplayUiState& ui = netplay_ui();
  // A delay the user set by hand is kept. Otherwise the derived value is stored in the model and
  // sent.
  if (!ui.manual_input_delay && p->set_input_delay) {
    model->input_delay = auto_input_delay(highest, model->rollback);
    p->set_input_delay(ud, model->input_delay);
  }
  if (model->rollback && !ui.manual_input_prediction && p->set_input_prediction) {
    // Prediction is the delay plus 4, or 6 for delays under 2, capped at 16. Delay 5 gives 9, and
    // delay 14 gives 16.
    int prediction = model->input_delay < 2 ? 6 : model->input_delay + 4;
    model->input_prediction = prediction > 16 ? 16 : prediction;
    p->set_input_prediction(ud, model->input_prediction);
  }
  // The start option is 1 when there is no probe or when the probe answers 0. Any other answer
  // sends 0.
  if (p->set_start_option) p->set_start_option(ud, !p->start_probe || p->start_probe(ud, 1) == 0 ? 1 : 0);
  // On success the status clears. If the provider reports a pending launch, netplay_launch_gate
  // takes over; otherwise a starting message shows.
  if (p->start_match && p->start_match(ud, &model->settings) == 0) {
    model->netplay_status[0] = 0;
    if (p->launch_pending && p->launch_pending(ud)) netplay_launch_gate(model);
    else status(model, "Starting match\xe2\x80\xa6");
  } else {
    status(model, "Could not start lobby (need at least two players, or server rejected start).");
  }
}

void leave_room(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  NetplayUiState& ui = netplay_ui();
  // Room-scoped flags and the player limit are cleared before the provider leaves, so the next
  // room starts fresh.
  ui.rom_prompt_later = false;
  ui.in_lan_lobby = false;
  ui.room_settings_open = ui.public_address_fetched = false;
  model->lobby_player_limit = 0;
  if (p && p->leave_lobby) p->leave_lobby(p->user_data);
  vog_model_set_view(model, LAUNCHER_VIEW_NETPLAY);
  model->lobby_list_entered = false;
}

void refresh_lobby_list(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  // Online mode hands off to refresh_server_lobbies. Other modes set list mode 1, ask the provider
  // for a rescan and mark the list entered. In both cases the selected row is dropped.
  if (netplay_ui().netplay_mode == 2) {
    refresh_server_lobbies(model);
  } else {
    if (p->set_list_mode) p->set_list_mode(p->user_data, 1);
    if (p->refresh_lobbies) p->refresh_lobbies(p->user_data);
    model->lobby_list_entered = true;
    model->netplay_status[0] = 0;
  }
  model->selected_lobby = -1;
}

void draw_room_footer(LauncherModel* model, const LauncherTheme& theme, float x, float y, float width, float) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  LauncherLobbySnapshot s;
  // One snapshot per frame feeds every decision below.
  build_lobby_snapshot(model, p, &s);
  ImGui::SetCursorPos(ImVec2(x, y));
  // Four colours are pushed for the red Leave button and popped together right after it.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  bool leave = launcher_button(vog_translate("Leave Lobby"), ImVec2(150, 46));
  ImGui::PopStyleColor(4);
  // Leaving returns at once, so the rest of the footer is not drawn for a room just left.
  if (leave) {
    leave_room(model);
    return;
  }
  ImGui::SetCursorPos(ImVec2(x + 160, y));
  if (launcher_button(vog_translate(s.am_host ? "Settings" : "Room Info"), ImVec2(130, 46))) open_room_settings(model);
  if (ImGui::IsItemHovered())
    launcher_tooltip(vog_translate(s.am_host ? "Room address, match settings, and the mod plan"
                                                    : "Room address and the settings the host chose"));
  if (s.am_host) {
    ImGui::SetCursorPos(ImVec2(x + width - 210, y));
    // The conditions are checked in order. With one seated player the waiting text wins even if
    // the game is also unselected. PLAY is enabled only when none applies.
    const char* why = s.seated < 2                 ? "Waiting for another player to join"
                      : s.game_not_ready           ? "Select your copy of the game first"
                      : s.missing_mods_count > 0   ? "Select the files this lobby's mods need first"
                      : s.not_ready_count > 0      ? "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"
                      : s.missing_files_count > 0  ? "Waiting for every player to select the files this lobby's mods need"
                                                   : nullptr;
    if (draw_footer_button("##lobby_play", "PLAY", why == nullptr, true, ImVec2(210, 46))) start_room_match(model);
    // AllowWhenDisabled lets the reason show while PLAY is disabled.
    if (why && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) launcher_tooltip(vog_translate(why));
  } else if (s.game_not_ready) {
    ImGui::SetCursorPos(ImVec2(x + width - 210, y));
    char label[96];
    // The label falls back to ROM when the model has no file noun. The ## suffix keeps the ID
    // fixed across languages and nouns.
    std::snprintf(label, sizeof label, "%s%s\xe2\x80\xa6##lobby_select_rom", vog_translate("Select "),
                  model->file_noun && *model->file_noun ? model->file_noun : "ROM");
    if (launcher_button(label, ImVec2(210, 46))) request_game_file_picker(model);
    if (ImGui::IsItemHovered())
      launcher_tooltip(vog_translate("The match cannot start until you select your copy of the game."));
  } else {
    const char* text = vog_translate("Waiting for the host to start\xe2\x80\xa6");
    // Right-aligned and centred in the 46-unit row. For example, text 200 wide in a 900 width
    // starts at x + 700.
    ImGui::SetCursorPos(ImVec2(x + width - ImGui::CalcTextSize(text).x, y + (46 - ImGui::GetTextLineHeight()) / 2));
    ImGui::TextColored(ImVec4(theme.text_muted.r, theme.text_muted.g, theme.text_muted.b, 1), "%s", text);
  }
}

namespace {
// The automatch button's state, label and tooltip, shared by the wide footer
// and the narrow one's menu.
struct AutomatchButton {
  const LauncherNetplayProvider* p;
  bool enabled;
  // 1 is read as queued, and 2 or 3 as a pending match offer.
  int state;
  int waiting;
  char label[80];
  const char* tip;
};

AutomatchButton automatch_button(const LauncherModel* model) {
  AutomatchButton b{};
  const LauncherNetplayProvider* p = b.p = netplay_provider(model);
  void* ud = p ? p->user_data : nullptr;
  bool has_query = p && p->automatch_available;
  // Support needs both the hook and a non-zero answer. A pending offer also disables the button
  // until it is answered.
  bool supported = has_query && p->automatch_available(ud);
  b.state = p && p->automatch_state ? p->automatch_state(ud) : 0;
  bool offer = b.state == 2 || b.state == 3;
  b.waiting = p && p->queue_waiting ? p->queue_waiting(ud) : 0;
  b.enabled = supported && !offer;
  char label[80];
  if (b.state == 1) {
    // p is non-null here, because state 1 can only come from the provider. The time shows as
    // minutes and two-digit seconds, so 75 seconds reads 1:15.
    int seconds = p->queue_seconds ? p->queue_seconds(ud) : 0;
    std::snprintf(label, sizeof label, "\xe2\x9a\xa1 %s %d:%02d", vog_translate("Queued"), seconds / 60, seconds % 60);
  } else {
    std::snprintf(label, sizeof label, "\xe2\x9a\xa1 %s", vog_translate("Automatch"));
  }
  substitute_emoji_glyphs(label, b.label, sizeof b.label);
  // The tooltip follows the order of the checks: no hook, a server without automatch, a pending
  // offer, queued (split by whether others wait), and otherwise ready.
  b.tip = !has_query    ? "This build has no automatch support yet"
          : !supported  ? "This lobby server does not offer automatch"
          : offer       ? "Answer the match offer to continue"
          : b.state == 1 ? (b.waiting < 1 ? "Nobody else is waiting yet - click to leave"
                                          : "Others are waiting in this queue - click to leave")
                         : "Queue for a match against anyone else waiting";
  return b;
}

void press_automatch(LauncherModel* model, const AutomatchButton& b) {
  const LauncherNetplayProvider* p = b.p;
  if (!p) return;
  // Pressing while queued leaves the queue. With more than one queue, the picker opens. Otherwise
  // join_automatch_queue is called with no queue named.
  if (b.state == 1) {
    if (p->leave_queue) p->leave_queue(p->user_data);
  } else if (p->queue_count && p->queue_count(p->user_data) > 1) {
    open_automatch_picker();
  } else {
    join_automatch_queue(model, nullptr);
  }
}

void open_join_direct() {
  NetplayUiState& ui = netplay_ui();
  ui.join_direct_open = true;
  // A stale error from an earlier attempt is cleared when the dialog opens.
  ui.direct_error[0] = 0;
}

// Below 708 units the actions share one menu behind "Actions".
void draw_narrow_lobby_list_footer(LauncherModel* model, bool lan) {
  if (launcher_button(vog_translate("Actions##np_footer"), ImVec2(160, 46))) ImGui::OpenPopup("##netplay_footer_menu");
  if (!ImGui::BeginPopup("##netplay_footer_menu")) return;
  // A fixed 220 by 168 child scrolls the items if they outgrow it.
  imgui_compat_begin_child("##np_footer_scroll", ImVec2(220, 168), false, 0);
  bool chosen = false;
  if (ImGui::MenuItem(vog_translate("Host Lobby"))) {
    begin_host_lobby(model);
    chosen = true;
  }
  if (ImGui::MenuItem(vog_translate("Network Settings"))) {
    open_network_settings(model);
    chosen = true;
  }
  if (ImGui::MenuItem(vog_translate("Refresh"))) {
    refresh_lobby_list(model);
    chosen = true;
  }
  if (ImGui::IsItemHovered())
    launcher_tooltip(vog_translate("Reload server lobbies and rescan LAN/Direct IP"));
  if (lan) {
    if (ImGui::MenuItem(vog_translate("Join Direct"))) {
      open_join_direct();
      chosen = true;
    }
  } else {
    AutomatchButton b = automatch_button(model);
    if (ImGui::MenuItem(b.label, nullptr, false, b.enabled)) {
      press_automatch(model, b);
      chosen = true;
    }
  }
  ImGui::EndChild();
  // The popup closes only after a choice, and only once the child has ended.
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
}  // namespace

void draw_lobby_list_footer(LauncherModel* model, const LauncherTheme& theme) {
  float x = ImGui::GetCursorPosX(), y = ImGui::GetCursorPosY();
  float width = ImGui::GetContentRegionAvail().x;
  bool lan = netplay_ui().netplay_mode != 2;
  // In the wide row the left buttons end at x + 500 and the right one needs 190, so 708 leaves 18
  // units between them.
  if (width < 708) {
    draw_narrow_lobby_list_footer(model, lan);
    return;
  }
  if (draw_footer_button("##np_host", "Host Lobby", true, false, ImVec2(190, 46))) begin_host_lobby(model);
  ImGui::SetCursorPos(ImVec2(x + 200, y));
  if (launcher_button(vog_translate("Network Settings"), ImVec2(170, 46))) open_network_settings(model);
  ImGui::SetCursorPos(ImVec2(x + 380, y));
  if (launcher_button(vog_translate("Refresh"), ImVec2(120, 46))) refresh_lobby_list(model);
  if (ImGui::IsItemHovered())
    launcher_tooltip(vog_translate("Reload server lobbies and rescan LAN/Direct IP"));
  // The right-hand button is aligned to the row's right edge.
  ImGui::SetCursorPos(ImVec2(x + width - 190, y));
  if (lan) {
    if (launcher_button(vog_translate("Join Direct"), ImVec2(190, 46))) open_join_direct();
    return;
  }
  // Online: the automatch button.
  AutomatchButton b = automatch_button(model);
  if (draw_footer_button("##np_automatch", b.label, b.enabled, false, ImVec2(190, 46))) press_automatch(model, b);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) launcher_tooltip(vog_translate(b.tip));
  // While queued, the waiting count is centred under the 190-wide button, 95 units in from the
  // right edge, at y + 48.
  if (b.state == 1) {
    char text[32];
    std::snprintf(text, sizeof text, vog_translate("%d waiting"), b.waiting);
    ImGui::SetCursorPos(ImVec2(x + width - 95 - ImGui::CalcTextSize(text).x / 2, y + 48));
    ImGui::TextColored(ImVec4(theme.text_muted.r, theme.text_muted.g, theme.text_muted.b, 1), "%s", text);
  }
}

void draw_join_direct_modal(LauncherModel* model, const LauncherTheme& theme) {
  NetplayUiState& ui = netplay_ui();
  const char* id = "Join Direct";
  // The dialog opens from the shared flag once modals are allowed, and stays open until Cancel,
  // back or a successful join clears that flag.
  if (ui.join_direct_open && !ImGui::IsPopupOpen(id) && netplay_modal_may_open(model)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  launcher_push_wrap_width(440);
  ImGui::TextUnformatted(vog_translate(
      "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xe2\x80\x94 hosts "
      "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting room "
      "open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host PC. "
      "Online (Vorn) lobbies: join from the server list instead."));
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  ImGui::TextUnformatted(vog_translate("Host IP"));
  launcher_item_width(280);
  vog_input_text("##direct_host", nullptr, ui.direct_host, sizeof ui.direct_host);
  ImGui::TextUnformatted(vog_translate("Port"));
  launcher_item_width(160);
  draw_port_field("##direct_port", ui.direct_port, sizeof ui.direct_port);
  ImGui::TextUnformatted(vog_translate("Password (optional)"));
  launcher_item_width(280);
  vog_input_text("##direct_password", nullptr, ui.direct_password, sizeof ui.direct_password, ImGuiInputTextFlags_Password);
  ImGui::Separator();
  if (ui.direct_error[0])
    ImGui::TextColored(ImVec4(theme.warn.r, theme.warn.g, theme.warn.b, 1), "%s", vog_translate(ui.direct_error));
  if (launcher_button(vog_translate("Cancel"), ImVec2(120, 0)) || back_out_requested(true)) {
    ui.join_direct_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Join stays disabled until a host is typed and the port text is valid, such as 7777 but not
  // empty text or 70000.
  ImGui::BeginDisabled(!ui.direct_host[0] || !port_text_is_valid(ui.direct_port));
  if (launcher_button(vog_translate("Join Direct"), ImVec2(140, 0))) {
    int rc = join_direct(model, ui.direct_host, ui.direct_port, ui.direct_password);
    // The result code picks the message. 0 closes the dialog, -2 and -3 have their own texts, and
    // -100 reuses whatever the model's status holds. Any other failure gets a general text, which
    // is stored and translated when drawn.
    const char* text = rc == 0    ? nullptr
                       : rc == -2 ? "Incorrect password."
                       : rc == -3 ? "No response from that IP:port. Check the host is in the LAN waiting room, UDP "
                                    "is forwarded, and the firewall allows the game port."
                       : rc == -100 ? model->netplay_status
                                    : "Could not join (lobby full, already started, or game/version mismatch).";
    if (!text) {
      ui.direct_error[0] = 0;
      ui.join_direct_open = false;
      ImGui::CloseCurrentPopup();
    } else {
      vog_str_copy(ui.direct_error, sizeof ui.direct_error, text);
    }
  }
  ImGui::EndDisabled();
  ImGui::EndPopup();
}
