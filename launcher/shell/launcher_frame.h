// One complete launcher screen per pass: backdrop, header with the game's
// title and navigation, the current view's body, the footer and the dialogs
// the model asked for.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void draw_launcher_frame(LauncherModel* model, const LauncherTheme& theme, float logical_width);
void draw_launcher_footer(LauncherModel* model, const LauncherTheme& theme);
// The frame's dialogs in their fixed order (BIOS, FMV, file browser, skip,
// the netplay dialogs, restore defaults).
void draw_frame_dialogs(LauncherModel* model, const LauncherTheme& theme);
// The empty region of the last frame that arrow-key moves are measured from;
// forgotten when the loop's ImGui context goes.
struct ImGuiWindow* launcher_nav_origin();
void launcher_forget_nav_origin();
// While a background job runs the setup wizard's progress modal replaces the
// launcher; the frame draws the wizard itself among its dialogs.
#include "launcher/shell/launcher_setup_wizard.h"
