// Every field of the host descriptor, and for each switch or callback that
// shows or hides something the effect itself: the launcher drawn headless with
// the field set and unset, and the row, button, page or stored code compared.
// A field added to the descriptor without a line in the list below fails the
// layout check, and a switch listed without a row fails the coverage check.
// A list of the model's switches, kept here, is walked too: each names the descriptor
// field it comes from, whose row must show an effect. The tests keep every
// file they make, the binding files among them, in their own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/option_accessors.h"
#include "launcher/model/readiness.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/selection_files.h"
#include "launcher/mods/card_manager.h"
#include "launcher/mods/card_service.h"
#include "launcher/mods/launcher_card_manager.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/shell/launcher_setup_wizard.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "support/drawn_text.h"
#include "tests/support/headless_imgui.h"
#include "tests/lhost/launcher_frames.h"

namespace fs = std::filesystem;

namespace {

// What a field is to this test:
//   Switch - a switch, or a callback or text whose presence shows or hides a
//            row, button or page or changes what a capture stores: it needs
//            a row in kRows;
//   Value  - a text, list, number, path or callback that only feeds what a
//            shown row or an operation uses (tested where it is used).
enum Kind { Switch, Value };

// A field as the compiler laid it out (name, offset, size, alignment) and its kind; the layout
// test walks these in list order to find gaps, and the coverage tests match on name and offset.
struct Field {
    const char* name;
    size_t offset, size, align;
    Kind kind;
};

// Stringizes the member name and takes its offset, size and alignment; a misspelled or removed
// member fails to compile. alignof needs a type, hence decltype, while sizeof takes the member
// expression directly.
#define FIELD(name, kind) \
    {#name, offsetof(LauncherDescriptor, name), sizeof(LauncherDescriptor::name), alignof(decltype(LauncherDescriptor::name)), kind}

// Every field of LauncherDescriptor in declaration order.
const Field kFields[] = {
    FIELD(title, Value), FIELD(region, Value), FIELD(expected_crc32, Value), FIELD(has_expected_crc32, Switch),
    FIELD(expected_sha256, Value), FIELD(expected_sha256_count, Value), FIELD(expected_sha1, Value),
    FIELD(expected_sha1_count, Value), FIELD(offers_fixed_widescreen, Switch), FIELD(max_players, Value),
    FIELD(msu1_supported, Switch), FIELD(msu1_music_hint, Value), FIELD(msu1_patch_path, Value), FIELD(sram_path, Switch),
    FIELD(console_name, Value), FIELD(console_id, Value), FIELD(settings_path, Value), FIELD(bindings_path, Value),
    FIELD(offers_controller_types, Switch), FIELD(controller_type_selectable, Switch),
    FIELD(fixed_controller_type, Value), FIELD(offers_controller_section, Switch), FIELD(aspect_caps, Switch),
    FIELD(offers_window_width, Switch), FIELD(offers_renderer_choice, Switch), FIELD(offers_supersampling, Switch),
    FIELD(offers_antialiasing, Switch), FIELD(offers_texture_filter, Switch), FIELD(offers_screen_model, Switch),
    FIELD(offers_presentation_target, Switch), FIELD(offers_hq_spu, Switch), FIELD(offers_skip_fmv, Switch),
    FIELD(reserved_switch, Switch), FIELD(uses_bios, Switch), FIELD(offers_deadzone, Switch), FIELD(file_noun, Value),
    FIELD(language_names, Value), FIELD(language_count, Value), FIELD(disc_identify, Value), FIELD(card_inspect, Value),
    FIELD(boxart_path, Value), FIELD(aspect_names, Value), FIELD(aspect_count, Value), FIELD(aspect_row_variant, Switch),
    FIELD(audio_device_names, Value), FIELD(audio_device_count, Value), FIELD(renderer_ids, Value),
    FIELD(renderer_count, Value), FIELD(renderer_display_names, Value), FIELD(renderer_note, Value),
    FIELD(pak_count, Switch), FIELD(pak_inspect, Value), FIELD(offers_controller_extra, Switch), FIELD(offers_mouse, Switch),
    FIELD(offers_integer_scaling, Switch), FIELD(offers_hd_textures, Switch), FIELD(password_text_path, Value),
    FIELD(password_aux_a, Value), FIELD(password_record_path, Value), FIELD(password_aux_b, Value),
    FIELD(password_aux_c, Value), FIELD(password_record_offset, Value), FIELD(offers_zapper_section, Switch),
    FIELD(offers_solar_sensor, Switch), FIELD(offers_adaptive_aspect, Switch), FIELD(netplay_enabled, Switch),
    FIELD(netplay, Switch), FIELD(netplay_ready_check, Switch), FIELD(netplay_status_text, Value),
    FIELD(build_force_setup, Switch), FIELD(bios_check_legacy, Value), FIELD(job_disc_prepare_plain, Value),
    FIELD(job_bios_ready_text, Value), FIELD(job_build_complete_text, Value), FIELD(selection_file_name, Value),
    FIELD(save_selection, Value), FIELD(selection_user_data, Value), FIELD(mod_provider, Switch),
    FIELD(offers_gyro, Switch), FIELD(offers_scaling_filter, Switch), FIELD(offers_affine_smoothing, Switch),
    FIELD(screen_layout_names, Value), FIELD(screen_layout_count, Value), FIELD(rebuild_after_prepare, Switch),
    FIELD(disc_prepare_status_text, Value), FIELD(disc_ready_text, Value), FIELD(rebuild_status_text, Value),
    FIELD(job_disc_prepare, Switch), FIELD(job_rebuild, Value), FIELD(restart_after_build, Switch),
    FIELD(disc_prepare_blocked, Switch), FIELD(job_aux_a, Value), FIELD(job_aux_b, Value), FIELD(job_fmv_optimize, Switch),
    FIELD(fmv_optimize_status_text, Value), FIELD(fmv_optimize_done_text, Value), FIELD(job_fmv_timing, Switch),
    FIELD(fmv_timing_status_text, Value), FIELD(fmv_timing_done_text, Value), FIELD(job_switch, Switch),
    FIELD(toolchain_check, Switch), FIELD(toolchain_present, Value), FIELD(toolchain_ensure, Switch),
    FIELD(offers_rewind, Switch), FIELD(offers_vsync, Switch), FIELD(build_features, Switch),
    FIELD(toolchain_versions, Value), FIELD(toolchain_text, Value), FIELD(aspect_row_label, Value),
    FIELD(aspect_row_hint, Value), FIELD(default_settings, Value), FIELD(offers_assist_tools, Switch),
    FIELD(host_mode_text, Value), FIELD(credits_text, Switch), FIELD(bindings_host_owned, Switch),
    FIELD(hotkey_rows, Value), FIELD(hotkey_count, Value), FIELD(offers_identity_row, Switch),
    FIELD(identity_default, Value), FIELD(offers_shaders, Switch), FIELD(offers_fmv_filter, Switch),
    FIELD(default_hotkey_keys, Value), FIELD(default_hotkey_pads, Value), FIELD(ff_speed_min, Value),
    FIELD(ff_speed_max, Value), FIELD(offers_rom_patch, Switch), FIELD(patch_aux, Value), FIELD(patch_cache_dir, Value),
    FIELD(expected_patched_sha1, Value), FIELD(discs, Value), FIELD(disc_count, Value), FIELD(platform_hint, Value),
    FIELD(save_disc_set, Value), FIELD(offers_virtual_stylus, Switch), FIELD(sbi_pair, Switch),
    FIELD(offers_frame_blending, Switch), FIELD(offers_run_ahead, Switch), FIELD(game_running, Switch),
    FIELD(offers_hotkeys_section, Switch), FIELD(offers_scanlines, Switch), FIELD(netplay_slot_fn, Value),
    FIELD(netplay_slot_count, Value), FIELD(game_file_filters, Value), FIELD(game_file_filter_count, Value),
    FIELD(game_file_type_label, Value), FIELD(bios_noun, Value), FIELD(bios_file_filters, Value),
    FIELD(bios_file_filter_count, Value), FIELD(bios_type_label, Value), FIELD(bios_check, Value),
    FIELD(bios_user_data, Value), FIELD(host_persists_selection, Switch), FIELD(internal_resolution_names, Value),
    FIELD(internal_resolution_values, Value), FIELD(internal_resolution_count, Value),
    FIELD(internal_resolution_note, Value), FIELD(offers_render_threads, Switch), FIELD(netplay_mode_notify, Value),
    FIELD(job_bios_prepare, Switch), FIELD(bios_prepare_title, Value), FIELD(bios_prepare_hint, Value),
    FIELD(bios_prepare_button, Value), FIELD(bios_prepare_status, Value), FIELD(bios_prepare_poll, Value),
    FIELD(default_player_row, Switch), FIELD(texture_filter_names, Value), FIELD(texture_filter_values, Value),
    FIELD(texture_filter_count, Value), FIELD(known_dumps, Value), FIELD(known_dump_count, Value),
    FIELD(identify_note, Value), FIELD(describe_unknown_dump, Value), FIELD(describe_user_data, Value),
    FIELD(game_check, Switch), FIELD(game_check_user_data, Value),
    FIELD(ff_speed_unit, Value), FIELD(fixed_game_file, Switch), FIELD(panel_path, Value), FIELD(developer_mode, Switch),
    FIELD(offers_hd_pack_folder, Switch), FIELD(card_service, Switch), FIELD(offers_vrr, Switch),
    FIELD(offers_present_thread, Switch), FIELD(slot_cap, Value), FIELD(icon_path, Value), FIELD(resume_mode, Switch),
    FIELD(generate_step_label, Value), FIELD(generate_step_hint, Value), FIELD(generate_button_label, Value),
    FIELD(prepare_from_selection, Switch), FIELD(identity_note, Value), FIELD(quick_mods_in_save_page, Switch),
    FIELD(hides_smooth_motion, Switch), FIELD(hides_linear_filter, Switch), FIELD(aspect_experimental, Switch),
    FIELD(hides_disc_selection, Switch), FIELD(bindings_section_hidden, Switch), FIELD(initial_file_note, Value),
};

// Builds a captureless lambda that converts to Row::set's function pointer and assigns the bool
// straight to the field, so integer fields get 1 or 0; it fits only fields assignable from bool.
#define SET(field) [](LauncherDescriptor& d, bool on) { d.field = on; }

// Two entries used both as renderer ids and as their display names, paired with a renderer count
// of 2.
const char* const kRenderers[] = {"gl", "vk"};
// Two shortcut row names, given as hotkey_rows with a hotkey count of 2 wherever a row needs a
// shortcut table.
const char* const kShortcutRows[] = {"Fast-forward", "Rewind"};
// Two discs whose paths name no files; the row that uses them only checks whether the Disc
// Selection header is drawn.
const LauncherDiscEntry kDiscs[] = {{1, "Disc 1", "/nonexistent/d1.cue"}, {2, "Disc 2", "/nonexistent/d2.cue"}};
// Matches the job callback type, does nothing and returns 0; the rows test only what the launcher
// shows once such a pointer is non-null.
int fake_job(const char*, char*, int, char*, int, LauncherProgressFn, void*) { return 0; }
// A non-null SBI callback that returns 0; its presence alone is what the sbi_pair row checks.
int fake_sbi(const char*, const char*, char*, char*, int) { return 0; }
// Writes its reason into the caller's buffer and returns 1; the game_check row expects that
// reason, "refused here", inside the file message with verdict 4.
int refusing_check(void*, const char*, const uint8_t*, size_t, char* out, int size) {
    std::snprintf(out, size_t(size), "refused here");
    return 1;
}
// Zero-initialised; only its address is handed to the descriptor, so the netplay rows test
// presence, not behaviour.
LauncherNetplayProvider netplay_double{};
// Zero-initialised like the netplay double; its address stands in the mod_provider field and the
// fixture copies it onto the model.
HaldenLauncherCModProvider mods_double{};
// A service with one empty, usable card: enough for the manager to open.
LauncherCardRecord empty_card{"", "", "", 1, 1, 1, 1, 0, 15, 0, 0, 0, nullptr};
// Every callback answers with the same empty card or a fixed value, so any index the manager asks
// for resolves to empty_card and the request callback always returns 1.
const LauncherCardService card_service_double{
    1, []() -> void* { return &empty_card; }, [](void*) {},
    [](void*, int) -> const LauncherCardRecord* { return &empty_card; },
    [](void*, const LauncherCardRequest*, char*, size_t) -> int32_t { return 1; },
    [](void*, int) -> const char* { return ""; }};
// The file a host job was started with, and a build that hands its input back.
std::string g_job_input;
// Saves the path it was started with in g_job_input and copies it into the output buffer,
// returning 1; prepare_from_selection compares g_job_input with the selected file, and
// restart_after_build runs it as the rebuild job.
int recording_job(const char* path, char* output, int output_size, char*, int, LauncherProgressFn, void*) {
    g_job_input = path;
    std::snprintf(output, size_t(output_size), "%s", path);
    return 1;
}
// A battery save the host names, made by the fixture in its folder.
std::string g_battery_save;

// The launcher opened over a running game: the memory cards are locked (the
// manager does not open, and says why), and open otherwise.
void cards_locked_while_running(Frames& f, LauncherModel* m, bool on) {
    // The dashboard is drawn first so the hover and click below find the button already laid out.
    f.draw(m, 0);
    // The hover's tooltip must carry the lock reason exactly when the game is running.
    EXPECT_EQ(drew(f.hover(m, 0, "Open Memory Card Manager"), "Close the game before editing memory cards."), on);
    // The click always lands on the button; whether the manager opens is what differs.
    ASSERT_TRUE(f.click(m, 0, "Open Memory Card Manager"));
    EXPECT_EQ(card_manager_ui::state().manager_open, !on);
    // The manager's state is shared across models, so it is closed here before the next row builds
    // its own.
    reset_card_manager();
}

// The controller page titles its shortcut table for the assist tools when
// the host offers them.
void shortcut_title_follows_assist(Frames& f, LauncherModel* m, bool on) {
    // With the assist tools on, the assist title and its global note appear and the host title and
    // its note do not; with them off, the reverse.
    f.draw(m, LAUNCHER_VIEW_CONTROLLER);
    const std::string text = drawn_text();
    EXPECT_EQ(drew(text, "ASSIST SHORTCUTS"), on) << text;
    EXPECT_EQ(drew(text, "(global; requires Assist Tools)"), on) << text;
    EXPECT_EQ(drew(text, "HOST SHORTCUTS"), !on) << text;
    EXPECT_EQ(drew(text, "(keyboard and controller)"), !on) << text;
}

// One switch or callback and the effect the launcher gives it.
struct Row {
    // Matched by name against kFields; EverySwitchHasARow requires each Switch field to appear
    // here exactly once.
    const char* field;
    // Passed to vog_profile_find by the fixture; the profile's console name and id go into the
    // descriptor.
    const char* profile;                          // console profile id
    // Called on a zeroed descriptor before the model starts; besides the switch it sets the
    // companions the effect needs, the same in both runs, so only the switch differs.
    void (*set)(LauncherDescriptor& d, bool on);  // sets (and unsets) it, with what it needs beside it
    // A row with text needs a view to draw; rows relying only on a probe keep -1.
    int view = -1;                                // view drawn; -1 none
    // Each '|'-separated part is checked on its own, so "RESUME|QUIT GAME" needs both words.
    const char* text = nullptr;                   // drawn exactly when the switch is on ('|' joins several)...
    // Inverts the expectation: the text must be drawn with the switch off and absent with it on.
    bool hides = false;                           // ...or exactly when it is off
    // Run on a freshly started model; its string must equal probe_on when the switch is set and
    // probe_off when it is not.
    std::string (*probe)(LauncherModel* m) = nullptr;  // a stored value or code, read after the model start
    const char* probe_on = nullptr;
    const char* probe_off = nullptr;
    // A row giving this reason must have no view, probe or check, and its three main views must
    // draw the same text either way.
    const char* none = nullptr;                   // why the launcher shows nothing for it (nothing reads it)
    // Clicked before the view is read (a combo's preview, to list its items).
    const char* open = nullptr;
    // Further checks on the live model after the view was drawn.
    void (*check)(Frames& f, LauncherModel* m, bool on) = nullptr;
};

// Probes compare strings, so numbers are turned into their decimal form; for example a verdict of
// 4 becomes "4".
std::string number(int v) { return std::to_string(v); }

// Positional rows fill Row's members in order; designated rows name only what they use, in the
// same order, and leave the rest at their defaults.
const Row kSwitchRows[] = {
    // The program's own check: a file it refuses is not recognized, with its reason, and not playable.
    {"game_check", "nes", [](LauncherDescriptor& d, bool on) { d.game_check = on ? refusing_check : nullptr; }, -1,
     nullptr, false,
     [](LauncherModel* m) {
         // Joins verdict, readiness and message: with the check on, "4 refused ..." with the
         // reason; off, verdict 2, ready and an empty message, so the expected string ends at
         // "ready ".
         return number(m->file.verdict) + (vog_file_ready_to_play(m) ? " ready " : " refused ") + m->file.message;
     },
     "4 refused This file does not start: refused here.", "2 ready "},
    // The display page.
    {"offers_window_width", "nes", SET(offers_window_width), 1, "Window size"},
    {"offers_renderer_choice", "nes",
     [](LauncherDescriptor& d, bool on) {
         // The renderer list is supplied in both runs, so the Renderer row's appearance depends on
         // the switch alone.
         d.offers_renderer_choice = on;
         d.renderer_ids = d.renderer_display_names = kRenderers;
         d.renderer_count = 2;
     },
     1, "Renderer"},
    {"offers_supersampling", "nes", SET(offers_supersampling), 1, "Supersampling"},
    {"offers_antialiasing", "nes", SET(offers_antialiasing), 1, "Antialiasing"},
    {"offers_texture_filter", "nes", SET(offers_texture_filter), 1, "Texture filtering"},
    {"offers_screen_model", "nes", SET(offers_screen_model), 1, "Screen model"},
    {"offers_presentation_target", "nes", SET(offers_presentation_target), 1, "Frame interpolation"},
    {"offers_skip_fmv", "nes", SET(offers_skip_fmv), 1, "Skip FMVs"},
    {"offers_integer_scaling", "nes", SET(offers_integer_scaling), 1, "Integer scaling"},
    {"offers_hd_textures", "nes", SET(offers_hd_textures), 1, "HD texture pack"},
    {"offers_scaling_filter", "nes", SET(offers_scaling_filter), 1, "Scaling filter"},
    {"offers_affine_smoothing", "nes", SET(offers_affine_smoothing), 1, "Affine background smoothing"},
    {"offers_frame_blending", "nes", SET(offers_frame_blending), 1, "Frame blending"},
    {"offers_run_ahead", "nes", SET(offers_run_ahead), 1, "Run-ahead"},
    {"offers_rewind", "nes", SET(offers_rewind), 1, "Rewind buffer"},
    {"offers_vsync", "nes", SET(offers_vsync), 1, "VSync"},
    {"offers_shaders", "nes", SET(offers_shaders), 1, "Shader"},
    {"offers_fmv_filter", "nes", SET(offers_fmv_filter), 1, "FMV filtering"},
    {"offers_scanlines", "nes", SET(offers_scanlines), 1, "Scanlines"},
    {"offers_render_threads", "nes", SET(offers_render_threads), 1, "Render thread"},
    {"aspect_caps", "nes", [](LauncherDescriptor& d, bool on) { d.aspect_caps = on ? 7 : 0; }, 1, "Aspect ratio"},
    {"hides_smooth_motion", "nes",
     [](LauncherDescriptor& d, bool on) {
         // Render threads are held on in both runs, so any difference in the drawn text comes from
         // hides_smooth_motion alone.
         d.offers_render_threads = 1;
         d.hides_smooth_motion = on;
     },
     1, "Smooth motion", true},
    {"hides_linear_filter", "nes", SET(hides_linear_filter), 1, "Linear filtering", true},
    // The mark is drawn in warn, and the label column makes room for it and its
    // gap: the same button stands that much further left.
    {.field = "aspect_experimental",
     .profile = "nes",
     .set =
         [](LauncherDescriptor& d, bool on) {
             // Aspect caps are held at 7 in both runs so the aspect row exists either way and only
             // the mark differs.
             d.aspect_caps = 7;
             d.aspect_experimental = on;
         },
     .view = 1,
     .text = "EXPERIMENTAL",
     .check =
         [](Frames& f, LauncherModel* m, bool on) {
             // With the switch off the text test already shows no mark, so there is nothing
             // further to measure.
             if (!on) return;
             f.draw(m, 1);
             // The glyphs of the drawn mark, each with its centre and packed colour, are taken
             // from the last frame.
             const std::vector<DrawnGlyph> mark = drawn_text_glyphs("EXPERIMENTAL");
             const LauncherColor& warn = f.theme.warn;
             // Converts the theme's float warn colour to the packed form glyphs carry, so every
             // glyph of the mark can be compared exactly.
             const ImU32 colour = ImGui::ColorConvertFloat4ToU32(ImVec4(warn.r, warn.g, warn.b, warn.a));
             EXPECT_TRUE(std::all_of(mark.begin(), mark.end(), [&](const DrawnGlyph& g) { return g.colour == colour; }))
                 << "EXPERIMENTAL is drawn in warn";
             // The button caption comes from the model, so this measures the button's own text
             // whatever it reads.
             const std::string caption = vog_settings_aspect_label(m);
             const std::vector<DrawnGlyph> beside = drawn_text_glyphs(caption);
             // The mark is dropped on the live model for one frame to see where the caption stands
             // alone, then restored so the model is left as built.
             m->host.aspect_experimental = 0;
             f.draw(m, 1);
             const std::vector<DrawnGlyph> alone = drawn_text_glyphs(caption);
             m->host.aspect_experimental = 1;
             // Any empty glyph list would make the front() and back() reads below meaningless, so
             // the check stops here.
             ASSERT_FALSE(mark.empty() || beside.empty() || alone.empty()) << caption;
             // The caption moves left by the mark's width plus an 8-pixel gap, within a pixel: if
             // the mark is 96 pixels wide, the lone caption's first glyph sits 103 to 105 pixels
             // right of where it sits beside the mark.
             EXPECT_NEAR(alone.front().centre.x - beside.front().centre.x,
                         ImGui::CalcTextSize("EXPERIMENTAL").x + 8.0f, 1.0f);
             // The mark's first glyph lies right of the caption's last, so the mark comes after
             // the button.
             EXPECT_GT(mark.front().centre.x, beside.back().centre.x) << "the mark follows the button";
         }},
    // The combo (of the full display page, which a window-size offer brings)
    // lists VRR only when the host offers it; the setter agrees.
    {.field = "offers_vrr",
     .profile = "nes",
     .set =
         [](LauncherDescriptor& d, bool on) {
             // Window width brings the full display page and VSync brings its combo, both held on,
             // so VRR is the only difference.
             d.offers_window_width = d.offers_vsync = 1;
             d.offers_vrr = on;
         },
     .view = 1,
     .text = "VRR",
     .probe =
         [](LauncherModel* m) {
             // Asks for mode 4; with VRR offered it is stored as "4", and without it the fixture's
             // mode 3 stays.
             vog_settings_set_vsync_mode(m, 4);
             return number(m->settings.vsync_mode);
         },
     .probe_on = "4",
     .probe_off = "3",
     .open = "Adaptive"},
    {"offers_fixed_widescreen", "nes", SET(offers_fixed_widescreen), -1, nullptr, false,
     [](LauncherModel* m) {
         // Starting from the fixture's 0, one toggle stores 1 only when the host offers fixed
         // widescreen.
         vog_settings_toggle_widescreen_fixed(m);
         return number(m->settings.widescreen_fixed);
     },
     "1", "0"},
    {"offers_adaptive_aspect", "nes", SET(offers_adaptive_aspect), -1, nullptr, false,
     [](LauncherModel* m) {
         // Same shape as the widescreen probe: one toggle from 0 reaches 1 only when adaptive
         // aspect is offered.
         vog_settings_toggle_adaptive_aspect(m);
         return number(m->settings.adaptive_aspect);
     },
     "1", "0"},
    // Audio and system.
    {"offers_hq_spu", "nes", SET(offers_hq_spu), 1, "High-quality SPU"},
    {"msu1_supported", "snes", SET(msu1_supported), 1, "Enable MSU-1 music"},
    {"uses_bios", "nes", SET(uses_bios), 1, "OpenBIOS"},
    {"job_fmv_optimize", "psx",
     [](LauncherDescriptor& d, bool on) {
         // The BIOS switch is held on in both runs, so the training button depends only on the job
         // pointer.
         d.uses_bios = 1;
         d.job_fmv_optimize = on ? fake_job : nullptr;
     },
     1, "Train this PC on the intro FMV"},
    {"offers_virtual_stylus", "nds", SET(offers_virtual_stylus), 1, "Virtual Stylus"},
    {"offers_solar_sensor", "gba", SET(offers_solar_sensor), 1, "SOLAR SENSOR"},
    // Controller page and shortcuts.
    {"offers_controller_types", "psx",
     [](LauncherDescriptor& d, bool on) {
         // Each controller-type row holds its companion on, so "Auto" must vanish when either one
         // alone is turned off.
         d.offers_controller_types = on;
         d.controller_type_selectable = 1;
     },
     0, "Auto"},
    {"controller_type_selectable", "psx",
     [](LauncherDescriptor& d, bool on) {
         d.offers_controller_types = 1;
         d.controller_type_selectable = on;
     },
     0, "Auto"},
    {"offers_mouse", "nes", SET(offers_mouse), 2, "MOUSE"},
    {"offers_gyro", "nes", SET(offers_gyro), 2, "MOTION"},
    {"offers_zapper_section", "nes", SET(offers_zapper_section), 2, "ZAPPER (LIGHT GUN)"},
    {"pak_count", "nes", [](LauncherDescriptor& d, bool on) { d.pak_count = on; }, 2, "CONTROLLER PAK"},
    // The page ends before its binding tables: the Zapper and shortcuts after them go too.
    {"bindings_section_hidden", "nes",
     [](LauncherDescriptor& d, bool on) {
         // The Zapper section is held on so its disappearance shows the page ending before the
         // binding tables, not the Zapper being switched off.
         d.offers_zapper_section = 1;
         d.bindings_section_hidden = on;
     },
     2, "BINDINGS - PLAYER 1|ZAPPER (LIGHT GUN)", true},
    {"offers_deadzone", "nes", SET(offers_deadzone), -1, nullptr, false,
     [](LauncherModel* m) { return number(m->settings.stick_deadzone[1]); }, "20", "0"},
    {"bindings_host_owned", "nes",
     [](LauncherDescriptor& d, bool on) {
         // Assist tools and a two-row shortcut table are held on, so the ASSIST CONTROLS text on
         // view 5 depends only on the host owning the bindings.
         d.offers_assist_tools = 1;
         d.hotkey_rows = kShortcutRows;
         d.hotkey_count = 2;
         d.bindings_host_owned = on;
     },
     5, "ASSIST CONTROLS"},
    {"default_player_row", "nes",
     [](LauncherDescriptor& d, bool on) {
         // The shortcut table and host-owned bindings are held on; the probe reads the code bound
         // at pad 0, slot 2, expecting 1004 with the row on and 3 with it off.
         d.hotkey_rows = kShortcutRows;
         d.hotkey_count = 2;
         d.bindings_host_owned = 1;
         d.default_player_row = on ? 1 : 0;
     },
     -1, nullptr, false, [](LauncherModel* m) { return number(vog_bind_pad_button_code(m, 0, 2)); }, "1004", "3"},
    // Header, footer and views.
    // The header's Assist button, and the controller page's shortcut table
    // titled for the assist tools.
    {.field = "offers_assist_tools",
     .profile = "nes",
     .set =
         [](LauncherDescriptor& d, bool on) {
             // The shortcut table is supplied in both runs so the controller page has a table to
             // title either way.
             d.hotkey_rows = kShortcutRows;
             d.hotkey_count = 2;
             d.offers_assist_tools = on;
         },
     .view = 0,
     .text = "Assist",
     .check = shortcut_title_follows_assist},
    {"credits_text", "nes", [](LauncherDescriptor& d, bool on) { d.credits_text = on ? "Made by us" : nullptr; }, 0,
     "Credits"},
    {"mod_provider", "nes", [](LauncherDescriptor& d, bool on) { d.mod_provider = on ? &mods_double : nullptr; }, 0,
     "Mods"},
    {"netplay_enabled", "nes",
     [](LauncherDescriptor& d, bool on) {
         // The provider is given in both runs, so the NETPLAY header depends on the enabled flag
         // alone; the next row swaps which one is held.
         d.netplay = &netplay_double;
         d.netplay_enabled = on;
     },
     0, "NETPLAY"},
    {"netplay", "nes",
     [](LauncherDescriptor& d, bool on) {
         d.netplay_enabled = 1;
         d.netplay = on ? &netplay_double : nullptr;
     },
     0, "NETPLAY"},
    {"netplay_ready_check", "nes",
     [](LauncherDescriptor& d, bool on) {
         // Netplay is fully enabled in both runs; the probe reads the view the model starts on,
         // expecting 3 with the ready check and 0 without.
         d.netplay_enabled = 1;
         d.netplay = &netplay_double;
         d.netplay_ready_check = on;
     },
     -1, nullptr, false, [](LauncherModel* m) { return number(m->view); }, "3", "0"},
    // Either switch: RESUME and QUIT GAME, and the memory cards locked.
    {.field = "resume_mode",
     .profile = "psx",
     .set =
         [](LauncherDescriptor& d, bool on) {
             // The card service is supplied in both runs so the manager button exists for
             // cards_locked_while_running to hover and click.
             d.card_service = &card_service_double;
             d.resume_mode = on;
         },
     .view = 0,
     .text = "RESUME|QUIT GAME",
     .check = cards_locked_while_running},
    {.field = "game_running",
     .profile = "psx",
     .set =
         [](LauncherDescriptor& d, bool on) {
             // Like resume_mode: the same card service and the same check, reached from the
             // running-game switch instead.
             d.card_service = &card_service_double;
             d.game_running = on;
         },
     .view = 0,
     .text = "RESUME|QUIT GAME",
     .check = cards_locked_while_running},
    {"offers_identity_row", "nds", SET(offers_identity_row), 0, "ONLINE"},
    // The game panel.
    {"fixed_game_file", "psx", SET(fixed_game_file), 0, "This disc was chosen before the game started"},
    {"sbi_pair", "psx", [](LauncherDescriptor& d, bool on) { d.sbi_pair = on ? fake_sbi : nullptr; }, 0, "/ SBI"},
    {"hides_disc_selection", "psx",
     [](LauncherDescriptor& d, bool on) {
         // Two discs are given in both runs so there is a selection to hide.
         d.discs = kDiscs;
         d.disc_count = 2;
         d.hides_disc_selection = on;
     },
     0, "Disc Selection", true},
    {"card_service", "psx", [](LauncherDescriptor& d, bool on) { d.card_service = on ? &card_service_double : nullptr; },
     0, "Open Memory Card Manager"},
    {"sram_path", "nes", [](LauncherDescriptor& d, bool on) { d.sram_path = on ? g_battery_save.c_str() : nullptr; }, 0,
     "game.sav"},
    {"quick_mods_in_save_page", "psx",
     [](LauncherDescriptor& d, bool on) {
         // The mod provider is held on, so Quick Mods on view 0 depends only on the save-page
         // switch.
         d.mod_provider = &mods_double;
         d.quick_mods_in_save_page = on;
     },
     0, "Quick Mods"},
    {"offers_rom_patch", "snes",
     [](LauncherDescriptor& d, bool on) {
         // The mod provider is held on here too; the ROM PATCH text is looked for on view 4.
         d.mod_provider = &mods_double;
         d.offers_rom_patch = on;
     },
     4, "ROM PATCH"},
    {"has_expected_crc32", "nes",
     [](LauncherDescriptor& d, bool on) {
         // An expected CRC of 1 is present in both runs; with has_expected_crc32 set the verdict
         // is 4, unset it is 2.
         d.expected_crc32 = 1;
         d.has_expected_crc32 = on;
     },
     -1, nullptr, false, [](LauncherModel* m) { return number(m->file.verdict); }, "4", "2"},
    // The setup wizard.
    {"build_features", "nes",
     [](LauncherDescriptor& d, bool on) {
         // Each of the two setup switches holds the other on, so First-run setup must disappear
         // when either alone is off.
         d.build_force_setup = 1;
         d.build_features = on;
     },
     0, "First-run setup"},
    {"build_force_setup", "nes",
     [](LauncherDescriptor& d, bool on) {
         d.build_features = 1;
         d.build_force_setup = on;
     },
     0, "First-run setup"},
    {"toolchain_check", "nes",
     [](LauncherDescriptor& d, bool on) {
         // Both setup switches are held on so the wizard is drawn and only its toolchain step
         // varies.
         d.build_features = d.build_force_setup = 1;
         d.toolchain_check = on;
     },
     0, "Portable toolchain"},
    {"job_disc_prepare", "nes",
     [](LauncherDescriptor& d, bool on) {
         // The wizard and job switch are held on; Convert raw dump appears only with a
         // disc-prepare job given.
         d.build_features = d.build_force_setup = d.job_switch = 1;
         d.job_disc_prepare = on ? fake_job : nullptr;
     },
     0, "Convert raw dump"},
    {"rebuild_after_prepare", "nes",
     [](LauncherDescriptor& d, bool on) {
         // The prepare job and a rebuild status text are held, so the Generate & rebuild button
         // depends on the switch alone.
         d.build_features = d.build_force_setup = d.job_switch = 1;
         d.job_disc_prepare = fake_job;
         d.rebuild_status_text = "Building";
         d.rebuild_after_prepare = on;
     },
     0, "Generate & rebuild"},
    {"disc_prepare_blocked", "nes",
     [](LauncherDescriptor& d, bool on) {
         // With preparation blocked, the wizard's Continue to launcher text must be absent; hides
         // makes it expected only when the switch is off.
         d.build_features = d.build_force_setup = 1;
         d.disc_prepare_blocked = on;
     },
     0, "Continue to launcher", true},
    {"job_switch", "nes",
     [](LauncherDescriptor& d, bool on) {
         // A prepare job is always given; the probe reports the model's answer, 0 with job_switch
         // on and 1 with it off.
         d.build_features = 1;
         d.job_disc_prepare = fake_job;
         d.job_switch = on;
     },
     -1, nullptr, false, [](LauncherModel* m) { return number(vog_job_can_prepare_disc(m)); }, "0", "1"},
    {"job_bios_prepare", "nes",
     [](LauncherDescriptor& d, bool on) {
         d.build_features = 1;
         // The unary plus turns the captureless lambda into a function pointer so the conditional
         // has a common type with nullptr.
         d.job_bios_prepare = on ? +[](const char*, char*, int, LauncherProgressFn, void*) { return 0; } : nullptr;
     },
     -1, nullptr, false, [](LauncherModel* m) { return number(vog_job_can_prepare_bios(m)); }, "1", "0"},
    {"job_fmv_timing", "nes", [](LauncherDescriptor& d, bool on) { d.job_fmv_timing = on ? fake_job : nullptr; }, -1,
     nullptr, false,
     [](LauncherModel* m) {
         // Opening the timing prompt succeeds, and sets the flag to 1, only when the host gives a
         // timing job.
         vog_job_open_fmv_timing_prompt(m);
         return number(m->fmv_timing_prompt_open);
     },
     "1", "0"},
    // Generate prepares the selected file, and without one is disabled and
    // says why; otherwise it asks for a dump in the wizard's own browser.
    {.field = "prepare_from_selection",
     .profile = "nes",
     .set =
         [](LauncherDescriptor& d, bool on) {
             // The wizard, job switch and the recording job are held in both runs; only whether
             // Generate takes the selected file differs.
             d.build_features = d.build_force_setup = d.job_switch = 1;
             d.job_disc_prepare = recording_job;
             d.prepare_from_selection = on;
         },
     .view = 0,
     .check =
         [](Frames& f, LauncherModel* m, bool on) {
             const char* generate = "Convert raw dump";
             const char* refusal = "Select a verified ROM first";
             // Cleared so a path left by an earlier row cannot satisfy the final comparison.
             g_job_input.clear();
             if (!on) {
                 // The environment variable makes the click open the launcher's own file browser;
                 // it is unset before the assertion, which may return early, so it never outlives
                 // this check.
                 setenv("HALDEN_UI_BUILTIN_FILE_PICKER", "1", 1);
                 f.draw(m, 0);
                 EXPECT_FALSE(drew(f.hover(m, 0, generate), refusal));
                 const bool clicked = f.click(m, 0, generate);
                 unsetenv("HALDEN_UI_BUILTIN_FILE_PICKER");
                 ASSERT_TRUE(clicked);
                 // Without the switch Generate asks for a dump in the browser instead of starting
                 // a job, and the browser is reset for the next row.
                 EXPECT_TRUE(drew(drawn_text(), "Select raw disc dump to convert")) << drawn_text();
                 EXPECT_FALSE(m->job_running);
                 reset_builtin_browser();
                 return;
             }
             // The selection is saved, then cleared by identifying an empty path, so the button is
             // seen refused and then ready again.
             const std::string selected = m->file.path;
             vog_file_identify(m, "");
             f.draw(m, 0);
             // Glyphs of the refused button, kept to compare their alpha with the ready button's.
             const std::vector<DrawnGlyph> refused = drawn_text_glyphs(generate);
             EXPECT_TRUE(drew(f.hover(m, 0, generate), refusal)) << drawn_text();
             ASSERT_TRUE(f.click(m, 0, generate));
             EXPECT_FALSE(m->job_running) << "disabled without a file";
             // Re-identifying the saved path restores the selection the model started with.
             vog_file_identify(m, selected.c_str());
             f.draw(m, 0);
             const std::vector<DrawnGlyph> ready = drawn_text_glyphs(generate);
             ASSERT_FALSE(refused.empty() || ready.empty());
             // The alpha byte of the packed colour is lower when refused, so the button is drawn
             // faded without a file.
             EXPECT_LT(refused.front().colour >> IM_COL32_A_SHIFT, ready.front().colour >> IM_COL32_A_SHIFT)
                 << "drawn disabled without a file";
             EXPECT_FALSE(drew(f.hover(m, 0, generate), refusal));
             ASSERT_TRUE(f.click(m, 0, generate));
             // Runs the started job to completion; recording_job must have been given the selected
             // file's path.
             Frames::finish_job(m);
             EXPECT_EQ(g_job_input, selected);
         }},
    {"toolchain_ensure", "nes",
     [](LauncherDescriptor& d, bool on) {
         // The build and toolchain checks are held on; only the ensure callback varies, and the
         // probe reads the message starting the toolchain leaves.
         d.build_features = d.toolchain_check = 1;
         d.toolchain_ensure = on ? +[](int, const char*, char*, int, LauncherProgressFn, void*) { return 0; } : nullptr;
     },
     -1, nullptr, false,
     [](LauncherModel* m) {
         vog_job_start_toolchain(m);
         return std::string(m->job_message);
     },
     "Select a cmake-clang-v1 toolchain zip, or enable automatic download.",
     "Toolchain install is not available in this build."},
    // A finished build restarts into the built game.
    {"restart_after_build", "nes",
     [](LauncherDescriptor& d, bool on) {
         // The rebuild job is the recording job, which returns 1; the probe starts it, finishes it
         // and reads exit_action, 3 with restart set and 0 without.
         d.build_features = 1;
         d.job_rebuild = recording_job;
         d.restart_after_build = on;
     },
     -1, nullptr, false,
     [](LauncherModel* m) {
         vog_job_start_rebuild(m);
         Frames::finish_job(m);
         return number(m->exit_action);
     },
     "3", "0"},
    // The host keeps the selection: the launcher writes no selection file.
    {"host_persists_selection", "nes", SET(host_persists_selection), -1, nullptr, false,
     [](LauncherModel* m) {
         // The fixture pointed vog_exe_dir at its folder; removing rom.cfg first means only this
         // save can have written it.
         const fs::path file = fs::path(vog_exe_dir()) / "rom.cfg";
         fs::remove(file);
         vog_file_save_selection(m);
         return std::string(fs::exists(file) ? "rom.cfg written" : "no file");
     },
     "no file", "rom.cfg written"},
    // Switches nothing reads: every page is drawn the same either way.
    {"offers_controller_section", "nes", SET(offers_controller_section), -1, nullptr, false, nullptr, nullptr,
     nullptr, "the profile's section lists decide which sections a page shows"},
    {"offers_controller_extra", "nes", SET(offers_controller_extra), -1, nullptr, false, nullptr, nullptr, nullptr,
     "the profile's section lists decide which sections a page shows"},
    {"offers_hotkeys_section", "nes", SET(offers_hotkeys_section), -1, nullptr, false, nullptr, nullptr, nullptr,
     "the profile's section lists decide which sections a page shows"},
    {"aspect_row_variant", "nes", SET(aspect_row_variant), -1, nullptr, false, nullptr, nullptr, nullptr,
     "the aspect row has one form"},
    {"developer_mode", "nes", SET(developer_mode), -1, nullptr, false, nullptr, nullptr, nullptr,
     "kept by the model; the mod pages have no developer options"},
    {"offers_hd_pack_folder", "nes", SET(offers_hd_pack_folder), -1, nullptr, false, nullptr, nullptr, nullptr,
     "the HD row follows offers_hd_textures"},
    {"offers_present_thread", "nes", SET(offers_present_thread), -1, nullptr, false, nullptr, nullptr, nullptr,
     "the Present thread row follows offers_render_threads"},
    {"reserved_switch", "nes", SET(reserved_switch), -1, nullptr, false, nullptr, nullptr, nullptr,
     "copied into the model; nothing reads it"},
};

// The fields, checked against the record: in declaration order, each where
// the one before it ends (give or take its alignment), the last one ending the
// record. A field missing from the list leaves a gap this finds.
TEST(DescriptorSwitches, TheListNamesEveryFieldOfTheDescriptor) {
    // Walks the list carrying where the previous field ends, starting at the record's start.
    size_t end = 0;
    for (const Field& f : kFields) {
        // Rounds the previous end up to this field's alignment: a 1-byte field ending at 13
        // followed by an 8-aligned field gives (13 + 7) / 8 * 8 = 16, so the next listed field
        // must sit at 16, and 24 would expose an unlisted 8-byte field.
        const size_t aligned = (end + f.align - 1) / f.align * f.align;
        EXPECT_EQ(f.offset, aligned) << f.name << ": a field before it is not listed";
        end = f.offset + f.size;
    }
    // Trailing padding rounds the last end up to the record's alignment; anything beyond that is
    // an unlisted field after the last.
    const size_t a = alignof(LauncherDescriptor);
    EXPECT_EQ((end + a - 1) / a * a, sizeof(LauncherDescriptor)) << "a field after the last listed one";
}

// Every switch has a row, every row names a listed switch, once.
TEST(DescriptorSwitches, EverySwitchHasARow) {
    std::set<std::string> rows;
    // insert returns false for a name already present, catching a field given two rows.
    for (const Row& r : kSwitchRows) EXPECT_TRUE(rows.insert(r.field).second) << r.field << " has two rows";
    std::set<std::string> switches;
    for (const Field& f : kFields)
        if (f.kind == Switch) {
            switches.insert(f.name);
            // Only Switch fields need rows; Value fields are tested where they are used.
            EXPECT_TRUE(rows.count(f.name)) << f.name << " is a switch no row sets";
        }
    // A row whose field is unlisted or a Value fails here.
    for (const std::string& r : rows) EXPECT_TRUE(switches.count(r)) << r << " is not a listed switch";
}

// The model's switches: each boolean the model takes from the descriptor, by
// its meaning, and the descriptor field it comes from. The model keeps the
// descriptor's switches as they are (LauncherModel::host), so a switch the
// launcher documents but the descriptor cannot carry has no field here and
// fails to compile.
struct ModelSwitch {
    // Human-readable meaning, shown as the trace when the match fails.
    const char* meaning;
    // Fields are matched by offset, so the field name is checked by the compiler through offsetof.
    size_t offset;  // of the descriptor field
};
// offsetof on a member the descriptor lacks does not compile, so every entry names a real field.
#define MODEL_SWITCH(meaning, field) {meaning, offsetof(LauncherDescriptor, field)}
const ModelSwitch kModelSwitches[] = {
    MODEL_SWITCH("MSU-1 music offered", msu1_supported),
    MODEL_SWITCH("the host gave a battery-save path", sram_path),
    MODEL_SWITCH("solar sensor offered", offers_solar_sensor),
    MODEL_SWITCH("opened while the game runs", resume_mode),
    MODEL_SWITCH("opened over a running game", game_running),
    MODEL_SWITCH("integer scaling offered", offers_integer_scaling),
    MODEL_SWITCH("HD textures offered", offers_hd_textures),
    MODEL_SWITCH("the console has a Zapper", offers_zapper_section),
    MODEL_SWITCH("Generate prepares the selected file", prepare_from_selection),
    MODEL_SWITCH("Generate & rebuild offered", rebuild_after_prepare),
    MODEL_SWITCH("selection confirmed by the wizard", disc_prepare_blocked),
    MODEL_SWITCH("toolchain step offered", toolchain_check),
    MODEL_SWITCH("smooth motion hidden", hides_smooth_motion),
    MODEL_SWITCH("linear filter hidden", hides_linear_filter),
    MODEL_SWITCH("the controller page shows no binding tables", bindings_section_hidden),
    MODEL_SWITCH("keyboard + mouse for player 1", offers_mouse),
    MODEL_SWITCH("motion (gyro) input", offers_gyro),
    MODEL_SWITCH("scaling filter offered", offers_scaling_filter),
    MODEL_SWITCH("affine smoothing offered", offers_affine_smoothing),
    MODEL_SWITCH("frame blending offered", offers_frame_blending),
    MODEL_SWITCH("run-ahead offered", offers_run_ahead),
    MODEL_SWITCH("shaders offered", offers_shaders),
    MODEL_SWITCH("netplay enabled", netplay_enabled),
    MODEL_SWITCH("build features", build_features),
    MODEL_SWITCH("ROM patch offered", offers_rom_patch),
    MODEL_SWITCH("aspect row marked experimental", aspect_experimental),
    MODEL_SWITCH("shortcut table titled ASSIST SHORTCUTS", offers_assist_tools),
    MODEL_SWITCH("the host keeps the NES bindings", bindings_host_owned),
    MODEL_SWITCH("per-player controller type choice", offers_controller_types),
    MODEL_SWITCH("controller type choice shown", controller_type_selectable),
    MODEL_SWITCH("controller paks offered", pak_count),
    MODEL_SWITCH("window size offered", offers_window_width),
    MODEL_SWITCH("renderer choice offered", offers_renderer_choice),
    MODEL_SWITCH("supersampling offered", offers_supersampling),
    MODEL_SWITCH("antialiasing offered", offers_antialiasing),
    MODEL_SWITCH("texture filtering offered", offers_texture_filter),
    MODEL_SWITCH("FMV filtering offered", offers_fmv_filter),
    MODEL_SWITCH("screen model offered", offers_screen_model),
    MODEL_SWITCH("scanlines offered", offers_scanlines),
    MODEL_SWITCH("frame interpolation offered", offers_presentation_target),
    MODEL_SWITCH("high-quality SPU offered", offers_hq_spu),
    MODEL_SWITCH("rewind offered", offers_rewind),
    MODEL_SWITCH("VSync offered", offers_vsync),
    MODEL_SWITCH("VRR offered", offers_vrr),
    MODEL_SWITCH("skip FMV offered", offers_skip_fmv),
    MODEL_SWITCH("the console uses a BIOS", uses_bios),
    MODEL_SWITCH("identity row offered", offers_identity_row),
    MODEL_SWITCH("disc selection hidden", hides_disc_selection),
    MODEL_SWITCH("Quick Mods on the save page", quick_mods_in_save_page),
};

// Each model switch comes from a listed switch of the descriptor whose row
// shows its effect (a row saying nothing reads it would be a switch the
// model documents and the launcher ignores).
TEST(DescriptorSwitches, EveryModelSwitchHasARowWithAnEffect) {
    // Each model switch must map to a listed Switch field whose row shows an effect.
    for (const ModelSwitch& s : kModelSwitches) {
        SCOPED_TRACE(s.meaning);
        const Field* field = nullptr;
        // Finds the listed field at the same offset; the last match wins if more than one shares
        // it.
        for (const Field& f : kFields)
            if (f.offset == s.offset) field = &f;
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->kind, Switch) << field->name;
        const Row* row = nullptr;
        // The row is found by the field's name, so a name mismatch between kFields and kSwitchRows
        // shows here.
        for (const Row& r : kSwitchRows)
            if (std::strcmp(r.field, field->name) == 0) row = &r;
        ASSERT_NE(row, nullptr) << field->name;
        // A row with a none reason would mean the model documents a switch whose effect the
        // launcher never shows.
        EXPECT_EQ(row->none, nullptr) << field->name << " is said to be read by nothing";
    }
}

// Each test gets its own folder, working directory and exe dir, plus a fresh headless ImGui
// context themed with the default theme.
class DescriptorSwitchEffects : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent runs from sharing a folder.
        dir = fs::temp_directory_path() / ("vog_switches_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The binding files the pages load on first use, and the selection
        // files, go into this folder, not the one the test runs from.
        home = fs::current_path();
        // Entries of the starting folder are recorded before moving away, so TearDown can confirm
        // nothing was left there.
        home_entries = entries(home);
        fs::current_path(dir);
        vog_set_exe_dir(dir.c_str());
        game = (dir / "game.bin").string();
        // 4096 bytes of one repeated value as the game file handed to every model.
        std::ofstream(game, std::ios::binary) << std::string(4096, '\x5a');
        g_battery_save = (dir / "game.sav").string();
        // 8192 zero bytes named game.sav; the sram_path row expects that file name to be drawn
        // when the path is given.
        std::ofstream(g_battery_save, std::ios::binary) << std::string(8192, '\0');
        // The headless context and its theme must exist before any model is drawn;
        // vog_set_current_theme receives the fixture's theme.
        frames.theme = start_headless_imgui(kThemeDefault);
        vog_set_current_theme(&frames.theme);
    }
    void TearDown() override {
        // The exe dir is cleared and the old working directory restored before the folder is
        // removed, so no path points into a deleted folder.
        ImGui::DestroyContext();
        vog_set_exe_dir(nullptr);
        fs::current_path(home);
        fs::remove_all(dir);
        // Compares names only, so a file written to the starting folder and left there shows as a
        // difference.
        EXPECT_EQ(entries(home), home_entries) << "the folder the test runs from is left as it was";
    }
    // Lists the names directly under a folder, without recursing.
    static std::set<std::string> entries(const fs::path& folder) {
        std::set<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }
    // Builds a model for one row with its switch set or unset; everything else in descriptor and
    // settings is the same for both runs.
    std::unique_ptr<LauncherModel> model(const Row& r, bool on) {
        const LauncherConsoleProfile* p = vog_profile_find(r.profile);
        // Zero-initialised, so every field the row's setter does not touch is unset.
        LauncherDescriptor d{};
        d.title = "Game";
        d.console_name = p->console_name;
        d.console_id = p->id;
        r.set(d, on);
        LauncherSettings s{};
        // Settings fixed for all rows: renderer 1, a deadzone of 23 for stick 0 and VSync mode 3,
        // which the VRR row relies on as its preview.
        s.renderer = 1;  // render threads need the second renderer
        s.stick_deadzone[0] = 23;
        s.vsync_mode = 3;  // "Adaptive": the VSync combo's preview, clicked to list its items
        auto m = std::make_unique<LauncherModel>();
        vog_model_init(m.get(), &s, &d, game.c_str());
        // The popups the last model left open (a combo, the wizard) are its own.
        if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        // The descriptor's mod provider is copied onto the model, as the window runner would do
        // outside the test.
        m->mod_provider = d.mod_provider;  // the window runner's part
        return m;
    }
    fs::path dir, home;
    std::set<std::string> home_entries;
    std::string game;
    Frames frames;
};

// The texts of a row: several joined by '|'.
std::vector<std::string> texts_of(const char* joined) {
    // "RESUME|QUIT GAME" yields "RESUME" and "QUIT GAME"; a null pointer yields no entries at all.
    std::vector<std::string> out;
    for (std::string rest = joined ? joined : ""; !rest.empty();) {
        const size_t bar = rest.find('|');
        out.push_back(rest.substr(0, bar));
        // Without a bar the rest is the last piece and the loop ends; otherwise it resumes after
        // the bar.
        rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
    }
    return out;
}

TEST_F(DescriptorSwitchEffects, EachSwitchShowsWhatItShows) {
    for (const Row& r : kSwitchRows) {
        SCOPED_TRACE(r.field);
        // A row giving a reason to show nothing is compared across the dashboard, settings and
        // controller views with the switch on and off.
        if (r.none) {
            EXPECT_EQ(r.view, -1);
            EXPECT_EQ(r.probe, nullptr);
            EXPECT_EQ(r.check, nullptr);
            auto on = model(r, true), off = model(r, false);
            for (int view : {LAUNCHER_VIEW_DASHBOARD, LAUNCHER_VIEW_SETTINGS, LAUNCHER_VIEW_CONTROLLER})
                EXPECT_EQ(frames.text(on.get(), view), frames.text(off.get(), view)) << "view " << view;
            continue;
        }
        // Every other row must test something, or it would pass trivially.
        ASSERT_TRUE(r.text || r.probe || r.check) << "a row checks nothing";
        for (bool on : {true, false}) {
            // A fresh model for each setting, so nothing one run changes carries into the other.
            auto m = model(r, on);
            if (r.text) {
                frames.draw(m.get(), r.view);
                // The combo's preview is clicked so its item list is drawn before the text is
                // read.
                if (r.open) {
                    ASSERT_TRUE(frames.click(m.get(), r.view, r.open)) << r.open << "\n" << drawn_text();
                }
                const std::string text = drawn_text();
                for (const std::string& t : texts_of(r.text))
                    EXPECT_EQ(drew(text, t), on != r.hides) << (on ? "set: " : "unset: ") << t << "\n" << text;
            }
            if (r.probe) {
                EXPECT_EQ(r.probe(m.get()), on ? r.probe_on : r.probe_off) << (on ? "set" : "unset");
            }
            // The row's own check runs last on the same live model, after the text and probe have
            // been read.
            if (r.check) r.check(frames, m.get(), on);
        }
    }
}

}  // namespace
