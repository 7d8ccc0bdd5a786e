// Option accessors: one table per family (cycles with their stated value for
// anything outside the table, labels, gates), restore-defaults, views and
// label enumeration.
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_strings.h"
#include "launcher/model/option_accessors.h"
#include "lmodel_fixture.h"

namespace {

// Each row: a field, a cycling operation, a start value and the value after one
// step.
struct CycleCase {
  const char* what;
  // A pointer to member, so one loop can set and read any int32 setting the row names.
  int32_t LauncherSettings::*field;
  void (*step)(LauncherModel*);
  int32_t from, to;
};

void window_scale(LauncherModel* m) { vog_settings_cycle_window_scale(m); }
void window_width(LauncherModel* m) { vog_settings_cycle_window_width(m); }
void sample_rate(LauncherModel* m) { vog_settings_cycle_sample_rate(m); }

// Turns on the host switches for rewind, vsync, the fmv filter, scanlines, the scaling filter,
// integer scaling and the solar sensor, so the gated setters act. Every other switch stays zero.
LauncherDescriptor everything() {
  LauncherDescriptor d{};
  d.offers_rewind = d.offers_vsync = d.offers_fmv_filter = d.offers_scanlines = d.offers_scaling_filter = 1;
  d.offers_integer_scaling = d.offers_solar_sensor = 1;
  return d;
}

// Values off a table step as the table says. Window scale 6, -3 and 0 all land on 1, and rewind
// interval 7 steps to 30 just as 15 does. The ends wrap: interval 30 goes to 1, buffer 200 to 50,
// and width 1920 to 960.
TEST(Accessors, CycleTables) {
  const CycleCase kCases[] = {
      {"window scale 6", &LauncherSettings::window_scale, window_scale, 6, 1},
      {"window scale -3", &LauncherSettings::window_scale, window_scale, -3, 1},
      {"window scale 0", &LauncherSettings::window_scale, window_scale, 0, 1},
      {"window scale 2", &LauncherSettings::window_scale, window_scale, 2, 3},
      {"fullscreen -1", &LauncherSettings::fullscreen_mode, vog_settings_cycle_fullscreen, -1, 1},
      {"fullscreen 2", &LauncherSettings::fullscreen_mode, vog_settings_cycle_fullscreen, 2, 0},
      {"width 1920", &LauncherSettings::window_width, window_width, 1920, 960},
      {"width 1000", &LauncherSettings::window_width, window_width, 1000, 1280},
      {"presentation 100", &LauncherSettings::presentation_target, vog_settings_cycle_presentation_target, 100, 90},
      {"presentation 240", &LauncherSettings::presentation_target, vog_settings_cycle_presentation_target, 240, 0},
      {"antialiasing 6", &LauncherSettings::antialiasing, vog_settings_cycle_antialiasing, 6, 0},
      {"antialiasing 4", &LauncherSettings::antialiasing, vog_settings_cycle_antialiasing, 4, 8},
      {"supersampling 0", &LauncherSettings::supersampling, vog_settings_cycle_supersampling, 0, 2},
      {"supersampling 4", &LauncherSettings::supersampling, vog_settings_cycle_supersampling, 4, 1},
      {"fmv filter 9", &LauncherSettings::fmv_filter, vog_settings_cycle_fmv_filter, 9, 1},
      {"vsync 3", &LauncherSettings::vsync_mode, vog_settings_cycle_vsync_mode, 3, 1},
      {"vsync 7", &LauncherSettings::vsync_mode, vog_settings_cycle_vsync_mode, 7, 2},
      {"sample rate 22050", &LauncherSettings::sample_rate, sample_rate, 22050, 32000},
      {"sample rate 48000", &LauncherSettings::sample_rate, sample_rate, 48000, 32040},
      {"rewind interval 15", &LauncherSettings::rewind_interval, vog_settings_cycle_rewind_interval, 15, 30},
      {"rewind interval 30", &LauncherSettings::rewind_interval, vog_settings_cycle_rewind_interval, 30, 1},
      {"rewind interval 7", &LauncherSettings::rewind_interval, vog_settings_cycle_rewind_interval, 7, 30},
      {"rewind buffer 75", &LauncherSettings::rewind_buffer, vog_settings_cycle_rewind_buffer, 75, 100},
      {"rewind buffer 200", &LauncherSettings::rewind_buffer, vog_settings_cycle_rewind_buffer, 200, 50},
  };
  LauncherDescriptor d = everything();
  // One model serves every row, since each row writes its own start value before stepping.
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  for (const CycleCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Written through the member pointer directly, bypassing any setter's checks, so off-table
    // start values reach the cycle.
    m->settings.*c.field = c.from;
    c.step(m.get());
    EXPECT_EQ(m->settings.*c.field, c.to);
  }
}

TEST(Accessors, GatesHoldWithoutTheHostSwitch) {
  // A zero descriptor leaves every host switch off.
  LauncherDescriptor none{};
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &none, nullptr);
  LauncherSettings before = m->settings;
  vog_settings_toggle_rewind(m.get());
  vog_settings_cycle_rewind_buffer(m.get());
  vog_settings_cycle_rewind_interval(m.get());
  vog_settings_toggle_integer_scaling(m.get());
  vog_settings_set_vsync_mode(m.get(), 2);
  vog_settings_toggle_vsync(m.get());
  vog_settings_cycle_scaling_filter(m.get());
  vog_settings_set_run_ahead(m.get(), 3);
  vog_settings_set_scanline_strength(m.get(), 70);
  vog_settings_set_shader(m.get(), "x.glslp");
  vog_settings_set_solar_level(m.get(), 5);
  vog_settings_toggle_msu1_music(m.get());
  // The whole struct is compared byte for byte against the copy taken before the calls, so any
  // gated setter that wrote any field fails here.
  EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
  EXPECT_FALSE(vog_settings_has_renderer_choice(m.get()));
  EXPECT_FALSE(vog_settings_has_internal_resolution(m.get()));
  // Without the host switch, the resolution index is -1 and the note is null rather than a default
  // entry.
  EXPECT_EQ(vog_settings_internal_resolution_index(m.get()), -1);
  EXPECT_EQ(vog_settings_internal_resolution_note(m.get()), nullptr);
  EXPECT_FALSE(vog_settings_has_virtual_stylus(m.get()));
  EXPECT_EQ(vog_mod_vsync_override_name(m.get()), nullptr);
}

struct LabelCase {
  const char* what;
  void (*set)(LauncherSettings&);
  // Each label function reads the model, while the row's set function edits only its settings.
  const char* (*label)(const LauncherModel*);
  const char* want;
};

// The size label derives height from width and aspect. 1280 gives 960 at 4:3, 720 at 16:9 and 548
// at 21:9, where 1280 × 9 / 21 = 548.57 is cut down. A width of 0 shows 960 × 720.
TEST(Accessors, Labels) {
  const LabelCase kCases[] = {
      {"size 4:3", [](LauncherSettings& s) { s.window_width = 1280, s.aspect = 0; }, vog_settings_window_size_label,
       "1280 \u00d7 960"},
      {"size 16:9", [](LauncherSettings& s) { s.window_width = 1280, s.aspect = 1; }, vog_settings_window_size_label,
       "1280 \u00d7 720"},
      {"size 21:9", [](LauncherSettings& s) { s.window_width = 1280, s.aspect = 2; }, vog_settings_window_size_label,
       "1280 \u00d7 548"},
      {"size 0", [](LauncherSettings& s) { s.window_width = 0, s.aspect = 0; }, vog_settings_window_size_label,
       "960 \u00d7 720"},
      {"antialiasing 6", [](LauncherSettings& s) { s.antialiasing = 6; }, vog_settings_antialiasing_label, "On"},
      // Values off the steps are the ones in effect.
      {"rewind interval 7", [](LauncherSettings& s) { s.rewind_interval = 7; }, vog_settings_rewind_interval_label,
       "7"},
      {"rewind buffer 240", [](LauncherSettings& s) { s.rewind_buffer = 240; }, vog_settings_rewind_buffer_label,
       "240"},
      {"rewind interval 0", [](LauncherSettings& s) { s.rewind_interval = 0; }, vog_settings_rewind_interval_label,
       "15"},
      {"rewind buffer -1", [](LauncherSettings& s) { s.rewind_buffer = -1; }, vog_settings_rewind_buffer_label, "50"},
      {"vsync 4", [](LauncherSettings& s) { s.vsync_mode = 4; }, vog_settings_vsync_mode_label, "VRR"},
      {"vsync 0", [](LauncherSettings& s) { s.vsync_mode = 0; }, vog_settings_vsync_mode_label, "On"},
      {"fullscreen 9", [](LauncherSettings& s) { s.fullscreen_mode = 9; }, vog_settings_fullscreen_label,
       "Exclusive"},
      {"deadzone -7", [](LauncherSettings& s) { s.stick_deadzone[0] = -7; }, vog_settings_deadzone_label, "0%"},
      {"audio default", [](LauncherSettings& s) { s.audio_device[0] = 0; }, vog_settings_audio_device_label,
       "(system default)"},
      {"presentation 0", [](LauncherSettings& s) { s.presentation_target = 0; },
       vog_settings_presentation_target_label, "Display refresh"},
      {"sample rate", [](LauncherSettings& s) { s.sample_rate = 44100; }, vog_settings_sample_rate_label, "44100 Hz"},
      {"aspect", [](LauncherSettings& s) { s.aspect = 5; }, vog_settings_aspect_label, "21:9 (Ultrawide)"},
      {"renderer", [](LauncherSettings& s) { s.renderer = 1; }, vog_settings_renderer_label, "OpenGL"},
      {"screen model", [](LauncherSettings& s) { s.screen_model = -2; }, vog_settings_screen_model_label, "Raw"},
  };
  // Settings are not reset between rows; each row sets every field its label reads.
  LauncherDescriptor d = everything();
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  for (const LabelCase& c : kCases) {
    SCOPED_TRACE(c.what);
    c.set(m->settings);
    EXPECT_STREQ(c.label(m.get()), c.want);
  }
}

TEST(Accessors, FiltersVsyncAspectAndShader) {
  LauncherDescriptor d = everything();
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  LauncherSettings& s = m->settings;
  s.linear_filter = 1;
  s.sharp_fractional = 0;
  // Cycling from linear filtering moves to the sharp filter and clears linear. Toggling linear
  // back on clears sharp, so the two flags are never both set here.
  vog_settings_cycle_scaling_filter(m.get());
  EXPECT_EQ(s.linear_filter, 0);
  EXPECT_EQ(s.sharp_fractional, 1);
  vog_settings_toggle_linear_filter(m.get());
  EXPECT_EQ(s.linear_filter, 1);
  EXPECT_EQ(s.sharp_fractional, 0);

  // Mode 4 is refused while the model's host lacks VRR. Setting offers_vrr after init is enough
  // for the next call.
  vog_settings_set_vsync_mode(m.get(), 4);
  EXPECT_NE(s.vsync_mode, 4);  // VRR only when the host offers it
  m->host.offers_vrr = 1;
  vog_settings_set_vsync_mode(m.get(), 4);
  EXPECT_EQ(s.vsync_mode, 4);

  // Only the 21:9 bit: 0 -> 2 -> 0.
  m->host.aspect_caps = 4;
  s.aspect = 0;
  vog_settings_cycle_aspect(m.get());
  EXPECT_EQ(s.aspect, 2);
  vog_settings_cycle_aspect(m.get());
  EXPECT_EQ(s.aspect, 0);

  // A shader with a one-entry renderer id list: renderer 1, no id.
  const char* ids[] = {"gl"};
  // Shaders are gated on their own host switch, which everything() leaves off.
  m->host.offers_shaders = 1;
  m->host.renderer_ids = ids;
  m->host.renderer_count = 1;
  vog_settings_set_shader(m.get(), "crt.glslp");
  EXPECT_EQ(s.renderer, 1);
  EXPECT_EQ(s.video_mode, 2);
  EXPECT_STREQ(s.renderer_id, "");

  // Turning scanlines on from zero strength gives 50. A negative strength is raised to 1, not 0.
  vog_settings_toggle_scanlines(m.get());
  EXPECT_EQ(s.scanline_strength, 50);
  vog_settings_set_scanline_strength(m.get(), -4);
  EXPECT_EQ(s.scanline_strength, 1);
}

TEST(Accessors, DeadzoneSolarMultitapAndViews) {
  LauncherDescriptor d = everything();
  d.console_name = "PLAYSTATION";
  d.max_players = 8;
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  LauncherSettings& s = m->settings;
  // Each pair is a start value and the result of one step: 48 goes to 50, 50 wraps to 0, and -7
  // goes to 5. Both sticks always end up with the same value.
  const int32_t kDeadzone[][2] = {{48, 50}, {50, 0}, {-7, 5}};
  for (const auto& c : kDeadzone) {
    s.stick_deadzone[0] = c[0];
    vog_settings_cycle_deadzone(m.get());
    EXPECT_EQ(s.stick_deadzone[0], c[1]) << c[0];
    EXPECT_EQ(s.stick_deadzone[1], c[1]);
  }
  // Spaces are trimmed at both ends, and a 20-digit code keeps only its first 15 characters.
  vog_settings_set_solar_postal_code(m.get(), "  12345  ");
  EXPECT_STREQ(s.solar_postal_code, "12345");
  vog_settings_set_solar_postal_code(m.get(), "12345678901234567890");
  EXPECT_STREQ(s.solar_postal_code, "123456789012345");

  s.multitap_enabled = 1;
  m->config_player = 3;
  // With multitap off, the player limit drops to 2 and the configured player 3 is moved back to 1.
  vog_settings_toggle_multitap(m.get());
  EXPECT_EQ(s.multitap_enabled, 0);
  EXPECT_EQ(m->config_player, 1);
  EXPECT_EQ(vog_model_player_limit(m.get()), 2);

  // An unknown view 10 falls back to view 0. Leaving view 3 clears the lobby-list flag.
  vog_model_set_view(m.get(), 10);
  EXPECT_EQ(m->view, 0);
  m->view = 3;
  m->lobby_list_entered = true;
  vog_model_set_view(m.get(), 0);
  EXPECT_FALSE(m->lobby_list_entered);
  EXPECT_STREQ(vog_model_view_name(7), "Lobby");
  EXPECT_STREQ(vog_model_view_name(9), "?");
  // Opening the controller page for player 12 switches to view 2 with player 7 configured.
  vog_model_open_controller_config(m.get(), 12);
  EXPECT_EQ(m->view, 2);
  EXPECT_EQ(m->config_player, 7);

  // Turning skip-launcher on only opens a confirmation and leaves the value at 0. Confirming sets
  // it, and turning it off again takes effect at once.
  vog_settings_toggle_skip_launcher(m.get());
  EXPECT_TRUE(m->skip_confirm_open);
  EXPECT_EQ(s.skip_launcher, 0);
  vog_settings_confirm_skip_launcher(m.get());
  EXPECT_EQ(s.skip_launcher, 1);
  vog_settings_toggle_skip_launcher(m.get());
  EXPECT_EQ(s.skip_launcher, 0);
}

// The enumerator's callback: the user pointer is the vector each label is appended to.
void emit(const char* label, void* user) { ((std::vector<std::string>*)user)->push_back(label); }
// A step that never wraps, so enumeration must end on its own limit.
void count_up(LauncherModel* m) { m->settings.volume++; }
const char* volume_label(const LauncherModel* m) {
  // The buffer is reused on each call. emit copies each label into a std::string before the next
  // step overwrites it.
  static char buf[16];
  snprintf(buf, sizeof buf, "%d", m->settings.volume);
  return buf;
}

TEST(Accessors, EnumerateLabels) {
  LauncherDescriptor d = everything();
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  m->settings.fullscreen_mode = 1;
  std::vector<std::string> labels;
  // Starting from Borderless, the labels go Exclusive, then Off, and stop when the value would
  // repeat, giving 3 labels.
  EXPECT_EQ(vog_settings_enumerate_labels(m.get(), vog_settings_cycle_fullscreen, vog_settings_fullscreen_label, emit,
                                          &labels),
            3);
  EXPECT_EQ(labels, (std::vector<std::string>{"Borderless", "Exclusive", "Off"}));
  EXPECT_EQ(m->settings.fullscreen_mode, 1);  // the live model is never stepped
  labels.clear();
  // A step that never repeats is cut off after 64 labels.
  EXPECT_EQ(vog_settings_enumerate_labels(m.get(), count_up, volume_label, emit, &labels), 64);
  EXPECT_EQ(labels.size(), 64u);
  // A null step yields no labels and leaves the vector as it was.
  EXPECT_EQ(vog_settings_enumerate_labels(m.get(), nullptr, volume_label, emit, &labels), 0);
}

TEST(Accessors, RestoreDefaults) {
  auto m = new_model();
  // With no descriptor there are no defaults, so a restore request opens no confirmation.
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  vog_settings_request_restore_defaults(m.get());
  EXPECT_FALSE(m->restore_confirm_open);
  vog_settings_restore_defaults(m.get());
  EXPECT_FALSE(vog_settings_has_defaults(m.get()));

  LauncherSettings defaults{};
  defaults.rewind_interval = 7;
  defaults.rewind_buffer = 75;
  defaults.run_ahead = 9;
  defaults.volume = 33;
  LauncherDescriptor d{};
  d.default_settings = &defaults;
  vog_model_init(m.get(), nullptr, &d, nullptr);
  vog_settings_request_restore_defaults(m.get());
  EXPECT_TRUE(m->restore_confirm_open);
  // Restoring copies the defaults and closes the confirmation. Run-ahead 9 is lowered to 4, while
  // interval 7, buffer 75 and volume 33 are kept as given.
  vog_settings_restore_defaults(m.get());
  EXPECT_FALSE(m->restore_confirm_open);
  EXPECT_EQ(m->settings.rewind_interval, 7);
  EXPECT_EQ(m->settings.rewind_buffer, 75);
  EXPECT_EQ(m->settings.run_ahead, 4);
  EXPECT_EQ(m->settings.volume, 33);
  // Re-initialized with out-of-range defaults: run-ahead -3 becomes 0, and interval 0 becomes 15.
  defaults.run_ahead = -3;
  defaults.rewind_interval = 0;
  vog_model_init(m.get(), nullptr, &d, nullptr);
  vog_settings_restore_defaults(m.get());
  EXPECT_EQ(m->settings.run_ahead, 0);
  EXPECT_EQ(m->settings.rewind_interval, 15);
}

// Text fields hold the first capacity - 1 characters.
TEST(Accessors, TextSettersTruncate) {
  auto m = new_model();
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  std::string long_text(700, 'p');
  vog_settings_set_hd_pack_folder(m.get(), long_text.c_str());
  // 700 characters are cut to 511 for the folder and to 127 for the audio device.
  EXPECT_EQ(std::strlen(m->settings.hd_pack_dir), 511u);
  vog_settings_set_audio_device(m.get(), long_text.c_str());
  EXPECT_EQ(std::strlen(m->settings.audio_device), 127u);
  // A null device name empties the field rather than leaving the old name.
  vog_settings_set_audio_device(m.get(), nullptr);
  EXPECT_STREQ(m->settings.audio_device, "");
}

}  // namespace
