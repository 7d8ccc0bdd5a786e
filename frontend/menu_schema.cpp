// The schema builder: the fixed catalogue of standard items, switched on by
// feature bits, followed by the host's own items.
#include "frontend/menu_schema.h"

#include <bit>
#include <memory>
#include <new>

#include "frontend/menu_model.h"

namespace {

// Choice labels whose index is the stored value, since these items leave option_values null and
// have min 0.
const char* const kFullscreenOptions[] = {"Windowed", "Borderless", "Exclusive"};
const char* const kTextureFilterOptions[] = {"Nearest", "Linear"};
const char* const kFmvFilterOptions[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};
// Fallback view-mode labels, indexed by view-mode value 0..2, used where the schema's label is
// null.
const char* const kViewModeDefaults[] = {"Native", "16:9 fixed", "Adaptive"};

// Where a range's maximum comes from when the schema sets it.
enum class Max { fixed, window_scale, resolution_scale, state_slot, view_mode };

// A template for one standard item: bit is the feature bit that switches it on, and its fields are
// copied one by one into a CycMenuItem, with max_from choosing whether the schema overrides max.
struct CatalogueEntry {
  uint32_t bit;
  const char* id;
  const char* section;
  uint32_t type;
  int32_t min, max, step;
  Max max_from;
  const char* const* options;
  uint64_t option_count;
  const char* label;
  const char* description;
  const char* confirm;  // "press again" text of a confirmed action
};

// Short aliases keep each catalogue row on a single line.
constexpr uint32_t T = CYC_MENU_TOGGLE, R = CYC_MENU_RANGE, C = CYC_MENU_CHOICE, A = CYC_MENU_ACTION;

// In catalogue order: the order the items appear, not the order of the bits.
const CatalogueEntry kCatalogue[] = {
    {0, "display.fullscreen", "Display", C, 0, 2, 1, Max::fixed, kFullscreenOptions, 3, "Fullscreen",
     "Choose windowed or fullscreen output.", nullptr},
    {1, "display.window_scale", "Display", R, 1, 8, 1, Max::window_scale, nullptr, 0, "Window scale",
     "Resize the window in native-size steps.", nullptr},
    {2, "display.view_mode", "Display", C, 0, 2, 1, Max::view_mode, nullptr, 0, "View mode",
     "Native, fixed widescreen, or live window aspect.", nullptr},
    {3, "display.widescreen_hud", "Display", T, 0, 1, 1, Max::fixed, nullptr, 0, "Edge HUD",
     "Anchor status groups to widescreen edges.", nullptr},
    {19, "display.menu_dim", "Display", R, 0, 100, 10, Max::fixed, nullptr, 0, "Game dimming",
     "How dark the game gets behind a menu.", nullptr},
    {19, "display.menu_opacity", "Display", R, 0, 100, 10, Max::fixed, nullptr, 0, "Menu opacity",
     "How solid the menus' backgrounds are.", nullptr},
    {4, "graphics.integer_scale", "Graphics", T, 0, 1, 1, Max::fixed, nullptr, 0, "Integer scaling",
     "Snap output to whole native-pixel multiples.", nullptr},
    {5, "graphics.linear_filter", "Graphics", T, 0, 1, 1, Max::fixed, nullptr, 0, "Linear filter",
     "Smooth the final game image.", nullptr},
    {6, "graphics.texture_filter", "Graphics", C, 0, 1, 1, Max::fixed, kTextureFilterOptions, 2, "Texture filtering",
     "Choose nearest or linear sampling.", nullptr},
    {16, "graphics.fmv_filter", "Graphics", C, 0, 3, 1, Max::fixed, kFmvFilterOptions, 4, "FMV filtering",
     "Choose how full-motion video is scaled up.", nullptr},
    {7, "graphics.resolution_scale", "Graphics", R, 1, 8, 1, Max::resolution_scale, nullptr, 0, "Resolution scale",
     "Set the internal rendering resolution.", nullptr},
    {8, "graphics.color_correction", "Graphics", T, 0, 1, 1, Max::fixed, nullptr, 0, "Color correction",
     "Use display-aware handheld color correction.", nullptr},
    {9, "graphics.lcd_ghosting", "Graphics", T, 0, 1, 1, Max::fixed, nullptr, 0, "LCD ghosting",
     "Simulate the original LCD response.", nullptr},
    {10, "audio.enabled", "Audio", T, 0, 1, 1, Max::fixed, nullptr, 0, "Audio", "Enable or mute game audio output.",
     nullptr},
    {11, "audio.volume", "Audio", R, 0, 100, 5, Max::fixed, nullptr, 0, "Volume", "Set the in-game mixer volume.",
     nullptr},
    {12, "system.resume", "System", A, 0, 0, 0, Max::fixed, nullptr, 0, "Resume game",
     "Close settings and return to the game.", nullptr},
    {21, "system.state_slot", "System", R, 1, 10, 1, Max::state_slot, nullptr, 0, "State slot",
     "The slot Save state and Load state use.", nullptr},
    {13, "system.save_state", "System", A, 0, 0, 0, Max::fixed, nullptr, 0, "Save state", "Save the current state.",
     nullptr},
    {14, "system.load_state", "System", A, 0, 0, 0, Max::fixed, nullptr, 0, "Load state",
     "Load the current state slot.", nullptr},
    {20, "system.pause_in_menu", "System", T, 0, 1, 1, Max::fixed, nullptr, 0, "Pause in menu",
     "Hold the game while a menu is open.", nullptr},
    {15, "system.reset", "System", A, 0, 0, 0, Max::fixed, nullptr, 0, "Reset game", "Reset the emulated machine.",
     nullptr},
    {17, "system.return_to_launcher", "System", A, 0, 0, 0, Max::fixed, nullptr, 0, "Return to launcher",
     "Close the game, open the launcher. Press twice.", "Press again for the launcher"},
    {18, "system.quit", "System", A, 0, 0, 0, Max::fixed, nullptr, 0, "Quit game", "Close the game. Press twice.",
     "Press again to quit"},
};

// Values below 1 mean "not set": a window_scale_max of 0 or -3 gives 8, a value of 4 stays 4.
int32_t or_default(int32_t value, int32_t fallback) { return value < 1 ? fallback : value; }

// The shift is defined only for bits below 64; the catalogue's bits go up to 21.
bool has_bit(uint64_t features, uint32_t bit) { return (features >> bit) & 1u; }

}  // namespace

// Rejects empty paths, a leading or trailing "/" and empty middle components: "Display/Video"
// passes, "a//b" and "a/" fail.
bool menu_section_path_valid(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  return path.find("//") == std::string_view::npos;
}

CycMenuModel* menu_build_schema(const CycMenuSchema* schema) {
  if (!schema) return nullptr;
  const uint64_t features = schema->features;
  // One slot per set feature bit, one more for the backdrop bit because it yields two catalogue
  // entries, plus the extra items: bits 0 and 19 with two extras give 2 + 1 + 2 = 5. Set bits with
  // no catalogue entry still add a slot, so capacity can exceed what gets filled.
  const uint64_t capacity = static_cast<uint64_t>(std::popcount(features)) +
                            (has_bit(features, CYC_MENU_FEATURE_BACKDROP) ? 1 : 0) + schema->extra_count;
  // Zero means no feature bits and no extra items, which the header promises returns null.
  if (capacity == 0) return nullptr;
  try {
    // Value-initialised, so any slots left unfilled stay zeroed.
    std::vector<CycMenuItem> items(capacity, CycMenuItem{});
    std::vector<const char*> confirms;
    // Confirm texts exist only for the return-to-launcher and quit entries, so the parallel array
    // is allocated only when one of those bits is set; otherwise it stays empty and is never
    // written.
    if (has_bit(features, CYC_MENU_FEATURE_RETURN_TO_LAUNCHER) || has_bit(features, CYC_MENU_FEATURE_QUIT))
      confirms.assign(capacity, nullptr);

    // View-mode options: the first always, the second and third by mask bits 1 and 2.
    std::vector<const char*> view_labels;
    // The values travel with the labels because a skipped option breaks the "label i stands for
    // min + i" rule: mask 0b100 gives values {0, 2} with labels "Native" and "Adaptive".
    std::vector<int32_t> view_values;
    if (has_bit(features, CYC_MENU_FEATURE_VIEW_MODE)) {
      for (int32_t v = 0; v < 3; ++v) {
        if (v > 0 && !((schema->view_mode_mask >> v) & 1u)) continue;
        view_labels.push_back(schema->view_mode_labels[v] ? schema->view_mode_labels[v] : kViewModeDefaults[v]);
        view_values.push_back(v);
      }
    }

    // Counts the items written; it never exceeds capacity, and the model receives it as the item
    // count.
    uint64_t filled = 0;
    for (const CatalogueEntry& e : kCatalogue) {
      if (!has_bit(features, e.bit)) continue;
      // In range because every enabled entry's bit was counted in capacity, with the backdrop's
      // second entry covered by the extra slot.
      CycMenuItem& item = items[filled];
      item.id = e.id;
      item.section = e.section;
      item.label = e.label;
      item.description = e.description;
      item.type = e.type;
      item.min = e.min;
      item.max = e.max;
      item.step = e.step;
      item.options = e.options;
      item.option_count = e.option_count;
      switch (e.max_from) {
        // Only max is replaced; min stays 1 from the catalogue entry.
        case Max::window_scale: item.max = or_default(schema->window_scale_max, 8); break;
        case Max::resolution_scale: item.max = or_default(schema->resolution_scale_max, 8); break;
        case Max::state_slot: item.max = or_default(schema->state_slot_max, 10); break;
        case Max::view_mode:
          // Points into the local vectors, which are later moved into the model with their buffers
          // kept.
          item.options = view_labels.data();
          item.option_count = view_labels.size();
          item.option_values = view_values.data();
          break;
        case Max::fixed: break;
      }
      if (e.confirm) confirms[filled] = e.confirm;
      ++filled;
    }
    // Extra items are copied by value after the catalogue ones; their strings stay borrowed. With
    // a count but a null pointer, nothing is copied and the reserved slots stay unused.
    if (schema->extra_count && schema->extra_items)
      for (uint64_t i = 0; i < schema->extra_count; ++i) items[filled++] = schema->extra_items[i];

    // item_count is filled rather than capacity, so the zeroed tail slots are never seen by the
    // model.
    CycMenuConfig config{schema->title,        schema->subtitle,   items.data(),
                         filled,               schema->callbacks,  schema->console_id,
                         schema->accept_label, schema->back_label, schema->layout_flags,
                         schema->navigation_flags};
    CycMenuModel* menu = menu_create(&config);
    // On failure the local vectors are freed when the function returns.
    if (!menu) return nullptr;
    // Moving a vector keeps its buffer, so the pointers above stay valid.
    menu->owned_items = std::move(items);
    menu->owned_view_labels = std::move(view_labels);
    menu->owned_view_values = std::move(view_values);
    // Indexed like owned_items; empty when no confirmed action was enabled.
    menu->confirm_texts = std::move(confirms);
    return menu;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
