// The Mods view (Features and Installed packages tabs), the option widgets,
// file resources, Quick Mods and the lobby's missing mod files.
#pragma once
#include <string>
#include <vector>

#include "launcher/model/mod_provider.h"

struct LauncherModel;
struct LauncherTheme;
struct LauncherNetplayProvider;

void draw_mods_view(LauncherModel* model, const LauncherTheme& theme);
void draw_mod_features(LauncherModel* model, const LauncherTheme& theme);
void draw_mod_packages(LauncherModel* model, const LauncherTheme& theme);
// The boxed ROM PATCH section, when the host offers ROM patching.
void draw_rom_patch(LauncherModel* model, const LauncherTheme& theme);
void draw_quick_mods(LauncherModel* model);
void draw_author_line(const char* authors, const HaldenLauncherCModLink* links, int count, const LauncherTheme& theme);

// A feature list entry: provider index and its record.
struct LauncherModFeatureEntry {
  int index;
  HaldenLauncherCModFeature feature;
};
bool mod_feature_less(const LauncherModFeatureEntry& a, const LauncherModFeatureEntry& b);
bool mod_feature_matches(const char* search, const HaldenLauncherCModFeature& f);
bool mod_package_matches(const char* search, const HaldenLauncherCModPackage& p);
// "Disable all": all or nothing; on a failure the features already switched
// off are switched on again.
void disable_all_mod_features(LauncherModel* model);
void set_mod_feature_enabled(LauncherModel* model, const HaldenLauncherCModFeature& feature, bool enabled);
void prompt_missing_mod_resources(LauncherModel* model, const char* package_id, const char* feature_id, int first);
// The mod search text and selected package of the Mods view.
char* mod_search_text();
int& mod_selected_package();

bool validate_folder(const char* path, std::string* uri, std::string* error);
std::string path_to_file_uri(const std::string& path);
// Splits a comma-separated pattern text, dropping empty pieces.
std::vector<std::string> split_mod_patterns(const char* text);

struct LauncherLobbyMissingResource {
  std::string package_id;
  std::string feature_id;
  std::string mod_name;
  HaldenLauncherCModResource resource;
};
// The lobby's required mod resources that are not ready on this machine.
std::vector<LauncherLobbyMissingResource> list_missing_lobby_mod_resources(LauncherModel* model,
                                                                           const LauncherNetplayProvider* netplay);
