// The netplay views and dialogs the launcher frame draws. Each acts only with
// the netplay switch and a host provider; this program supplies none, so the
// chooser then shows the Online card disabled.
#include "launcher/model/launcher_model.h"
#include "launcher/netplay/automatch.h"
#include "launcher/netplay/host_lobby.h"
#include "launcher/netplay/lobby_list.h"
#include "launcher/netplay/lobby_room.h"
#include "launcher/netplay/netplay_account.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay/room_footer.h"
#include "frontend/imgui_compat.h"
#include "launcher/shell/launcher_pages.h"

void draw_netplay_view(LauncherModel* model, const LauncherTheme& theme) {
  switch (model->view) {
    case LAUNCHER_VIEW_NETPLAY: draw_lobby_list(model, theme); break;
    case LAUNCHER_VIEW_LOBBY: draw_lobby_room(model, theme); break;
    case LAUNCHER_VIEW_NETPLAY_CHOOSER: draw_netplay_view_chooser(model, theme); break;
    case LAUNCHER_VIEW_SIGN_IN: draw_sign_in_page(model, theme); break;
    default: break;
  }
}

void draw_netplay_dialogs(LauncherModel* model, const LauncherTheme& theme) {
  draw_player_name_modal(model, theme);
  draw_network_settings_modal(model, theme);
  draw_host_lobby_modal(model, theme);
  draw_join_lobby_modal(model, theme);
  draw_join_direct_modal(model, theme);
  draw_automatch_modal(model, theme);
  draw_moderation_window(model, theme);
  draw_report_modal(model, theme);
}

void draw_netplay_footer(LauncherModel* model, const LauncherTheme& theme) {
  if (!model->netplay_available || !vog_model_netplay(model)) return;
  if (model->view == LAUNCHER_VIEW_LOBBY) {
    ImVec2 pos = ImGui::GetCursorPos();
    draw_room_footer(model, theme, pos.x, pos.y, ImGui::GetContentRegionAvail().x, 46);
  } else {
    draw_lobby_list_footer(model, theme);
  }
}
