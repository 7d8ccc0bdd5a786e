/*
 * Runs the host-lobby flow in three steps. begin_host_lobby checks the game and the player name,
 * fills defaults and sets host_lobby_open. draw_host_lobby_modal edits the name, lobby type, max
 * players, address, port and password each frame. create_hosted_lobby checks the name and port,
 * pushes rollback, prediction and delay to the provider, and asks it to create the lobby. Whether
 * hosting is LAN or through the server is copied from netplay_mode into hosting_lan at begin, and
 * it changes both the port handling and the player limits. State lives in the shared netplay_ui()
 * and the model, and a successful create stores the address and port through
 * save_network_settings.
 */
#include "launcher/netplay/host_lobby.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/readiness.h"
#include "launcher/netplay/automatch.h"
#include "launcher/netplay/lobby_list.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/netplay_account.h"
#include "launcher/netplay/netplay_ports.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"
#include "runtime/files/utf8_cut.h"

namespace {
ImVec4 color(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }


// The choice is clamped to 2..8 and then capped by the mode's player limit. For example, 10 with
// limit 8 gives 8, 4 with limit 2 gives 2, and 1 gives 2 unless the limit is lower.
int clamp_players(const LauncherModel* model, int chosen) {
  int limit = vog_netplay_player_limit(model, netplay_ui().hosting_lan);
  int c = chosen < 2 ? 2 : chosen > 8 ? 8 : chosen;
  return limit < c ? limit : c;
}


// The format has one %s filled from arg, and the result is cut to host_error's size.
void host_error(const char* format, const char* arg) {
  NetplayUiState& ui = netplay_ui();
  std::snprintf(ui.host_error, sizeof ui.host_error, format, arg);
}

const char* disc_message(const LauncherModel* model, const char* fallback) {
  return model->disc_message[0] ? model->disc_message : fallback;
}
}  // namespace

// Order matters: a game that is not ready stops here with a status message. A missing player name
// opens the name editor and returns, so hosting must be started again after naming.
void begin_host_lobby(LauncherModel* model) {
  if (!vog_netplay_game_ready(model)) {
    vog_str_copy(model->netplay_status, sizeof model->netplay_status,
                 disc_message(model, "Mount the supported .cue dump before hosting."));
    return;
  }
  NetplayUiState& ui = netplay_ui();
  if (!netplay_display_name(model)[0]) {
    open_player_name_editor(model);
    return;
  }
  ui.hosting_lan = ui.netplay_mode == 1;
  if (!ui.hosting_lan) refresh_server_lobbies(model);
  refresh_local_addresses(model);
  // A default lobby name is written only when the field is empty. The password below is cleared on
  // every open.
  if (!model->lobby_name[0])
    cyc_utf8_format(model->lobby_name, sizeof model->lobby_name, "%s's Lobby", netplay_display_name(model));
  ui.host_password[0] = 0;
  ui.host_lobby_open = true;
}

// The placeholder addresses "Unavailable" and "Detecting..." count as having no address.
bool host_lobby_can_create(const LauncherModel* model) {
  const char* addr = netplay_ui().preferred_address;
  return port_text_is_valid(model->port_text) && addr[0] && std::strcmp(addr, "Unavailable") != 0 &&
         std::strcmp(addr, "Detecting...") != 0 && vog_netplay_game_ready(model);
}

bool create_hosted_lobby(LauncherModel* model) {
  NetplayUiState& ui = netplay_ui();
  const LauncherNetplayProvider* p = netplay_provider(model);
  // A rejected name is checked first. Its message goes to lobby_name_error, which the modal shows
  // under the name field.
  if (p && p->name_rejected && model->lobby_name[0] && p->name_rejected(p->user_data, model->lobby_name)) {
    vog_str_copy(ui.lobby_name_error, sizeof ui.lobby_name_error,
                 "That lobby name can't be used. Please rename the lobby.");
    return false;
  }
  if (!p || !p->create_lobby) return false;
  void* ud = p->user_data;
  if (!ui.hosting_lan) refresh_server_lobbies(model);
  char address[96];
  std::snprintf(address, sizeof address, "%s:%s", ui.preferred_address, model->port_text);
  // The port is read back from the combined "address:port" text, so later steps work on one
  // string.
  int port = parse_address_port(address);
  if (!ui.hosting_lan) {
    // Server hosting asks find_free_port to search from the typed port (32 is passed along). If
    // another port comes back, the address is rewritten to it. LAN hosting must use exactly the
    // typed port or fail.
    int free_port = find_free_port(port, 32);
    if (free_port < 0 || (free_port != port && set_address_port(address, sizeof address, free_port) != 0)) {
      host_error("No free UDP port near %s. Try again.", model->port_text);
      return false;
    }
  } else if (!port_is_free(port)) {
    host_error("Port %s is already in use. Choose a different port for this LAN lobby.", model->port_text);
    return false;
  }
  const char* name = model->lobby_name[0] ? model->lobby_name : "Netplay Lobby";
  // The clamped count is written back so the modal shows the count that was actually used.
  int players = clamp_players(model, ui.chosen_max_players);
  ui.chosen_max_players = players;
  // These settings go to the provider before create_lobby, so the lobby is created with them in
  // place.
  if (p->set_rollback) p->set_rollback(ud, model->rollback ? 1 : 0);
  if (p->set_input_prediction) p->set_input_prediction(ud, model->input_prediction);
  if (p->set_input_delay) p->set_input_delay(ud, model->input_delay);
  int rc = p->create_lobby(ud, name, address, ui.host_password, &model->settings, ui.hosting_lan ? 1 : 0, players);
  // A return of -4 gets the port message that matches the mode. Any other nonzero return gets the
  // generic message.
  if (rc == -4) {
    host_error(ui.hosting_lan ? "Port %s is already in use. Choose a different port for this LAN lobby."
                              : "No free UDP port near %s. Try again.",
               model->port_text);
    return false;
  }
  if (rc != 0) {
    vog_str_copy(ui.host_error, sizeof ui.host_error, "Could not create lobby.");
    return false;
  }
  // A port moved by the probe is remembered for next time.
  const char* colon = std::strrchr(address, ':');
  vog_str_copy(model->port_text, sizeof model->port_text, colon ? colon + 1 : "");
  vog_str_copy(ui.lan_lobby_address, sizeof ui.lan_lobby_address, address);
  vog_str_copy(model->chosen_address, sizeof model->chosen_address, ui.preferred_address);
  save_network_settings(model);
  ui.host_error[0] = 0;
  model->lobby_player_limit = players;
  // A LAN host is always in the lobby. A server host counts as in it only when is_connected
  // returns 0.
  ui.in_lan_lobby = ui.hosting_lan || (p->is_connected && p->is_connected(ud) == 0);
  ui.host_lobby_open = false;
  return true;
}

void draw_host_lobby_modal(LauncherModel* model, const LauncherTheme& theme) {
  NetplayUiState& ui = netplay_ui();
  const char* id = "Host Lobby";
  if (ui.host_lobby_open && !ImGui::IsPopupOpen(id) && netplay_modal_may_open(model)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(520, 0));
  // When the modal is not shown, the host error is cleared so it does not reappear on the next
  // open.
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoResize)) {
    ui.host_error[0] = 0;
    return;
  }
  const LauncherNetplayProvider* p = netplay_provider(model);
  void* ud = p ? p->user_data : nullptr;
  ImVec4 muted = color(theme.text_muted);
  ImGui::TextUnformatted(vog_translate("Lobby name"));
  launcher_item_width(430);
  // Editing the name clears a rejection message. The message is drawn only on frames without an
  // edit.
  if (vog_input_text("##host_lobby_name", nullptr, model->lobby_name, sizeof model->lobby_name)) {
    ui.lobby_name_error[0] = 0;
  } else if (ui.lobby_name_error[0]) {
    launcher_push_wrap_width(430);
    ImGui::TextColored(color(theme.warn), "%s", vog_translate(ui.lobby_name_error));
    ImGui::PopTextWrapPos();
  }
  // When the provider offers lobby types, the type decides max players: 4 for type 1, otherwise 2.
  bool types = p && p->lobby_types_available && p->lobby_types_available(ud);
  int type = 0;
  if (types) {
    type = p->get_lobby_type ? p->get_lobby_type(ud) : 0;
    const char* names[2] = {"Standard \xe2\x80\x94 1 console, 2 players", "DEV-Idav \xe2\x80\x94 2 consoles, 4 players"};
    ImGui::TextUnformatted(vog_translate("Lobby Type"));
    launcher_item_width(220);
    if (launcher_begin_combo("##host_lobby_kind", vog_translate(names[type == 1 ? 1 : 0]))) {
      for (int i = 0; i < 2; ++i)
        if (ImGui::Selectable(vog_translate(names[i]), (type == 1) == (i == 1)) && p->set_lobby_type)
          p->set_lobby_type(ud, i);
      ImGui::EndCombo();
    }
    // The type is read again after the combo, so a change picked this frame applies at once.
    type = p->get_lobby_type ? p->get_lobby_type(ud) : 0;
    ui.chosen_max_players = type == 1 ? 4 : 2;
    if (type == 1) {
      ImGui::SameLine();
      ImGui::TextColored(muted, "%s", vog_translate("P1/P2 on console A, P3/P4 on console B"));
    }
  }
  // local is capped at 8 for the combo. online is only used for the LAN hint below.
  int local = vog_netplay_player_limit(model, ui.hosting_lan);
  if (local > 8) local = 8;
  int online = vog_netplay_player_limit(model, false);
  int shown = clamp_players(model, ui.chosen_max_players);
  ui.chosen_max_players = shown;
  // The combo is locked when a lobby type decides the count, or when the local limit allows only
  // 2.
  bool disabled = types || local < 3;
  ImGui::TextUnformatted(vog_translate("Max Players"));
  ImGui::BeginDisabled(disabled);
  launcher_item_width(140);
  char preview[16];
  std::snprintf(preview, sizeof preview, "%d", shown);
  if (launcher_begin_combo("##host_max_players", preview)) {
    for (int i = 2; i <= local; ++i) {
      std::snprintf(preview, sizeof preview, "%d", i);
      if (ImGui::Selectable(preview, i == shown)) {
        ui.chosen_max_players = i;
        // A nonnegative answer from set_max_players also sets rollback, on when it is nonzero. No
        // hook or a negative answer leaves rollback unchanged.
        int answer = p && p->set_max_players ? p->set_max_players(ud, i) : -1;
        if (answer >= 0) model->rollback = answer != 0;
      }
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  if (ui.hosting_lan && local < online) {
    ImGui::SameLine();
    ImGui::TextColored(muted, vog_translate("(LAN / Direct IP rooms are %d-player)"), local);
    ImGui::TextColored(muted, vog_translate("Host online for up to %d players."), online);
  } else if (disabled) {
    ImGui::SameLine();
    ImGui::TextColored(muted, "%s",
                       vog_translate(types ? (type == 1 ? "(set by lobby type)" : "(one console seats 2)")
                                           : "(this game is 2-player)"));
  }
  // The spectator option appears only when hosting through the server and when both hooks exist.
  if (p && p->get_allow_spectators && p->set_allow_spectators && !ui.hosting_lan) {
    bool allow = p->get_allow_spectators(ud) != 0;
    if (launcher_checkbox(vog_translate("Allow Spectators"), &allow)) p->set_allow_spectators(ud, allow ? 1 : 0);
    ImGui::SameLine();
    ImGui::TextColored(muted, vog_translate("up to %d, on top of the players"), 4);
  }
  if (ImGui::BeginTable("##host_lan_conn", 2)) {
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(vog_translate("Advertised IP Address"));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(vog_translate("Port"));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    launcher_item_width(-1);
    // With fewer than two local addresses there is nothing to choose, so a read-only field is
    // shown.
    if (ui.local_address_count < 2) {
      draw_readonly_field("##host_ip", ui.preferred_address, sizeof ui.preferred_address, theme);
    } else {
      auto item = [](const LauncherLocalAddress& a) {
        return a.label[0] ? std::string(a.label) + " (" + a.address + ")" : std::string(a.address);
      };
      std::string current;
      // The label starts as the first entry's label, and an entry whose address matches the
      // preferred one overrides it.
      const char* label = ui.local_addresses[0].label;
      for (int i = 0; i < ui.local_address_count; ++i)
        if (!std::strcmp(ui.local_addresses[i].address, ui.preferred_address)) label = ui.local_addresses[i].label;
      current = label[0] ? std::string(label) + " (" + ui.preferred_address + ")" : std::string(ui.preferred_address);
      if (launcher_begin_combo("##host_ip", current.c_str())) {
        for (int i = 0; i < ui.local_address_count; ++i) {
          const LauncherLocalAddress& a = ui.local_addresses[i];
          if (ImGui::Selectable(item(a).c_str(), !std::strcmp(a.address, ui.preferred_address))) {
            vog_str_copy(ui.preferred_address, sizeof ui.preferred_address, a.address);
            vog_str_copy(model->chosen_address, sizeof model->chosen_address, a.address);
            save_network_settings(model);
          }
        }
        ImGui::EndCombo();
      }
    }
    ImGui::TableNextColumn();
    launcher_item_width(-1);
    draw_port_field("##host_port", model->port_text, sizeof model->port_text);
    // The port is saved when editing ends, not on every keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) save_network_settings(model);
    ImGui::EndTable();
  }
  ImGui::TextUnformatted(vog_translate("Password (optional)"));
  launcher_item_width(430);
  vog_input_text("##host_password", nullptr, ui.host_password, sizeof ui.host_password, ImGuiInputTextFlags_Password);
  // Cancel clears the open flag and the error, so neither the modal nor the message comes back.
  if (launcher_button(vog_translate("Cancel"), ImVec2(120, 0)) || back_out_requested(true)) {
    ui.host_lobby_open = false;
    ui.host_error[0] = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // A failed create keeps the modal open with host_error shown under the buttons.
  ImGui::BeginDisabled(!host_lobby_can_create(model));
  if (launcher_button(vog_translate("Create Lobby"), ImVec2(150, 0)) && create_hosted_lobby(model))
    ImGui::CloseCurrentPopup();
  ImGui::EndDisabled();
  // IsItemHovered refers to the Create Lobby button, the last item drawn. AllowWhenDisabled lets
  // the tooltip show while the button is disabled.
  if (!vog_netplay_game_ready(model) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    launcher_tooltip(disc_message(model, "Mount the supported .cue dump for netplay."));
  if (ui.host_error[0]) ImGui::TextColored(color(theme.warn), "%s", vog_translate(ui.host_error));
  ImGui::EndPopup();
}
