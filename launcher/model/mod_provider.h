// The host's mod back end: one table of callbacks through which the launcher
// lists and changes mod packages, features and their options. Word 0 is the
// host's user-data word, handed back as the first argument of every callback;
// any slot may be null and each caller tests the one it needs. The launcher
// clears every record before a call and reads it only when the call returned
// non-zero. This program supplies no table.
#pragma once
#include <cstddef>
#include <cstdint>

// Progress of a long call: (progress user data, status text, fraction) -> 0 asks
// the provider to stop; a fraction outside 0..1 means unknown.
using HaldenLauncherCModProgress = int (*)(void* user, const char* status, float fraction);

struct HaldenLauncherCModLink {
  char name[64];   // text to find in the author line
  char url[256];
};

struct HaldenLauncherCModFeature {
  char id[96];
  char package_id[96];
  char package_version[32];
  char package_name[128];  // empty: show the package id
  char title[128];
  char authors[96];
  HaldenLauncherCModLink links[8];
  int32_t link_count;
  char description[512];
  char source_label[128];  // empty: "Project page"
  char source_url[256];
  char group[96];          // empty: "General"
  char issue_summary[256];
  int32_t enabled;
  int32_t option_count;
  int32_t has_problem;
  int32_t camera_input;
  int32_t restricted;
  int32_t maturity;  // 0 normal, 1 experimental, 2 developer
  int32_t quick;
  int32_t forces_vsync_off;  // while enabled, VSync must be off
};

struct HaldenLauncherCModPackage {
  char id[96];
  char version[32];
  char name[128];
  char authors[96];
  HaldenLauncherCModLink links[8];
  int32_t link_count;
  char description[512];
  char license[64];
  char source_label[128];  // empty: "Project page"
  char source_url[256];    // empty hides the source line
  char notice[256];
  int32_t enabled;
  int32_t option_count;
  int32_t removable;
  int32_t has_notice;
};

// Option types: 0 bool ("true"/"false"), 1 choice, 2 number, 3 text, 4 binding.
struct HaldenLauncherCModOption {
  char key[96];
  char label[128];
  char description[512];
  char group[96];
  char value[128];
  char default_value[128];
  int32_t type;
  int64_t min;
  int64_t max;
  int64_t step;  // below 1 counts as 1
  int32_t choice_count;
  int32_t read_only;
  int32_t slider;
  int32_t wheel_allowed;
  int64_t scale;  // above 1: the slider shows value / scale
};

struct HaldenLauncherCModChoice {
  char value[128];
  char label[128];  // empty: show the value
};

struct HaldenLauncherCModVersion {
  char version[32];
  int32_t current;
  int32_t reserved;
};

struct HaldenLauncherCModResource {
  char key[96];
  char label[128];
  char description[512];
  char path[1024];
  char status[256];        // empty: "Not selected"
  char patterns[128];      // comma-separated picker patterns
  char filter_label[128];
  int32_t required;
  int32_t ready;
  char kind[64];           // "directory" or "folder" for a folder
  int32_t importable;
};

// A validation issue or a package load failure; severity 2 is a warning.
struct HaldenLauncherCModIssue {
  int32_t severity;
  char resource[192];
  char message[512];
  char other_package[96];
  char other_item[96];
};

static_assert(sizeof(HaldenLauncherCModLink) == 320);
static_assert(sizeof(HaldenLauncherCModPackage) == 4148);
static_assert(offsetof(HaldenLauncherCModPackage, enabled) == 4132);
static_assert(sizeof(HaldenLauncherCModFeature) == 4420);
static_assert(offsetof(HaldenLauncherCModFeature, enabled) == 4388);
static_assert(sizeof(HaldenLauncherCModOption) == 1144);
static_assert(offsetof(HaldenLauncherCModOption, min) == 1096);
static_assert(offsetof(HaldenLauncherCModOption, scale) == 1136);
static_assert(sizeof(HaldenLauncherCModChoice) == 256);
static_assert(sizeof(HaldenLauncherCModVersion) == 40);
static_assert(sizeof(HaldenLauncherCModResource) == 2348);
static_assert(offsetof(HaldenLauncherCModResource, kind) == 2280);
static_assert(sizeof(HaldenLauncherCModIssue) == 900);

struct HaldenLauncherCModProvider {
  void* user_data;  // slot 0
  int (*package_count)(void*);                                                             // 1
  int (*get_package)(void*, int, HaldenLauncherCModPackage*);                               // 2
  int (*get_package_option)(void*, const char*, int, HaldenLauncherCModOption*);            // 3
  int (*get_package_option_choice)(void*, const char*, const char*, int, HaldenLauncherCModChoice*);  // 4
  int (*version_count)(void*, const char*);                                                // 5
  int (*get_version)(void*, const char*, int, HaldenLauncherCModVersion*);                  // 6
  int (*install_package)(void*, const char*);                                              // 7
  int (*remove_package)(void*, const char*, const char*);                                  // 8
  int (*set_package_enabled)(void*, const char*, int);                                     // 9
  int (*select_version)(void*, const char*, const HaldenLauncherCModVersion*);              // 10
  int (*set_package_option)(void*, const char*, const char*, const char*);                 // 11
  int (*commit)(void*, const char*);                                                       // 12
  const char* (*last_error)(void*);                                                        // 13
  int (*feature_count)(void*);                                                             // 14
  int (*get_feature)(void*, int, HaldenLauncherCModFeature*);                               // 15
  int (*get_feature_option)(void*, const char*, const char*, int, HaldenLauncherCModOption*);  // 16
  int (*get_feature_option_choice)(void*, const char*, const char*, const char*, int, HaldenLauncherCModChoice*);  // 17
  int (*set_feature_enabled)(void*, const char*, const char*, int);                        // 18
  int (*set_feature_option)(void*, const char*, const char*, const char*, const char*);    // 19
  int (*issue_count)(void*, const char*, const char*);                                     // 20
  int (*get_issue)(void*, const char*, const char*, int, HaldenLauncherCModIssue*);         // 21
  const char* package_extension;   // 22: null or empty means ".quillmod"
  const char* package_file_label;  // 23: null or empty means "Quillmere mod package (.quillmod)"
  int (*apply_lobby_mods)(void*, const char*);                                             // 24
  int (*resource_count)(void*, const char*, const char*);                                  // 25
  int (*get_resource)(void*, const char*, const char*, int, HaldenLauncherCModResource*);   // 26
  int (*set_resource_path)(void*, const char*, const char*, const char*, const char*);     // 27
  int (*load_failure_count)(void*);                                                        // 28
  int (*get_load_failure)(void*, int, HaldenLauncherCModIssue*);                            // 29
  int32_t hide_restricted;  // 30, first half
  int32_t prepare_async;    // 30, second half
  int (*prepare)(void*, const char*);                                                      // 31
  uint64_t (*prepare_token)(void*);                                                        // 32
  int (*set_feature_quick)(void*, const char*, const char*, int);                          // 33
  int (*commit_with_progress)(void*, const char*, HaldenLauncherCModProgress, void*);       // 34
  // 35: (package id, feature id, resource key, source path, game file path,
  // progress, progress user data, error buffer, error buffer size 256).
  int (*import_content)(void*, const char*, const char*, const char*, const char*, const char*,
                        HaldenLauncherCModProgress, void*, char*, int);
};
static_assert(sizeof(HaldenLauncherCModProvider) == 36 * sizeof(void*), "one pointer-sized word per slot");
