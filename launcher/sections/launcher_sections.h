// The section registry: every dashboard, settings and controller-page section
// the launcher knows, with its view, preferred column, availability test and
// drawer. Each console profile lists the ids it shows on each view.
#pragma once

struct LauncherModel;
struct LauncherTheme;

struct LauncherSection {
    const char* id;
    int page;    // 0 dashboard, 1 settings, 2 controller page
    int column;  // 0 left, 1 right, 2 an area of its own
    bool (*available)(const LauncherModel* model);
    void (*draw)(LauncherModel* model, const LauncherTheme& theme);
};

// The row for id when the profile list names it and it is available; NULL otherwise.
const LauncherSection* find_section(const char* const* list, const char* id, const LauncherModel* model);

bool save_section_available(const LauncherModel* model);
bool solar_section_available(const LauncherModel* model);
bool identity_section_available(const LauncherModel* model);
bool tpak_section_available(const LauncherModel* model);
bool input_section_available(const LauncherModel* model);
bool system_section_available(const LauncherModel* model);

void draw_dashboard(LauncherModel* model, const LauncherTheme& theme, int width);
void draw_settings_page(LauncherModel* model, const LauncherTheme& theme);

// Shared with the sections the two layouts draw.
extern float dashboard_height;
extern bool game_panel_fill_height;
extern bool settings_two_columns;

// Library queries for a host program.
const char* vog_ui_backend_name();
const LauncherSection* vog_sections();
const LauncherSection* vog_section_find(const char* id);
bool vog_section_available(const LauncherSection* section, const LauncherModel* model);
