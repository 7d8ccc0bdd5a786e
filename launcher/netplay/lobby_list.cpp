/*
 * Draws the netplay lobby browser, which is a server or local lobby table with an optional
 * online-players column and server chat, together with the password and network-settings modals
 * and the join actions behind them. Every call goes through the LauncherNetplayProvider function
 * table, and its optional callbacks are null-checked before use. State that lasts across frames
 * sits in NetplayUiState (netplay_ui()) and in model fields such as selected_lobby,
 * netplay_status, lobby_list_entered and chosen_address. A locked lobby does not join at once:
 * join_selected_lobby raises password_prompt, draw_join_lobby_modal opens on it, and the modal
 * calls join_selected_with_password; each successful join ends in joined().
 */
#include "launcher/netplay/lobby_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/readiness.h"
#include "launcher/netplay/automatch.h"
#include "launcher/netplay/launcher_moderation.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/netplay_account.h"
#include "launcher/netplay/netplay_ports.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"

namespace {
const char kConnecting[] = "Connecting to lobby server\xe2\x80\xa6";



// Other functions pass netplay_status through vog_translate when they show it, so every text given
// here acts as a translation key.
void status(LauncherModel* model, const char* text) {
  vog_str_copy(model->netplay_status, sizeof model->netplay_status, text);
}

// Used to spot "lan:" lobby ids and to tell whether the current status is still a "Connecting…"
// message.
bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A provider that has no is_connected callback counts as never connected.
bool connected(const LauncherNetplayProvider* p) { return p->is_connected && p->is_connected(p->user_data); }

// After a successful join: the room kind and its player limit.
void joined(LauncherModel* model, const char* id, int max_players) {
  NetplayUiState& ui = netplay_ui();
  bool lan = starts_with(id, "lan:");
  ui.in_lan_lobby = lan;
  vog_str_copy(ui.lan_lobby_address, sizeof ui.lan_lobby_address, lan ? id + 4 : "");
  // A lobby record's own limit is used only when it is above 1; join_direct passes 0, so it falls
  // back to the default limit for that room kind.
  model->lobby_player_limit = max_players > 1 ? max_players : vog_netplay_player_limit(model, lan);
}

// Maps a join_lobby result to status text (-3 means no LAN lobby at that address, any other
// nonzero value a generic failure) and returns rc unchanged so the caller can test for 0.
int join_result_text(LauncherModel* model, int rc) {
  if (rc == -3) status(model, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
  else if (rc != 0) status(model, "Could not join lobby.");
  return rc;
}

void draw_lobby_row(LauncherModel* model, const LauncherTheme& theme, int index, const LauncherLobbyInfo& info) {
  // The row index scopes the "##lobby_row" selectable and the Join button, so rows with the same
  // labels do not clash.
  ImGui::PushID(index);
  ImGui::TableNextRow(0, 32);
  ImGui::TableNextColumn();
  // The selectable spans the whole row and allows overlap, so the Join button drawn in the last
  // column still takes its own clicks; a double-click on the row joins at once.
  if (ImGui::Selectable("##lobby_row", model->selected_lobby == index,
                        ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                            ImGuiSelectableFlags_AllowDoubleClick,
                        ImVec2(0, 32))) {
    model->selected_lobby = index;
    // Changing the selection clears any status left by an earlier action.
    model->netplay_status[0] = 0;
    if (ImGui::IsMouseDoubleClicked(0)) join_selected_lobby(model);
  }
  ImGui::SameLine();
  draw_country_flag(theme, info.country);
  // The tag appended to the name depends on info.type and info.locked: type 1 adds an extra tag,
  // and locked adds "[locked]" in either case.
  const char* suffix = info.type == 1 ? (info.locked ? "  [DEV-Idav] [locked]" : "  [DEV-Idav]")
                                      : (info.locked ? "  [locked]" : "");
  ImGui::Text("%s%s", info.name[0] ? info.name : vog_translate("Unnamed lobby"), suffix);
  ImGui::TableNextColumn();
  ImGui::Text("%d/%d", info.players, info.max_players);
  ImGui::TableNextColumn();
  if (info.spectators_allowed && info.max_spectators > 0)
    ImGui::Text("%d/%d", info.spectators, info.max_spectators);
  else
    ImGui::TextColored(ImVec4(theme.text_muted.r, theme.text_muted.g, theme.text_muted.b, theme.text_muted.a), "%s",
                       vog_translate("No"));
  ImGui::TableNextColumn();
  ImVec4 muted(theme.text_muted.r, theme.text_muted.g, theme.text_muted.b, theme.text_muted.a);
  // A negative latency means unknown and is shown as a muted glyph; an estimated value is shown
  // muted with a "~" prefix.
  if (info.latency_ms < 0) ImGui::TextColored(muted, "\xe2\x80\x94");
  else if (info.latency_estimated) ImGui::TextColored(muted, "~%d ms", info.latency_ms);
  else ImGui::Text("%d ms", info.latency_ms);
  ImGui::TableNextColumn();
  float column = ImGui::GetContentRegionAvail().x;
  // Centres the 64-pixel Join button; in an 80-pixel column the cursor moves right by (80 - 64) /
  // 2 = 8.
  if (column > 64) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (column - 64) / 2);
  ImGui::BeginDisabled(!vog_netplay_game_ready(model));
  if (launcher_button(vog_translate("Join"), ImVec2(64, 24))) {
    // The selection is set first because join_selected_lobby reads model->selected_lobby to fetch
    // the record again.
    model->selected_lobby = index;
    model->netplay_status[0] = 0;
    join_selected_lobby(model);
  }
  ImGui::EndDisabled();
  ImGui::PopID();
}

void draw_online_players(LauncherModel* model, const LauncherTheme& theme, const LauncherNetplayProvider* p) {
  ImVec4 muted(theme.text_muted.r, theme.text_muted.g, theme.text_muted.b, theme.text_muted.a);
  // The header shows the provider's raw count, but the table may hold fewer rows: records the
  // provider refuses and blocked players are skipped.
  int count = p->online_count(p->user_data);
  char shown[16];
  std::snprintf(shown, sizeof shown, "  %d", count);
  draw_title_with_note("PLAYERS ONLINE", theme.text, shown);
  if (ImGui::IsItemHovered()) launcher_tooltip(vog_translate("Players on the lobby server for this game."));
  if (count < 1) {
    ImGui::TextColored(muted, "%s", vog_translate("Nobody else is online for this game."));
    return;
  }
  if (!ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg)) return;
  ImGui::TableSetupColumn(vog_translate("Player"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(vog_translate("Where"), ImGuiTableColumnFlags_WidthFixed, 72);
  for (int i = 0; i < count; ++i) {
    LauncherOnlinePlayer player;
    std::memset(&player, 0, sizeof player);
    if (!p->get_online_player(p->user_data, i, &player, 0)) continue;
    // Provider records are fixed-size char arrays, so each one is NUL-terminated here before it is
    // used as a C string.
    player.name[sizeof player.name - 1] = 0;
    player.lobby_name[sizeof player.lobby_name - 1] = 0;
    player.account_id[sizeof player.account_id - 1] = 0;
    // Blocked players vanish from the list, ignored players stay with an "(ignored)" tag, and the
    // local player's own row is never filtered.
    if (!player.is_you && vog_moderation_is_blocked(player.account_id)) continue;
    ImGui::PushID(i);
    ImGui::TableNextRow(0, 26);
    ImGui::TableNextColumn();
    draw_country_flag(theme, player.country);
    char name[128];
    substitute_emoji_glyphs(player.name[0] ? player.name : vog_translate("Player"), name, sizeof name);
    if (player.is_you) {
      ImGui::TextColored(ImVec4(theme.accent_text.r, theme.accent_text.g, theme.accent_text.b, 1), "%s", name);
      ImGui::SameLine();
      ImGui::TextColored(muted, "%s", vog_translate("(you)"));
    } else {
      ImGui::TextUnformatted(name);
      // Gets the account id and the name as received, not the emoji-substituted copy drawn just
      // above.
      draw_player_menu(model, theme, player.account_id, player.name, nullptr);
      if (vog_moderation_is_hidden(player.account_id)) {
        ImGui::SameLine();
        ImGui::TextColored(muted, "%s", vog_translate("(ignored)"));
      }
    }
    ImGui::TableNextColumn();
    if (player.in_lobby) {
      if (player.hosting)
        ImGui::TextColored(ImVec4(theme.ok.r, theme.ok.g, theme.ok.b, 1), "%s", vog_translate("Hosting"));
      else
        ImGui::TextUnformatted(vog_translate("In lobby"));
      // The lobby name appears only as a tooltip over the "Hosting" or "In lobby" text, and only
      // when one was reported.
      if (player.lobby_name[0] && ImGui::IsItemHovered()) {
        char lobby[128];
        substitute_emoji_glyphs(player.lobby_name, lobby, sizeof lobby);
        launcher_tooltip(lobby);
      }
    } else {
      ImGui::TextColored(muted, "%s", vog_translate("Browsing"));
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}
}  // namespace

// Pushes the display name, starts a connection if none is up or in progress, requests a refresh
// either way and marks the list as entered so draw_lobby_list does not repeat this. The
// "Connecting" status it sets is later cleared or replaced by draw_lobby_list.
void refresh_server_lobbies(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  void* ud = p->user_data;
  if (p->set_display_name && model->settings.player_name[0]) p->set_display_name(ud, model->settings.player_name);
  bool is_connected = connected(p);
  bool connecting = p->is_connecting && p->is_connecting(ud);
  // Checking is_connecting first keeps a connection attempt already in progress from being started
  // again.
  if (!connecting && p->connect && !is_connected) p->connect(ud);
  if (p->refresh_lobbies) p->refresh_lobbies(ud);
  model->lobby_list_entered = true;
  if (!is_connected) status(model, kConnecting);
}

void refresh_local_addresses(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  NetplayUiState& ui = netplay_ui();
  ui.local_address_count = 0;
  // Asks for at most 8 addresses and stops at the first index the provider refuses; empty and
  // duplicate addresses are skipped.
  for (int i = 0; i < 8 && p->get_local_address; ++i) {
    LauncherLocalAddress a;
    std::memset(&a, 0, sizeof a);
    if (!p->get_local_address(p->user_data, i, &a, 0)) break;
    a.address[sizeof a.address - 1] = 0;
    a.label[sizeof a.label - 1] = 0;
    if (!a.address[0]) continue;
    bool seen = false;
    for (int j = 0; j < ui.local_address_count; ++j) seen |= !std::strcmp(ui.local_addresses[j].address, a.address);
    if (!seen) ui.local_addresses[ui.local_address_count++] = a;
  }
  // When no address was listed, the single-address callback is the fallback and its result is
  // labelled "Local network".
  if (ui.local_address_count == 0 && p->local_address) {
    char buffer[64] = {};
    if (p->local_address(p->user_data, buffer, 64, 0) && buffer[0]) {
      LauncherLocalAddress& a = ui.local_addresses[ui.local_address_count++];
      std::memset(&a, 0, sizeof a);
      vog_str_copy(a.address, sizeof a.address, buffer);
      vog_str_copy(a.label, sizeof a.label, "Local network");
    }
  }
  // With no address at all, the preferred address becomes "Unavailable" and chosen_address is left
  // as it was.
  if (ui.local_address_count == 0) {
    vog_str_copy(ui.preferred_address, sizeof ui.preferred_address, "Unavailable");
    return;
  }
  // Keeps the user's chosen address, or else the previous preferred one, as long as it is still
  // listed; otherwise the first listed address wins, for example after a network adapter change.
  char keep[64];
  vog_str_copy(keep, sizeof keep, model->chosen_address[0] ? model->chosen_address : ui.preferred_address);
  bool listed = false;
  for (int j = 0; j < ui.local_address_count; ++j) listed |= !std::strcmp(ui.local_addresses[j].address, keep);
  if (!listed) vog_str_copy(keep, sizeof keep, ui.local_addresses[0].address);
  vog_str_copy(ui.preferred_address, sizeof ui.preferred_address, keep);
  vog_str_copy(model->chosen_address, sizeof model->chosen_address, keep);
}

void push_blocked_ids(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p || !p->set_blocked_ids) return;
  // Sized from the list itself, so the matchmaker never gets a cut list.
  std::string ids(vog_moderation_blocked_ids(nullptr, 0) + 1, '\0');
  vog_moderation_blocked_ids(ids.data(), ids.size());
  // Trims the trailing NUL so the comparison with blocked_sent below is between equal-length text.
  ids.resize(std::strlen(ids.c_str()));
  NetplayUiState& ui = netplay_ui();
  // While disconnected, the last-sent record is forgotten so the full list goes out again after
  // reconnecting.
  if (!connected(p)) {
    ui.blocked_was_sent = false;
    return;
  }
  // draw_lobby_list calls this every frame, so the provider is called only when the list differs
  // from what was last sent.
  if (ui.blocked_was_sent && ids == ui.blocked_sent) return;
  ui.blocked_sent = ids;
  ui.blocked_was_sent = true;
  p->set_blocked_ids(p->user_data, ids.c_str());
}

void join_selected_lobby(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  // -1 means no selection; draw_lobby_list sets it to -1 when the list is entered.
  if (model->selected_lobby < 0) {
    status(model, "Select a lobby from the server list.");
    return;
  }
  LauncherLobbyInfo info;
  std::memset(&info, 0, sizeof info);
  if (!p->get_lobby || !p->get_lobby(p->user_data, model->selected_lobby, &info, 0)) {
    status(model, "Selected lobby is no longer available.");
    return;
  }
  info.id[sizeof info.id - 1] = 0;
  NetplayUiState& ui = netplay_ui();
  // A locked lobby is not joined here; the flag makes draw_join_lobby_modal open, and the old
  // password is cleared first.
  if (info.locked) {
    ui.join_password[0] = 0;
    ui.password_prompt = true;
    return;
  }
  if (!p->join_lobby) return;
  char bind[32];
  // A nonzero result means no local bind address could be found, and the join is abandoned before
  // the provider is called.
  if (vog_net_default_host_address(bind, sizeof bind) != 0) {
    status(model, "No free UDP port near 7778. Try again.");
    return;
  }
  // Unlocked lobbies are joined with an empty password, and the player limit comes from the listed
  // record.
  if (join_result_text(model, p->join_lobby(p->user_data, &info, "", bind)) == 0)
    joined(model, info.id, info.max_players);
}

// Returns -100 when it stops before calling join_lobby (no provider, address too long, no bind
// port), and otherwise returns the provider's result.
int join_direct(LauncherModel* model, const char* host, const char* port, const char* password) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p || !p->join_lobby) return -100;
  // The provider reads the leading id text of a lobby record; a zeroed record
  // of that type carries the address, and one that does not fit is refused.
  LauncherLobbyInfo info;
  std::memset(&info, 0, sizeof info);
  int n = std::snprintf(info.id, sizeof info.id, "lan:%s:%s", host ? host : "", port ? port : "");
  if (n < 0 || static_cast<size_t>(n) >= sizeof info.id) {
    status(model, "That address is too long.");
    return -100;
  }
  char bind[32];
  if (vog_net_default_host_address(bind, sizeof bind) != 0) {
    status(model, "No free UDP port near 7778. Try again.");
    return -100;
  }
  int rc = p->join_lobby(p->user_data, &info, password ? password : "", bind);
  // Passing 0 makes joined() use the default LAN player limit.
  if (rc == 0) joined(model, info.id, 0);
  return rc;
}

// Fetches the record again by index because the list may have changed while the prompt was open.
// Returns -100 when it stops itself, with status set except when the provider lacks the needed
// callbacks.
int join_selected_with_password(LauncherModel* model, const char* password) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p || !p->get_lobby || !p->join_lobby) return -100;
  LauncherLobbyInfo info;
  std::memset(&info, 0, sizeof info);
  if (!p->get_lobby(p->user_data, model->selected_lobby, &info, 0)) {
    status(model, "Selected lobby is no longer available.");
    return -100;
  }
  info.id[sizeof info.id - 1] = 0;
  char bind[32];
  if (vog_net_default_host_address(bind, sizeof bind) != 0) {
    status(model, "No free UDP port near 7778. Try again.");
    return -100;
  }
  int rc = p->join_lobby(p->user_data, &info, password ? password : "", bind);
  if (rc == 0) joined(model, info.id, info.max_players);
  return rc;
}

void draw_join_lobby_modal(LauncherModel* model, const LauncherTheme& theme) {
  NetplayUiState& ui = netplay_ui();
  const char* id = "Join Lobby";
  // The popup is opened from the flag only when it is not already open and netplay_modal_may_open
  // allows it.
  if (ui.password_prompt && !ImGui::IsPopupOpen(id) && netplay_modal_may_open(model)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(vog_translate("Password"));
  launcher_item_width(320);
  vog_input_text("##join_password", nullptr, ui.join_password, sizeof ui.join_password, ImGuiInputTextFlags_Password);
  if (model->netplay_status[0])
    ImGui::TextColored(ImVec4(theme.warn.r, theme.warn.g, theme.warn.b, 1), "%s", vog_translate(model->netplay_status));
  // Cancel or a back-out request closes the modal and clears password_prompt, so it does not
  // reopen on the next frame.
  bool close = launcher_button(vog_translate("Cancel"), ImVec2(120, 0)) || back_out_requested(true);
  ImGui::SameLine();
  if (launcher_button(vog_translate("Join"), ImVec2(120, 0))) {
    int rc = join_selected_with_password(model, ui.join_password);
    if (rc == 0) {
      model->netplay_status[0] = 0;
      close = true;
    } else if (rc != -100) {
      status(model, rc == -2 ? "Incorrect password." : rc == -3 ? "No LAN/Direct IP lobby at that address."
                                                                : "Could not join lobby.");
    }
  }
  if (close) {
    ui.password_prompt = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Loads the provider's current URL into the editable buffer before the modal opens.
void open_network_settings(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  const char* url = p && p->current_lobby_url ? p->current_lobby_url(p->user_data) : nullptr;
  vog_str_copy(model->lobby_server_url, sizeof model->lobby_server_url, url);
  netplay_ui().network_settings_open = true;
}

void draw_network_settings_modal(LauncherModel* model, const LauncherTheme& theme) {
  const char* id = "Network Settings";
  if (netplay_ui().network_settings_open && !ImGui::IsPopupOpen(id) && netplay_modal_may_open(model))
    ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextColored(ImVec4(theme.text_muted.r, theme.text_muted.g, theme.text_muted.b, 1), "%s",
                     vog_translate("Lobby server URL"));
  launcher_item_width(440);
  bool enter = vog_input_text("##lobby_server_url", nullptr, model->lobby_server_url, sizeof model->lobby_server_url,
                                ImGuiInputTextFlags_EnterReturnsTrue);
  const LauncherNetplayProvider* p = netplay_provider(model);
  bool close = false;
  if (launcher_button(vog_translate("Cancel"), ImVec2(120, 0)) || back_out_requested(true)) {
    // Cancel reloads the provider's URL, which throws away any unsaved edits in the buffer.
    const char* url = p && p->current_lobby_url ? p->current_lobby_url(p->user_data) : nullptr;
    vog_str_copy(model->lobby_server_url, sizeof model->lobby_server_url, url);
    close = true;
  }
  ImGui::SameLine();
  // An empty URL disables Save and also makes Enter do nothing.
  bool empty = !model->lobby_server_url[0];
  ImGui::BeginDisabled(empty);
  bool save = launcher_button(vog_translate("Save"), ImVec2(120, 0));
  ImGui::EndDisabled();
  if ((save || enter) && !empty) {
    // The URL is applied to the provider, saved, and then followed by a refresh, which connects if
    // no connection is up.
    if (p && p->set_lobby_url) p->set_lobby_url(p->user_data, model->lobby_server_url);
    save_network_settings(model);
    refresh_server_lobbies(model);
    close = true;
  }
  if (close) {
    netplay_ui().network_settings_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_lobby_list(LauncherModel* model, const LauncherTheme& theme) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  void* ud = p->user_data;
  NetplayUiState& ui = netplay_ui();
  // Mode 2 is the online server list, which requires sign-in state 2; any other state redirects to
  // the sign-in view. Other modes use the local list (list mode 1).
  bool online = ui.netplay_mode == 2;
  if (online && !(p->sign_in_state && p->sign_in_state(ud) == 2)) {
    vog_model_set_view(model, LAUNCHER_VIEW_SIGN_IN);
    return;
  }
  draw_display_choice(model);
  // Once a session: the settings file and the two list options.
  if (!ui.network_settings_read) {
    ui.network_settings_read = true;
    read_network_settings(model);
    if (p->list_option_b) p->list_option_b(ud, 1);
    if (p->list_option_a) p->list_option_a(ud, 1);
    refresh_local_addresses(model);
  }
  // name_editor_auto makes the automatic name prompt appear only once, even if the user closes it
  // without choosing a name.
  if (!netplay_display_name(model)[0] && !ui.name_editor_open && !ui.name_editor_auto) {
    ui.name_editor_auto = true;
    open_player_name_editor(model);
  }
  // lobby_list_entered stays false until the first frame on this list. The online path hands off
  // to refresh_server_lobbies, and the local path sets list mode 1, refreshes and clears the
  // status itself.
  if (!model->lobby_list_entered) {
    if (online) {
      refresh_server_lobbies(model);
    } else {
      if (p->set_list_mode) p->set_list_mode(ud, 1);
      if (p->refresh_lobbies) p->refresh_lobbies(ud);
      model->lobby_list_entered = true;
      model->netplay_status[0] = 0;
    }
    model->selected_lobby = -1;
  }
  if (p->poll) p->poll(ud);
  lobby_error_message(model, p);
  if (p->launch_pending && p->launch_pending(ud)) netplay_launch_gate(model);
  if (connected(p)) {
    if (p->is_connecting) p->is_connecting(ud);
    // Once connected, a leftover "Connecting" status is cleared; if a connection attempt ended
    // without connecting, that status becomes a failure message instead.
    if (starts_with(model->netplay_status, "Connecting")) model->netplay_status[0] = 0;
  } else if ((!p->is_connecting || !p->is_connecting(ud)) && model->lobby_list_entered &&
             starts_with(model->netplay_status, "Connecting")) {
    status(model, "Could not reach lobby server.");
  }

  ImVec2 avail = ImGui::GetContentRegionAvail();
  // The players column needs online mode, both player callbacks and at least 880 pixels, and takes
  // 300 pixels plus a 20-pixel gap. For example, avail.x 1000 leaves 680 for lobbies.
  bool players_column = online && p->online_count && p->get_online_player && avail.x >= 880;
  bool chat = online && p->server_chat_send && p->server_chat_count && p->server_chat_get && connected(p);
  float lobbies_w = players_column ? avail.x - 300 - 20 : avail.x;
  float lobbies_h = avail.y;
  float chat_h = 230;
  // Chat gets 230 pixels below the lobbies only when the height exceeds 430. With avail.y 700 and
  // ItemSpacing.y 4, spacing is 8, raised to 10, so lobbies_h = 700 - (230 + 10 + 2) = 458.
  if (chat && avail.y > 430) {
    float spacing = ImGui::GetStyle().ItemSpacing.y * 2;
    lobbies_h = avail.y - (chat_h + (spacing < 10 ? 10 : spacing) + 2);
  }
  ImVec2 top = ImGui::GetCursorPos();
  begin_transparent_child("netplay_lobbies", false, 0, ImVec2(lobbies_w, lobbies_h));
  draw_section_title(vog_translate("LOBBIES"));
  if (model->netplay_status[0])
    ImGui::TextColored(ImVec4(theme.warn.r, theme.warn.g, theme.warn.b, 1), "%s", vog_translate(model->netplay_status));
  ImGui::Separator();
  // Called every frame; push_blocked_ids sends the list only when it has changed.
  push_blocked_ids(model);
  // The list mode is set every frame to match the current mode, before lobby_count is read.
  if (p->set_list_mode) p->set_list_mode(ud, online ? 2 : 1);
  int count = p->lobby_count ? p->lobby_count(ud) : 0;
  if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn(vog_translate("Lobby"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(vog_translate("Players"), ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn(vog_translate("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82);
    ImGui::TableSetupColumn(vog_translate("Latency"), ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn(vog_translate("Join"), ImGuiTableColumnFlags_WidthFixed, 80);
    ImGui::TableHeadersRow();
    if (count < 1) {
      ImGui::TableNextRow(0, 32);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(vog_translate("No lobbies yet - host one."));
    }
    // The row index doubles as the selection index, which the join functions later pass back to
    // get_lobby.
    for (int i = 0; i < count && p->get_lobby; ++i) {
      LauncherLobbyInfo info;
      std::memset(&info, 0, sizeof info);
      if (!p->get_lobby(ud, i, &info, 0)) continue;
      info.name[sizeof info.name - 1] = 0;
      info.country[sizeof info.country - 1] = 0;
      draw_lobby_row(model, theme, i, info);
    }
    ImGui::EndTable();
  }
  end_transparent_child();
  if (players_column) {
    // The players column starts at the same top as the lobbies; afterwards the cursor moves below
    // both so the chat spans the full width.
    ImGui::SetCursorPos(ImVec2(top.x + lobbies_w + 20, top.y));
    begin_transparent_child("netplay_online", false, 0, ImVec2(300, lobbies_h));
    draw_online_players(model, theme, p);
    end_transparent_child();
    ImGui::SetCursorPos(ImVec2(top.x, top.y + lobbies_h + ImGui::GetStyle().ItemSpacing.y));
  }
  if (chat) {
    begin_transparent_child("netplay_server_chat", false, 0, ImVec2(avail.x, chat_h));
    // The chat is wired to the server chat callbacks; its input, serial and refocus state live in
    // NetplayUiState so they last across frames.
    LauncherChatSource source{ud, p->server_chat_send, p->server_chat_count, p->server_chat_get};
    draw_chat(model, theme, source, "server_chat", "SERVER CHAT",
              "Everyone online for this game sees this \xe2\x80\x94 no history, only what is said while you are here.",
              "Message everyone playing this game\xe2\x80\xa6", "Server chat is not available right now.",
              ui.server_chat_input, sizeof ui.server_chat_input, &ui.server_chat_serial, &ui.server_chat_refocus);
    end_transparent_child();
  }
}
