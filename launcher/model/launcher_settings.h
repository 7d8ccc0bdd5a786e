// The launcher's persistent user settings for every console it serves, in one
// record without pointers. The host fills one before the launcher starts, the
// model keeps the live copy that every page edits, and vog_model_finish copies
// it back byte for byte; host and launcher are built from this one definition.
// Text fields are NUL-terminated and every setter cuts to the array size - 1.
#pragma once
#include <cstdint>

struct LauncherModel;

struct LauncherSettings {
  int32_t video_mode;            // video back-end code; 2 once a shader preset is chosen
  int32_t window_scale;          // 1..6 in the launcher
  int32_t fullscreen_mode;       // 0 off, 1 borderless, 2 exclusive
  int32_t linear_filter;         // 0/1
  int32_t widescreen_fixed;      // 0/1 "16:9 fixed"
  int32_t audio_enabled;         // 0/1, carried for the host
  int32_t sample_rate;           // 32000, 32040, 44100 or 48000
  int32_t volume;                // percent 0..100
  int32_t input_source[8];       // per player: 0 none, 1 keyboard, 2 gamepad
  int32_t stick_deadzone[8];     // per player, percent
  int32_t skip_launcher;         // 0/1
  int32_t msu1_enabled;          // 0/1
  char msu1_dir[512];
  int32_t controller_type[8];    // per player, from the profile's controller list
  int32_t aspect;                // host list index, else 0 4:3, 1 16:9, 2 21:9
  int32_t window_width;          // 960, 1280, 1600 or 1920
  int32_t renderer;              // index into the host's renderer list
  int32_t supersampling;         // 1..4
  int32_t antialiasing;          // 0, 2, 4 or 8 samples
  int32_t texture_filter;        // host value, else 0 nearest / 1 bilinear
  int32_t screen_model;          // index into the profile's screen models
  int32_t frame_interpolation;   // 0/1
  int32_t presentation_target;   // 0 (display refresh), 90, 120, 144, 165, 240
  int32_t hq_spu;                // 0/1
  int32_t skip_fmv;              // 0/1
  int32_t spare_switch;          // 0/1, not read
  int32_t language;              // index into the host's languages
  char bios_path[4096];  // whole: a path as long as the system takes
  char memory_card_path[2][512];
  int32_t memory_card_inserted[2];
  char audio_device[128];        // empty: system default
  char pak_cart_path[4][512];
  char pak_save_path[4][512];
  int32_t pak_state[4];          // -1 off, 0 automatic, 1 on
  int32_t mouse_enabled;         // 0/1: player 1 uses keyboard and mouse
  float mouse_sensitivity;       // 0.01..0.5
  int32_t mouse_invert_x;
  int32_t mouse_invert_y;
  int32_t mouse_button[3];       // console action per mouse button, -1 none
  int32_t integer_scaling;       // 0/1
  int32_t hd_textures;           // 0/1
  char hd_pack_dir[512];
  int32_t cells;                 // 1..16, 0 stands for 8
  int32_t adaptive_aspect;       // 0/1
  char player_name[64];
  uint8_t netplay_launch[248];   // the netplay provider's launch record
  char pad_guid[8][40];          // per player: SDL joystick GUID text
  float gyro_sensitivity;        // 0.25..4
  int32_t sharp_fractional;      // 0/1, never together with linear_filter
  int32_t affine_smoothing;      // 0/1
  char solar_postal_code[16];
  char solar_country[8];
  int32_t solar_fixed;           // 0 live sunlight, 1 fixed level
  int32_t solar_level;           // 0..8
  int32_t solar_irradiance;      // W/m2 300..1200
  int32_t screen_layout;
  int32_t multitap_enabled;      // 0/1 (psx profile)
  int32_t multitap_analog;       // 0/1
  int32_t assist_tools_enabled;  // 0/1
  int32_t key_binding[8][24];    // per player, per profile button: key code
  int32_t pad_binding[8][24];    // per player, per profile button: gamepad code
  int32_t fast_forward_speed;    // host units (ff_speed_unit per 1.0x)
  int32_t hotkey_key[8];         // per host hotkey row
  int32_t hotkey_pad[8];
  int32_t rewind_buffer;         // snapshots: 50, 100, 150 or 200
  int32_t rewind_interval;       // frames: 1, 4, 8, 12, 15 or 30
  char console_nickname[64];
  char shader_path[512];
  int32_t fmv_filter;            // 1 nearest, 2 bilinear, 3 sharp, 4 bicubic
  int32_t vsync_mode;            // 1 on, 2 off, 3 adaptive, 4 VRR
  int32_t patch_enabled;         // 0/1: apply the ROM patch at PLAY
  char patch_path[512];
  char source_rom_path[4096];     // the verified game file PLAY starts from
  char patched_rom_sha1[41];     // 40 lower-case hex digits, empty unpatched
  char patched_rom_crc32[9];     // "%08x", empty unpatched
  int32_t rewind_enabled;        // 0/1
  int32_t disc_number;           // 1-based
  int32_t virtual_stylus;        // 1 on, -1 off (0 or more counts as on)
  int32_t frame_blending;        // 0/1
  int32_t run_ahead;             // 0..4
  char renderer_id[64];
  int32_t pad_instance[8];       // connected pad instance + 1, 0 none
  int32_t scanlines;             // 0/1
  int32_t scanline_strength;     // percent 1..100, 50 unset
  int32_t netplay_server;
  int32_t internal_resolution;   // value from the host's list
  int32_t zapper_mouse;          // 1 mouse is the Zapper, -1 not
  int32_t zapper_crosshair;      // 1 crosshair shown, -1 hidden
  int32_t render_thread;         // 0/1
  int32_t present_thread;        // 0/1
  int32_t frame_generation;      // 0/1 "Smooth motion"
  int32_t fast_forward_toggle;   // 0 hold, 1 toggle
  int32_t ignore_aspect_ratio;   // 0/1, carried for a host that stretches the picture
};

// Defaults the host handed over, and restoring them over the live copy. All
// four accept a null model.
bool vog_settings_has_defaults(const LauncherModel* model);
void vog_settings_request_restore_defaults(LauncherModel* model);
void vog_settings_restore_defaults(LauncherModel* model);
void vog_settings_cancel_restore_defaults(LauncherModel* model);

// The rewind normalisation shared by model start, the labels and restoring
// defaults: a positive value is kept, even off the launcher's steps (the
// host's value in effect); 0 or less takes the default (50, 15).
int32_t vog_settings_normal_rewind_buffer(int32_t value);
int32_t vog_settings_normal_rewind_interval(int32_t value);
