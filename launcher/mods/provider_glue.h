// Glue every mod page shares over the host's mod table: the path-option
// registry, the visibility rules for restricted features and the failure report.
#pragma once
#include <cstdint>

#include "launcher/model/mod_provider.h"

struct LauncherModel;

// A picker spec for one text option that holds a path: the picker's filter
// label and up to eight patterns.
struct LauncherModPathSpec {
  char title[128];
  int32_t count;
  char patterns[8][64];
};

// Path options: a text option registered here gets "Browse" and "Clear".
// A null or empty feature id addresses a package option. At most 128 entries.
int vog_mod_register_path_option(const HaldenLauncherCModProvider* provider, const char* package_id,
                                 const char* feature_id, const char* key, const LauncherModPathSpec* spec);
int vog_mod_path_option_lookup(const HaldenLauncherCModProvider* provider, const char* package_id,
                               const char* feature_id, const char* key, LauncherModPathSpec* out);
void vog_mod_forget_provider(const HaldenLauncherCModProvider* provider);
// Writes a text option through set_feature_option, or set_package_option for a
// package option; 1 when the provider accepted it.
int vog_mod_set_option_text(const HaldenLauncherCModProvider* provider, const char* package_id,
                            const char* feature_id, const char* key, const char* value);

int vog_mod_feature_hidden(const HaldenLauncherCModProvider* provider, const HaldenLauncherCModFeature* feature);
int vog_mod_feature_visible(const HaldenLauncherCModProvider* provider, const HaldenLauncherCModFeature* feature);
int vog_mod_package_visible(const HaldenLauncherCModProvider* provider, const char* package_id);
int vog_mod_visible_feature_count(const HaldenLauncherCModProvider* provider);

// The provider's last failure text into the model's status line.
void report_mod_error(LauncherModel* model);
