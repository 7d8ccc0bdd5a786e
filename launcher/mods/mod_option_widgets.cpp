// The mod option rows: on/off, choice, number, text (with Browse/Clear for
// registered path options) and input bindings. Every widget edits a 128-byte
// value text; draw_mod_option writes a changed value through the provider.
#include "launcher/mods/mod_option_widgets.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/model/bios_check.h"
#include "launcher/model/launcher_model.h"
#include "launcher/mods/provider_glue.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"
#include "runtime/files/utf8_cut.h"

namespace {

const char* tr(const char* s) { return vog_translate(s); }

// Re-runs the BIOS verification after an option write, but only when a BIOS is required.
void bios_check_if_needed(LauncherModel* m) {
  if (m && vog_bios_is_required(m)) vog_bios_verify(m);
}

// Every option value buffer in this file is 128 bytes.
void copy_value(char* value, const std::string& text) { cyc_utf8_copy(value, 128, text.c_str()); }

// Text fields: the one being edited keeps its text here between frames.
char g_text_edit[128];
// Id of the text field being edited, 0 when none. While it is set, that field draws from
// g_text_edit rather than a fresh copy of o.value, so typed text survives across frames.
ImGuiID g_text_editing = 0;

// Edited value of one number widget and the value text it came from. When the stored text changes,
// the entry is reloaded from it.
struct NumberEntry {
  int64_t value = 0;
  std::string last_text;
};
// Keyed by ImGui id; emptied by mod_option_widgets_reset.
std::unordered_map<ImGuiID, NumberEntry> g_numbers;

// g_binding is the widget side of a capture. g_button_capture is what binding_button_capture_event
// fills from the event loop.
LauncherBindingCapture g_binding;
LauncherBindingButtonCapture g_button_capture;

void cancel_capture() {
  g_binding = LauncherBindingCapture{};
  LauncherBindingButtonCapture& request = vog_binding_button_capture();
  request.active_id = 0;
  request.token[0] = 0;
}

// The launcher window holds the keyboard (a process without a video
// subsystem, like the headless tests, counts as focused).
bool launcher_has_keyboard_focus() {
  return SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetKeyboardFocus() != nullptr;
}

// 2^53 - 1: up to this size, every integer is exact as a double. Beyond it the scaled slider would
// lose units, so an input box is used instead.
constexpr int64_t kExactDoubleLimit = (int64_t(1) << 53) - 1;
// With min >= -2^62 and hi < 2^62, hi - min stays below 2^63 and the span fits in int64.
constexpr int64_t kSliderLimit = int64_t(1) << 62;

}  // namespace

LauncherBindingCapture& mod_binding_capture() { return g_binding; }

// Drops every piece of per-widget state: a running capture, the text being edited and all number
// entries.
void mod_option_widgets_reset() {
  cancel_capture();
  g_text_editing = 0;
  g_numbers.clear();
}
LauncherBindingButtonCapture& vog_binding_button_capture() { return g_button_capture; }

// The mod option binding button waits for one key, mouse button or wheel step.
// Returns true when the event was consumed.
bool binding_button_capture_event(const SDL_Event& e) {
  // Returns false when no capture is running, leaving the event for other handlers.
  if (g_button_capture.active_id == 0) return false;
  // Stores the token and clears active_id. draw_binding_button then sees active_id 0 and picks up
  // the token; an empty token cancels the capture.
  auto finish = [](const char* token) {
    std::snprintf(g_button_capture.token, sizeof g_button_capture.token, "%s", token);
    g_button_capture.active_id = 0;
  };
  char token[32];
  switch (e.type) {
    case SDL_KEYDOWN:
      // Key repeats are swallowed without ending the capture.
      if (e.key.repeat) return true;
      // 27 is SDL's Escape keycode; it ends the capture with an empty token, which cancels it.
      if (e.key.keysym.sym == 27) {
        finish("");
      } else if (e.key.keysym.scancode >= 1 && e.key.keysym.scancode <= 511) {
        std::snprintf(token, sizeof token, "key:%d", int(e.key.keysym.scancode));
        finish(token);
      }
      return true;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button >= 1 && e.button.button <= 5) {
        std::snprintf(token, sizeof token, "mouse:%d", int(e.button.button));
        finish(token);
      }
      return true;
    case SDL_MOUSEWHEEL: {
      // Wheel input is left unconsumed when it is not allowed or has no vertical step. A flipped
      // direction is negated, so y=1 flipped becomes -1 and maps to "wheel:down".
      if (!g_button_capture.wheel_allowed || e.wheel.y == 0) return false;
      int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      finish(y > 0 ? "wheel:up" : "wheel:down");
      return true;
    }
    // Releases that arrive while a capture runs are swallowed.
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONUP:
      return true;
    default:
      return false;
  }
}

void mod_binding_capture_start(int32_t widget, int32_t slot, bool wheel_allowed) {
  // last_frame starts at the current frame. draw_binding_button cancels the capture when the
  // widget goes more than one frame without being drawn.
  g_binding = LauncherBindingCapture{widget, slot, ImGui::GetFrameCount(), wheel_allowed, ""};
  LauncherBindingButtonCapture& request = vog_binding_button_capture();
  request.active_id = widget;
  request.start_frame = ImGui::GetFrameCount();
  request.wheel_allowed = wheel_allowed;
  request.token[0] = 0;
}

// Turns a stored token into a button caption. The number lambda returns 0 for empty digits,
// trailing characters or an out-of-range value, and 0 falls through to the raw text. For example,
// "mouse:3" gives "Right mouse", but "mouse:9" stays "mouse:9".
std::string mod_binding_caption(const std::string& entry) {
  if (entry.empty() || entry == "none") return tr("Add...");
  if (entry == "wheel:up") return tr("Wheel up");
  if (entry == "wheel:down") return tr("Wheel down");
  auto number = [&](size_t prefix, long lo, long hi) -> long {
    const char* digits = entry.c_str() + prefix;
    if (!*digits) return 0;
    char* end = nullptr;
    long n = std::strtol(digits, &end, 10);
    return *end || n < lo || n > hi ? 0 : n;
  };
  if (entry.rfind("mouse:", 0) == 0) {
    static const char* names[] = {"Left mouse", "Middle mouse", "Right mouse", "Mouse X1", "Mouse X2"};
    if (long n = number(6, 1, 5)) return tr(names[n - 1]);
  }
  if (entry.rfind("key:", 0) == 0) {
    if (long n = number(4, 1, 511)) return SDL_GetScancodeName(static_cast<SDL_Scancode>(n));
  }
  return entry;
}

// Trailing "none" slots are dropped but inner ones kept: {"key:4","none","none"} gives "key:4",
// and {"none","none","mouse:1"} gives "none,none,mouse:1". The result is cut to fit the 128-byte
// value.
std::string mod_binding_join(const std::string slots[3]) {
  std::string out = slots[0];
  if (slots[1] != "none" || slots[2] != "none") out += "," + slots[1];
  if (slots[2] != "none") out += "," + slots[2];
  return out.substr(0, 127);
}

// Decimal places for a scale: 10 gives 1, 100 gives 2 (100 becomes 10, n=1), and 1000 gives 3.
int mod_number_decimals(int64_t scale) {
  int n = 0;
  while (scale > 19) {
    scale /= 10;
    ++n;
  }
  return n + 1;
}

// A step below 1 counts as 1, and max below min collapses to min. Values snap down to the grid
// that starts at min: with min=-7, step 5 and value 4, the offset is 11, 11 % 5 = 1, and the
// result is 3.
int64_t mod_number_commit(const HaldenLauncherCModOption& o, int64_t value) {
  const int64_t step = o.step < 1 ? 1 : o.step;
  value = std::clamp(value, o.min, std::max(o.min, o.max));
  // Snap down to the grid that starts at min (wide arithmetic: min may be far
  // below zero).
  const __int128 offset = (__int128)value - o.min;
  return (int64_t)((__int128)value - offset % step);
}

bool draw_mod_number_option(const HaldenLauncherCModOption& o, char* value, bool audio_buffer) {
  draw_option_label(o.label);
  const int64_t hi = std::max(o.min, o.max);
  // errno is reset so ERANGE reflects only this parse. Empty, non-numeric or out-of-range text
  // falls back to min.
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(value, &end, 10);
  int64_t v = end == value || *end || errno == ERANGE ? o.min : (int64_t)parsed;
  v = std::clamp(v, o.min, hi);
  // The audio buffer slider is used only for this exact 20..180 step 5 range. Its result is
  // written without mod_number_commit snapping.
  if (audio_buffer && o.min == 20 && o.max == 180 && o.step == 5) {
    int ms = (int)v;
    if (!draw_audio_buffer_slider("##audio_buffer", &ms)) return false;
    std::snprintf(value, 128, "%d", ms);
    return true;
  }
  const ImGuiID id = ImGui::GetID("##integer");
  NumberEntry& entry = g_numbers[id];
  // Reloads the entry when the stored text changed outside this widget, for example after a
  // provider write or a Reset.
  if (entry.last_text != value) {
    entry.value = v;
    entry.last_text = value;
  }
  int64_t step = o.step < 1 ? 1 : o.step;
  bool changed = false;
  // The scaled slider shows value / scale with mod_number_decimals places: scale 100 and value 250
  // show "2.50". The shown value is rounded back with llround.
  if (o.slider && o.scale > 1) {
    if (o.min < -kExactDoubleLimit || hi > kExactDoubleLimit) {
      changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &entry.value, &step, &step);
    } else {
      const double scale = (double)o.scale;
      double shown = (double)entry.value / scale, lo_s = (double)o.min / scale, hi_s = (double)hi / scale;
      char format[16];
      std::snprintf(format, sizeof format, "%%.%df", mod_number_decimals(o.scale));
      if (ImGui::SliderScalar("##integer", ImGuiDataType_Double, &shown, &lo_s, &hi_s, format,
                              ImGuiSliderFlags_AlwaysClamp)) {
        entry.value = (int64_t)std::llround(shown * scale);
        changed = true;
      }
    }
  } else if (o.slider && o.min >= -kSliderLimit && hi < kSliderLimit) {
    int64_t lo = o.min, top = hi;
    changed = ImGui::SliderScalar("##integer", ImGuiDataType_S64, &entry.value, &lo, &top, "%lld");
  } else {
    changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &entry.value, &step, &step);
  }
  // A drag or typing reports only when released.
  if (!ImGui::IsItemDeactivatedAfterEdit() && !(changed && !ImGui::IsItemActive())) return false;
  // Snapping happens only at commit, so the widget shows unsnapped values while it is being
  // edited.
  entry.value = mod_number_commit(o, entry.value);
  std::snprintf(value, 128, "%" PRId64, entry.value);
  entry.last_text = value;
  return true;
}

// A value passed as store_first, such as a Clear from the same frame, is written before the file
// dialog is requested. The callback owns copies of the ids rather than the caller's pointers. At
// most 8 patterns are taken.
void vog_mod_text_browse(const HaldenLauncherCModProvider* provider, const char* package_id, const char* feature_id,
                         const char* key, const char* label, LauncherModel* model, const char* store_first) {
  LauncherModPathSpec spec;
  if (!vog_mod_path_option_lookup(provider, package_id, feature_id, key, &spec)) return;
  std::vector<std::string> patterns(spec.patterns, spec.patterns + std::clamp(spec.count, 0, 8));
  if (store_first) {
    if (!vog_mod_set_option_text(provider, package_id, feature_id, key, store_first)) report_mod_error(model);
    else bios_check_if_needed(model);
  }
  std::string pkg = package_id, feat = feature_id ? feature_id : "", k = key;
  request_open_file(model, label, patterns, spec.title, [provider, model, pkg, feat, k](const char* path) {
    // A canceled dialog (null or empty path) leaves the option unchanged.
    if (!path || !*path) return;
    if (!vog_mod_set_option_text(provider, pkg.c_str(), feat.c_str(), k.c_str(), path)) report_mod_error(model);
    else bios_check_if_needed(model);
  });
}

bool draw_mod_text_option(LauncherModel* m, const char* package_id, const char* feature_id,
                          const HaldenLauncherCModOption& o, char* value) {
  draw_option_label(o.label);
  const HaldenLauncherCModProvider* p = m ? m->mod_provider : nullptr;
  LauncherModPathSpec spec;
  // Browse and Clear appear only when the provider registered a path spec for this key.
  const bool path_option = vog_mod_path_option_lookup(p, package_id, feature_id, o.key, &spec) != 0;
  const ImGuiID id = ImGui::GetID("##text");
  char local[128];
  cyc_utf8_copy(local, sizeof local, value);
  char* buffer = g_text_editing == id ? g_text_edit : local;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float spacing = style.ItemSpacing.x;
  // Width of both buttons with their frame padding, plus the spacing between them.
  const float buttons = ImGui::CalcTextSize(tr("Browse")).x + ImGui::CalcTextSize(tr("Clear")).x +
                        4 * style.FramePadding.x + spacing;
  const float avail = ImGui::GetContentRegionAvail().x;
  // The buttons share the field's line only if at least 96 px of field remains beside them;
  // otherwise they wrap onto the next line.
  const bool fits = avail >= 96 + buttons + spacing;
  if (path_option) {
    float field = fits ? avail - (buttons + spacing) : avail;
    field = std::max(1.0f, std::min(field, ImGui::CalcItemWidth()));
    launcher_item_width(field);
  }
  bool changed = false;
  vog_input_text("##text", nullptr, buffer, 128);
  if (ImGui::IsItemActivated()) {
    cyc_utf8_copy(g_text_edit, sizeof g_text_edit, value);
    g_text_editing = id;
  }
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    cyc_utf8_copy(value, 128, buffer);
    changed = true;
  }
  if (ImGui::IsItemDeactivated() && g_text_editing == id) g_text_editing = 0;
  if (!path_option) return changed;
  if (fits) ImGui::SameLine();
  const bool browse = launcher_button(tr("Browse"));
  // Clear stays beside Browse only when both buttons fit in the available width.
  if (avail >= buttons) ImGui::SameLine();
  if (launcher_button(tr("Clear"))) {
    value[0] = 0;
    changed = true;
  }
  // Returns false because vog_mod_text_browse already wrote any cleared value through store_first,
  // so draw_mod_option must not write it a second time.
  if (browse) {
    vog_mod_text_browse(p, package_id, feature_id, o.key, o.label, m, changed ? value : nullptr);
    return false;
  }
  return changed;
}

bool draw_binding_button(const HaldenLauncherCModOption& o, char* value) {
  const int frame = ImGui::GetFrameCount();
  LauncherBindingButtonCapture& request = vog_binding_button_capture();
  if (g_binding.widget != 0) {
    // A capture ends when its widget skipped a frame or the launcher window lost the keyboard.
    if (frame - g_binding.last_frame > 1 || !launcher_has_keyboard_focus()) {
      cancel_capture();
    } else if (request.active_id == 0 && g_binding.captured.empty()) {
      // The loop took an input for us, or Escape ended the capture.
      if (request.token[0]) g_binding.captured = request.token;
      else cancel_capture();
      // The loop's token is consumed, so it is taken only once.
      request.token[0] = 0;
    }
  }
  const ImGuiID id = ImGui::GetID("##binding");
  std::string slots[3] = {"none", "none", "none"};
  {
    const std::string text = value;
    size_t start = 0;
    // Splits at most three comma-separated pieces, and empty pieces stay "none": "key:4,,mouse:1"
    // gives key:4, none, mouse:1.
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
      size_t comma = text.find(',', start);
      std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!piece.empty()) slots[i] = piece;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  bool changed = false;
  const bool mine = g_binding.widget != 0 && (ImGuiID)g_binding.widget == id;
  if (mine) {
    g_binding.last_frame = frame;
    if (!g_binding.captured.empty()) {
      slots[g_binding.slot] = g_binding.captured;
      cancel_capture();  // the input is consumed: the capture ends
      changed = true;
    }
  }
  // Re-read after the consume above: a capture that just delivered its input no longer shows
  // "Press..." this frame.
  const bool capturing_here = g_binding.widget != 0 && (ImGuiID)g_binding.widget == id;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr(o.label));
  for (int i = 0; i < 3; ++i) {
    ImGui::SameLine();
    ImGui::PushID(i);
    const bool this_slot = capturing_here && g_binding.slot == i;
    const std::string caption = this_slot ? tr("Press...") : mod_binding_caption(slots[i]);
    // "###slot" keeps the button's id fixed while its caption switches between the binding and
    // "Press...".
    if (launcher_button((caption + "###slot").c_str(), ImVec2(120, 0)))
      mod_binding_capture_start((int32_t)id, i, o.wheel_allowed != 0);
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip(tr("%s\nClick to rebind; right-click to clear. Escape cancels.%s"), caption.c_str(),
                        o.wheel_allowed ? tr(" Wheel input is allowed.") : "");
      // A right-click clears the slot, except on the slot that is currently capturing.
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !this_slot) {
        slots[i] = "none";
        changed = true;
      }
    }
    ImGui::PopID();
  }
  ImGui::SameLine();
  // Reset ends any capture and writes the default directly, skipping the slot join.
  if (ImGui::SmallButton(tr("Reset"))) {
    cancel_capture();
    cyc_utf8_copy(value, 128, o.default_value);
    return true;
  }
  if (changed) copy_value(value, mod_binding_join(slots));
  return changed;
}

bool draw_mod_option(LauncherModel* m, const char* pkg, const char* feat, const HaldenLauncherCModOption& o,
                     const LauncherTheme&) {
  const HaldenLauncherCModProvider* p = m->mod_provider;
  const bool feature = feat && *feat;
  char value[128];
  cyc_utf8_copy(value, sizeof value, o.value);
  bool changed = false;
  ImGui::PushID(o.key);
  if (o.read_only) ImGui::BeginDisabled();
  switch (o.type) {
    case 0: {
      // Any stored value other than "true" shows as off.
      bool on = std::strcmp(o.value, "true") == 0;
      if (launcher_checkbox(tr(o.label), &on)) {
        std::snprintf(value, sizeof value, "%s", on ? "true" : "false");
        changed = true;
      }
      break;
    }
    case 1: {
      draw_option_label(o.label);
      HaldenLauncherCModChoice ch;
      auto fetch = [&](int i) {
        std::memset(&ch, 0, sizeof ch);
        return feature ? p->get_feature_option_choice &&
                             p->get_feature_option_choice(p->user_data, pkg, feat, o.key, i, &ch)
                       : p->get_package_option_choice && p->get_package_option_choice(p->user_data, pkg, o.key, i, &ch);
      };
      std::string preview = o.value;
      // The preview is the label of the matching choice (its value when the label is empty), or
      // the raw stored value when no choice matches.
      for (int i = 0; i < o.choice_count; ++i)
        if (fetch(i) && std::strcmp(ch.value, o.value) == 0) {
          preview = ch.label[0] ? ch.label : ch.value;
          break;
        }
      if (launcher_begin_combo("##choice", preview.c_str())) {
        for (int i = 0; i < o.choice_count; ++i) {
          if (!fetch(i)) continue;
          const bool current = std::strcmp(ch.value, o.value) == 0;
          ImGui::PushID(i);
          if (ImGui::Selectable(ch.label[0] ? ch.label : ch.value, current)) {
            cyc_utf8_copy(value, sizeof value, ch.value);
            changed = true;
          }
          if (current) ImGui::SetItemDefaultFocus();
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      break;
    }
    case 3: changed = draw_mod_text_option(m, pkg, feat, o, value); break;
    case 4: changed = draw_binding_button(o, value); break;
    default: {
      // Only this one package, feature and key may get the audio slider; draw_mod_number_option
      // also checks the range.
      const bool audio = feature && !std::strcmp(pkg, "psx.audio.low-latency") &&
                         !std::strcmp(feat, "low-latency-audio") && !std::strcmp(o.key, "target_ms");
      changed = draw_mod_number_option(o, value, audio);
      break;
    }
  }
  // Read before EndDisabled so the tooltip follows the option's last drawn item.
  const bool hovered = ImGui::IsItemHovered();
  if (o.read_only) ImGui::EndDisabled();
  if (hovered && o.description[0]) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(420);
    ImGui::TextUnformatted(o.description);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  ImGui::PopID();
  // A read-only option is never written, even when its widget reported a change.
  if (!changed || o.read_only) return false;
  const int ok = feature ? p->set_feature_option && p->set_feature_option(p->user_data, pkg, feat, o.key, value)
                         : p->set_package_option && p->set_package_option(p->user_data, pkg, o.key, value);
  if (!ok) report_mod_error(m);
  // The BIOS check runs even when the write failed.
  bios_check_if_needed(m);
  return ok != 0;
}
