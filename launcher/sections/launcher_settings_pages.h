// The settings page's display, audio and system sections.
#pragma once

#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

void draw_display_controls(LauncherModel* model, const LauncherTheme& theme);
void draw_shader_row(LauncherModel* model, const LauncherTheme& theme);
struct LauncherShaderPreset {
    std::string name;  // display name
    std::string path;  // full path
};
// Rebuilds the preset list from "assets/shaders" (or the given root).
const std::vector<LauncherShaderPreset>& scan_shader_presets();
std::vector<LauncherShaderPreset> scan_shader_presets_in(const std::string& root);
bool shader_preset_matches(const std::string& preset_path, const char* setting);

void draw_audio_controls(LauncherModel* model, const LauncherTheme& theme);
void draw_mod_audio_buffer(LauncherModel* model, const LauncherTheme& theme);

void draw_system_page(LauncherModel* model, const LauncherTheme& theme);
void request_bios_picker(LauncherModel* model, const char* title, bool in_wizard);
