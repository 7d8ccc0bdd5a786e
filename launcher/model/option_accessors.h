// Flat accessors over the live settings block: set (clamps), cycle (steps a
// fixed value table), label (constant text or a small static buffer owned by
// the function), toggle, and has/available/enabled predicates. An option the
// host does not offer makes its setters do nothing and its predicates answer
// false. Callers pass a valid model.
#pragma once
#include <cstdint>

#include "launcher/model/launcher_model.h"

// Window and fullscreen.
int32_t vog_settings_cycle_window_scale(LauncherModel* m);
void vog_settings_set_window_scale(LauncherModel* m, int32_t n);
// A label may live in a static buffer owned by the function, so a later call to the same label
// function can overwrite the text an earlier call returned; copy it before calling that function
// again.
const char* vog_settings_window_scale_label(const LauncherModel* m);
void vog_settings_cycle_fullscreen(LauncherModel* m);
void vog_settings_toggle_fullscreen(LauncherModel* m);
void vog_settings_set_fullscreen(LauncherModel* m, int32_t n);
const char* vog_settings_fullscreen_label(const LauncherModel* m);
int32_t vog_settings_cycle_window_width(LauncherModel* m);
const char* vog_settings_window_size_label(const LauncherModel* m);

// Filters and picture switches.
void vog_settings_toggle_linear_filter(LauncherModel* m);
void vog_settings_cycle_scaling_filter(LauncherModel* m);
const char* vog_settings_scaling_filter_label(const LauncherModel* m);
void vog_settings_toggle_affine_smoothing(LauncherModel* m);
void vog_settings_toggle_frame_blending(LauncherModel* m);
void vog_settings_set_run_ahead(LauncherModel* m, int32_t n);
void vog_settings_toggle_integer_scaling(LauncherModel* m);
void vog_settings_toggle_hd_textures(LauncherModel* m);
void vog_settings_set_hd_pack_folder(LauncherModel* m, const char* path);
void vog_settings_toggle_scanlines(LauncherModel* m);
void vog_settings_set_scanline_strength(LauncherModel* m, int32_t n);
int32_t vog_settings_scanline_strength(const LauncherModel* m);
void vog_settings_toggle_frame_interpolation(LauncherModel* m);
void vog_settings_cycle_presentation_target(LauncherModel* m);
const char* vog_settings_presentation_target_label(const LauncherModel* m);
void vog_settings_toggle_skip_fmv(LauncherModel* m);
int32_t vog_settings_toggle_spare_switch(LauncherModel* m);
void vog_settings_cycle_fmv_filter(LauncherModel* m);
const char* vog_settings_fmv_filter_label(const LauncherModel* m);
void vog_settings_set_shader(LauncherModel* m, const char* path);
void vog_settings_clear_shader(LauncherModel* m);

// VSync.
void vog_settings_set_vsync_mode(LauncherModel* m, int32_t n);
void vog_settings_cycle_vsync_mode(LauncherModel* m);
void vog_settings_toggle_vsync(LauncherModel* m);
const char* vog_settings_vsync_mode_label(const LauncherModel* m);
const char* vog_mod_vsync_override_name(const LauncherModel* m);

// Aspect, widescreen, cells, screen layout and screen model.
void vog_settings_cycle_aspect(LauncherModel* m);
const char* vog_settings_aspect_label(const LauncherModel* m);
// Takes a plain index and answers with a bool, so a caller can test a candidate aspect before
// offering it, without changing the model.
bool vog_settings_aspect_allowed(const LauncherModel* m, int32_t index);
void vog_settings_toggle_widescreen_fixed(LauncherModel* m);
void vog_settings_toggle_adaptive_aspect(LauncherModel* m);
void vog_settings_cycle_widescreen(LauncherModel* m);
const char* vog_settings_widescreen_label(const LauncherModel* m);
int32_t vog_settings_adjust_cells(LauncherModel* m, int32_t delta);
const char* vog_settings_cells_label(const LauncherModel* m);
void vog_settings_cycle_screen_layout(LauncherModel* m);
const char* vog_settings_screen_layout_label(const LauncherModel* m);
int32_t vog_settings_cycle_screen_model(LauncherModel* m);
int32_t vog_settings_screen_model_count(const LauncherModel* m);
// The index is a plain number passed in; vog_settings_screen_model_count gives the number of
// models to walk when filling a list from these names.
const char* vog_settings_screen_model_name(const LauncherModel* m, int32_t index);
void vog_settings_set_screen_model(LauncherModel* m, int32_t index);
const char* vog_settings_screen_model_label(const LauncherModel* m);

// Renderer.
bool vog_settings_has_renderer_choice(const LauncherModel* m);
int32_t vog_settings_renderer_count(const LauncherModel* m);
const char* vog_settings_renderer_name(const LauncherModel* m, int32_t index);
const char* vog_settings_renderer_label(const LauncherModel* m);
const char* vog_settings_renderer_note(const LauncherModel* m);
const char* vog_settings_renderer_id(const LauncherModel* m);
void vog_settings_select_renderer(LauncherModel* m, int32_t index);
void vog_settings_select_renderer_id(LauncherModel* m, const char* id);
void vog_settings_cycle_renderer(LauncherModel* m);
void vog_settings_resolve_renderer(LauncherModel* m);
bool vog_settings_render_threads_available(const LauncherModel* m);
bool vog_settings_render_thread_enabled(const LauncherModel* m);

// Internal resolution.
bool vog_settings_has_internal_resolution(const LauncherModel* m);
int32_t vog_settings_internal_resolution_count(const LauncherModel* m);
const char* vog_settings_internal_resolution_name(const LauncherModel* m, int32_t index);
int32_t vog_settings_internal_resolution_index(const LauncherModel* m);
const char* vog_settings_internal_resolution_label(const LauncherModel* m);
void vog_settings_select_internal_resolution(LauncherModel* m, int32_t index);
const char* vog_settings_internal_resolution_note(const LauncherModel* m);
void vog_settings_resolve_internal_resolution(LauncherModel* m);

// Supersampling, antialiasing, texture filter.
void vog_settings_cycle_supersampling(LauncherModel* m);
const char* vog_settings_supersampling_label(const LauncherModel* m);
void vog_settings_cycle_antialiasing(LauncherModel* m);
const char* vog_settings_antialiasing_label(const LauncherModel* m);
void vog_settings_cycle_texture_filter(LauncherModel* m);
const char* vog_settings_texture_filter_label(const LauncherModel* m);
int32_t vog_settings_texture_filter_value(const LauncherModel* m, int32_t value);

// Every label of a cycling option, for a combo box: steps a scratch copy of the
// model and emits each label once; returns the count (at most 64).
using LauncherStepFn = void (*)(LauncherModel* model);
using LauncherLabelFn = const char* (*)(const LauncherModel* model);
using LauncherEmitFn = void (*)(const char* label, void* user);
// Pass a cycle function and the label function of the same option as step and label; a mismatched
// pair steps one option while reading another. Only the scratch copy is stepped, so the caller's
// model keeps its current choice. Because a label can sit in a static buffer, emit should copy the
// text it is given before it returns.
int vog_settings_enumerate_labels(const LauncherModel* m, LauncherStepFn step, LauncherLabelFn label,
                                  LauncherEmitFn emit, void* user);

// Audio.
int32_t vog_settings_cycle_sample_rate(LauncherModel* m);
const char* vog_settings_sample_rate_label(const LauncherModel* m);
void vog_settings_adjust_volume(LauncherModel* m, int32_t delta);
void vog_settings_toggle_hq_spu(LauncherModel* m);
void vog_settings_set_audio_device(LauncherModel* m, const char* name);
const char* vog_settings_audio_device_label(const LauncherModel* m);
void vog_settings_toggle_msu1_music(LauncherModel* m);
void vog_settings_set_msu1_folder(LauncherModel* m, const char* path);

// Rewind.
void vog_settings_toggle_rewind(LauncherModel* m);
void vog_settings_cycle_rewind_buffer(LauncherModel* m);
const char* vog_settings_rewind_buffer_label(const LauncherModel* m);
void vog_settings_cycle_rewind_interval(LauncherModel* m);
const char* vog_settings_rewind_interval_label(const LauncherModel* m);

// Language and deadzone.
void vog_settings_cycle_language(LauncherModel* m);
const char* vog_settings_language_label(const LauncherModel* m);
void vog_settings_cycle_deadzone(LauncherModel* m);
const char* vog_settings_deadzone_label(const LauncherModel* m);

// Multitap, analog hack, stylus.
bool vog_settings_multitap_available(const LauncherModel* m);
bool vog_settings_multitap_enabled(const LauncherModel* m);
void vog_settings_toggle_multitap(LauncherModel* m);
bool vog_settings_multitap_analog_available(const LauncherModel* m);
bool vog_settings_multitap_analog_enabled(const LauncherModel* m);
void vog_settings_toggle_multitap_analog(LauncherModel* m);
bool vog_settings_has_virtual_stylus(const LauncherModel* m);
bool vog_settings_virtual_stylus_enabled(const LauncherModel* m);
void vog_settings_toggle_virtual_stylus(LauncherModel* m);

// Solar sensor.
void vog_settings_set_solar_postal_code(LauncherModel* m, const char* text);
void vog_settings_set_solar_country(LauncherModel* m, const char* text);
void vog_settings_set_solar_fixed(LauncherModel* m, bool fixed);
void vog_settings_set_solar_level(LauncherModel* m, int32_t n);
void vog_settings_set_solar_irradiance(LauncherModel* m, int32_t n);

// Skip launcher.
void vog_settings_toggle_skip_launcher(LauncherModel* m);
void vog_settings_confirm_skip_launcher(LauncherModel* m);
void vog_settings_cancel_skip_launcher(LauncherModel* m);

// Battery save: import a file over it, or clear it, each after a verified
// backup to "<save>.bak"; the save is replaced through a temporary file.
void vog_sram_import(LauncherModel* m, const char* path);
void vog_sram_clear(LauncherModel* m);
