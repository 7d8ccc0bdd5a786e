// Display, video, audio, rewind, input and other option accessors over the live
// settings block, each gated by the host's switch for its feature.
#include "launcher/model/option_accessors.h"

#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_strings.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/netplay_provider.h"

namespace {

// Pins v into lo..hi, so clamp(7, 0, 2) gives 2 and clamp(-1, 0, 2) gives 0. Label lookups use it
// so that a stored index outside a table still names a real entry.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Turns a null host string into an empty one, so label functions can return the result with no
// further check.
const char* text(const char* t) { return t ? t : ""; }
// Only a loaded profile whose id is exactly "psx" qualifies. With no profile the multitap options
// below stay unavailable.
bool is_psx(const LauncherModel* m) { return m->profile && std::strcmp(m->profile->id, "psx") == 0; }

// Steps through a fixed value table; a value outside it gives `other`.
int32_t step_cycle(int32_t value, const int32_t* table, int n, int32_t other) {
  // Example: 1280 in {960, 1280, 1600, 1920} returns 1600, and 1920 wraps to 960. A value missing
  // from the table, or an n of zero, returns other, so each caller picks its own reset value.
  for (int i = 0; i < n; ++i)
    if (table[i] == value) return table[(i + 1) % n];
  return other;
}

// Indexes 0..2 match settings.aspect and the aspect_caps bits tested below: bit 2 enables index 1
// and bit 4 enables index 2.
const char* const kBuiltinAspects[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char* const kBuiltinScreenModels[4] = {"Raw", "CRT", "Composite", "Trinitron"};

// When the host supplies an aspect list, it overrides both the caps bits and the built-in names in
// every aspect routine below.
bool has_aspect_list(const LauncherModel* m) { return m->host.aspect_names && m->host.aspect_count > 0; }

const char* aspect_list_entry(const LauncherModel* m) {
  // The stored aspect may not fit the current list, so it is clamped. has_aspect_list ensures
  // aspect_count - 1 is at least 0.
  int32_t i = clamp(m->settings.aspect, 0, m->host.aspect_count - 1);
  return text(m->host.aspect_names[i]);
}

const char* const* screen_models(const LauncherModel* m, int32_t* n) {
  // The profile's own list wins when it has at least one entry. Otherwise the four built-in names
  // are used, so n is never below 1 and callers may clamp to n - 1 or take n as a modulus.
  if (m->profile && m->profile->screen_models && m->profile->screen_model_count > 0) {
    *n = m->profile->screen_model_count;
    return m->profile->screen_models;
  }
  *n = 4;
  return kBuiltinScreenModels;
}

// Renderer routines branch three ways. With a host id list, the chosen id is stored too. With only
// a display-name list, just the index is kept. With neither, exactly two renderers, 0 and 1,
// exist.
bool has_renderer_ids(const LauncherModel* m) { return m->host.renderer_ids != nullptr; }
bool has_renderer_names(const LauncherModel* m) {
  return m->host.renderer_display_names && m->host.renderer_count > 0;
}

// Internal resolution needs supersampling to be offered and both parallel arrays to be present.
// The count is checked separately.
bool has_internal_resolution_lists(const LauncherModel* m) {
  return m->host.offers_supersampling && m->host.internal_resolution_names && m->host.internal_resolution_values;
}

// With both parallel arrays and a positive count, texture filter values come from the host tables.
// Otherwise the setting is a plain 0/1 switch.
bool has_texture_list(const LauncherModel* m) {
  return m->host.texture_filter_names && m->host.texture_filter_values && m->host.texture_filter_count > 0;
}

void set_renderer_id(LauncherModel* m, const char* id) {
  // Copies the id into the fixed settings buffer through vog_str_copy, bounded by the buffer size.
  vog_str_copy(m->settings.renderer_id, sizeof m->settings.renderer_id, id);
}

// Labels of enumerate_labels, reused by the next call.
LauncherModel scratch_model;
// Holds up to 64 labels of 63 characters each. Pointers handed to emit stay valid only until the
// next enumeration overwrites them.
char label_slots[64][64];

// Example: "  75001 \t" becomes "75001". A longer value is cut to capacity - 1 characters, and
// null gives an empty string.
void solar_text(char* out, size_t capacity, const char* value) {
  if (!value) {
    out[0] = 0;
    return;
  }
  while (*value == ' ' || *value == '\t') ++value;
  size_t n = std::strlen(value);
  while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t')) --n;
  // Truncation keeps room for the terminator written after the copy.
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(out, value, n);
  out[n] = 0;
}

}  // namespace

// Window and fullscreen.

int32_t vog_settings_cycle_window_scale(LauncherModel* m) {
  // Cycles 1 to 6. Zero or a negative value becomes 1, 5 becomes 6, and 6 or anything larger wraps
  // to 1.
  int32_t& v = m->settings.window_scale;
  v = (v > 5 || v + 1 <= 0) ? 1 : v + 1;
  return v;
}

void vog_settings_set_window_scale(LauncherModel* m, int32_t n) { m->settings.window_scale = clamp(n, 1, 6); }

const char* vog_settings_window_scale_label(const LauncherModel* m) {
  // The text lives in a static buffer that the next call overwrites. A non-positive scale shows as
  // "1x".
  static char buf[16];
  snprintf(buf, sizeof buf, "%dx", m->settings.window_scale <= 0 ? 1 : m->settings.window_scale);
  return buf;
}

void vog_settings_cycle_fullscreen(LauncherModel* m) {
  int32_t& v = m->settings.fullscreen_mode;
  // Goes 0, 1, 2 and back to 0. A negative mode jumps to 1, and anything above 2 goes to 0.
  v = v < 0 ? 1 : v >= 2 ? 0 : v + 1;
}

void vog_settings_toggle_fullscreen(LauncherModel* m) {
  // Unlike the cycle, this only switches modes 0 and 1: any non-zero mode, including 2, becomes 0.
  m->settings.fullscreen_mode = m->settings.fullscreen_mode == 0 ? 1 : 0;
}

void vog_settings_set_fullscreen(LauncherModel* m, int32_t n) { m->settings.fullscreen_mode = clamp(n, 0, 2); }

const char* vog_settings_fullscreen_label(const LauncherModel* m) {
  static const char* const kNames[] = {"Off", "Borderless", "Exclusive"};
  // Out-of-range modes are clamped, so the three-name table is never indexed outside its bounds.
  return kNames[clamp(m->settings.fullscreen_mode, 0, 2)];
}

int32_t vog_settings_cycle_window_width(LauncherModel* m) {
  static const int32_t kWidths[] = {960, 1280, 1600, 1920};
  // Steps 960, 1280, 1600, 1920 and back to 960. A width not in the table resets to 1280.
  m->settings.window_width = step_cycle(m->settings.window_width, kWidths, 4, 1280);
  return m->settings.window_width;
}

const char* vog_settings_window_size_label(const LauncherModel* m) {
  static char buf[48];
  // Height is derived from width and the aspect index. Aspect 1 turns 1280 into 720. Aspect 2 or
  // above turns 1920 into 822, since 17280 / 21 rounds down. Any other aspect uses 4:3, so 960
  // gives 720. An unset width displays as 960.
  int32_t w = m->settings.window_width <= 0 ? 960 : m->settings.window_width;
  int32_t a = m->settings.aspect;
  int32_t h = a == 1 ? w * 9 / 16 : a >= 2 ? w * 9 / 21 : w * 3 / 4;
  snprintf(buf, sizeof buf, "%d \u00d7 %d", w, h);
  return buf;
}

// Filters and picture switches.

void vog_settings_toggle_linear_filter(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  s.linear_filter = !s.linear_filter;
  // Turning linear on clears sharp_fractional, so the label, which tests sharp_fractional first,
  // reads Linear. With no scaling filter offered, the sharp flag is left as is.
  if (s.linear_filter && m->host.offers_scaling_filter) s.sharp_fractional = 0;
}

// Cycles Nearest (both flags off), then Linear, then Sharp fractional, then back. A state with
// both flags set counts as Sharp and resets to Nearest.
void vog_settings_cycle_scaling_filter(LauncherModel* m) {
  if (!m->host.offers_scaling_filter) return;
  LauncherSettings& s = m->settings;
  if (s.sharp_fractional) {
    s.sharp_fractional = s.linear_filter = 0;
  } else if (s.linear_filter) {
    s.linear_filter = 0;
    s.sharp_fractional = 1;
  } else {
    s.linear_filter = 1;
  }
}

const char* vog_settings_scaling_filter_label(const LauncherModel* m) {
  return m->settings.sharp_fractional ? "Sharp fractional" : m->settings.linear_filter ? "Linear" : "Nearest";
}

void vog_settings_toggle_affine_smoothing(LauncherModel* m) {
  // This toggle and the similar ones below do nothing unless the host offers the feature, so
  // stored values for unsupported features stay unchanged.
  if (m->host.offers_affine_smoothing) m->settings.affine_smoothing = !m->settings.affine_smoothing;
}

void vog_settings_toggle_frame_blending(LauncherModel* m) {
  if (m->host.offers_frame_blending) m->settings.frame_blending = !m->settings.frame_blending;
}

void vog_settings_set_run_ahead(LauncherModel* m, int32_t n) {
  // Run-ahead is held to 0..4 frames.
  if (m->host.offers_run_ahead) m->settings.run_ahead = clamp(n, 0, 4);
}

void vog_settings_toggle_integer_scaling(LauncherModel* m) {
  if (m->host.offers_integer_scaling) m->settings.integer_scaling = !m->settings.integer_scaling;
}

void vog_settings_toggle_hd_textures(LauncherModel* m) {
  if (m->host.offers_hd_textures) m->settings.hd_textures = !m->settings.hd_textures;
}

void vog_settings_set_hd_pack_folder(LauncherModel* m, const char* path) {
  vog_str_copy(m->settings.hd_pack_dir, sizeof m->settings.hd_pack_dir, path);
}

void vog_settings_toggle_scanlines(LauncherModel* m) {
  if (!m->host.offers_scanlines) return;
  LauncherSettings& s = m->settings;
  s.scanlines = !s.scanlines;
  // Enabling with no stored strength starts at 50. A strength set earlier is kept.
  if (s.scanlines && s.scanline_strength == 0) s.scanline_strength = 50;
}

void vog_settings_set_scanline_strength(LauncherModel* m, int32_t n) {
  // The setter allows 1..100. A stored 0 is treated as 50 both when enabling and by the getter.
  if (m->host.offers_scanlines) m->settings.scanline_strength = clamp(n, 1, 100);
}

int32_t vog_settings_scanline_strength(const LauncherModel* m) {
  int32_t v = m->settings.scanline_strength;
  // Any stored strength outside 1..100 reads as 50.
  return (v >= 1 && v <= 100) ? v : 50;
}

void vog_settings_toggle_frame_interpolation(LauncherModel* m) {
  m->settings.frame_interpolation = !m->settings.frame_interpolation;
}

void vog_settings_cycle_presentation_target(LauncherModel* m) {
  static const int32_t kTargets[] = {0, 90, 120, 144, 165, 240};
  // Steps 0, 90, 120, 144, 165, 240 and back to 0. A value not in the table moves to 90.
  m->settings.presentation_target = step_cycle(m->settings.presentation_target, kTargets, 6, 90);
}

const char* vog_settings_presentation_target_label(const LauncherModel* m) {
  static char buf[24];
  // Target 0 returns fixed text. Other targets are formatted into a static buffer that the next
  // call reuses.
  if (m->settings.presentation_target == 0) return "Display refresh";
  snprintf(buf, sizeof buf, "%d fps", m->settings.presentation_target);
  return buf;
}

void vog_settings_toggle_skip_fmv(LauncherModel* m) { m->settings.skip_fmv = !m->settings.skip_fmv; }

int32_t vog_settings_toggle_spare_switch(LauncherModel* m) {
  // Returns the new state, so the caller need not read settings again.
  m->settings.spare_switch = !m->settings.spare_switch;
  return m->settings.spare_switch;
}

void vog_settings_cycle_fmv_filter(LauncherModel* m) {
  if (!m->host.offers_fmv_filter) return;
  int32_t& v = m->settings.fmv_filter;
  // Cycles 1 to 4 and wraps to 1. Zero or any out-of-range value also restarts at 1.
  v = (v >= 1 && v < 4) ? v + 1 : 1;
}

const char* vog_settings_fmv_filter_label(const LauncherModel* m) {
  switch (m->settings.fmv_filter) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    // Value 4 and any value outside 1..3, including 0, read as Bicubic.
    default: return "Bicubic";
  }
}

void vog_settings_set_shader(LauncherModel* m, const char* path) {
  if (!m->host.offers_shaders) return;
  LauncherSettings& s = m->settings;
  vog_str_copy(s.shader_path, sizeof s.shader_path, path);
  // An empty path leaves the shader cleared and does not touch the video mode or renderer.
  if (!s.shader_path[0]) return;
  // A shader forces video mode 2 and renderer index 1. When the host lists at least two renderer
  // ids, the stored id follows entry 1; otherwise it is cleared.
  s.video_mode = 2;
  s.renderer = 1;
  if (m->host.renderer_ids && m->host.renderer_count > 1)
    set_renderer_id(m, m->host.renderer_ids[1]);
  else
    s.renderer_id[0] = 0;
}

void vog_settings_clear_shader(LauncherModel* m) {
  if (m->host.offers_shaders) m->settings.shader_path[0] = 0;
}

// VSync.

void vog_settings_set_vsync_mode(LauncherModel* m, int32_t n) {
  if (!m->host.offers_vsync) return;
  // Accepts 1..3 always, and 4 only when the host offers VRR. Any other value is ignored, not
  // clamped.
  if ((n >= 1 && n <= 3) || (n == 4 && m->host.offers_vrr)) m->settings.vsync_mode = n;
}

void vog_settings_cycle_vsync_mode(LauncherModel* m) {
  if (!m->host.offers_vsync) return;
  int32_t top = m->host.offers_vrr ? 4 : 3;
  int32_t& v = m->settings.vsync_mode;
  // Without VRR the order is 1, 2, 3, 1; with VRR it is 1, 2, 3, 4, 1. An out-of-range value, such
  // as a stored 4 while VRR is not offered, restarts at 2.
  v = (v < 1 || v > top) ? 2 : v == top ? 1 : v + 1;
}

void vog_settings_toggle_vsync(LauncherModel* m) {
  // Switches between 2 and 1. Any other mode, such as 3 or 4, goes to 2.
  if (m->host.offers_vsync) m->settings.vsync_mode = m->settings.vsync_mode == 2 ? 1 : 2;
}

const char* vog_settings_vsync_mode_label(const LauncherModel* m) {
  switch (m->settings.vsync_mode) {
    // Modes 2, 3 and 4 have their own names. Mode 1 and any unknown value read as On.
    case 3: return "Adaptive";
    case 4: return "VRR";
    case 2: return "Off";
    default: return "On";
  }
}

const char* vog_mod_vsync_override_name(const LauncherModel* m) {
  // The name lives in this static buffer and is overwritten by the next call. Null means the
  // provider lacks either callback or no enabled feature forces vsync off.
  static char name[128];
  const HaldenLauncherCModProvider* p = m->mod_provider;
  if (!p || !p->feature_count || !p->get_feature) return nullptr;
  int count = p->feature_count(p->user_data);
  static HaldenLauncherCModFeature feature;
  for (int i = 0; i < count; ++i) {
    // Zeroing before each fetch keeps fields from the previous feature out of a record the
    // provider fills only partly. A failed fetch skips that index.
    std::memset(&feature, 0, sizeof feature);
    if (!p->get_feature(p->user_data, i, &feature)) continue;
    if (feature.enabled && feature.forces_vsync_off) {
      // Terminating both arrays bounds the copy even if the provider filled them to the last byte.
      // The title is preferred, and the id is used when the title is empty.
      feature.title[sizeof feature.title - 1] = 0;
      feature.id[sizeof feature.id - 1] = 0;
      vog_str_copy(name, sizeof name, feature.title[0] ? feature.title : feature.id);
      return name;
    }
  }
  return nullptr;
}

// Aspect, widescreen, cells, screen layout and screen model.

void vog_settings_cycle_aspect(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  // While adaptive aspect is offered, enabled and a fullscreen mode is active, the aspect index is
  // left alone.
  if (m->host.offers_adaptive_aspect && s.adaptive_aspect && s.fullscreen_mode != 0) return;
  if (has_aspect_list(m)) {
    int32_t n = m->host.aspect_count;
    // With a list of n entries the index advances modulo n; for n = 3 that is 0, 1, 2, 0. A
    // negative index goes to 1 (0 when n is 1). An index past the list is clamped to n - 1 first,
    // so it wraps to 0.
    s.aspect = s.aspect < 0 ? 1 % n : ((s.aspect < n - 1 ? s.aspect : n - 1) + 1) % n;
    return;
  }
  uint32_t caps = m->host.aspect_caps;
  // With neither a list nor caps bits there is no aspect choice, and nothing changes.
  if (!caps) return;
  int32_t c = clamp(s.aspect, 0, 2);
  // The index is clamped to 0..2 first. With both bits set it cycles 0, 1, 2. With one bit set it
  // toggles between 0 and that bit's index. Caps holding neither bit pin the index to 0.
  bool wide = caps & 2u, ultra = caps & 4u;
  if (wide && ultra)
    s.aspect = (c + 1) % 3;
  else if (ultra)
    s.aspect = c == 2 ? 0 : 2;
  else if (wide)
    s.aspect = c == 0 ? 1 : 0;
  else
    s.aspect = 0;
}

const char* vog_settings_aspect_label(const LauncherModel* m) {
  if (has_aspect_list(m)) return aspect_list_entry(m);
  return kBuiltinAspects[clamp(m->settings.aspect, 0, 2)];
}

// Native index 0 is always allowed, and indexes outside 0..2 never are.
bool vog_settings_aspect_allowed(const LauncherModel* m, int32_t index) {
  switch (index) {
    case 0: return true;
    case 1: return m->host.aspect_caps & 2u;
    case 2: return m->host.aspect_caps & 4u;
    default: return false;
  }
}

void vog_settings_toggle_widescreen_fixed(LauncherModel* m) {
  if (m->host.offers_fixed_widescreen) m->settings.widescreen_fixed = !m->settings.widescreen_fixed;
}

void vog_settings_toggle_adaptive_aspect(LauncherModel* m) {
  if (m->host.offers_adaptive_aspect) m->settings.adaptive_aspect = !m->settings.adaptive_aspect;
}

// Treats the aspect choices plus adaptive aspect as one ring, with adaptive as the last stop.
// Which aspect choices exist depends on whether the host gives a list, caps bits, or neither.
void vog_settings_cycle_widescreen(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  bool adaptive_offered = m->host.offers_adaptive_aspect;
  bool fixed_offered = m->host.offers_fixed_widescreen;
  uint32_t caps = m->host.aspect_caps;
  // With a list of 3 and adaptive offered, the ring is 0, 1, 2, adaptive, then 0 with adaptive
  // cleared.
  if (has_aspect_list(m)) {
    if (s.adaptive_aspect && adaptive_offered) {
      s.adaptive_aspect = 0;
      s.aspect = 0;
    } else if (s.aspect + 1 >= 0 && s.aspect + 1 < m->host.aspect_count) {
      s.aspect += 1;
    } else if (adaptive_offered) {
      s.adaptive_aspect = 1;
    } else {
      s.aspect = 0;
    }
    return;
  }
  if (caps) {
    if (s.adaptive_aspect && adaptive_offered) {
      s.adaptive_aspect = 0;
      s.aspect = 0;
      return;
    }
    // Looks for the next allowed index above the current one. With caps 4 and index 0, index 1 is
    // skipped and 2 is chosen. From 2 nothing remains, so adaptive turns on if offered, else the
    // index returns to 0. A negative index lands on 0.
    for (int32_t v = s.aspect + 1; v <= 2; ++v) {
      if (v <= 0 || (v == 1 && (caps & 2u)) || (v == 2 && (caps & 4u))) {
        s.aspect = v <= 0 ? 0 : v;
        return;
      }
    }
    if (adaptive_offered)
      s.adaptive_aspect = 1;
    else
      s.aspect = 0;
    return;
  }
  // With no list and no caps, the choices are native, fixed 16:9 and adaptive; with both offered
  // the ring runs native, fixed, adaptive, native. If adaptive is stored but not offered, only the
  // fixed flag flips, and only when fixed is offered.
  if (s.adaptive_aspect && adaptive_offered) {
    s.adaptive_aspect = 0;
    s.widescreen_fixed = 0;
  } else if (s.adaptive_aspect) {
    s.widescreen_fixed = fixed_offered ? !s.widescreen_fixed : 0;
  } else if (fixed_offered && !s.widescreen_fixed) {
    s.widescreen_fixed = 1;
  } else {
    s.widescreen_fixed = 0;
    if (adaptive_offered) s.adaptive_aspect = 1;
  }
}

const char* vog_settings_widescreen_label(const LauncherModel* m) {
  const LauncherSettings& s = m->settings;
  // Adaptive is reported before anything else, but only when the host offers it; a stored flag
  // alone is not enough.
  if (m->host.offers_adaptive_aspect && s.adaptive_aspect) return "Adaptive";
  if (has_aspect_list(m)) return aspect_list_entry(m);
  if (!m->host.aspect_caps) return s.widescreen_fixed ? "16:9 fixed" : "Native";
  return kBuiltinAspects[clamp(s.aspect, 0, 2)];
}

int32_t vog_settings_adjust_cells(LauncherModel* m, int32_t delta) {
  if (!m->profile || !m->profile->cells_option) return 0;
  // A stored 0 means the default of 8 cells, so 0 with delta +1 gives 9, and results are held to
  // 1..16. Returns 0 without change when the profile has no cells option.
  int32_t c = m->settings.cells == 0 ? 8 : m->settings.cells;
  m->settings.cells = clamp(c + delta, 1, 16);
  return m->settings.cells;
}

const char* vog_settings_cells_label(const LauncherModel* m) {
  static char buf[24];
  // Shows the same defaulted and clamped count the adjuster starts from.
  snprintf(buf, sizeof buf, "%d cells", clamp(m->settings.cells == 0 ? 8 : m->settings.cells, 1, 16));
  return buf;
}

void vog_settings_cycle_screen_layout(LauncherModel* m) {
  // The count is trusted only when the names array exists. The index then wraps modulo the count,
  // just like the aspect list.
  int32_t n = m->host.screen_layout_names ? m->host.screen_layout_count : 0;
  if (n <= 0) return;
  int32_t& v = m->settings.screen_layout;
  v = v < 0 ? 1 % n : (clamp(v, 0, n - 1) + 1) % n;
}

const char* vog_settings_screen_layout_label(const LauncherModel* m) {
  int32_t n = m->host.screen_layout_names ? m->host.screen_layout_count : 0;
  // Without a host layout list the label is Default. A stored index past the list shows the last
  // name.
  if (n <= 0) return "Default";
  return text(m->host.screen_layout_names[clamp(m->settings.screen_layout, 0, n - 1)]);
}

int32_t vog_settings_cycle_screen_model(LauncherModel* m) {
  int32_t n;
  screen_models(m, &n);
  int32_t& v = m->settings.screen_model;
  // A negative index jumps to entry 1 (0 when only one model exists) and reports no wrap.
  if (v < 0) {
    v = 1 % n;
    return 0;
  }
  int32_t next = clamp(v, 0, n - 1) + 1;
  v = next % n;
  // Returns 1 only when the step wrapped from the last model to the first: with 4 models, 3 gives
  // next = 4, stores 0 and returns 1. Unlike the setter, this cycle is not gated by
  // offers_screen_model.
  return next >= n ? 1 : 0;
}

int32_t vog_settings_screen_model_count(const LauncherModel* m) {
  int32_t n;
  screen_models(m, &n);
  return n;
}

const char* vog_settings_screen_model_name(const LauncherModel* m, int32_t index) {
  int32_t n;
  const char* const* names = screen_models(m, &n);
  return text(names[clamp(index, 0, n - 1)]);
}

void vog_settings_set_screen_model(LauncherModel* m, int32_t index) {
  if (!m->host.offers_screen_model) return;
  m->settings.screen_model = clamp(index, 0, vog_settings_screen_model_count(m) - 1);
}

const char* vog_settings_screen_model_label(const LauncherModel* m) {
  return vog_settings_screen_model_name(m, m->settings.screen_model);
}

// Renderer.

bool vog_settings_has_renderer_choice(const LauncherModel* m) {
  if (!m->host.offers_renderer_choice) return false;
  // With an id list there must be at least one id to choose from. Without one, the name list or
  // the two fallback renderers always give a choice.
  return !has_renderer_ids(m) || m->host.renderer_count > 0;
}

int32_t vog_settings_renderer_count(const LauncherModel* m) {
  // Sources are checked in order. An id list reads a negative count as 0. A name list's count is
  // already known to be positive. Otherwise there is the fixed pair of two.
  if (has_renderer_ids(m)) return m->host.renderer_count < 0 ? 0 : m->host.renderer_count;
  if (has_renderer_names(m)) return m->host.renderer_count;
  return 2;
}

const char* vog_settings_renderer_name(const LauncherModel* m, int32_t i) {
  const LauncherDescriptor& h = m->host;
  if (has_renderer_ids(m)) {
    // An index outside the id list yields an empty name. A non-empty display name is preferred
    // over the raw id.
    if (i < 0 || i >= h.renderer_count) return "";
    if (h.renderer_display_names && h.renderer_display_names[i] && h.renderer_display_names[i][0])
      return h.renderer_display_names[i];
    return text(h.renderer_ids[i]);
  }
  if (has_renderer_names(m)) return (i >= 0 && i < h.renderer_count) ? text(h.renderer_display_names[i]) : "";
  // Without host lists, the profile's pair is used only when both names are set, and any index
  // other than 0 picks the second. The last fallback is the Software/OpenGL pair.
  if (m->profile && m->profile->renderer_names[0] && m->profile->renderer_names[1])
    return i == 0 ? m->profile->renderer_names[0] : m->profile->renderer_names[1];
  return i == 0 ? "Software" : "OpenGL";
}

const char* vog_settings_renderer_label(const LauncherModel* m) {
  int32_t i = m->settings.renderer;
  // Only the names-only case clamps. With ids, an out-of-range stored index gives an empty label.
  if (!has_renderer_ids(m) && has_renderer_names(m)) i = clamp(i, 0, m->host.renderer_count - 1);
  return vog_settings_renderer_name(m, i);
}

const char* vog_settings_renderer_note(const LauncherModel* m) { return m->host.renderer_note; }

const char* vog_settings_renderer_id(const LauncherModel* m) { return m->settings.renderer_id; }

void vog_settings_select_renderer(LauncherModel* m, int32_t i) {
  if (!m->host.offers_renderer_choice) return;
  LauncherSettings& s = m->settings;
  // Each branch keeps the index within the renderers that exist. With ids the matching id is
  // stored too; the other branches have no ids, so they clear it.
  if (has_renderer_ids(m) && m->host.renderer_count > 0) {
    s.renderer = clamp(i, 0, m->host.renderer_count - 1);
    set_renderer_id(m, m->host.renderer_ids[s.renderer]);
  } else if (has_renderer_names(m)) {
    s.renderer = clamp(i, 0, m->host.renderer_count - 1);
    s.renderer_id[0] = 0;
  } else {
    // With only two fallback renderers, a negative index gives 0, 0 stays 0, and anything larger
    // gives 1.
    s.renderer = i < 0 ? 0 : (i < 1 ? i : 1);
    s.renderer_id[0] = 0;
  }
}

void vog_settings_select_renderer_id(LauncherModel* m, const char* id) {
  // A null or empty id, or one not in the host list, leaves the selection unchanged.
  if (!m->host.offers_renderer_choice || !has_renderer_ids(m) || !id || !*id) return;
  for (int32_t i = 0; i < m->host.renderer_count; ++i) {
    if (m->host.renderer_ids[i] && std::strcmp(m->host.renderer_ids[i], id) == 0) {
      m->settings.renderer = i;
      set_renderer_id(m, id);
      return;
    }
  }
}

void vog_settings_cycle_renderer(LauncherModel* m) {
  LauncherSettings& s = m->settings;
  if (has_renderer_ids(m) && m->host.renderer_count > 0) {
    // Clamping to -1 first makes a negative index advance to 0; with 3 renderers, index 2 wraps to
    // 0. Unlike select, this is not gated by offers_renderer_choice.
    s.renderer = (clamp(s.renderer, -1, m->host.renderer_count - 1) + 1) % m->host.renderer_count;
    set_renderer_id(m, m->host.renderer_ids[s.renderer]);
  } else if (has_renderer_names(m)) {
    s.renderer = (clamp(s.renderer, -1, m->host.renderer_count - 1) + 1) % m->host.renderer_count;
  } else {
    s.renderer = s.renderer == 0 ? 1 : 0;
  }
}

// Reconciles the stored renderer with the host's current lists; the saved id takes precedence over
// the saved index.
void vog_settings_resolve_renderer(LauncherModel* m) {
  if (!m->host.offers_renderer_choice) return;
  LauncherSettings& s = m->settings;
  const LauncherDescriptor& h = m->host;
  if (has_renderer_ids(m)) {
    // An empty id list leaves index 0 with no id.
    if (h.renderer_count <= 0) {
      s.renderer = 0;
      s.renderer_id[0] = 0;
      return;
    }
    // The saved id is looked up first, so the same renderer stays chosen even if the host reorders
    // its list. An unknown or empty id falls back to entry 0.
    if (s.renderer_id[0]) {
      for (int32_t i = 0; i < h.renderer_count; ++i) {
        if (h.renderer_ids[i] && std::strcmp(h.renderer_ids[i], s.renderer_id) == 0) {
          s.renderer = i;
          set_renderer_id(m, h.renderer_ids[i]);
          return;
        }
      }
    }
    s.renderer = 0;
    set_renderer_id(m, h.renderer_ids[0]);
    return;
  }
  if (!has_renderer_names(m)) {
    // Without lists, any non-zero index becomes 1.
    s.renderer = s.renderer ? 1 : 0;
    return;
  }
  // With names only, an in-range index is kept. An out-of-range one picks the first name
  // containing OpenGL, or 0 if none does.
  if (s.renderer < 0 || s.renderer >= h.renderer_count) {
    s.renderer = 0;
    for (int32_t i = 0; i < h.renderer_count; ++i)
      if (h.renderer_display_names[i] && std::strstr(h.renderer_display_names[i], "OpenGL")) {
        s.renderer = i;
        break;
      }
  }
}

bool vog_settings_render_threads_available(const LauncherModel* m) {
  // Render threads are offered only while renderer index 1 is selected.
  return m->host.offers_render_threads && m->settings.renderer == 1;
}

bool vog_settings_render_thread_enabled(const LauncherModel* m) {
  return vog_settings_render_threads_available(m) && m->settings.render_thread;
}

// Internal resolution.

bool vog_settings_has_internal_resolution(const LauncherModel* m) {
  return has_internal_resolution_lists(m) && m->host.internal_resolution_count > 0;
}

// Returns zero when the lists are missing or supersampling is not offered. Every
// internal-resolution routine below takes its bounds from this count.
int32_t vog_settings_internal_resolution_count(const LauncherModel* m) {
  if (!has_internal_resolution_lists(m)) return 0;
  return m->host.internal_resolution_count < 0 ? 0 : m->host.internal_resolution_count;
}

const char* vog_settings_internal_resolution_name(const LauncherModel* m, int32_t i) {
  if (i < 0 || i >= vog_settings_internal_resolution_count(m)) return "";
  return text(m->host.internal_resolution_names[i]);
}

int32_t vog_settings_internal_resolution_index(const LauncherModel* m) {
  int32_t n = vog_settings_internal_resolution_count(m);
  // The setting stores a host value, not an index. Returns -1 when the stored value is not listed,
  // and the label for -1 is empty.
  for (int32_t i = 0; i < n; ++i)
    if (m->host.internal_resolution_values[i] == m->settings.internal_resolution) return i;
  return -1;
}

const char* vog_settings_internal_resolution_label(const LauncherModel* m) {
  return vog_settings_internal_resolution_name(m, vog_settings_internal_resolution_index(m));
}

void vog_settings_select_internal_resolution(LauncherModel* m, int32_t i) {
  // Stores the value at index i. An index outside the list is ignored.
  if (i >= 0 && i < vog_settings_internal_resolution_count(m))
    m->settings.internal_resolution = m->host.internal_resolution_values[i];
}

const char* vog_settings_internal_resolution_note(const LauncherModel* m) {
  return vog_settings_internal_resolution_count(m) > 0 ? m->host.internal_resolution_note : nullptr;
}

void vog_settings_resolve_internal_resolution(LauncherModel* m) {
  // A stored value the host does not list is replaced by the first listed value.
  if (vog_settings_internal_resolution_count(m) > 0 && vog_settings_internal_resolution_index(m) < 0)
    m->settings.internal_resolution = m->host.internal_resolution_values[0];
}

// Supersampling, antialiasing, texture filter.

void vog_settings_cycle_supersampling(LauncherModel* m) {
  int32_t& v = m->settings.supersampling;
  // Zero or negative goes to 2, then 3, then 4, then back to 1. Anything above 4 also goes to 1.
  v = v <= 0 ? 2 : v >= 4 ? 1 : v + 1;
}

const char* vog_settings_supersampling_label(const LauncherModel* m) {
  static char buf[16];
  int32_t v = m->settings.supersampling;
  // Values of 1 or less show 1x and values above 4 show 4x. The text lives in a static buffer that
  // the next call reuses.
  if (v <= 1) return "1x";
  snprintf(buf, sizeof buf, "%dx", v > 4 ? 4 : v);
  return buf;
}

void vog_settings_cycle_antialiasing(LauncherModel* m) {
  static const int32_t kSamples[] = {0, 2, 4, 8};
  // Sample counts step 0, 2, 4, 8 and back to 0. An unlisted count resets to 0, while the label
  // shows it as On.
  m->settings.antialiasing = step_cycle(m->settings.antialiasing, kSamples, 4, 0);
}

const char* vog_settings_antialiasing_label(const LauncherModel* m) {
  switch (m->settings.antialiasing) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
  }
}

void vog_settings_cycle_texture_filter(LauncherModel* m) {
  int32_t& v = m->settings.texture_filter;
  if (!has_texture_list(m)) {
    // Without host tables, non-zero becomes 0 and 0 becomes 1.
    v = v ? 0 : 1;
    return;
  }
  // With host tables, moves to the next listed value. An unlisted value moves to the first.
  v = step_cycle(v, m->host.texture_filter_values, m->host.texture_filter_count, m->host.texture_filter_values[0]);
}

const char* vog_settings_texture_filter_label(const LauncherModel* m) {
  int32_t v = m->settings.texture_filter;
  if (!has_texture_list(m)) return v ? "Bilinear" : "Nearest";
  for (int32_t i = 0; i < m->host.texture_filter_count; ++i)
    if (m->host.texture_filter_values[i] == v) return text(m->host.texture_filter_names[i]);
  // An unlisted value shows the first name.
  return text(m->host.texture_filter_names[0]);
}

// Normalizes a value against the host table: listed values pass through and others become the
// first listed value. With a null model or no tables, any non-zero value becomes 1.
int32_t vog_settings_texture_filter_value(const LauncherModel* m, int32_t value) {
  if (!m || !has_texture_list(m)) return value ? 1 : 0;
  for (int32_t i = 0; i < m->host.texture_filter_count; ++i)
    if (m->host.texture_filter_values[i] == value) return value;
  return m->host.texture_filter_values[0];
}

// Lists every label a cycling option can show. It copies the model into scratch_model, then reads
// label and calls step on the copy each round, so the live model never changes. Stops when a label
// matches any earlier one and returns how many were emitted, at most 64. A null argument returns
// 0.
int vog_settings_enumerate_labels(const LauncherModel* m, LauncherStepFn step, LauncherLabelFn label,
                                  LauncherEmitFn emit, void* user) {
  if (!m || !step || !label || !emit) return 0;
  std::memcpy(&scratch_model, m, sizeof scratch_model);
  for (int i = 0; i < 64; ++i) {
    char current[64];
    // The label is copied out first because label functions may return static buffers that the
    // next call overwrites.
    vog_str_copy(current, sizeof current, label(&scratch_model));
    // The check covers every earlier label, not just the first. A cycle that starts from an
    // unlisted value, which step turns into a reset value, therefore still ends once the table
    // repeats.
    for (int k = 0; i > 0 && k < i; ++k)
      if (std::strcmp(label_slots[k], current) == 0) return i;
    vog_str_copy(label_slots[i], sizeof label_slots[i], current);
    emit(label_slots[i], user);
    step(&scratch_model);
  }
  return 64;
}

// Audio.

int32_t vog_settings_cycle_sample_rate(LauncherModel* m) {
  static const int32_t kRates[] = {32000, 44100, 48000, 32040};
  // Steps 32000, 44100, 48000, 32040 and back to 32000. An unlisted rate resets to 32000, and the
  // label prints the stored rate as is.
  m->settings.sample_rate = step_cycle(m->settings.sample_rate, kRates, 4, 32000);
  return m->settings.sample_rate;
}

const char* vog_settings_sample_rate_label(const LauncherModel* m) {
  static char buf[24];
  snprintf(buf, sizeof buf, "%d Hz", m->settings.sample_rate);
  return buf;
}

void vog_settings_adjust_volume(LauncherModel* m, int32_t delta) {
  // Summing in 64 bits keeps a large delta from overflowing before the 0..100 clamp: 90 plus 20
  // gives 100.
  int64_t v = (int64_t)m->settings.volume + delta;
  m->settings.volume = v < 0 ? 0 : v > 100 ? 100 : (int32_t)v;
}

void vog_settings_toggle_hq_spu(LauncherModel* m) { m->settings.hq_spu = !m->settings.hq_spu; }

void vog_settings_set_audio_device(LauncherModel* m, const char* name) {
  vog_str_copy(m->settings.audio_device, sizeof m->settings.audio_device, name);
}

const char* vog_settings_audio_device_label(const LauncherModel* m) {
  // An empty device name means the system default.
  return m->settings.audio_device[0] ? m->settings.audio_device : "(system default)";
}

void vog_settings_toggle_msu1_music(LauncherModel* m) {
  if (m->host.msu1_supported) m->settings.msu1_enabled = !m->settings.msu1_enabled;
}

void vog_settings_set_msu1_folder(LauncherModel* m, const char* path) {
  vog_str_copy(m->settings.msu1_dir, sizeof m->settings.msu1_dir, path);
}

// Rewind.

void vog_settings_toggle_rewind(LauncherModel* m) {
  if (m->host.offers_rewind) m->settings.rewind_enabled = !m->settings.rewind_enabled;
}

void vog_settings_cycle_rewind_buffer(LauncherModel* m) {
  static const int32_t kBuffers[] = {50, 100, 150, 200};
  // Buffers step 50, 100, 150, 200 and back to 50. An unlisted value resets to 100. Nothing
  // changes unless rewind is offered.
  if (m->host.offers_rewind) m->settings.rewind_buffer = step_cycle(m->settings.rewind_buffer, kBuffers, 4, 100);
}

const char* vog_settings_rewind_buffer_label(const LauncherModel* m) {
  static char buf[16];
  // Shows the stored size passed through vog_settings_normal_rewind_buffer, not the raw field.
  snprintf(buf, sizeof buf, "%d", vog_settings_normal_rewind_buffer(m->settings.rewind_buffer));
  return buf;
}

void vog_settings_cycle_rewind_interval(LauncherModel* m) {
  static const int32_t kIntervals[] = {1, 4, 8, 12, 15, 30};
  // Intervals step 1, 4, 8, 12, 15, 30 and back to 1. An unlisted value resets to 30.
  if (m->host.offers_rewind)
    m->settings.rewind_interval = step_cycle(m->settings.rewind_interval, kIntervals, 6, 30);
}

const char* vog_settings_rewind_interval_label(const LauncherModel* m) {
  static char buf[16];
  snprintf(buf, sizeof buf, "%d", vog_settings_normal_rewind_interval(m->settings.rewind_interval));
  return buf;
}

// Language and deadzone.

void vog_settings_cycle_language(LauncherModel* m) {
  int32_t n = m->host.language_names ? m->host.language_count : 0;
  // Advances modulo the language count: with 3 languages, 2 wraps to 0. Nothing changes without a
  // names list.
  if (n > 0) m->settings.language = (m->settings.language + 1) % n;
}

const char* vog_settings_language_label(const LauncherModel* m) {
  int32_t n = m->host.language_names ? m->host.language_count : 0;
  if (n <= 0) return "";
  // With no list the label is empty. A stored index past the list shows the last name.
  return text(m->host.language_names[clamp(m->settings.language, 0, n - 1)]);
}

void vog_settings_cycle_deadzone(LauncherModel* m) {
  // Clamps to 0..50, rounds down to a multiple of 5 and adds 5. So 23 gives 25, 45 gives 50, and
  // 50 gives 55, which wraps to 0. Both sticks get the first stick's new value.
  int32_t d = clamp(m->settings.stick_deadzone[0], 0, 50) / 5 * 5 + 5;
  if (d > 50) d = 0;
  m->settings.stick_deadzone[0] = m->settings.stick_deadzone[1] = d;
}

const char* vog_settings_deadzone_label(const LauncherModel* m) {
  static char buf[16];
  // Only the first stick's deadzone is shown, clamped to 0..50.
  snprintf(buf, sizeof buf, "%d%%", clamp(m->settings.stick_deadzone[0], 0, 50));
  return buf;
}

// Multitap, analog hack, stylus.

bool vog_settings_multitap_available(const LauncherModel* m) { return m->player_limit > 2 && is_psx(m); }

bool vog_settings_multitap_enabled(const LauncherModel* m) {
  return vog_settings_multitap_available(m) && m->settings.multitap_enabled;
}

void vog_settings_toggle_multitap(LauncherModel* m) {
  // Uses the same test as availability: more than two players and the psx profile.
  if (m->player_limit < 3 || !is_psx(m)) return;
  m->settings.multitap_enabled = !m->settings.multitap_enabled;
  // After the toggle, the player being configured is pulled within the new limit. With multitap
  // the limit is 8, or player_limit if smaller; without it the limit is 2. Example: with limit 8
  // and config_player 5, turning multitap off leaves config_player at 1.
  int32_t limit = m->settings.multitap_enabled ? (m->player_limit < 8 ? m->player_limit : 8) : 2;
  if (m->config_player >= limit) m->config_player = limit - 1;
}

bool vog_settings_multitap_analog_available(const LauncherModel* m) {
  // Analog is unavailable only when the host fixes the controller type (not selectable) and that
  // fixed type is 2.
  return m->player_limit > 2 && is_psx(m) &&
         !(!m->host.controller_type_selectable && m->fixed_controller_type == 2);
}

bool vog_settings_multitap_analog_enabled(const LauncherModel* m) {
  return vog_settings_multitap_analog_available(m) && m->settings.multitap_analog;
}

void vog_settings_toggle_multitap_analog(LauncherModel* m) {
  if (m->player_limit >= 3 && vog_settings_multitap_analog_available(m))
    m->settings.multitap_analog = !m->settings.multitap_analog;
}

bool vog_settings_has_virtual_stylus(const LauncherModel* m) { return m->host.offers_virtual_stylus; }

bool vog_settings_virtual_stylus_enabled(const LauncherModel* m) {
  // A negative value means off, so 0 counts as enabled. The toggle writes 1 or -1.
  return m->host.offers_virtual_stylus && m->settings.virtual_stylus >= 0;
}

void vog_settings_toggle_virtual_stylus(LauncherModel* m) {
  if (m->host.offers_virtual_stylus) m->settings.virtual_stylus = m->settings.virtual_stylus < 0 ? 1 : -1;
}

// Solar sensor.

void vog_settings_set_solar_postal_code(LauncherModel* m, const char* t) {
  // The postal code and country have surrounding spaces and tabs removed and are truncated to
  // their buffers.
  if (m->host.offers_solar_sensor) solar_text(m->settings.solar_postal_code, sizeof m->settings.solar_postal_code, t);
}

void vog_settings_set_solar_country(LauncherModel* m, const char* t) {
  if (m->host.offers_solar_sensor) solar_text(m->settings.solar_country, sizeof m->settings.solar_country, t);
}

void vog_settings_set_solar_fixed(LauncherModel* m, bool fixed) {
  if (m->host.offers_solar_sensor) m->settings.solar_fixed = fixed ? 1 : 0;
}

void vog_settings_set_solar_level(LauncherModel* m, int32_t n) {
  // The level is held to 0..8.
  if (m->host.offers_solar_sensor) m->settings.solar_level = clamp(n, 0, 8);
}

void vog_settings_set_solar_irradiance(LauncherModel* m, int32_t n) {
  // Irradiance is held to 300..1200.
  if (m->host.offers_solar_sensor) m->settings.solar_irradiance = clamp(n, 300, 1200);
}

// Skip launcher.

void vog_settings_toggle_skip_launcher(LauncherModel* m) {
  // Turning the option off takes effect at once. Turning it on only opens a confirmation, which
  // confirm completes and cancel closes without change.
  if (m->settings.skip_launcher)
    m->settings.skip_launcher = 0;
  else
    m->skip_confirm_open = true;
}

void vog_settings_confirm_skip_launcher(LauncherModel* m) {
  m->settings.skip_launcher = 1;
  m->skip_confirm_open = false;
}

void vog_settings_cancel_skip_launcher(LauncherModel* m) { m->skip_confirm_open = false; }

// Battery save. The save is only changed after its backup is safely written,
// and then replaced or removed as a whole.

namespace {

// Writes "<save>.bak" into backup. A formatting error, or a name of 600 characters or more, fails
// instead of copying to a truncated path. Otherwise the result is whether the copy succeeded.
bool backup_save(const char* save, char backup[600]) {
  int n = snprintf(backup, 600, "%s.bak", save);
  if (n < 0 || n >= 600) return false;
  return vog_file_copy_replace(save, backup);
}

}  // namespace

void vog_sram_import(LauncherModel* m, const char* path) {
  const char* save = m->host.sram_path;
  // Needs a non-empty host save path, a non-empty source path, and a source that can be opened.
  if (!save || !*save || !path || !*path) return;
  if (!vog_file_opens(path)) return;
  char backup[600];
  // An existing save must be backed up first; if the backup fails the import stops and the save is
  // unchanged. With no existing save, the source is copied straight in.
  if (vog_file_opens(save) && !backup_save(save, backup)) return;
  vog_file_copy_replace(path, save);
}

void vog_sram_clear(LauncherModel* m) {
  const char* save = m->host.sram_path;
  if (!save || !*save || !vog_file_opens(save)) return;
  char backup[600];
  // The save is removed only after its backup was written. A save that cannot be opened is left
  // alone.
  if (backup_save(save, backup)) std::remove(save);
}
