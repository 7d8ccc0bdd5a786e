// The netplay views and dialogs the launcher frame draws. Each acts only with
// the netplay switch and a host provider; this program supplies none, so the
// chooser then shows the Online card disabled.
#include "launcher/netplay/netplay_views.h"

#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/netplay/automatch.h"
#include "launcher/netplay/host_lobby.h"
#include "launcher/netplay/lobby_list.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/lobby_room.h"
#include "launcher/netplay/netplay_account.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay/room_footer.h"
#include "ui/imgui_compat.h"
#include "launcher/toolkit/launcher_widgets.h"

// Picks the page from the model's view. Any other view draws nothing from here.
void draw_netplay_view(LauncherModel* model, const LauncherTheme& theme) {
  switch (model->view) {
    case LAUNCHER_VIEW_NETPLAY: draw_lobby_list(model, theme); break;
    case LAUNCHER_VIEW_LOBBY: draw_lobby_room(model, theme); break;
    case LAUNCHER_VIEW_NETPLAY_CHOOSER: draw_netplay_view_chooser(model, theme); break;
    case LAUNCHER_VIEW_SIGN_IN: draw_sign_in_page(model, theme); break;
    default: break;
  }
}

// Keeps the view in step with lobby membership. It uses the provider's in_lobby answer when that
// hook exists, otherwise the LAN-lobby flag. Entering switches to the room view. Leaving clears
// the LAN and room flags, returns to the lobby list and resets lobby_list_entered.
void netplay_lobby_follow(LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  NetplayUiState& ui = netplay_ui();
  bool in_lobby = p->in_lobby ? p->in_lobby(p->user_data) != 0 : ui.in_lan_lobby;
  if (in_lobby && model->view != LAUNCHER_VIEW_LOBBY) {
    vog_model_set_view(model, LAUNCHER_VIEW_LOBBY);
    // Marks the host settings as unread for the room just joined.
    ui.host_settings_read = false;
  } else if (!in_lobby && model->view == LAUNCHER_VIEW_LOBBY) {
    ui.in_lan_lobby = false;
    ui.room_flag_a = ui.room_flag_b = false;
    ui.host_settings_read = false;
    vog_model_set_view(model, LAUNCHER_VIEW_NETPLAY);
    model->lobby_list_entered = false;
  }
}

void draw_netplay_dialogs(LauncherModel* model, const LauncherTheme& theme) {
  // The frame follows the provider into and out of a lobby room; run here,
  // once per pass whatever the view.
  netplay_lobby_follow(model);
  draw_player_name_modal(model, theme);
  draw_network_settings_modal(model, theme);
  draw_host_lobby_modal(model, theme);
  draw_join_lobby_modal(model, theme);
  draw_join_direct_modal(model, theme);
  draw_automatch_modal(model, theme);
  draw_moderation_window(model, theme);
  draw_report_modal(model, theme);
}

void draw_netplay_name_button(LauncherModel* model, float x) {
  if (!netplay_provider(model)) return;
  const char* name = netplay_display_name(model);
  char label[96];
  // An empty name shows the translated prompt instead. A set name goes through emoji substitution
  // into the 96-byte label.
  if (name[0]) substitute_emoji_glyphs(name, label, sizeof label);
  else vog_str_copy(label, sizeof label, vog_translate("Set player name"));
  ImGui::SetCursorPosX(x);
  // The ### suffix keeps the ImGui ID fixed while the visible name changes, so the button's state
  // survives a rename.
  if (launcher_button((std::string(label) + "###netplay_name").c_str(), ImVec2(170, 34))) open_player_name_editor(model);
  ImGui::SameLine(0, 6);
}

void draw_netplay_footer(LauncherModel* model, const LauncherTheme& theme) {
  // Nothing is drawn unless netplay is both available and switched on in the model.
  if (!model->netplay_available || !vog_model_netplay(model)) return;
  if (model->view == LAUNCHER_VIEW_LOBBY) {
    ImVec2 pos = ImGui::GetCursorPos();
    // The room footer takes the current cursor as its origin, the full remaining width and a
    // height of 46.
    draw_room_footer(model, theme, pos.x, pos.y, ImGui::GetContentRegionAvail().x, 46);
  } else {
    draw_lobby_list_footer(model, theme);
  }
}
