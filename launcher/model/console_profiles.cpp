// The eleven console profiles the launcher serves.
#include "launcher/model/launcher_model.h"

#include <cstring>

// Fields a profile does not name are zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Expands to a brace initializer {name, index}. In every table below the index runs 0, 1, 2... in
// written order, so a button's index equals its place in the array.
#define BTN(n, i) {n, i}
// Shared by the "smsgg", "nds" and "snes" profiles. For "snes" these indices are the button
// numbers that snes_map_position turns into list positions. For example, Start (10) maps to
// position 5 and Select (11) to position 4.
const LauncherButton kTwelve[] = {BTN("Up", 0), BTN("Down", 1), BTN("Left", 2),  BTN("Right", 3),
                                  BTN("A", 4),  BTN("B", 5),    BTN("X", 6),     BTN("Y", 7),
                                  BTN("L", 8),  BTN("R", 9),    BTN("Start", 10), BTN("Select", 11)};
// Fourteen buttons with two four-way pads, each direction named by its pad.
const LauncherButton kVb[] = {BTN("Left Up", 0),   BTN("Left Down", 1),   BTN("Left Left", 2),  BTN("Left Right", 3),
                              BTN("Right Up", 4),  BTN("Right Down", 5),  BTN("Right Left", 6), BTN("Right Right", 7),
                              BTN("A", 8),         BTN("B", 9),           BTN("L", 10),         BTN("R", 11),
                              BTN("Start", 12),    BTN("Select", 13)};
// Shared by "gbc", "gb" and "nes", each with eight buttons.
const LauncherButton kEight[] = {BTN("Up", 0), BTN("Down", 1), BTN("Left", 2),  BTN("Right", 3),
                                 BTN("A", 4),  BTN("B", 5),    BTN("Start", 6), BTN("Select", 7)};
// Twelve buttons, with Start at 7 rather than after the face buttons. Indices still follow array
// order.
const LauncherButton kGenesis[] = {BTN("Up", 0), BTN("Down", 1),  BTN("Left", 2), BTN("Right", 3),
                                   BTN("A", 4),  BTN("B", 5),     BTN("C", 6),    BTN("Start", 7),
                                   BTN("X", 8),  BTN("Y", 9),     BTN("Z", 10),   BTN("Mode", 11)};
// Eighteen buttons. Unlike the other tables, A comes first at 0 and the directions of both pad and
// stick come later.
const LauncherButton kN64[] = {BTN("A", 0),           BTN("B", 1),           BTN("Z", 2),            BTN("Start", 3),
                               BTN("D-Pad Up", 4),    BTN("D-Pad Down", 5),  BTN("D-Pad Left", 6),   BTN("D-Pad Right", 7),
                               BTN("L", 8),           BTN("R", 9),           BTN("C-Up", 10),        BTN("C-Down", 11),
                               BTN("C-Left", 12),     BTN("C-Right", 13),    BTN("Stick Up", 14),    BTN("Stick Down", 15),
                               BTN("Stick Left", 16), BTN("Stick Right", 17)};
// Ten buttons, used only by the "gba" profile.
const LauncherButton kGba[] = {BTN("Up", 0), BTN("Down", 1), BTN("Left", 2), BTN("Right", 3), BTN("A", 4),
                               BTN("B", 5),  BTN("L", 6),    BTN("R", 7),    BTN("Start", 8), BTN("Select", 9)};
// Twenty-four buttons, the largest table. "psx" is also the profile with the most players (8,
// shared with "snes").
const LauncherButton kPsx[] = {
    BTN("Up", 0),           BTN("Down", 1),          BTN("Left", 2),          BTN("Right", 3),
    BTN("Triangle", 4),     BTN("Circle", 5),        BTN("Cross", 6),         BTN("Square", 7),
    BTN("L1", 8),           BTN("L2", 9),            BTN("R1", 10),           BTN("R2", 11),
    BTN("L3", 12),          BTN("R3", 13),           BTN("Start", 14),        BTN("Select", 15),
    BTN("L-Stick Up", 16),  BTN("L-Stick Down", 17), BTN("L-Stick Left", 18), BTN("L-Stick Right", 19),
    BTN("R-Stick Up", 20),  BTN("R-Stick Down", 21), BTN("R-Stick Left", 22), BTN("R-Stick Right", 23)};
#undef BTN

// Only "genesis" and "psx" name controller types. Every other profile leaves the pointer null and
// the count zero. The Genesis ids are 0 and 1, while the single PlayStation entry uses id 1.
const LauncherControllerType kGenesisTypes[] = {{0, "3-Button", ""}, {1, "6-Button", ""}};
const LauncherControllerType kPsxTypes[] = {{1, "Auto", ""}};

// Section lists end with nullptr and carry no count, unlike the filter and model arrays below,
// which are paired with an N() count.
const char* const kGameController[] = {"game", "controller", nullptr};
const char* const kGameControllerIdentity[] = {"game", "controller", "identity", nullptr};
const char* const kGameControllerTpak[] = {"game", "controller", "tpak", nullptr};
const char* const kGameControllerSave[] = {"game", "controller", "save", nullptr};
const char* const kVideoAudioHotkeys[] = {"video", "audio", "hotkeys", nullptr};
const char* const kVideoAudioInput[] = {"video", "audio", "input", nullptr};
const char* const kVideoAudioSystem[] = {"video", "audio", "system", nullptr};
const char* const kVideoAudio[] = {"video", "audio", nullptr};
// The only list containing "solar", used by the "gba" profile alone.
const char* const kGbaSettings[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
// Adds "input" and "system" to video, audio and hotkeys; used only by "psx".
const char* const kPsxSettings[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
// Every profile points its controller_sections here.
const char* const kControllerConfig[] = {"controller_config", nullptr};

// Shared by "gbc" and "gb", which therefore offer the same seven screen models.
const char* const kGbModels[] = {"DMG",           "Game Boy Pocket",  "Game Boy Light",           "Black & White",
                                 "Amber (Phosphor)", "Super Game Boy", "Super Game Boy (No Border)"};
// Five models, used by the "gba" profile.
const char* const kGbaModels[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};

// "*.bin" is listed for "vb", "genesis", "gba" and "psx", so an extension alone does not pick a
// console.
const char* const kVbFiles[] = {"*.vb", "*.vboy", "*.bin"};
const char* const kNdsFiles[] = {"*.nds", "*.srl"};
const char* const kGbFiles[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const kGenesisFiles[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const kNesFiles[] = {"*.nes"};
// Three N64 extensions; the array has no terminator and relies on file_filter_count.
const char* const kN64Files[] = {"*.z64", "*.n64", "*.v64"};
const char* const kGbaFiles[] = {"*.gba", "*.agb", "*.bin"};
const char* const kPsxFiles[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
// The last table; "smsgg" is the one profile that names no filters, so its count stays zero.
const char* const kSnesFiles[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};

// Counts elements by dividing sizes, so it works only on real arrays, never on pointers. The
// result is cast to int32_t to match the count fields.
#define N(a) (int32_t)(sizeof(a) / sizeof((a)[0]))
// Every console shows the eleven common shortcuts.
constexpr uint32_t kHotkeys = 0x7FF;

// Order here fixes each profile's index for vog_profile_at: "smsgg" is 0 and "snes" is 10.
// Designated initializers must follow the field order of LauncherConsoleProfile, and any field a
// profile omits is zero or null. Only "psx" sets disc_media, card_slot_count and save_kind 2;
// "nes" alone uses save_kind 1.
const LauncherConsoleProfile kProfiles[] = {
    {.id = "smsgg", .console_name = "MASTER SYSTEM", .alt_id = nullptr, .file_noun = "ROM", .buttons = kTwelve,
     .button_count = N(kTwelve), .pad_image = "pad.tga", .max_players = 2, .hotkey_mask = kHotkeys,
     .dashboard_sections = kGameController, .settings_sections = kVideoAudioHotkeys,
     .controller_sections = kControllerConfig},
    {.id = "vb", .console_name = "VIRTUAL BOY", .alt_id = "vb", .file_noun = "ROM", .buttons = kVb,
     .button_count = N(kVb), .pad_image = "pad.tga", .max_players = 4, .hotkey_mask = kHotkeys,
     .dashboard_sections = kGameController, .settings_sections = kVideoAudioHotkeys,
     .controller_sections = kControllerConfig, .file_filters = kVbFiles, .file_filter_count = N(kVbFiles),
     .file_type_label = "Virtual Boy ROM (.vb .vboy .bin)"},
    {.id = "nds", .console_name = "NINTENDO DS", .alt_id = "nds", .file_noun = "ROM", .buttons = kTwelve,
     .button_count = N(kTwelve), .pad_image = "pad_nds.tga", .max_players = 1, .hides_sample_rate = 1,
     .hotkey_mask = kHotkeys, .dashboard_sections = kGameControllerIdentity, .settings_sections = kVideoAudioInput,
     .controller_sections = kControllerConfig, .file_filters = kNdsFiles, .file_filter_count = N(kNdsFiles),
     .file_type_label = "Nintendo DS ROM (.nds .srl)", .brand_image = "brand_nds.tga"},
    {.id = "gbc", .console_name = "GAME BOY COLOR", .alt_id = "gbc", .file_noun = "ROM", .buttons = kEight,
     .button_count = N(kEight), .pad_image = "pad_gbc.tga", .max_players = 1, .hotkey_mask = kHotkeys,
     .dashboard_sections = kGameController, .settings_sections = kVideoAudioSystem,
     .controller_sections = kControllerConfig, .screen_models = kGbModels, .screen_model_count = N(kGbModels),
     .file_filters = kGbFiles, .file_filter_count = N(kGbFiles), .file_type_label = "Game Boy Color ROM (.gbc/.gb)",
     .brand_image = "brand_gbc.tga"},
    {.id = "gb", .console_name = "GAME BOY", .alt_id = "gb", .file_noun = "ROM", .buttons = kEight,
     .button_count = N(kEight), .pad_image = "pad_gb.tga", .max_players = 1, .hotkey_mask = kHotkeys,
     .dashboard_sections = kGameController, .settings_sections = kVideoAudioSystem,
     .controller_sections = kControllerConfig, .screen_models = kGbModels, .screen_model_count = N(kGbModels),
     .file_filters = kGbFiles, .file_filter_count = N(kGbFiles), .file_type_label = "Game Boy ROM (.gb/.gbc)",
     .brand_image = "brand_gb.tga"},
    {.id = "genesis", .console_name = "SEGA GENESIS", .alt_id = "genesis", .file_noun = "ROM", .buttons = kGenesis,
     .button_count = N(kGenesis), .pad_image = "pad_genesis.tga", .max_players = 4,
     .controller_types = kGenesisTypes, .controller_type_count = N(kGenesisTypes), .hotkey_mask = kHotkeys,
     .dashboard_sections = kGameController, .settings_sections = kVideoAudio,
     .controller_sections = kControllerConfig, .file_filters = kGenesisFiles,
     .file_filter_count = N(kGenesisFiles), .file_type_label = "Sega Genesis ROM (.bin/.md/.gen/.smd)",
     .brand_image = "brand_genesis.tga"},
    {.id = "nes", .console_name = "NINTENDO ENTERTAINMENT SYSTEM", .alt_id = "nes", .file_noun = "ROM",
     .buttons = kEight, .button_count = N(kEight), .pad_image = "pad_nes.tga", .max_players = 4, .save_kind = 1,
     .hides_sample_rate = 1, .hotkey_mask = kHotkeys, .dashboard_sections = kGameController,
     .settings_sections = kVideoAudioSystem, .controller_sections = kControllerConfig, .file_filters = kNesFiles,
     .file_filter_count = N(kNesFiles), .file_type_label = "NES ROM (.nes)", .brand_image = "brand_nes.tga"},
    {.id = "n64", .console_name = "NINTENDO 64", .alt_id = "n64", .file_noun = "ROM", .buttons = kN64,
     .button_count = N(kN64), .pad_image = "pad_n64.tga", .max_players = 4, .lifts_pak_cap = 1,
     .hotkey_mask = kHotkeys, .dashboard_sections = kGameControllerTpak, .settings_sections = kVideoAudio,
     .controller_sections = kControllerConfig, .file_filters = kN64Files, .file_filter_count = N(kN64Files),
     .file_type_label = "N64 ROM (.z64 .n64 .v64)"},
    {.id = "gba", .console_name = "GAME BOY ADVANCE", .alt_id = "gba", .file_noun = "ROM", .buttons = kGba,
     .button_count = N(kGba), .pad_image = "pad_gba.tga", .max_players = 1, .hotkey_mask = kHotkeys,
     .dashboard_sections = kGameController, .settings_sections = kGbaSettings,
     .controller_sections = kControllerConfig, .screen_models = kGbaModels, .screen_model_count = N(kGbaModels),
     .file_filters = kGbaFiles, .file_filter_count = N(kGbaFiles), .file_type_label = "Game Boy Advance ROM (.gba)"},
    {.id = "psx", .console_name = "PLAYSTATION", .alt_id = "psx", .file_noun = "Disc", .buttons = kPsx,
     .button_count = N(kPsx), .pad_image = "pad.tga", .max_players = 8, .save_kind = 2, .card_slot_count = 2,
     .controller_types = kPsxTypes, .controller_type_count = N(kPsxTypes), .hides_sample_rate = 1,
     .disc_media = 1, .hotkey_mask = kHotkeys, .dashboard_sections = kGameControllerSave,
     .settings_sections = kPsxSettings, .controller_sections = kControllerConfig, .file_filters = kPsxFiles,
     .file_filter_count = N(kPsxFiles), .file_type_label = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)",
     .brand_image = "brand_psx.tga"},
    {.id = "snes", .console_name = "SUPER NINTENDO", .alt_id = nullptr, .file_noun = "ROM", .buttons = kTwelve,
     .button_count = N(kTwelve), .pad_image = "pad.tga", .max_players = 8, .hotkey_mask = kHotkeys,
     .dashboard_sections = kGameController, .settings_sections = kVideoAudioHotkeys,
     .controller_sections = kControllerConfig, .file_filters = kSnesFiles, .file_filter_count = N(kSnesFiles),
     .file_type_label = "SNES ROM (.sfc .smc .fig .swc)"},
};

}  // namespace

// Always 11, derived from the table so that adding a profile updates it.
int vog_profile_count() { return N(kProfiles); }

// Any index outside 0..count-1, negative included, yields nullptr instead of reading past the
// table.
const LauncherConsoleProfile* vog_profile_at(int index) {
  return index >= 0 && index < N(kProfiles) ? &kProfiles[index] : nullptr;
}

// Exact, case-sensitive match on id only; alt_id is never consulted. A null id returns nullptr.
// The ids are all distinct, so at most one profile can match.
const LauncherConsoleProfile* vog_profile_find(const char* id) {
  if (!id) return nullptr;
  for (const LauncherConsoleProfile& p : kProfiles)
    if (std::strcmp(p.id, id) == 0) return &p;
  return nullptr;
}
