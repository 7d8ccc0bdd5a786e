// Stand-ins for the launcher parts that are not built yet (now only the
// memory-card manager window). Each gives the behaviour the launcher has
// without that part: it draws nothing. When a part lands, delete it here.
#include <SDL.h>

#include "launcher/mods/launcher_card_manager.h"
#include "launcher/shell/launcher_pages.h"

// Memory-card manager window: its state and actions are built; the window
// that shows them is not, so it draws nothing.
namespace card_manager_ui {
void draw(LauncherModel*, const LauncherTheme&) {}
}  // namespace card_manager_ui
