/*
 * Manages the player's netplay identity: the name others see, the name editor modal, the Discord
 * sign-in page and a small saved network settings file. The provider's sign-in state is read as 2
 * for signed in and 1 for waiting on the browser, and the provider's error is shown in state 3.
 * Shared UI flags live in netplay_ui(): open_player_name_editor seeds the text and sets
 * name_editor_open, and draw_player_name_modal, run each frame, opens the popup from that flag and
 * closes it through close_editor. save_network_settings and read_network_settings share one
 * key=value file under saves/netplay in the executable's folder.
 */
#include "launcher/netplay/netplay_account.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/store_files.h"
#include "launcher/netplay/automatch.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"
#include "runtime/files/utf8_cut.h"

namespace {
const char kNameRejected[] = "That name can't be used. Please pick another one.";


ImVec4 color(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Returns the fallback for both null and empty text.
const char* text_or(const char* text, const char* fallback) { return text && *text ? text : fallback; }

// Gives 0 without a provider or callback, which the pages treat like being signed out.
int sign_in_state(const LauncherNetplayProvider* p) {
  return p && p->sign_in_state ? p->sign_in_state(p->user_data) : 0;
}

void start_sign_in(const LauncherNetplayProvider* p) {
  if (p && p->start_sign_in) p->start_sign_in(p->user_data);
}

// The trailing slash lets callers append relative paths; when the executable folder is unknown the
// result is empty and paths become relative to the working directory.
std::string launcher_folder() {
  const char* dir = vog_exe_dir();
  return dir && *dir ? std::string(dir) + "/" : std::string();
}

// Must run inside the open modal, since CloseCurrentPopup acts on the current popup; clearing the
// flag stops draw_player_name_modal from reopening it.
void close_editor() {
  NetplayUiState& ui = netplay_ui();
  ui.name_editor_open = false;
  ui.name_editor_message[0] = 0;
  ImGui::CloseCurrentPopup();
}

}  // namespace

// The account name wins only when signed in and non-empty; otherwise the locally saved player name
// is used.
const char* netplay_display_name(const LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (p && p->sign_in_state && p->account_name && p->sign_in_state(p->user_data) == 2) {
    const char* name = p->account_name(p->user_data);
    if (name && *name) return name;
  }
  return model->settings.player_name;
}

// Returns false and leaves a message for the modal when the provider rejects the text; on success
// the caller closes the editor.
bool save_player_name(LauncherModel* model, bool account_mode) {
  NetplayUiState& ui = netplay_ui();
  const LauncherNetplayProvider* p = netplay_provider(model);
  const char* text = model->name_editor_text;
  if (p && p->name_rejected && p->name_rejected(p->user_data, text)) {
    vog_str_copy(ui.name_editor_message, sizeof ui.name_editor_message, kNameRejected);
    return false;
  }
  if (account_mode) {
    // A nonzero return from set_account_display_name is treated as a rejection. Account mode is
    // only requested by the modal after it has found a provider.
    if (p->set_account_display_name && p->set_account_display_name(p->user_data, text)) {
      vog_str_copy(ui.name_editor_message, sizeof ui.name_editor_message, kNameRejected);
      return false;
    }
    if (p->set_display_name) p->set_display_name(p->user_data, text);
    return true;
  }
  // The default as it was stored: cut to the lobby name's size.
  char old_default[sizeof model->lobby_name];
  cyc_utf8_format(old_default, sizeof old_default, "%s's Lobby", model->settings.player_name);
  // The lobby name follows the new name only if it was empty or still the default: with player
  // "Ann", a lobby named "Ann's Lobby" becomes "Bo's Lobby" after renaming to "Bo", while a lobby
  // named "Friday" is kept.
  bool follow = !model->lobby_name[0] || std::strcmp(model->lobby_name, old_default) == 0;
  vog_str_copy(model->settings.player_name, sizeof model->settings.player_name, text);
  // Built from netplay_display_name, which is the account name when signed in, not necessarily the
  // text just typed.
  if (follow) cyc_utf8_format(model->lobby_name, sizeof model->lobby_name, "%s's Lobby", netplay_display_name(model));
  if (p && p->set_display_name) p->set_display_name(p->user_data, model->settings.player_name);
  return true;
}

void open_player_name_editor(LauncherModel* model) {
  NetplayUiState& ui = netplay_ui();
  // Seeds the field with the current name; the popup itself opens on the next
  // draw_player_name_modal.
  vog_str_copy(model->name_editor_text, sizeof model->name_editor_text, netplay_display_name(model));
  ui.name_editor_message[0] = 0;
  ui.name_editor_open = true;
}

std::string network_settings_path() { return launcher_folder() + "saves/netplay/network settings"; }

void save_network_settings(const LauncherModel* model) {
  std::string base = launcher_folder();
  // Each folder level is created in turn because mkdir does not make parents; failures, such as a
  // folder already existing, are not checked.
  mkdir((base + "saves").c_str(), 0777);
  mkdir((base + "saves/netplay").c_str(), 0777);
  const NetplayUiState& ui = netplay_ui();
  // A chosen address takes precedence over the remembered preferred one, and each value is written
  // on its own key=value line.
  std::string text = std::string("lobby_url=") + model->lobby_server_url + "\npreferred_ip=" +
                     (model->chosen_address[0] ? model->chosen_address : ui.preferred_address) +
                     "\npreferred_port=" + model->port_text + "\n";
  vog_store_write(VOG_STORE_NETWORK, network_settings_path().c_str(), text);
}

void read_network_settings(LauncherModel* model) {
  std::string body;
  // Any load failure leaves the model's current values untouched.
  if (vog_store_load(VOG_STORE_NETWORK, network_settings_path().c_str(), &body) != CYC_FILE_OK) return;
  NetplayUiState& ui = netplay_ui();
  for (std::string& text : vog_text_lines(body)) {
    char* line = text.data();
    // Strips a carriage return so files saved with CRLF line ends still match.
    line[std::strcspn(line, "\r")] = 0;
    char* eq = std::strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    // Keys and values exactly as save_network_settings writes them: another
    // letter case or a blank makes another key, and a value is kept whole.
    const char* key = line;
    const char* value = eq + 1;
    // Empty values are skipped, so a blank entry keeps the current setting instead of clearing it.
    if (!*value) continue;
    if (std::strcmp(key, "lobby_url") == 0) {
      vog_str_copy(model->lobby_server_url, sizeof model->lobby_server_url, value);
    } else if (std::strcmp(key, "preferred_ip") == 0) {
      vog_str_copy(ui.preferred_address, sizeof ui.preferred_address, value);
      vog_str_copy(model->chosen_address, sizeof model->chosen_address, value);
    } else if (std::strcmp(key, "preferred_port") == 0) {
      vog_str_copy(model->port_text, sizeof model->port_text, value);
    }
  }
  const LauncherNetplayProvider* p = netplay_provider(model);
  // Pushes the URL to the provider only when the model holds one, whether loaded just now or set
  // before.
  if (p && p->set_lobby_url && model->lobby_server_url[0]) p->set_lobby_url(p->user_data, model->lobby_server_url);
}

void draw_sign_in_page(LauncherModel* model, const LauncherTheme& theme) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  NetplayUiState& ui = netplay_ui();
  int state = 0;
  if (p) {
    // Polls each frame so a sign-in finished in the browser is picked up; once signed in, the page
    // switches to the netplay view in mode 2 and returns without drawing.
    if (p->poll) p->poll(p->user_data);
    state = sign_in_state(p);
    if (state == 2) {
      ui.netplay_mode = 2;
      model->lobby_list_entered = false;
      vog_str_copy(model->netplay_status, sizeof model->netplay_status, "Connecting to lobby server\xe2\x80\xa6");
      vog_model_set_view(model, LAUNCHER_VIEW_NETPLAY);
      return;
    }
  }
  draw_section_title(vog_translate("SIGN IN"));
  launcher_push_wrap_width(640);
  ImGui::TextUnformatted(vog_translate("Signing in with Discord gives you a name that is yours across sessions and "
                                       "devices, on this server and any other that uses it."));
  ImGui::PushStyleColor(ImGuiCol_Text, color(theme.text_muted));
  ImGui::TextUnformatted(vog_translate("Online play on this server needs an account. LAN and Direct IP do not \xe2\x80\x94"
                                       " go back and pick those to play without signing in."));
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 16));
  if (state == 1) {
    double now = ImGui::GetTime();
    // 0 means "not waiting", so a first frame at time 0 stores 1e-9 instead to keep the timer
    // running.
    if (ui.sign_in_wait_start <= 0) ui.sign_in_wait_start = now > 0 ? now : 1e-9;
    draw_section_title(vog_translate("Waiting for Discord\xe2\x80\xa6"));
    ImGui::TextWrapped("%s", vog_translate("Finish signing in on the page that opened in your browser. This screen "
                                           "will move on by itself."));
    // After 10 seconds of waiting a retry button appears, and pressing it restarts the timer.
    if (now - ui.sign_in_wait_start > 10.0) {
      ImGui::TextWrapped("%s", vog_translate("Still waiting. If the browser never opened, or you closed the page, "
                                             "start again:"));
      if (launcher_button(vog_translate("Retry Discord Sign In"), ImVec2(240, 36))) {
        start_sign_in(p);
        ui.sign_in_wait_start = now > 0 ? now : 1e-9;
      }
    }
  } else {
    // Resetting the timer makes the next wait start from zero.
    ui.sign_in_wait_start = 0;
    if (launcher_button(vog_translate("Sign in with Discord"), ImVec2(240, 40))) start_sign_in(p);
    if (state == 3) {
      const char* err = p && p->sign_in_error ? p->sign_in_error(p->user_data) : nullptr;
      if (err && *err) ImGui::TextColored(color(theme.warn), "%s", err);
    }
  }
  ImGui::Dummy(ImVec2(0, 20));
  if (launcher_button(vog_translate("Back"), ImVec2(120, 34))) vog_model_set_view(model, LAUNCHER_VIEW_NETPLAY_CHOOSER);
}

void draw_player_name_modal(LauncherModel* model, const LauncherTheme& theme) {
  NetplayUiState& ui = netplay_ui();
  const char* id = "Player Name";
  // Opens only while the flag is set and netplay_modal_may_open allows it; otherwise the check
  // repeats on later frames.
  if (ui.name_editor_open && !ImGui::IsPopupOpen(id) && netplay_modal_may_open(model)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const LauncherNetplayProvider* p = netplay_provider(model);
  const char* label = "Player name";
  bool account_mode = false;
  // The account section appears only when the provider supports sign-in; without one, the plain
  // player name field is shown.
  if (p && p->sign_in_state && p->sign_in_available && p->sign_in_available(p->user_data)) {
    int state = p->sign_in_state(p->user_data);
    if (state == 2) {
      ImGui::TextUnformatted(vog_translate("Signed in as"));
      ImGui::SameLine();
      const char* name = p->account_name ? p->account_name(p->user_data) : nullptr;
      char shown[128];
      // Emoji in the account name are swapped for drawable glyphs within a 128-byte buffer.
      substitute_emoji_glyphs(text_or(name, vog_translate("Signed in")), shown, sizeof shown);
      ImGui::TextColored(color(theme.ok), "%s", shown);
      const char* handle = p->account_handle ? p->account_handle(p->user_data) : nullptr;
      if (handle && *handle) ImGui::Text("@%s", handle);
      if (launcher_button(vog_translate("Sign out"), ImVec2(120, 0))) {
        if (p->sign_out) p->sign_out(p->user_data);
        ui.name_editor_message[0] = 0;
      }
      label = "Display name (other players see this)";
      account_mode = true;
    } else if (state == 1) {
      draw_section_title(vog_translate("Waiting for Discord\xe2\x80\xa6"));
      launcher_push_wrap_width(360);
      ImGui::TextUnformatted(vog_translate("Finish signing in on the page that opened in your browser, then come back "
                                           "here."));
      ImGui::PopTextWrapPos();
    } else {
      launcher_push_wrap_width(360);
      ImGui::TextUnformatted(vog_translate("Sign in with Discord so your name is yours across sessions. Online play "
                                           "requires sign-in; LAN does not."));
      ImGui::PopTextWrapPos();
      // A nonzero return from start_sign_in counts as failure, and its error or a stock message is
      // shown under the field.
      if (launcher_button(vog_translate("Sign in with Discord"), ImVec2(200, 0)) && p->start_sign_in) {
        if (p->start_sign_in(p->user_data)) {
          const char* err = p->sign_in_error ? p->sign_in_error(p->user_data) : nullptr;
          vog_str_copy(ui.name_editor_message, sizeof ui.name_editor_message,
                       text_or(err, "Could not start the sign-in."));
        } else {
          ui.name_editor_message[0] = 0;
        }
      }
      if (state == 3) {
        const char* err = p->sign_in_error ? p->sign_in_error(p->user_data) : nullptr;
        if (err && *err) ImGui::TextColored(color(theme.warn), "%s", err);
      }
    }
    ImGui::Separator();
  }
  ImGui::TextUnformatted(vog_translate(label));
  bool enter = vog_input_text("##player_name", nullptr, model->name_editor_text, sizeof model->name_editor_text,
                                ImGuiInputTextFlags_EnterReturnsTrue);
  // Typing clears the error, and the message is shown only while the field is not being edited.
  if (ImGui::IsItemActive()) {
    ui.name_editor_message[0] = 0;
  } else if (ui.name_editor_message[0]) {
    launcher_push_wrap_width(320);
    ImGui::TextColored(color(theme.warn), "%s", vog_translate(ui.name_editor_message));
    ImGui::PopTextWrapPos();
  }
  // Cancel restores the stored name; if there is still no name at all, the auto-open flag is
  // cleared and the player is sent to the dashboard. EndPopup is required before returning because
  // BeginPopupModal succeeded.
  if (launcher_button(vog_translate("Cancel"), ImVec2(120, 0)) || back_out_requested(true)) {
    vog_str_copy(model->name_editor_text, sizeof model->name_editor_text, netplay_display_name(model));
    close_editor();
    if (!netplay_display_name(model)[0]) {
      ui.name_editor_auto = false;
      vog_model_set_view(model, LAUNCHER_VIEW_DASHBOARD);
    }
    ImGui::EndPopup();
    return;
  }
  ImGui::SameLine();
  // An empty name disables Save and also blocks Enter, since the same check guards both.
  bool empty = !model->name_editor_text[0];
  ImGui::BeginDisabled(empty);
  bool save = launcher_button(vog_translate("Save"), ImVec2(120, 0));
  ImGui::EndDisabled();
  // When save_player_name refuses the name, the editor stays open with its message.
  if ((save || enter) && !empty && save_player_name(model, account_mode)) close_editor();
  ImGui::EndPopup();
}
