// Accessors over the host's own lists: widescreen steps, renderers by id,
// internal resolutions and texture filters, and their start-up resolution.
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/option_accessors.h"
#include "lmodel_fixture.h"

namespace {

// The label is recorded before each cycle, so entry 0 is the starting label and entry n-1 shows
// where cycling wraps.
std::vector<std::string> widescreen_steps(LauncherModel* m, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(vog_settings_widescreen_label(m));
    vog_settings_cycle_widescreen(m);
  }
  return out;
}

TEST(HostLists, WidescreenCycles) {
  LauncherDescriptor d{};
  d.offers_fixed_widescreen = 1;
  d.offers_adaptive_aspect = 1;
  auto m = new_model();
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(widescreen_steps(m.get(), 4), (std::vector<std::string>{"Native", "16:9 fixed", "Adaptive", "Native"}));

  // Re-initialising the same model without the fixed offer drops the "16:9 fixed" step.
  d.offers_fixed_widescreen = 0;
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(widescreen_steps(m.get(), 3), (std::vector<std::string>{"Native", "Adaptive", "Native"}));

  // Capability bits: 16:9 only, then Adaptive.
  d.aspect_caps = 2;
  // Adaptive stays because offers_adaptive_aspect is still set. The caps switch the names to the
  // longer forms.
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(widescreen_steps(m.get(), 4),
            (std::vector<std::string>{"4:3 (Native)", "16:9 (Widescreen)", "Adaptive", "4:3 (Native)"}));

  // A host list replaces the built-in names.
  const char* names[] = {"Stock", "Wide"};
  // With the caps cleared and adaptive turned off, only the host's two names cycle.
  d.aspect_caps = 0;
  d.aspect_names = names;
  d.aspect_count = 2;
  d.offers_adaptive_aspect = 0;
  vog_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(widescreen_steps(m.get(), 3), (std::vector<std::string>{"Stock", "Wide", "Stock"}));
}

TEST(HostLists, RenderersById) {
  const char* ids[] = {"soft", "gl", "vk"};
  const char* shown[] = {"Software", "", "Vulkan"};
  LauncherDescriptor d{};
  d.offers_renderer_choice = 1;
  d.renderer_ids = ids;
  d.renderer_display_names = shown;
  d.renderer_count = 3;
  LauncherSettings s{};
  std::strcpy(s.renderer_id, "vk");
  auto m = new_model();
  vog_model_init(m.get(), &s, &d, nullptr);
  // The index is looked up from the settings' renderer_id: "vk" sits at position 2.
  EXPECT_EQ(m->settings.renderer, 2);  // found by its id at start
  EXPECT_STREQ(vog_settings_renderer_label(m.get()), "Vulkan");
  EXPECT_STREQ(vog_settings_renderer_name(m.get(), 1), "gl");  // an empty display name shows the id
  // An index past the three renderers gives an empty name.
  EXPECT_STREQ(vog_settings_renderer_name(m.get(), 3), "");
  // Cycling from the last renderer wraps to 0 and rewrites renderer_id to match.
  vog_settings_cycle_renderer(m.get());
  EXPECT_EQ(m->settings.renderer, 0);
  EXPECT_STREQ(m->settings.renderer_id, "soft");
  // An unknown id leaves the current selection as it was.
  vog_settings_select_renderer_id(m.get(), "nope");
  EXPECT_EQ(m->settings.renderer, 0);
  // An index past the end still ends on the last id, "vk".
  vog_settings_select_renderer(m.get(), 9);
  EXPECT_STREQ(m->settings.renderer_id, "vk");
  // A saved id that is no longer listed falls back to the first renderer on init.
  std::strcpy(s.renderer_id, "gone");
  vog_model_init(m.get(), &s, &d, nullptr);
  EXPECT_EQ(m->settings.renderer, 0);
  EXPECT_STREQ(m->settings.renderer_id, "soft");
}

TEST(HostLists, InternalResolutionAndTextureFilter) {
  const char* res_names[] = {"1x", "2x", "4x"};
  const int32_t res_values[] = {1, 2, 4};
  const char* tex_names[] = {"Point", "Smooth"};
  const int32_t tex_values[] = {3, 7};
  LauncherDescriptor d{};
  d.offers_supersampling = 1;
  d.internal_resolution_names = res_names;
  d.internal_resolution_values = res_values;
  d.internal_resolution_count = 3;
  d.internal_resolution_note = "Higher is slower.";
  d.offers_texture_filter = 1;
  d.texture_filter_names = tex_names;
  d.texture_filter_values = tex_values;
  d.texture_filter_count = 2;
  LauncherSettings s{};
  s.internal_resolution = 3;  // not listed: the first value
  s.texture_filter = 9;       // not listed: the first value
  auto m = new_model();
  vog_model_init(m.get(), &s, &d, nullptr);
  // Both settings hold the listed values, not indices, so the first values 1 and 3 are stored.
  EXPECT_EQ(m->settings.internal_resolution, 1);
  EXPECT_EQ(m->settings.texture_filter, 3);
  EXPECT_EQ(m->settings.supersampling, 1);
  // Selecting index 2 stores the value 4, and the index accessor maps that value back to 2.
  vog_settings_select_internal_resolution(m.get(), 2);
  EXPECT_EQ(vog_settings_internal_resolution_index(m.get()), 2);
  EXPECT_STREQ(vog_settings_internal_resolution_label(m.get()), "4x");
  EXPECT_STREQ(vog_settings_internal_resolution_note(m.get()), "Higher is slower.");
  vog_settings_select_internal_resolution(m.get(), 3);  // out of range: unchanged
  EXPECT_EQ(m->settings.internal_resolution, 4);
  EXPECT_STREQ(vog_settings_texture_filter_label(m.get()), "Point");
  // Cycling walks the values 3, then 7, then wraps to 3.
  vog_settings_cycle_texture_filter(m.get());
  EXPECT_STREQ(vog_settings_texture_filter_label(m.get()), "Smooth");
  vog_settings_cycle_texture_filter(m.get());
  EXPECT_EQ(m->settings.texture_filter, 3);
  // With no model the accessor returns 1 for index 5.
  EXPECT_EQ(vog_settings_texture_filter_value(nullptr, 5), 1);
}

}  // namespace
