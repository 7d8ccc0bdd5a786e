// The "Lobby Settings" modal of the room: the room's addresses and the match
// settings (connection type, input delay and prediction, multitap analog),
// editable by the host and shown read-only to guests.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void open_room_settings(LauncherModel* model);
void draw_room_settings_modal(LauncherModel* model, const LauncherTheme& theme, bool am_host);
// Reads the match settings the provider holds into the model (guests every
// frame, the host once per opening).
void read_room_settings(LauncherModel* model);
