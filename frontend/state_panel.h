// The state panel: the save-state browser (a grid of the twelve slots) and the
// rewind panel (slider, preview and film strip over the history), drawn with
// Dear ImGui by the in-game UI layer while the game is paused.
#pragma once
#include <cstddef>
#include <cstdint>

union SDL_Event;
struct SDL_Renderer;
struct CycMenuHost;
struct CycThumbnail;

enum CycStatePanelMode : int32_t { CYC_PANEL_CLOSED = 0, CYC_PANEL_STATES = 1, CYC_PANEL_REWIND = 2 };

void state_panel_init(SDL_Renderer* renderer, const CycMenuHost* host);
void state_panel_shutdown();
// kind 0: the save-state browser; any other: the rewind panel. Opening the
// kind that is open closes it. False when states are unavailable.
bool state_panel_open(int32_t kind);
void state_panel_close();
bool state_panel_is_open();
int32_t state_panel_mode();
// Sets the mode without a status (a successful load or resume closes it).
void state_panel_set_mode(int32_t mode);
// Keys and controller buttons while open; true when the event was used.
bool state_panel_event(const SDL_Event& event);
void state_panel_move(int32_t delta);
// Draws the open panel below `top` (where a notice at the top ends; 0: none).
void draw_state_panel(float top = 0.f);
// The members of the command server's "state" reply, without braces.
void state_panel_status(char* buffer, size_t size);
void draw_thumbnail(CycThumbnail* thumbnail, float width, float height);
// The slot grid's column count for an available width (1..4).
int32_t state_panel_columns_for(float available_width);
