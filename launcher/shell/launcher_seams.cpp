// Stand-ins for the launcher parts that are not built yet: the mod pages, the save page
// and memory-card manager, and the sections of the settings page that belong
// to them. Each gives the behaviour the launcher has without that part or its
// host provider: nothing is loaded, no capture starts, no pad is listed, and
// the sections draw nothing. When a part lands, delete its stand-ins here.
#include <SDL.h>

#include "launcher/mods/launcher_card_manager.h"
#include "launcher/shell/launcher_pages.h"

// Memory-card manager window: its state and actions are built; the window
// that shows them is not, so it draws nothing.
namespace card_manager_ui {
void draw(LauncherModel*, const LauncherTheme&) {}
}  // namespace card_manager_ui
