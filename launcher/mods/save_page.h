// The save page: the battery-save row with the game password, the memory-card
// cells, and the Transfer Pak body of a controller-pak card.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void page_save(LauncherModel* model, const LauncherTheme& theme);
// The dashboard sets this while it draws the save page at the bottom of its
// right column (the memory cards then take the compact layout); page_save
// clears it before returning.
extern bool save_in_dashboard_column;
void draw_save_row(LauncherModel* model, const LauncherTheme& theme);
void draw_memcard_slot(LauncherModel* model, const LauncherTheme& theme, int slot);
void pak_body_transfer(LauncherModel* model, const LauncherTheme& theme, int slot);
// The columns of the memory-card grid for cells of width 300.
int memcard_grid_columns(int cells, float available_width, float spacing);
// The name a memory-card cell shows for its path (empty: "Memory Card n").
void memcard_display_name(const char* path, int slot, char* out, int size);
