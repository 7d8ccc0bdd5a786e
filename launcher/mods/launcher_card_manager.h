// What the launcher loop uses of the memory-card manager. The manager opens
// only with a host's memory-card service.
#pragma once

struct LauncherModel;
struct LauncherTheme;

namespace card_manager_ui {
void draw(LauncherModel* model, const LauncherTheme& theme);
}
void reset_card_manager();
// Either card has unsaved changes.
bool card_manager_has_unsaved_changes();
// Turns a quit request into the unsaved-changes dialog.
void card_manager_request_quit(LauncherModel* model);
// The manager asked the launcher to quit after its last card closed.
bool card_manager_take_quit_after_close();
// A queued card-file selection (taken and cleared); false when none.
bool card_manager_take_file_selection();
void card_manager_set_status(const char* text);
