// The launcher's whole state while it runs. The window runner owns one
// LauncherModel for the launcher's run: vog_model_init builds it from the host's
// descriptor, settings block and proposed game path; the pages read and write it
// directly and through the vog_ operations; vog_model_finish hands the settings
// back. Everything runs on the launcher's main thread except the background job
// (jobs.h).
#pragma once
#include <cstdint>

#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_settings.h"

struct HaldenLauncherCModProvider;

struct LauncherButton {
  const char* name;
  int32_t index;  // position in the profile's list
};

struct LauncherControllerType {
  int32_t id;
  const char* name;
  const char* text;
};

// Constant description of one console: its buttons, pictures, file types and
// the sections each page shows.
struct LauncherConsoleProfile {
  const char* id;            // "smsgg", "vb", "nds", "gbc", "gb", "genesis", "nes", "n64", "gba", "psx", "snes"
  const char* console_name;  // the name the descriptor is matched against
  const char* alt_id;        // absent for smsgg and snes
  const char* file_noun;
  const LauncherButton* buttons;
  int32_t button_count;
  const char* pad_image;     // under the images folder
  const char* text_a;
  const char* text_b;
  int32_t max_players;
  int32_t lifts_pak_cap;     // the host's pak count does not cap the pak slots (n64)
  int32_t save_kind;         // 0 none, 1 battery save, 2 memory cards
  int32_t card_slot_count;
  const LauncherControllerType* controller_types;
  int32_t controller_type_count;
  int32_t hides_sample_rate;  // the audio page shows no sample-rate row
  int32_t cells_option;       // the cells setting exists
  int32_t disc_media;         // 1 for disc consoles
  LauncherDiscIdentifyFn disc_identify;  // built-in disc reader; absent in every profile
  uint32_t hotkey_mask;       // bit per shortcut the console offers
  const char* const* dashboard_sections;   // null-terminated section ids
  const char* const* settings_sections;
  const char* const* controller_sections;
  const char* const* screen_models;
  int32_t screen_model_count;
  const char* const* file_filters;
  int32_t file_filter_count;
  const char* file_type_label;
  const char* renderer_names[2];  // the profile's two default renderer names, or null
  const char* brand_image;
  bool (*card_preview)(const LauncherModel* model, int slot);  // absent in every profile
};

// The eleven profiles, in the order of the table above; found by id.
const LauncherConsoleProfile* vog_profile_find(const char* id);
int vog_profile_count();
const LauncherConsoleProfile* vog_profile_at(int index);

// LauncherFileVerdict: what identification made of the chosen game file.
enum LauncherFileVerdict : int32_t {
  LAUNCHER_VERDICT_NONE = 0,
  LAUNCHER_VERDICT_VERIFIED = 1,
  LAUNCHER_VERDICT_NOT_VERIFIED = 2,  // nothing to compare against
  LAUNCHER_VERDICT_WRONG = 3,         // another known dump
  LAUNCHER_VERDICT_NOT_RECOGNIZED = 4,
  LAUNCHER_VERDICT_ARCHIVE = 5,
  LAUNCHER_VERDICT_UNREADABLE = 6,
};

// The identification record of the chosen game file.
struct LauncherFileIdent {
  bool selected;           // a non-empty path is chosen
  char path[4096];         // whole: a path as long as the system takes
  char sha1_text[41];      // of the body, lower-case hex
  char file_name[256];     // "(none)" without a file; a whole name (255 bytes at most)
  char size_text[48];      // "%.2f MB (%ld Mbit)", "--" until known
  bool crc_match;
  bool sha256_match;
  bool sha1_match;
  int32_t verdict;         // LauncherFileVerdict
  char sha256_text[65];
  char crc32_text[9];      // "%08X"
  char identified_as[128];
  char message[1024];
};

// The LauncherJobKind values (jobs.h) and the requested launcher actions.
enum LauncherAction : int32_t {
  LAUNCHER_ACTION_NONE = 0,
  LAUNCHER_ACTION_PLAY = 1,
  LAUNCHER_ACTION_QUIT = 2,
  LAUNCHER_ACTION_RESTART = 3,  // play the freshly built game
};

// What the rebinding capture is waiting for (the input operations in
// launcher/input drive it).
struct LauncherCaptureState {
  bool active;        // a console input or shortcut binding is being captured
  int32_t index;      // input (or shortcut) index
  int32_t slot;       // 0 primary, 1 alternate key
  bool pad;           // wants a gamepad input, else a key
  bool map_all;       // the map-all sequence runs
  bool wait_release;  // map all waits for the pad to be idle
  int32_t map_all_step;
  bool mouse_ok;      // a key capture also takes mouse buttons 1..5
  bool camera;
  int32_t camera_index;
  bool shortcut;
  bool hotkey;
  int32_t hotkey_index;
};

// Views of the launcher.
enum LauncherView : int32_t {
  LAUNCHER_VIEW_DASHBOARD = 0,
  LAUNCHER_VIEW_SETTINGS = 1,
  LAUNCHER_VIEW_CONTROLLER = 2,
  LAUNCHER_VIEW_NETPLAY = 3,
  LAUNCHER_VIEW_MODS = 4,
  LAUNCHER_VIEW_ASSIST = 5,
  LAUNCHER_VIEW_CREDITS = 6,
  LAUNCHER_VIEW_LOBBY = 7,
  LAUNCHER_VIEW_NETPLAY_CHOOSER = 8,
  LAUNCHER_VIEW_SIGN_IN = 9,
  LAUNCHER_VIEW_COUNT  // the number of views: a new one goes before it
};

// "No pad" for a runtime pad id: SDL numbers a process's first controller 0.
constexpr int32_t kLauncherNoPad = -1;

struct LauncherModel {
  // Host copy. `host` is the descriptor as the model keeps it: texts, lists,
  // switches and callbacks by pointer, with lists the model refuses cleared and
  // the build-job and BIOS-prepare blocks cleared unless build_features is on.
  // The clamped numbers below are the ones to read.
  bool has_descriptor;
  LauncherDescriptor host;
  const char* game_title;     // "Unknown Game" without one
  const char* region;         // "" without one
  const char* console_name;   // "" without one
  const char* file_noun;      // "ROM" without one
  const char* selection_file_name;  // "rom.cfg" without one
  const LauncherConsoleProfile* profile;
  bool console_is_super_nintendo;
  int32_t player_limit;       // min(profile cap, host limit)
  int32_t hotkey_count;       // 0..8
  int32_t default_player_row;  // the chord-free shortcut, 0-based, -1 none
  int32_t fixed_controller_type;  // 0..2
  int32_t ff_speed_min;
  int32_t ff_speed_max;
  int32_t ff_speed_unit;
  int32_t pak_count;          // 0..4
  int32_t disc_count;         // discs kept, 0..8
  int32_t netplay_slot_count;  // 0..16
  bool netplay_available;     // netplay switch on and a provider given
  const HaldenLauncherCModProvider* mod_provider;  // not filled by the model start
  bool fixed_game_file;
  bool developer_mode;
  const char* panel_path;

  // Settings: the live block and the host's defaults.
  LauncherSettings settings;
  LauncherSettings defaults;
  bool defaults_present;
  bool restore_confirm_open;
  bool skip_confirm_open;
  int32_t default_hotkey_keys[8];
  int32_t default_hotkey_pads[8];

  // Game file.
  LauncherFileIdent file;
  char patched_rom_path[512];  // prepared patched ROM, "" none
  char patched_rom_sha1[41];
  char patch_message[256];
  bool msu1_offer;
  bool msu1_declined;         // the user decided on the MSU-1 offer

  // Disc set and disc identification.
  int32_t disc_current;       // -1 without a set
  char disc_chosen[8][512];
  char disc_labels[8][32];
  char disc_message[256];
  LauncherDiscInfo disc;      // disc consoles only
  int32_t disc_verdict;       // copy of disc.state: 0 none, 1 accepted, 3 rejected
  bool mods_blocked;          // the disc identification blocks mod changes

  // BIOS.
  bool bios_ok;
  bool bios_warn;
  bool bios_needs_prepare;
  char bios_message[256];
  char bios_named[4096];      // the file bios_message is about, where it names one (whole)
  bool bios_not_required;
  bool bios_rejected;
  bool retail_notice_open;
  char pending_bios_path[4096];
  bool bios_prepare_pending;
  bool previous_bios_saved;
  char previous_bios_path[4096];
  bool bios_prompt_open;

  // Background job and setup state (jobs.h).
  bool job_running;
  uint64_t job_generation;    // which start of the process-wide job record is ours
  float job_phase;            // progress animation 0..1
  float job_progress;         // -1 unknown
  char job_title[128];
  char job_status[256];
  char job_message[256];      // failures and refusals
  char mods_message[256];     // content import
  bool fmv_optimize_prompt_open;
  bool fmv_timing_prompt_open;
  bool toolchain_ready;
  bool toolchain_update_offered;
  bool toolchain_update_skipped;
  bool toolchain_auto_download;
  char toolchain_zip_path[512];
  char toolchain_installed_text[64];
  char toolchain_latest_text[64];
  bool setup_required;        // the setup wizard is open
  int32_t setup_step;         // 0: the toolchain step is due
  bool setup_complete;
  char build_output_path[512];
  bool prepared;              // a disc prepare or build finished
  bool built;
  bool pending_bios_prompt_open;
  char undo_bios_path[4096];
  bool undo_bios_available;
  bool job_retry;
  int32_t exit_action;        // LauncherAction

  // Views and netplay.
  int32_t view;               // LauncherView
  int32_t config_player;      // player on the controller page, 0..7
  bool netplay_mode;          // netplay mode entered
  bool netplay_start;         // the launcher opened in the lobby
  bool lobby_list_entered;
  char name_editor_text[64];
  char lobby_server_url[256];  // the provider's account text
  char lobby_name[96];
  char port_text[16];
  char chosen_address[64];
  char join_direct_host[64];
  char join_direct_port[16];
  int32_t selected_lobby;
  int32_t input_delay;
  int32_t input_prediction;
  bool rollback;              // input prediction on
  int32_t lobby_player_limit;
  char netplay_status[160];

  // Save data (controller paks, memory cards, the game password).
  LauncherPakInfo pak_info[4];
  bool pak_inspected[4];
  uint16_t card_used[2];
  bool card_fresh[2];
  bool card_usable[2];
  bool card_inspected[2];
  char password[128];

  // Key labels of the controller configuration page.
  char key_labels[8][24][32];
  char pad_labels[8][24][32];
  char hotkey_labels[20][32];
  char key_labels_alt[8][24][32];  // secondary keys (two-slot consoles)
  char camera_labels[12][32];

  // Input bindings: the rebinding capture, each player's connected pad, and
  // the Zapper switches the controller page shows.
  LauncherCaptureState capture;
  int32_t player_pad_id[8];        // runtime id of the player's connected pad, kLauncherNoPad none
  char player_pad_name[8][64];
  bool zapper_mouse;
  bool zapper_crosshair;

  // Shell state: the mod feature the pages act on, the status line under the
  // pages (mod commit errors land here), and the disc flag that makes the
  // runner end without copying anything back.
  int32_t selected_mod_feature;
  char status_line[256];
  bool disc_flagged;
};

// Builds the model; the settings block, descriptor and initial path may each
// be null. Never fails.
void vog_model_init(LauncherModel* model, const LauncherSettings* settings, const LauncherDescriptor* descriptor,
                    const char* initial_path);
// The host opened the launcher over its running game (resume_mode or game_running).
bool vog_descriptor_game_running(const LauncherDescriptor* d);
// Copies the live settings into settings_out when given, then remembers a
// verified game file in the selection file.
void vog_model_finish(LauncherModel* model, LauncherSettings* settings_out);

// The netplay provider the host gave, or null.
const LauncherNetplayProvider* vog_model_netplay(const LauncherModel* model);

// Views and player limits.
void vog_model_set_view(LauncherModel* model, int32_t view);
void vog_model_open_controller_config(LauncherModel* model, int32_t player);
const char* vog_model_view_name(int32_t view);
int32_t vog_model_player_limit(const LauncherModel* model);
int32_t vog_netplay_player_limit(const LauncherModel* model, bool lan_mode);
