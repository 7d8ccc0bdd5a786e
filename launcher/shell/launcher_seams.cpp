// Stand-ins for the launcher parts that are not built yet: the mod pages, the save page
// and memory-card manager, and the sections of the settings page that belong
// to them. Each gives the behaviour the launcher has without that part or its
// host provider: nothing is loaded, no capture starts, no pad is listed, and
// the sections draw nothing. When a part lands, delete its stand-ins here.
#include <SDL.h>

#include "launcher/mods/launcher_card_manager.h"
#include "launcher/shell/launcher_pages.h"

// Memory-card manager: opens only with a host card service (none here).
namespace card_manager_ui {
void draw(LauncherModel*, const LauncherTheme&) {}
}  // namespace card_manager_ui
void reset_card_manager() {}
bool card_manager_has_unsaved_changes() { return false; }
void card_manager_request_quit(LauncherModel*) {}
bool card_manager_take_quit_after_close() { return false; }
bool card_manager_take_file_selection() { return false; }
void card_manager_set_status(const char*) {}
