/*
 * Gives page_game, page_disp, page_audio, page_system and draw_frame_dialogs empty bodies, so each
 * draws nothing.
 */
#include "launcher/shell/launcher_pages.h"
void page_game(LauncherModel*, const LauncherTheme&) {}
void page_disp(LauncherModel*, const LauncherTheme&) {}
void page_audio(LauncherModel*, const LauncherTheme&) {}
void page_system(LauncherModel*, const LauncherTheme&) {}
void draw_frame_dialogs(LauncherModel*, const LauncherTheme&) {}
