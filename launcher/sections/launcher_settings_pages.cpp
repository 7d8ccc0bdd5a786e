// Display, audio and system sections of the settings page. Every row edits
// the live settings block through the model's clamping operations; nothing is
// written to disk until the launcher hands the settings back.
#include "launcher/sections/launcher_settings_pages.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ui/imgui_compat.h"
#include "launcher/model/bios_check.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/option_accessors.h"
#include "launcher/model/readiness.h"
#include "launcher/mods/mod_option_widgets.h"
#include "launcher/mods/provider_glue.h"
#include "launcher/sections/launcher_pages.h"
#include "launcher/sections/launcher_sections.h"
#include "launcher/toolkit/launcher_images.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"

namespace fs = std::filesystem;

namespace {

// Copies the theme colour channel by channel into an ImVec4, so theme colours can go straight to
// ImGui::TextColored.
ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
// Every label, fallback string and tooltip in this file passes through vog_translate at draw time,
// so the text shown follows the current language.
const char* tr(const char* s) { return vog_translate(s); }

// Tests only the last drawn item, so it must follow directly after the widget it describes. With
// when_disabled set, it adds ImGuiHoveredFlags_AllowWhenDisabled. The rows inside BeginDisabled
// blocks rely on this to keep their tooltips readable.
void delayed_tooltip(const char* text, bool when_disabled = false) {
    ImGuiHoveredFlags f = when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0;
    if (imgui_compat_item_hovered_delayed(f)) launcher_tooltip(tr(text));
}

// The checkbox toggles a local copy, so the stored setting never changes here. The row returns
// true only on the frame the box is clicked, and callers apply the flip through the model's toggle
// calls. The frame height is passed as the control width, so the label column lines up with the
// square box.
bool checkbox_row(const char* label, const char* id, bool value) {
    draw_setting_label(label, vog_current_theme(), ImGui::GetFrameHeight());
    bool v = value;
    return launcher_checkbox(id, &v);
}

// cycler_width sizes the button from the captions the cycler can show, so the button keeps one
// width as the value steps. The label is then drawn against that width.
bool cycle_row(LauncherModel* m, const char* label, LauncherCycleStep step, LauncherCycleLabel caption,
               const char* scope = nullptr) {
    const LauncherTheme& t = vog_current_theme();
    float w = cycler_width(m, label, t, step, caption);
    draw_setting_label(label, t, w);
    // The button's ID comes from its caption text, so two cyclers that show the same caption need
    // a scope. Without it, the two buttons would share one ImGui ID.
    if (scope) ImGui::PushID(scope);
    bool clicked = launcher_button(caption(m), ImVec2(w, 30));
    if (scope) ImGui::PopID();
    // The step runs after the button has drawn, so the new caption appears on the next frame.
    if (clicked) step(m);
    return clicked;
}

// Pairs a stored setting value with its display label. Table order is display order and is
// independent of the values: kVsync lists value 2 first.
struct Choice {
    int value;
    const char* label;
};

// A combo over a value table; returns the chosen value or the stored one.
int combo_row(const char* label, const char* id, const Choice* choices, int count, int stored, const char* preview) {
    const LauncherTheme& t = vog_current_theme();
    float widest = 0.0f;
    // Accumulates the widest label so the combo is wide enough for its longest choice.
    for (int i = 0; i < count; ++i) measure_label_width(choices[i].label, &widest);
    float w = combo_width(label, t, true, widest);
    draw_setting_label(label, t, w);
    launcher_item_width(w);
    // Starts at the stored value, so the caller sees a change only when a different entry is
    // picked. Reselecting the current entry returns the stored value.
    int result = stored;
    if (launcher_begin_combo(id, preview)) {
        for (int i = 0; i < count; ++i) {
            if (ImGui::Selectable(tr(choices[i].label), choices[i].value == stored)) result = choices[i].value;
            // Moves keyboard or gamepad focus onto the current entry when the list opens.
            if (choices[i].value == stored) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return result;
}

// A combo over choices 0..count-1 named by the model; the chosen index, or -1.
int indexed_combo_row(const LauncherModel* m, const char* label, const char* id, int count,
                      const char* (*name)(const LauncherModel*, int32_t), int current, const char* preview) {
    const LauncherTheme& t = vog_current_theme();
    float widest = 0.0f;
    // Measures the model's names for indexes 0 to count-1. The name callback is called again for
    // each entry when the list is open.
    for (int i = 0; i < count; ++i) measure_label_width(name(m, i), &widest);
    float w = combo_width(label, t, true, widest);
    draw_setting_label(label, t, w);
    launcher_item_width(w);
    // Stays -1 unless an entry is clicked. Clicking the current entry returns its index, so the
    // caller may re-apply the same choice.
    int chosen = -1;
    if (launcher_begin_combo(id, preview)) {
        for (int i = 0; i < count; ++i) {
            const char* n = name(m, i);
            // Null or empty names draw no entry, but i is still the model's index, so picks keep
            // their position. For example, if name 1 is empty, picking the third entry still
            // returns 2.
            if (n && *n && ImGui::Selectable(n, i == current)) chosen = i;
        }
        ImGui::EndCombo();
    }
    return chosen;
}

// Values 0 to 2 are compared with and written to fullscreen_mode by fullscreen_row.
constexpr Choice kFullscreen[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
// Six entries, 1x to 6x. The count 6 is passed literally to combo_row by window_scale_row.
constexpr Choice kWindowScale[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
// run_ahead_row reads kRunAhead[stored].label by index, so entry i must carry value i.
constexpr Choice kRunAhead[] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// Off carries value 2 but is listed first. VRR is last, so passing a count of 3 drops exactly the
// VRR entry. The basic page's checkbox counts any mode other than 2 as on.
constexpr Choice kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}, {4, "VRR"}};

// These texts go to vog_translate as they are, through delayed_tooltip, each time they are shown.
constexpr const char* kT1 = "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.";
constexpr const char* kT2 = "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during netplay,\nwhere a peer's input cannot be predicted.";
constexpr const char* kT3 = "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game fast.";
constexpr const char* kT4 = "Renders the game at this height, not an upscale.\nCost grows with the square of the scale.\nMatch display uses your monitor's full resolution.\nApplies when the game starts.\nAuto renders at your monitor's resolution and steps down\nwhen the game would miss frames, then back up.\nNetplay: your view only; other players are unaffected.";
constexpr const char* kT5 = "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
constexpr const char* kT6 = "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; cleanest when the\nwindow is at least twice the console's line count tall.";
constexpr const char* kT7 = "VRR: software-paced presentation for variable-refresh displays.\nOn: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game fast.";
constexpr const char* kT8 = "Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off clears the stored history.";
constexpr const char* kT9 = "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history uses more memory.\nTakes effect on the next launch.";
constexpr const char* kT10 = "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15 / 30).\nSmaller intervals give finer control when choosing a moment.\nTakes effect on the next launch.";

// Steppers with the signature the label enumeration needs.
void step_window_width(LauncherModel* m) { vog_settings_cycle_window_width(m); }
// Each wrapper forwards to one model cycle call, so it can be passed where a LauncherCycleStep is
// expected.
void step_screen_model(LauncherModel* m) { vog_settings_cycle_screen_model(m); }
void step_sample_rate(LauncherModel* m) { vog_settings_cycle_sample_rate(m); }

// True only when the host offers none of the listed advanced display options. Such a host gets the
// short row list in draw_display_controls and a fixed box in page_disp. Options outside this list,
// such as vsync or run-ahead, do not make a page full.
bool basic_display_page(const LauncherModel* m) {
    const LauncherDescriptor& h = m->host;
    return !(h.offers_window_width || vog_settings_has_renderer_choice(m) || h.offers_supersampling ||
             h.offers_antialiasing || h.offers_texture_filter || h.offers_screen_model || h.offers_scanlines ||
             h.offers_fmv_filter || h.offers_presentation_target || h.offers_rewind || h.offers_skip_fmv);
}

// The stored scale is shown as it is (the game's own menu offers up to 8x) and
// changes only when the player picks one of the listed choices.
void window_scale_row(LauncherModel* m) {
    // The stored scale may lie outside the listed 1 to 6.
    int s = m->settings.window_scale;
    char preview[16];
    // The preview shows at least 1x, so a stored 0 reads "1x". A stored 8 reads "8x", though 8x is
    // not in the list.
    std::snprintf(preview, sizeof preview, "%dx", std::max(s, 1));
    int chosen = combo_row("Window scale", "##window_scale", kWindowScale, 6, s, preview);
    // Only a pick that differs from the stored value is written. With 8 stored and nothing picked,
    // chosen stays 8 and nothing is written.
    if (chosen != s) vog_settings_set_window_scale(m, std::max(chosen, 1));
}

void fullscreen_row(LauncherModel* m) {
    // The preview text comes from the model's label instead of the table, so a stored value
    // outside 0 to 2 still shows the model's wording.
    int v = combo_row("Fullscreen", "##fullscreen", kFullscreen, 3, m->settings.fullscreen_mode,
                      vog_settings_fullscreen_label(m));
    if (v != m->settings.fullscreen_mode) vog_settings_set_fullscreen(m, v);
}

void aspect_row(LauncherModel* m, const LauncherTheme& t) {
    const LauncherDescriptor& h = m->host;
    // The row appears when the host names at least one aspect ratio or sets aspect_caps. Otherwise
    // nothing is drawn.
    if (!((h.aspect_names && h.aspect_count > 0) || h.aspect_caps)) return;
    // The host's own row label is used only when it is non-null and non-empty.
    const char* label = h.aspect_row_label && *h.aspect_row_label ? h.aspect_row_label : "Aspect ratio";
    float w = cycler_width(m, label, t, vog_settings_cycle_aspect, vog_settings_aspect_label);
    const char* mark = tr("EXPERIMENTAL");
    // The label column leaves room for the mark beside the button.
    draw_setting_label(label, t, h.aspect_experimental ? w + ImGui::CalcTextSize(mark).x + 8.0f : w);
    // Scopes the aspect button's ID, since its caption can match another row's caption.
    ImGui::PushID("aspect_ratio");
    if (launcher_button(vog_settings_aspect_label(m), ImVec2(w, 30))) vog_settings_cycle_aspect(m);
    // The host hint attaches to the aspect button, because the button is the last item drawn.
    if (h.aspect_row_hint && *h.aspect_row_hint) delayed_tooltip(h.aspect_row_hint);
    if (h.aspect_experimental) {
        // The 8 px gap matches the 8 px reserved for the mark in the label call above.
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::TextColored(v4(t.warn), "%s", mark);
    }
    ImGui::PopID();
}

// Draws at most one filter control, in order of precedence: the scaling-filter cycler, then the
// texture-filter cycler (full page only), then the linear-filter checkbox unless the host hides
// it.
void filter_row(LauncherModel* m, bool full) {
    if (m->host.offers_scaling_filter) {
        cycle_row(m, "Scaling filter", vog_settings_cycle_scaling_filter, vog_settings_scaling_filter_label);
    } else if (full && m->host.offers_texture_filter) {
        cycle_row(m, "Texture filtering", vog_settings_cycle_texture_filter, vog_settings_texture_filter_label);
    } else if (!m->host.hides_linear_filter &&
               checkbox_row("Linear filtering", "##filter", m->settings.linear_filter != 0)) {
        vog_settings_toggle_linear_filter(m);
    }
}

void screen_layout_row(LauncherModel* m) {
    // The host must supply layout names and a positive count. A count of 0 hides the row.
    if (m->host.screen_layout_names && m->host.screen_layout_count > 0)
        cycle_row(m, "Screen layout", vog_settings_cycle_screen_layout, vog_settings_screen_layout_label,
                  "screen_layout");
}

void integer_scaling_row(LauncherModel* m) {
    // The && short-circuits, so no row is drawn for a host without the option. When it is offered,
    // a click calls the toggle.
    if (m->host.offers_integer_scaling &&
        checkbox_row("Integer scaling", "##intscale", m->settings.integer_scaling != 0))
        vog_settings_toggle_integer_scaling(m);
}

void affine_row(LauncherModel* m) {
    // Same pattern as integer scaling: the row is drawn only when offered, and a click calls the
    // toggle.
    if (m->host.offers_affine_smoothing &&
        checkbox_row("Affine background smoothing", "##affine_filter", m->settings.affine_smoothing != 0))
        vog_settings_toggle_affine_smoothing(m);
}

void frame_blending_row(LauncherModel* m) {
    if (!m->host.offers_frame_blending) return;
    if (checkbox_row("Frame blending", "##frame_blend", m->settings.frame_blending != 0))
        vog_settings_toggle_frame_blending(m);
    // The blending tooltip attaches to the checkbox just drawn.
    delayed_tooltip(kT1);
}

void run_ahead_row(LauncherModel* m) {
    if (!m->host.offers_run_ahead) return;
    int stored = m->settings.run_ahead;
    // Only a stored value from 0 to 4 can index the table. Anything else, such as 7, is shown with
    // an empty preview instead of reading past the table.
    const char* preview = (stored >= 0 && stored <= 4) ? kRunAhead[stored].label : "";
    int v = combo_row("Run-ahead", "##run_ahead", kRunAhead, 5, stored, tr(preview));
    delayed_tooltip(kT2);
    // The setter runs only on a changed pick, so an unchanged stored value outside 0 to 4 is left
    // as it is.
    if (v != stored) vog_settings_set_run_ahead(m, v);
}

// VSync: replaced by a locked "Off" while a mod forces it off.
bool vsync_overridden(LauncherModel* m, const LauncherTheme& t) {
    // Returns the name of the mod forcing vsync off, or null when none does. A null result lets
    // the caller draw its normal control.
    const char* mod = vog_mod_vsync_override_name(m);
    if (!mod) return false;
    // Measured from the same kVsync labels, so the locked combo is as wide as the normal VSync
    // combo.
    float widest = 0.0f;
    for (const Choice& c : kVsync) measure_label_width(c.label, &widest);
    float w = combo_width("VSync", t, true, widest);
    draw_setting_label("VSync", t, w);
    launcher_item_width(w);
    // The disabled combo always previews Off. EndCombo is called only when the begin call returns
    // true, as ImGui's combo pairing needs.
    ImGui::BeginDisabled();
    if (launcher_begin_combo("##vsync_overridden", tr("Off"))) ImGui::EndCombo();
    ImGui::EndDisabled();
    // A wrap position of 0 wraps at the window edge, so a long mod name stays inside the box.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(v4(t.text_muted), "%s %s", tr("Off while this mod is on:"), mod);
    ImGui::PopTextWrapPos();
    // True tells the caller the row is already drawn and its own VSync control must be skipped.
    return true;
}

void hd_row(LauncherModel* m, const LauncherTheme& t, bool full) {
    // The full form shows the folder's last path component and the full path on hover. The short
    // form shows the whole path trimmed from the left, plus a Browse button.
    if (!m->host.offers_hd_textures) return;
    bool on = m->settings.hd_textures != 0;
    // The translated label also serves as the checkbox's ImGui ID.
    if (launcher_checkbox(tr(full ? "HD textures" : "HD texture pack"), &on)) vog_settings_toggle_hd_textures(m);
    ImGui::SameLine(0.0f, 14.0f);
    const char* folder = m->settings.hd_pack_dir;
    char shown[192];
    if (full) {
        const char* last = folder;
        // Handles both separator kinds. For example, "packs/hd\set1" leaves last at "set1". A
        // trailing separator leaves last at the terminator, so nothing is shown.
        for (const char* p = folder; *p; ++p)
            if (*p == '/' || *p == '\\') last = p + 1;
        ellipsize_left(*folder ? last : tr("(none selected)"), shown, sizeof shown, ImGui::GetContentRegionAvail().x);
        ImGui::TextColored(v4(t.text_muted), "%s", shown);
        // The full path appears on hover only when a folder is set.
        if (*folder && ImGui::IsItemHovered()) launcher_tooltip(folder);
        // The full form ends here, with no Browse button.
        return;
    }
    // Leaves room for the 78 px Browse button and one gap. The path width never drops below 50 px.
    float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - t.spacing_sm);
    ellipsize_left(*folder ? folder : tr("(not set)"), shown, sizeof shown, w);
    ImGui::TextColored(v4(t.text_muted), "%s", shown);
    // Positions Browse at the content region's right edge minus its own width, so the button is
    // right-aligned.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
    if (launcher_button(tr("Browse"), ImVec2(78, 30)))
        request_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char* path) {
            if (path) vog_settings_set_hd_pack_folder(m, path);
        });
}

// Turns separators into spaces and uppercases the first ASCII lowercase letter of each word. For
// example, "crt/easy_mode" becomes "Crt Easy Mode". Other characters are kept as they are.
std::string title_case(std::string s) {
    bool start = true;
    for (char& c : s) {
        if (c == '-' || c == '/' || c == '_') c = ' ';
        if (c == ' ') {
            start = true;
        } else {
            if (start && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            start = false;
        }
    }
    return s;
}

const std::string& shader_root() {
    // The function-local static normalizes the path once, on the first call, and every later call
    // returns the same string.
    static const std::string root = normalize_path("assets/shaders");
    return root;
}

// Holds the result of the latest scan. draw_shader_row iterates it after each scan_shader_presets
// call.
std::vector<LauncherShaderPreset> g_presets;

}  // namespace

// Walks root recursively and collects files with a .glsl or .glslp extension. Paths with a hidden
// component are skipped. Each preset is named from its relative path with the extension removed,
// and the list is sorted by that name. A missing root, or an error opening the walk, gives an
// empty list.
std::vector<LauncherShaderPreset> scan_shader_presets_in(const std::string& root) {
    std::vector<LauncherShaderPreset> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) return out;
    // skip_permission_denied makes unreadable subfolders drop out of the walk instead of failing
    // it.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    // The non-throwing increment reports errors through ec. An error stops the walk but keeps the
    // presets already found.
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code fec;
        // A separate error code means a failed status check skips only that entry.
        if (!fs::is_regular_file(it->path(), fec)) continue;
        std::string ext = it->path().extension().string();
        // Lowercasing makes ".GLSL" match. The length is unchanged, so stripping by ext.size()
        // below still removes the original extension.
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (ext != ".glsl" && ext != ".glslp") continue;
        fs::path rel = it->path().lexically_relative(root);
        if (rel.empty()) continue;
        bool hidden = false;
        // Any component starting with '.' or '_' hides the file. For example, "_old/crt.glsl" and
        // ".cache/x.glsl" are both skipped.
        for (const fs::path& part : rel) {
            std::string p = part.string();
            if (!p.empty() && (p[0] == '.' || p[0] == '_')) hidden = true;
        }
        if (hidden) continue;
        std::string name = rel.generic_string();
        // For example, "crt/scan.glslp" becomes "crt/scan", which title_case turns into "Crt
        // Scan".
        name = name.substr(0, name.size() - ext.size());
        out.push_back({title_case(name), it->path().string()});
    }
    // Sorting by display name gives a stable combo order, whatever order the directory walk
    // returns.
    std::sort(out.begin(), out.end(),
              [](const LauncherShaderPreset& a, const LauncherShaderPreset& b) { return a.name < b.name; });
    return out;
}

const std::vector<LauncherShaderPreset>& scan_shader_presets() {
    // Rescans on every call. The returned reference stays valid, but its contents change with the
    // next scan.
    g_presets = scan_shader_presets_in(shader_root());
    return g_presets;
}

bool shader_preset_matches(const std::string& preset, const char* setting) {
    // A null or empty setting never matches.
    if (!setting || !*setting) return false;
    std::error_code ec;
    // std::filesystem::equivalent needs both paths to exist and name the same file, so a setting
    // that points at a missing file never matches.
    if (fs::equivalent(preset, setting, ec) && !ec) return true;
    std::error_code ec2;
    // A second try with the setting normalized catches a relative setting that does not resolve
    // from the working directory as written.
    return fs::equivalent(preset, normalize_path(setting), ec2) && !ec2;
}

void draw_shader_row(LauncherModel* m, const LauncherTheme& t) {
    if (!m->host.offers_shaders) return;
    draw_row_label("Shader", t);
    // Leaves room for the Browse (78 px), Folder (72 px) and Clear (64 px) buttons plus three
    // gaps. The combo never narrows below 120 px.
    const float w = std::max(120.0f, ImGui::GetContentRegionAvail().x - 78.0f - 72.0f - 64.0f - 3.0f * t.spacing_sm);
    // Rescanned each frame the row is drawn, and again while the list is open, so files added to
    // the folder show up without a restart.
    scan_shader_presets();
    const char* path = m->settings.shader_path;
    // Starts as "Custom" for a set path and "None" for an empty one. The name of the first
    // matching preset replaces it.
    std::string preview = *path ? "Custom" : "None";
    for (const LauncherShaderPreset& p : g_presets)
        if (shader_preset_matches(p.path, path)) {
            preview = p.name;
            break;
        }
    launcher_item_width(w);
    if (launcher_begin_combo("##shader_preset", tr(preview.c_str()))) {
        scan_shader_presets();
        if (ImGui::Selectable(tr("None"), !*path)) vog_settings_clear_shader(m);
        bool matched = false;
        for (const LauncherShaderPreset& p : g_presets) {
            bool sel = shader_preset_matches(p.path, path);
            // Records whether any listed preset equals the setting, for the Custom entry below.
            matched |= sel;
            if (ImGui::Selectable(p.name.c_str(), sel)) {
                const bool snes = m->console_is_super_nintendo;
                std::error_code ec;
                // With console_is_super_nintendo set, the path is stored under "assets/shaders"
                // relative to the shader root. Otherwise it is stored relative to the working
                // directory. If current_path fails or no relative form exists, the preset's full
                // path is stored. For example, "<cwd>/assets/shaders/crt/a.glsl" is stored as
                // "assets/shaders/crt/a.glsl" either way.
                fs::path base = snes ? fs::path(shader_root()) : fs::current_path(ec);
                fs::path rel = fs::path(p.path).lexically_relative(base);
                std::string stored = p.path;
                if (!ec && !rel.empty()) stored = snes ? (fs::path("assets/shaders") / rel).generic_string() : rel.generic_string();
                vog_settings_set_shader(m, stored.c_str());
            }
            // Hovering any preset entry shows its full file path.
            delayed_tooltip(p.path.c_str());
        }
        // A set path that matches no listed preset still appears, as a selected but disabled
        // "Custom" entry, so the list shows what is in use.
        if (*path && !matched) {
            ImGui::BeginDisabled();
            ImGui::Selectable(tr("Custom"), true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    // Hovering the combo shows the stored shader path.
    if (*path) delayed_tooltip(path);
    ImGui::SameLine(0.0f, t.spacing_sm);
    if (launcher_button(tr("Browse"), ImVec2(78, 30)))
        request_open_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                          [m](const char* chosen) {
                              // A file picked through Browse is stored as the picker returns it,
                              // with no relative rewrite.
                              if (chosen) vog_settings_set_shader(m, chosen);
                          });
    ImGui::SameLine(0.0f, t.spacing_sm);
    if (launcher_button(tr("Folder"), ImVec2(72, 30))) {
        std::error_code ec;
        // This ImGui has no platform hook for opening a folder in the desktop
        // shell, so the folder is only created for the user to fill.
        fs::create_directories(shader_root(), ec);
    }
    // This tooltip belongs to the Folder button, the last item drawn.
    delayed_tooltip("Open assets/shaders to add presets.");
    ImGui::SameLine(0.0f, t.spacing_sm);
    // Clear is disabled while no shader is set.
    ImGui::BeginDisabled(!*path);
    if (launcher_button(tr("Clear"), ImVec2(64, 30))) vog_settings_clear_shader(m);
    ImGui::EndDisabled();
}

// Render thread, then Present thread and Smooth motion, usable only with it.
void render_threads_row(LauncherModel* m) {
    // These three checkboxes write their settings fields directly instead of going through a model
    // toggle.
    if (!vog_settings_render_threads_available(m)) return;
    if (checkbox_row("Render thread", "##render_thread", m->settings.render_thread != 0))
        m->settings.render_thread = m->settings.render_thread ? 0 : 1;
    delayed_tooltip("Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you "
                    "see stutter or glitches. Applies at next launch.");
    // Present thread and Smooth motion are disabled unless the model reports the render thread as
    // enabled. Their tooltips pass true so they still show while disabled.
    ImGui::BeginDisabled(!vog_settings_render_thread_enabled(m));
    if (checkbox_row("Present thread", "##present_thread", m->settings.present_thread != 0))
        m->settings.present_thread = m->settings.present_thread ? 0 : 1;
    delayed_tooltip("Shows finished frames from another thread so waiting for the display never stalls "
                    "drawing.\nNeeds Render thread. Applies at next launch.",
                    true);
    if (!m->host.hides_smooth_motion) {
        if (checkbox_row("Smooth motion", "##frame_generation", m->settings.frame_generation != 0))
            m->settings.frame_generation = m->settings.frame_generation ? 0 : 1;
        delayed_tooltip("Adds extra in-between frames up to your display's refresh rate, made from the camera.\n"
                        "Adds up to one frame of delay. Needs Render thread. Applies at next launch.",
                        true);
    }
    ImGui::EndDisabled();
}

void draw_display_controls(LauncherModel* m, const LauncherTheme& t) {
    // A basic host gets a short, fixed row list and returns early. Any other host gets the full
    // list below.
    draw_section_title("DISPLAY");
    const LauncherDescriptor& h = m->host;
    if (basic_display_page(m)) {
        window_scale_row(m);
        render_threads_row(m);
        fullscreen_row(m);
        screen_layout_row(m);
        aspect_row(m, t);
        integer_scaling_row(m);
        filter_row(m, false);
        affine_row(m);
        frame_blending_row(m);
        run_ahead_row(m);
        // vsync_overridden is called only for a host that offers vsync. When a mod forces vsync
        // off, it draws the locked row and returns true, so this checkbox is skipped.
        if (h.offers_vsync && !vsync_overridden(m, t)) {
            // The box shows on for any mode other than 2, the Off value. Clicking it leaves the
            // choice of new mode to the model's toggle.
            if (checkbox_row("VSync", "##vsync", m->settings.vsync_mode != 2)) vog_settings_toggle_vsync(m);
            delayed_tooltip(kT3);
        }
        draw_shader_row(m, t);
        hd_row(m, t, false);
        // Returning here keeps the full list below from being drawn as well.
        return;
    }
    // A host offering window widths gets the size cycler in place of the scale combo.
    if (h.offers_window_width)
        cycle_row(m, "Window size", step_window_width, vog_settings_window_size_label);
    else
        window_scale_row(m);
    integer_scaling_row(m);
    if (vog_settings_has_renderer_choice(m)) {
        int i = indexed_combo_row(m, "Renderer", "##renderer", vog_settings_renderer_count(m), vog_settings_renderer_name,
                                  m->settings.renderer, vog_settings_renderer_label(m));
        // Applies only an actual pick. -1 means the list was not used this frame.
        if (i >= 0) vog_settings_select_renderer(m, i);
        // Hovering the renderer combo shows the current renderer's label.
        delayed_tooltip(vog_settings_renderer_label(m));
        const char* note = vog_settings_renderer_note(m);
        if (note && *note) ImGui::TextColored(v4(t.text_muted), "%s", note);
    }
    render_threads_row(m);
    // Internal resolution takes precedence. Supersampling is shown only for hosts without an
    // internal-resolution choice.
    if (vog_settings_has_internal_resolution(m)) {
        int i = indexed_combo_row(m, "Internal resolution", "##internal_resolution",
                                  vog_settings_internal_resolution_count(m), vog_settings_internal_resolution_name,
                                  vog_settings_internal_resolution_index(m), vog_settings_internal_resolution_label(m));
        if (i >= 0) vog_settings_select_internal_resolution(m, i);
        delayed_tooltip(kT4);
        const char* note = vog_settings_internal_resolution_note(m);
        if (note && *note) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextColored(v4(t.text_muted), "%s", note);
            ImGui::PopTextWrapPos();
        }
    } else if (h.offers_supersampling) {
        // The scope keeps this cycler's ID apart from other buttons showing the same caption.
        cycle_row(m, "Supersampling", vog_settings_cycle_supersampling, vog_settings_supersampling_label, "supersampling");
        delayed_tooltip(kT5);
    }
    fullscreen_row(m);
    screen_layout_row(m);
    aspect_row(m, t);
    filter_row(m, true);
    frame_blending_row(m);
    if (h.offers_antialiasing)
        cycle_row(m, "Antialiasing", vog_settings_cycle_antialiasing, vog_settings_antialiasing_label, "antialiasing");
    if (h.offers_fmv_filter) {
        ImGui::PushID("fmv_filter");
        // While antialiasing is offered but set to 0, a disabled "Nearest" button stands in for
        // the FMV cycler. The ID scope keeps both forms apart from other rows.
        if (h.offers_antialiasing && m->settings.antialiasing == 0) {
            // The button is sized like the real cycler, so the row does not shift when
            // antialiasing is toggled.
            float w = cycler_width(m, "FMV filtering", t, vog_settings_cycle_fmv_filter, vog_settings_fmv_filter_label);
            draw_setting_label("FMV filtering", t, w);
            ImGui::BeginDisabled();
            launcher_button(tr("Nearest"), ImVec2(w, 30));
            ImGui::EndDisabled();
            // The disabled button's tooltip needs AllowWhenDisabled to appear.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                launcher_tooltip(tr("Antialiasing is off, so video is presented with hard pixels."));
        } else {
            cycle_row(m, "FMV filtering", vog_settings_cycle_fmv_filter, vog_settings_fmv_filter_label);
        }
        ImGui::PopID();
    }
    affine_row(m);
    draw_shader_row(m, t);
    if (h.offers_screen_model) cycle_row(m, "Screen model", step_screen_model, vog_settings_screen_model_label);
    if (h.offers_scanlines) {
        draw_row_label("Scanlines", t);
        bool on = m->settings.scanlines != 0;
        if (launcher_checkbox("##scanlines", &on)) vog_settings_toggle_scanlines(m);
        delayed_tooltip(kT6);
        // The strength row appears only while scanlines are on.
        if (m->settings.scanlines) {
            draw_row_label("Scanline strength", t);
            ImGui::PushID("scanline_strength");
            int strength = vog_settings_scanline_strength(m);
            launcher_item_width(150);
            // The slider edits a local copy limited to 1 to 100, and the model setter runs only on
            // a frame where it changed.
            if (ImGui::SliderInt("##scanline_strength", &strength, 1, 100, "%d%%"))
                vog_settings_set_scanline_strength(m, strength);
            ImGui::PopID();
        }
    }
    // Frame interpolation is shown only for a host offering a presentation target, when renderer
    // is not 0. The target cycler appears only while interpolation is on.
    if (h.offers_presentation_target && m->settings.renderer != 0) {
        if (checkbox_row("Frame interpolation", "##fi", m->settings.frame_interpolation != 0))
            vog_settings_toggle_frame_interpolation(m);
        if (m->settings.frame_interpolation)
            cycle_row(m, "Presentation target", vog_settings_cycle_presentation_target,
                      vog_settings_presentation_target_label);
    }
    if (h.offers_vsync && !vsync_overridden(m, t)) {
        // kVsync ends with VRR, so a count of 3 drops only that entry for hosts without VRR. A
        // stored VRR mode then has no highlighted entry, and the preview comes from the model.
        int n = h.offers_vrr ? 4 : 3;
        int v = combo_row("VSync", "##vsync_mode", kVsync, n, m->settings.vsync_mode, vog_settings_vsync_mode_label(m));
        delayed_tooltip(kT7);
        if (v != m->settings.vsync_mode) vog_settings_set_vsync_mode(m, v);
    }
    if (h.offers_skip_fmv && checkbox_row("Skip FMVs", "##skipfmv", m->settings.skip_fmv != 0))
        vog_settings_toggle_skip_fmv(m);
    if (h.offers_rewind) {
        if (checkbox_row("Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0)) vog_settings_toggle_rewind(m);
        delayed_tooltip(kT8);
        // Both rewind cyclers stay visible but are disabled while rewind is off. Their tooltips
        // pass true so they still show.
        ImGui::BeginDisabled(!m->settings.rewind_enabled);
        cycle_row(m, "Rewind buffer", vog_settings_cycle_rewind_buffer, vog_settings_rewind_buffer_label);
        delayed_tooltip(kT9, true);
        cycle_row(m, "Rewind interval", vog_settings_cycle_rewind_interval, vog_settings_rewind_interval_label);
        delayed_tooltip(kT10, true);
        ImGui::EndDisabled();
    }
    // On the full page, run-ahead and the HD texture row come last, and HD uses its full form.
    run_ahead_row(m);
    hd_row(m, t, true);
}

// The audio-buffer group: the low-latency audio feature's options, read from
// and written to the host's mod provider (this program has none, so the
// section ends with the localization rows).
void draw_mod_audio_buffer(LauncherModel* m, const LauncherTheme& t) {
    // All four provider callbacks must be present. Otherwise the audio-buffer group is left out
    // entirely.
    const HaldenLauncherCModProvider* p = m->mod_provider;
    if (!p || !p->feature_count || !p->get_feature || !p->get_feature_option || !p->set_feature_option) return;
    HaldenLauncherCModFeature f;
    bool found = false;
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count && !found; ++i) {
        // Zeroing f before each call keeps fields from the previous feature from surviving a
        // partial fill.
        std::memset(&f, 0, sizeof f);
        if (!p->get_feature(p->user_data, i, &f)) continue;
        // Forcing terminators into the fixed arrays keeps the strcmp calls below inside them.
        f.id[sizeof f.id - 1] = f.package_id[sizeof f.package_id - 1] = 0;
        // A feature qualifies only when both ids match and vog_mod_feature_visible accepts it. The
        // loop stops at the first match.
        found = std::strcmp(f.id, "low-latency-audio") == 0 && std::strcmp(f.package_id, "psx.audio.low-latency") == 0 &&
                vog_mod_feature_visible(p, &f);
    }
    if (!found) return;
    ImGui::PushID("audio_buffer_settings");
    // The whole group is disabled when the model disallows mod edits or the feature is not
    // enabled.
    ImGui::BeginDisabled(!vog_mod_can_edit(m) || !f.enabled);
    for (int i = 0; i < f.option_count; ++i) {
        HaldenLauncherCModOption o;
        // Each option gets the same zeroing and forced terminators as the feature.
        std::memset(&o, 0, sizeof o);
        if (!p->get_feature_option(p->user_data, f.package_id, f.id, i, &o)) continue;
        o.key[sizeof o.key - 1] = o.value[sizeof o.value - 1] = 0;
        // The slider is drawn only for a target_ms option with exactly a 20 to 180 range and step
        // 5. A target_ms with a maximum of 200, for example, shows no row.
        if (std::strcmp(o.key, "target_ms") == 0 && o.min == 20 && o.max == 180 && o.step == 5) {
            ImGui::BeginDisabled(o.read_only != 0);
            draw_setting_label("Audio Buffer", t, 150.0f);
            launcher_item_width(150.0f);
            // std::atoi yields 0 for a value with no leading digits.
            int ms = std::atoi(o.value);
            // Writes only when the slider moved and the option is writable. The value goes back as
            // decimal text, so 85 becomes "85". A refused write is reported through
            // report_mod_error.
            if (draw_audio_buffer_slider("##buffer", &ms) && !o.read_only) {
                char value[24];
                std::snprintf(value, sizeof value, "%d", ms);
                if (!p->set_feature_option(p->user_data, f.package_id, f.id, o.key, value)) report_mod_error(m);
            }
            ImGui::EndDisabled();
        } else if (std::strcmp(o.key, "diagnostics") == 0) {
            draw_mod_option(m, f.package_id, f.id, o, t);
        }
    }
    ImGui::EndDisabled();
    ImGui::TextDisabled("%s", tr("Applies at next game start."));
    ImGui::PopID();
}

void draw_audio_controls(LauncherModel* m, const LauncherTheme& t) {
    draw_section_title("AUDIO");
    // Sample rate is shown when there is no profile, or when the profile does not hide it.
    if (!m->profile || !m->profile->hides_sample_rate) {
        float w = cycler_width(m, "Sample rate", t, step_sample_rate, vog_settings_sample_rate_label);
        draw_setting_label("Sample rate", t, w);
        if (launcher_button(vog_settings_sample_rate_label(m), ImVec2(w, 30))) vog_settings_cycle_sample_rate(m);
        if (ImGui::IsItemHovered())
            launcher_tooltip(tr("Choose the host audio output sample rate. Game and music speed stay unchanged."));
    }
    draw_setting_label("Volume", t, 150.0f);
    ImGui::PushID("vol");
    char text[16];
    // Appends the percent sign as an argument, giving text such as "75%".
    std::snprintf(text, sizeof text, "%d%s", m->settings.volume, "%");
    // "-", the value and "+" in 150 px; narrower, the gaps, the value's
    // field and then the buttons give way, the value kept whole.
    const float room = ImGui::GetContentRegionAvail().x, text_w = ImGui::CalcTextSize(text).x;
    // Worked examples for the layout. With room 200: gap 6, field min(124, 74) = 74, buttons
    // min(57, 32) = 32. With room 80 and text 30 px: gap 2, the field rises to the text's 30, and
    // the buttons get (80 - 30 - 4) / 2 = 23.
    const float gap = room >= 150.0f ? 6.0f : 2.0f;
    const float field_w = std::clamp(room - 64.0f - 2.0f * gap, text_w, 74.0f);
    const float button_w = std::clamp((room - field_w - 2.0f * gap) * 0.5f, 1.0f, 32.0f);
    const bool minus = launcher_button("-", ImVec2(button_w, 30));
    ImGui::SameLine(0.0f, gap);
    const float field = ImGui::GetCursorPosX();
    // Centres the value inside its field.
    ImGui::SetCursorPosX(field + (field_w - text_w) / 2.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(0.0f, 0.0f);
    // Places "+" at a fixed offset past the field, so it does not move as the value's width
    // changes.
    ImGui::SetCursorPosX(field + field_w + gap);
    const bool plus = launcher_button("+", ImVec2(button_w, 30));
    if (ImGui::IsItemHovered()) launcher_tooltip(tr("Adjust the game's output volume."));
    ImGui::PopID();
    // Changes apply after the row is drawn, in steps of 5. If both buttons register on one frame,
    // "+" wins.
    if (plus)
        vog_settings_adjust_volume(m, 5);
    else if (minus)
        vog_settings_adjust_volume(m, -5);
    const LauncherDescriptor& h = m->host;
    // The device list needs both a positive count and a name array.
    if (h.audio_device_count > 0 && h.audio_device_names) {
        draw_row_label("Output device", t);
        launcher_item_width(-1);
        if (launcher_begin_combo("##audiodev", vog_settings_audio_device_label(m))) {
            // The system default is selected while the stored device name is empty. Choosing it
            // passes nullptr to the setter.
            if (ImGui::Selectable(tr("(system default)"), m->settings.audio_device[0] == '\0'))
                vog_settings_set_audio_device(m, nullptr);
            for (int i = 0; i < h.audio_device_count; ++i) {
                const char* name = h.audio_device_names[i];
                // Null or empty device names draw no entry. The current device is found by exact
                // string match.
                if (name && *name && ImGui::Selectable(name, std::strcmp(name, m->settings.audio_device) == 0))
                    vog_settings_set_audio_device(m, name);
            }
            ImGui::EndCombo();
        }
    }
    if (h.offers_hq_spu) {
        if (checkbox_row("High-quality SPU", "##spuhq", m->settings.hq_spu != 0)) vog_settings_toggle_hq_spu(m);
        // The tooltip shows on plain hover, with no delay.
        if (ImGui::IsItemHovered())
            launcher_tooltip(tr("Enhance supported SPU voices after verification. CD/XA movie audio immediately "
                                       "uses the full original mix; other unsupported mixes fall back after "
                                       "verification. No extra delay is added."));
    }
    if (h.msu1_supported) {
        bool on = m->settings.msu1_enabled != 0;
        if (launcher_checkbox(tr("Enable MSU-1 music"), &on)) vog_settings_toggle_msu1_music(m);
        // The hint sits behind a "(?)" marker, and its tooltip wraps at 360 px.
        if (h.msu1_music_hint && *h.msu1_music_hint) {
            ImGui::SameLine(0.0f, 6.0f);
            ImGui::TextColored(v4(t.accent), "(?)");
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                ImGui::PushTextWrapPos(360.0f);
                ImGui::TextUnformatted(h.msu1_music_hint);
                ImGui::PopTextWrapPos();
                ImGui::EndTooltip();
            }
        }
        ImGui::SameLine(0.0f, 14.0f);
        char shown[192];
        // Same layout as the short HD row: the path is trimmed from the left to fit, and Browse is
        // right-aligned.
        float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - t.spacing_sm);
        ellipsize_left(m->settings.msu1_dir[0] ? m->settings.msu1_dir : tr("(not set)"), shown, sizeof shown, w);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(t.text_muted), "%s", shown);
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78.0f);
        if (launcher_button(tr("Browse"), ImVec2(78, 30)))
            request_folder(m, "Select MSU-1 music folder", [m](const char* path) {
                if (path) vog_settings_set_msu1_folder(m, path);
            });
    }
    // The localization heading and language cycler appear only when the host names at least one
    // language.
    if (h.language_names && h.language_count > 0) {
        ImGui::Dummy(ImVec2(0, 6));
        draw_section_title("LOCALIZATION");
        cycle_row(m, "Language", vog_settings_cycle_language, vog_settings_language_label);
    }
    // The mod's audio-buffer group comes last, after any localization rows.
    draw_mod_audio_buffer(m, t);
}

// Builds a kind-0 picker request. It uses the host's BIOS filters when there are any, skipping
// null entries, and otherwise falls back to .bin and .rom.
void request_bios_picker(LauncherModel* m, const char* title, bool in_wizard) {
    LauncherPickerRequest r;
    r.kind = 0;
    // A null or empty title falls back to the generic one.
    r.title = (title && *title) ? title : "Select BIOS file";
    const LauncherDescriptor& h = m->host;
    if (h.bios_file_filters && h.bios_file_filter_count > 0) {
        for (int i = 0; i < h.bios_file_filter_count; ++i)
            if (h.bios_file_filters[i]) r.filters.push_back(h.bios_file_filters[i]);
        r.filter_label = h.bios_type_label && *h.bios_type_label ? h.bios_type_label : "BIOS image";
    } else {
        r.filters = {"*.bin", "*.rom"};
        r.filter_label = "BIOS image (.bin .rom)";
    }
    // The picker starts from the currently stored BIOS path.
    r.start_path = m->settings.bios_path;
    r.in_wizard = in_wizard;
    // A null result leaves the selection alone. A chosen path goes through vog_bios_select.
    r.on_done = [m](const char* path) {
        if (path) vog_bios_select(m, path);
    };
    open_file_picker(m, std::move(r));
}

void draw_system_page(LauncherModel* m, const LauncherTheme& t) {
    draw_section_title("SYSTEM");
    // Larger frame padding applies to every widget on this page until the PopStyleVar at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
    // A host with a BIOS noun gets the status layout. Otherwise the profile id chooses the
    // fallback layout below.
    const char* bios_name = m->host.bios_noun && *m->host.bios_noun ? m->host.bios_noun : nullptr;
    const char* path = m->settings.bios_path;
    const float right = ImGui::GetWindowContentRegionMax().x;
    char shown[192];
    if (bios_name) {
        draw_row_label("BIOS", t);
        // Leaves 120 px for the select button plus a gap. The path text never narrows below 50 px.
        const float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 120.0f - t.spacing_sm);
        const bool found = m->bios_ok;
        // Never "Not selected" beside a line that names a file.
        const char* named = vog_bios_shown_path(m);
        ellipsize_left(*named ? named : tr(found ? "Found automatically" : "Not selected"), shown, sizeof shown, w);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(*named ? t.text : t.text_muted), "%s", shown);
        ImGui::SameLine(right - 120.0f);
        if (launcher_button(tr("Select BIOS..."), ImVec2(120, 34))) {
            static char title[160];
            // The title is built from the host's noun. For example, a noun "Boot ROM" gives
            // "Select Boot ROM".
            std::snprintf(title, sizeof title, "Select %s", bios_name);
            request_bios_picker(m, title, false);
        }
        ImGui::PushTextWrapPos(0.0f);
        // Status precedence: a rejected pick shows its message plus the kept note. A found BIOS
        // shows the model's message or "<noun> OK", coloured warn or ok. Otherwise the model's
        // message or "<noun> required" shows as a warning.
        if (m->bios_rejected) {
            // A refused pick is a warning, whatever BIOS stays in use.
            ImGui::TextColored(v4(t.warn), "%s", m->bios_message);
            ImGui::TextColored(v4(t.text_muted), "%s", tr(vog_bios_kept_note(m)));
        } else if (found) {
            if (m->bios_message[0])
                ImGui::TextColored(v4(m->bios_warn ? t.warn : t.ok), "%s", m->bios_message);
            else
                ImGui::TextColored(v4(m->bios_warn ? t.warn : t.ok), "%s %s", bios_name, tr("OK"));
        } else if (m->bios_message[0]) {
            ImGui::TextColored(v4(t.warn), "%s", m->bios_message);
        } else {
            ImGui::TextColored(v4(t.warn), "%s %s", bios_name, tr("required"));
        }
        ImGui::PopTextWrapPos();
        // Clear is offered only while a path is stored. It selects the empty path, so the BIOS is
        // looked for again.
        if (*path) {
            if (launcher_button(tr("Clear"), ImVec2(0, 34))) vog_bios_select(m, "");
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip(tr("Forget this file and look for %s automatically (beside the game, then in bios/)."),
                                  bios_name);
        }
    } else {
        // A null profile gives an empty id, so neither profile-specific branch applies.
        const char* id = m->profile ? m->profile->id : "";
        const bool gba = std::strcmp(id, "gba") == 0, psx = std::strcmp(id, "psx") == 0;
        draw_row_label("BIOS", t);
        const float w = std::max(50.0f, ImGui::GetContentRegionAvail().x - 96.0f - t.spacing_sm);
        // With no path stored, a placeholder chosen by profile is shown instead.
        ellipsize_left(*path ? path : tr(gba ? "Retail GBA BIOS required" : "OpenBIOS"), shown, sizeof shown, w);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(*path ? t.text : t.text_muted), "%s", shown);
        ImGui::SameLine(right - 96.0f);
        if (launcher_button(tr("Browse"), ImVec2(96, 34)))
            request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);
        // A second line appears for the psx profile, or whenever a path is stored.
        if (psx || *path) {
            // Indents by the "BIOS" label's width plus spacing, so the buttons line up under the
            // value column.
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::CalcTextSize(tr("BIOS")).x + t.spacing_md);
            if (psx) {
                // Use OpenBIOS selects the empty path and is disabled when no path is stored.
                ImGui::BeginDisabled(!*path);
                if (launcher_button(tr("Use OpenBIOS"), ImVec2(0, 34))) vog_bios_select(m, "");
                ImGui::EndDisabled();
                if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                    launcher_tooltip(tr(*path ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected."));
                if (m->host.job_fmv_optimize) {
                    ImGui::Dummy(ImVec2(0, 14));
                    ImGui::PushTextWrapPos(0.0f);
                    ImGui::TextColored(v4(t.text_muted), "%s",
                                       tr("Train this PC on the intro FMV, then rebuild with profile-guided "
                                          "optimization. Safe for rollback netplay \xE2\x80\x94 each peer may optimize "
                                          "independently."));
                    ImGui::PopTextWrapPos();
                    ImGui::Dummy(ImVec2(0, 8));
                    // A disc counts as missing when none is selected, its path is empty, or its
                    // size text reads "--".
                    const bool no_file = !m->file.selected || !m->file.path[0] || std::strcmp(m->file.size_text, "--") == 0;
                    const bool blocked = m->job_running || no_file;
                    // The optimize button is disabled while a job runs or no disc is set, and its
                    // tooltip names which of the two blocks it.
                    ImGui::BeginDisabled(blocked);
                    if (launcher_button(tr("Optimize FMV Playback"), ImVec2(0, 34))) vog_job_open_fmv_optimize_prompt(m);
                    ImGui::EndDisabled();
                    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                        launcher_tooltip(tr(!blocked ? "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing generated C (no setup wizard)."
                                                   : m->job_running ? "A build job is already running."
                                                                    : "Select a disc image first."));
                }
            } else {
                // For other profiles, Clear selects the empty path. The tooltip wording depends on
                // whether the profile is gba.
                if (launcher_button(tr("Clear"), ImVec2(0, 34))) vog_bios_select(m, "");
                if (ImGui::IsItemHovered())
                    launcher_tooltip(tr(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                                                   : "Stop using this BIOS and go back to the one included with this build."));
            }
        }
    }
    ImGui::PopStyleVar();
}

namespace {

// The display and audio boxes: as high as their rows when they grow (a
// single column, or more than the basic options), else filling their fixed
// column without scrolling.
void settings_box(const char* id, bool grow, LauncherModel* m, const LauncherTheme& t,
                  void (*draw)(LauncherModel*, const LauncherTheme&)) {
    // A growing box is a fitted child sized to its rows. A fixed box fills the remaining space,
    // with scrolling turned off.
    if (grow) {
        const bool visible = begin_fitted_child(id, 0.0f, true, 0);
        if (visible) draw(m, t);
        // end_fitted_child runs whether or not the child was visible, and is told which.
        end_fitted_child(id, visible);
        return;
    }
    if (imgui_compat_begin_child(id, ImVec2(0, 0), true,
                                 launcher_child_flags(ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)))
        draw(m, t);
    // EndChild runs even when the begin call returns false, following ImGui's child pairing rule.
    ImGui::EndChild();
}

}  // namespace

void page_disp(LauncherModel* m, const LauncherTheme& t) {
    // The display box grows when the page is not basic or when the layout is single-column.
    settings_box("disp", !basic_display_page(m) || !settings_two_columns, m, t, draw_display_controls);
}

void page_audio(LauncherModel* m, const LauncherTheme& t) {
    const LauncherDescriptor& h = m->host;
    // The audio box counts as extended when the host adds the SPU option, languages or output
    // devices, and then it grows like a full display page.
    const bool extended =
        h.offers_hq_spu || (h.language_names && h.language_count > 0) || (h.audio_device_names && h.audio_device_count > 0);
    settings_box("audio", extended || !settings_two_columns, m, t, draw_audio_controls);
}

// As high as its rows, so the sections below it stay in view.
void page_system(LauncherModel* m, const LauncherTheme& t) {
    // The system box is always fitted to its rows, whatever the column layout.
    const bool visible = begin_fitted_child("system", 0.0f, true, 0);
    if (visible) draw_system_page(m, t);
    end_fitted_child("system", visible);
}
