/*
 * Draws the room's "Lobby Settings" modal and keeps the model's match settings in step with the
 * netplay provider. open_room_settings only raises flags in the shared netplay UI state.
 * draw_room_settings_modal, called each frame, opens the popup when that flag is set and shows the
 * room's addresses. It then pulls the provider's settings through read_room_settings (every frame
 * for a guest, once per opening for the host) before drawing the controls, which only the host can
 * change. Each provider callback is tested before use, and host edits are clamped into the model
 * before being pushed to the provider's setters.
 */
#include "launcher/netplay/room_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/option_accessors.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"

namespace {
// Limits v to lo..hi when lo is not above hi; clamp(25, 2, 20) gives 20 and clamp(0, 2, 16) gives
// 2.
int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Puts a small button on the previous item's line and shows the translated text as a tooltip
// wrapped at 360 pixels while it is hovered; the click result is ignored. The id must be unique in
// the window, which is why callers add a "##" suffix after the visible "?".
void help_button(const char* id, const char* text) {
  ImGui::SameLine();
  ImGui::SmallButton(id);
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360);
    ImGui::TextUnformatted(vog_translate(text));
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}
}  // namespace

// Clearing host_settings_read makes the next drawn frame re-read the provider's settings for the
// host as well; the model argument is not used.
void open_room_settings(LauncherModel*) {
  NetplayUiState& ui = netplay_ui();
  ui.host_settings_read = false;
  ui.room_settings_open = true;
}

// With no provider the model is left untouched. A missing delay getter keeps the model's own
// value, but it is still clamped to 2..20. Prediction is clamped to 2..16 whether or not the
// provider supplied it, so a model value of 0 becomes 2.
void read_room_settings(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  void* ud = p->user_data;
  NetplayUiState& ui = netplay_ui();
  model->input_delay = clamp(p->get_input_delay ? p->get_input_delay(ud) : model->input_delay, 2, 20);
  if (p->get_input_prediction) model->input_prediction = p->get_input_prediction(ud);
  model->input_prediction = clamp(model->input_prediction, 2, 16);
  // Rollback is overwritten only when the provider has a getter, and any nonzero result counts as
  // on.
  if (p->get_rollback) model->rollback = p->get_rollback(ud) != 0;
  // In a LAN lobby both room flags are forced off. Otherwise each flag is read only when its
  // getter exists and keeps its previous value when it does not.
  if (ui.in_lan_lobby) {
    ui.room_flag_a = ui.room_flag_b = false;
  } else {
    if (p->room_flag_a) ui.room_flag_a = p->room_flag_a(ud) != 0;
    if (p->room_flag_b) ui.room_flag_b = p->room_flag_b(ud) != 0;
  }
}

void draw_room_settings_modal(LauncherModel* model, const LauncherTheme& theme, bool am_host) {
  NetplayUiState& ui = netplay_ui();
  const char* id = "Lobby Settings";
  // The popup is driven by the room_settings_open flag rather than opened once at the click, and
  // OpenPopup is issued only while the popup is not already up.
  if (ui.room_settings_open && !ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
  bool open = true;
  // When the modal is not shown and its title-bar close cleared open, the flag is dropped so the
  // check above does not reopen it next frame.
  if (!ImGui::BeginPopupModal(id, &open, ImGuiWindowFlags_AlwaysAutoResize)) {
    if (!open) ui.room_settings_open = false;
    return;
  }
  // p may be null from here on; every use below tests it first, and ud is null in that case.
  const LauncherNetplayProvider* p = netplay_provider(model);
  void* ud = p ? p->user_data : nullptr;
  ImVec4 muted(theme.text_muted.r, theme.text_muted.g, theme.text_muted.b, 1);
  draw_section_title(vog_translate("ROOM"));
  ImGui::Separator();
  if (ui.in_lan_lobby) {
    // The LAN address is split at its last colon, so "host:9000" shows "host" and "9000"; without
    // a colon the whole string is the address and the port shows "7777".
    std::string address = ui.lan_lobby_address, port = "7777";
    size_t colon = address.rfind(':');
    if (colon != std::string::npos) {
      port = address.substr(colon + 1);
      address.resize(colon);
    }
    // The public address lookup runs once while public_address_fetched stays set; a missing
    // callback, a false return or an empty result stores "Unavailable".
    if (!ui.public_address_fetched) {
      ui.public_address_fetched = true;
      char buffer[64] = {};
      if (!p || !p->public_address || !p->public_address(ud, buffer, 64) || !buffer[0])
        std::strcpy(buffer, "Unavailable");
      vog_str_copy(ui.public_address, sizeof ui.public_address, buffer);
    }
    char ip[96], port_text[16];
    vog_str_copy(ip, sizeof ip, address.c_str());
    vog_str_copy(port_text, sizeof port_text, port.c_str());
    ImGui::TextUnformatted(vog_translate("LAN IP Address"));
    draw_readonly_field("##lobby_ip", ip, sizeof ip, theme);
    ImGui::TextUnformatted(vog_translate("Port"));
    launcher_item_width(96);
    draw_readonly_field("##lobby_port", port_text, sizeof port_text, theme);
    ImGui::TextUnformatted(vog_translate("Public IP Address"));
    draw_readonly_field("##lobby_public_ip", ui.public_address, sizeof ui.public_address, theme);
    help_button("?", "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward "
                     "the Port shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote "
                     "friends Join Direct with your Public IP and that Port.\n3. Players on your local network can "
                     "keep using the LAN IP Address.\n\nRouter menus differ (Port Forwarding, Virtual Server, or NAT). "
                     "Leave the lobby open while they connect.");
  } else {
    // The server shown is the provider's current lobby URL, then the model's lobby_server_url,
    // then the literal "lobby server" when both are empty.
    const char* url = p && p->current_lobby_url ? p->current_lobby_url(ud) : nullptr;
    char server[256];
    vog_str_copy(server, sizeof server,
                 url && *url ? url : model->lobby_server_url[0] ? model->lobby_server_url : "lobby server");
    ImGui::TextUnformatted(vog_translate("Lobby Server"));
    draw_readonly_field("##lobby_server", server, sizeof server, theme);
    // The relay text is cleared every frame, so the section appears only while the provider
    // returns true with non-empty text; the last byte is forced to zero before it is printed.
    ui.match_relay[0] = 0;
    if (p && p->match_relay && p->match_relay(ud, ui.match_relay, 200) && ui.match_relay[0]) {
      ui.match_relay[sizeof ui.match_relay - 1] = 0;
      ImGui::Separator();
      ImGui::TextUnformatted(vog_translate("Match Relay"));
      ImGui::TextWrapped("%s", ui.match_relay);
    }
  }
  if (am_host) draw_section_title("MATCH SETTINGS");
  else draw_title_with_note("MATCH SETTINGS", theme.text_muted, vog_translate(" (set by the host)"));
  ImGui::Separator();
  // A guest re-reads every frame, so the host's changes reach it through the provider. The host
  // reads once per opening, so the values it is editing are not replaced each frame.
  if (!am_host || !ui.host_settings_read) {
    read_room_settings(model);
    ui.host_settings_read = true;
  }
  // Everything up to the matching EndDisabled is inert for guests; the nested disabled blocks
  // below stack on this one.
  ImGui::BeginDisabled(!am_host);
  // The combo needs the count, name and current-type callbacks together; if any one is missing,
  // types is 0 and no combo is drawn.
  int types = p && p->connection_type_count && p->connection_type_name && p->connection_type
                  ? p->connection_type_count(ud) : 0;
  if (types > 0) {
    // The preview is the name whose type id equals the current type, the last match winning; with
    // no match it stays "Unsupported connection type".
    int current = p->connection_type(ud);
    const char* preview = "Unsupported connection type";
    for (int i = 0; i < types; ++i) {
      int type_id = 0;
      const char* name = p->connection_type_name(ud, i, &type_id);
      if (name && *name && type_id == current) preview = name;
    }
    if (launcher_begin_combo(vog_translate("Connection type"), vog_translate(preview))) {
      for (int i = 0; i < types; ++i) {
        int type_id = 0;
        const char* name = p->connection_type_name(ud, i, &type_id);
        // Entries with null or empty names are skipped. Choosing an entry calls the setter only if
        // it exists, and the current type is asked of the provider again next frame.
        if (!name || !*name) continue;
        if (ImGui::Selectable(name, type_id == current) && p->set_connection_type) p->set_connection_type(ud, type_id);
      }
      ImGui::EndCombo();
    }
  }
  ImGui::TextUnformatted(vog_translate("Manual Input Delay"));
  ImGui::SameLine();
  ImGui::TextColored(muted, "%s", vog_translate("(frames)"));
  // The manual flag lives only in the UI state; while it is off, the delay field next to it stays
  // disabled.
  launcher_checkbox("##manual_input_delay", &ui.manual_input_delay);
  if (ImGui::IsItemHovered())
    launcher_tooltip(vog_translate("Off (default): at match start the host sets input delay from the highest "
                                          "peer latency in the lobby.\n\nOn: use the frame value to the right for "
                                          "every player."));
  ImGui::SameLine();
  ImGui::BeginDisabled(!ui.manual_input_delay);
  launcher_item_width(140);
  // The field edits a copy. A step-button click reports a change at once, and a typed value
  // commits when the field is left. Either way the value is clamped to 2..20 before the model and
  // the provider see it, so typing 30 stores 20.
  int delay = model->input_delay;
  bool changed = ImGui::InputInt("##lobby_input_delay", &delay, 1);
  if (changed || ImGui::IsItemDeactivatedAfterEdit()) {
    model->input_delay = clamp(delay, 2, 20);
    if (p && p->set_input_delay) p->set_input_delay(ud, model->input_delay);
  }
  ImGui::EndDisabled();
  help_button("?##input_delay_help",
              "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max "
              "peer RTT (\xc2\xa7" "59/\xc2\xa7" "60 WAN-aware):\n  0\xe2\x80\x93" "50 ms \xe2\x86\x92 4, 50\xe2\x80\x93"
              "80 \xe2\x86\x92 5, 80\xe2\x80\x93" "120 \xe2\x86\x92 7,\n  120\xe2\x80\x93" "160 \xe2\x86\x92 8, "
              "160\xe2\x80\x93" "200 \xe2\x86\x92 9, 200+ \xe2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT "
              "underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D covers one-way RTT at "
              "60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls "
              "when packets arrive late. Too high adds input lag for everyone.");
  ImGui::TextUnformatted(vog_translate("Manual Input Prediction"));
  ImGui::SameLine();
  ImGui::TextColored(muted, "%s", vog_translate("(frames)"));
  // Both the prediction checkbox and its field are locked while model->rollback is false; the
  // hover test uses AllowWhenDisabled so the explanation still shows over the locked checkbox.
  ImGui::BeginDisabled(!model->rollback);
  launcher_checkbox("##manual_input_prediction", &ui.manual_input_prediction);
  ImGui::EndDisabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    launcher_tooltip(vog_translate("Rollback invent runway P. Off (default): host sets P from peer RTT at "
                                          "match start. On: use the frame value to the right.\n\nLocked when Disable "
                                          "Rollback is on (delay-sync)."));
  ImGui::SameLine();
  ImGui::BeginDisabled(!model->rollback || !ui.manual_input_prediction);
  launcher_item_width(140);
  int prediction = model->input_prediction;
  changed = ImGui::InputInt("##lobby_input_prediction", &prediction, 1);
  if (changed || ImGui::IsItemDeactivatedAfterEdit()) {
    // Uses the same commit rule as the delay but clamps to 2..16, so entering 1 stores 2.
    model->input_prediction = clamp(prediction, 2, 16);
    if (p && p->set_input_prediction) p->set_input_prediction(ud, model->input_prediction);
  }
  ImGui::EndDisabled();
  help_button("?##input_prediction_help",
              "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\n"
              "Tip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep "
              "the same relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes "
              "until the buffer refills; sustained freezes raise delay.");
  // The option shows only when multitap analog is available. Its value comes from the provider's
  // getter, or else from the UI's remembered flag, and a toggle updates that flag and, if present,
  // the provider.
  if (vog_settings_multitap_analog_available(model)) {
    bool analog = p && p->get_multitap_analog ? p->get_multitap_analog(ud) != 0 : ui.multitap_analog;
    if (launcher_checkbox(vog_translate("Multitap analog (hack)"), &analog)) {
      ui.multitap_analog = analog;
      if (p && p->set_multitap_analog) p->set_multitap_analog(ud, analog ? 1 : 0);
    }
    if (ImGui::IsItemHovered())
      launcher_tooltip(vog_translate("Host-enforced DualShock sticks on multitap tap seats for this match "
                                            "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply "
                                            "the host setting at launch."));
  }
  ImGui::EndDisabled();
  // The Close button, a back-out request and the title-bar close all clear the open flag before
  // closing, so the popup is not reopened next frame.
  if (launcher_button(vog_translate("Close"), ImVec2(120, 0)) || back_out_requested(true) || !open) {
    ui.room_settings_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
