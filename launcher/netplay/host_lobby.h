// The "Host Lobby" form: names the lobby, picks its type and size, the address
// other players reach and a password, and creates it through the provider.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void begin_host_lobby(LauncherModel* model);
void draw_host_lobby_modal(LauncherModel* model, const LauncherTheme& theme);
// Whether "Create Lobby" can be pressed: a port in 1..65535, a usable
// advertised address and a netplay-ready game.
bool host_lobby_can_create(const LauncherModel* model);
// The "Create Lobby" action; true when the lobby was created and the form may
// close, else the form's error line (or the lobby-name error) says why.
bool create_hosted_lobby(LauncherModel* model);
