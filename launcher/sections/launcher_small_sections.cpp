// Hotkeys, input, identity, solar and controller-pak sections of the
// dashboard and settings pages (the pak cards themselves are the controller
// section's).
#include "launcher/sections/launcher_small_sections.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ui/imgui_compat.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/option_accessors.h"
#include "launcher/model/save_data.h"
#include "launcher/sections/launcher_pages.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"

namespace {

const char* tr(const char* s) { return vog_translate(s); }
ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// An empty label or the literal "(unbound)" counts as no key. hotkey_duplicate_of relies on this,
// so two unbound hotkeys are never flagged as duplicates of each other.
bool unbound(const char* label) { return !label[0] || std::strcmp(label, "(unbound)") == 0; }

// The solar edit buffers, shared by every solar section of the process.
char g_zip_edit[16];
// These edit buffers and flags are globals, so at most one postal-code edit and one country edit
// are open at a time across every solar section. A buffer keeps its text after Cancel, but the
// next Edit overwrites it with the stored value.
char g_country_edit[8];
bool g_editing_zip = false;
bool g_editing_country = false;

// One editable text row of the solar section.
void solar_text_row(LauncherModel* m, const LauncherTheme& t, const char* label, const char* stored,
                    const char* empty_text, bool empty_muted_value, char* buffer, size_t size, bool* editing,
                    const char* input_id, float min_width, const char* edit, const char* save, const char* cancel,
                    void (*setter)(LauncherModel*, const char*)) {
    // The row has two modes. In display mode it shows the stored value and an Edit button that
    // seeds the buffer from it. In edit mode it shows an input with Save and Cancel. Only a commit
    // calls the setter, so Cancel leaves the model untouched.
    ImGui::Dummy(ImVec2(0, 4));
    draw_row_label(label, t);
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (!*editing) {
        // An empty stored value shows empty_text. When empty_muted_value is set, empty_text is
        // printed untranslated, as with the default country "us".
        if (stored[0])
            ImGui::TextColored(v4(t.text), "%s", stored);
        else
            ImGui::TextColored(v4(t.text_muted), "%s", empty_muted_value ? empty_text : tr(empty_text));
        // Puts the 78-wide Edit button flush with the content region's right edge.
        ImGui::SameLine(right - 78.0f);
        if (launcher_button(tr(edit), ImVec2(78, 28))) {
            vog_str_copy(buffer, size, stored);
            *editing = true;
        }
        return;
    }
    // Reserves 156 for the two 78-wide buttons plus two gaps, but never goes below min_width.
    // Example: 400 available with spacing_sm 8 gives 400 - 156 - 16 = 228.
    launcher_item_width(std::max(min_width, ImGui::GetContentRegionAvail().x - 156.0f - 2.0f * t.spacing_sm));
    // EnterReturnsTrue makes Enter in the field commit, just as Save does.
    bool commit = vog_input_text(input_id, nullptr, buffer, size, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine(0.0f, t.spacing_sm);
    commit |= launcher_button(tr(save), ImVec2(78, 28));
    ImGui::SameLine(0.0f, t.spacing_sm);
    if (launcher_button(tr(cancel), ImVec2(78, 28))) *editing = false;
    if (commit) {
        setter(m, buffer);
        *editing = false;
    }
}

}  // namespace

// Without a model or profile, hotkeys 0..10 (0x7FF) are shown. Solar hosts add bits 11..13 and
// resume-mode hosts add bit 16. The final 0xFFFFF mask keeps only bits 0..19, matching the
// 20-index loops, so profile bits above 19 are never shown.
uint32_t shown_hotkey_mask(const LauncherModel* m) {
    uint32_t mask = m && m->profile ? m->profile->hotkey_mask : 0x7FFu;
    if (m && m->host.offers_solar_sensor) mask |= 0x3800u;  // 11..13, the solar hotkeys
    // "Open launcher" needs a host that opens the launcher over a running game.
    if (m && m->host.resume_mode) mask |= 1u << 16;
    return mask & 0xFFFFFu;
}

// One column per 280 units of width, clamped to 1..3. Example: 600 / 280 = 2.14 gives 2 columns,
// and any width of 840 or more gives 3.
int hotkey_columns(float available_width) { return std::clamp(int(available_width / 280.0f), 1, 3); }

// Only indices set in mask are compared, and the lowest matching one wins. Since each twin finds
// the other, both hotkeys get the warning colour.
int hotkey_duplicate_of(const LauncherModel* m, uint32_t mask, int i) {
    const char* label = m->hotkey_labels[i];
    if (unbound(label)) return -1;
    for (int j = 0; j < 20; ++j)
        if (j != i && (mask >> j & 1u) && std::strcmp(m->hotkey_labels[j], label) == 0) return j;
    return -1;
}

// Each card needs at least 300 plus a gap between cards, hence (available + spacing) / (300 +
// spacing). The result is clamped to 1..cards, and a card count of zero is treated as one.
// Example: 950 available with spacing 16 gives 966 / 316 = 3 columns, each (950 - 32) / 3 = 306
// wide.
void pak_card_layout(float available, float spacing, int cards, int* columns, float* card_width) {
    int c = int((spacing + available) / (300.0f + spacing));
    c = std::max(1, std::min(c, std::max(cards, 1)));
    float w = (available - float(c - 1) * spacing) / float(c);
    *columns = c;
    *card_width = w < 1.0f ? available : w;
}

// Slots come out in ascending order. The scan stops after four hits even if the pak count is
// higher.
int pak_card_slots(const LauncherModel* m, int slots[4]) {
    int n = 0;
    const int count = vog_pak_count(m);
    for (int slot = 0; slot < count && n < 4; ++slot)
        if (pak_kind_body(m, slot)) slots[n++] = slot;
    return n;
}

// Keeps pak_card_slots' order but drops the slot pak_card_beside_panel reports, so that card is
// not drawn a second time here.
int pak_section_slots(const LauncherModel* m, int slots[4]) {
    int all[4];
    const int count = pak_card_slots(m, all);
    const int beside = pak_card_beside_panel();
    int n = 0;
    for (int k = 0; k < count; ++k)
        if (all[k] != beside) slots[n++] = all[k];
    return n;
}

void draw_hotkeys_section(LauncherModel* m, const LauncherTheme& t) {
    FittedRegion section("hotkeys");
    draw_section_title("HOTKEYS");
    const uint32_t mask = shown_hotkey_mask(m);
    float widest = 0.0f;
    // Measures the widest translated label among the shown hotkeys so every label column is the
    // same width (widest + 16).
    for (int i = 0; i < 20; ++i)
        if (mask >> i & 1u) widest = std::max(widest, ImGui::CalcTextSize(tr(vog_bind_hotkey_label(i))).x);
    const int columns = hotkey_columns(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginTable("hk", columns)) {
        for (int i = 0; i < 20; ++i) {
            if (!(mask >> i & 1u)) continue;
            ImGui::TableNextColumn();
            // PushID keeps buttons with the same text distinct, such as several "(unbound)"
            // buttons or two hotkeys bound to the same key.
            ImGui::PushID(i);
            draw_column_label(tr(vog_bind_hotkey_label(i)), t, widest + 16.0f, 130.0f);
            const char* label = m->hotkey_labels[i];
            const bool capturing = m->capture.hotkey && m->capture.hotkey_index == i;
            // The hotkey being captured skips the duplicate check; its button shows the
            // accent-coloured prompt instead.
            const int twin = capturing ? -1 : hotkey_duplicate_of(m, mask, i);
            bool clicked;
            if (capturing) {
                ImGui::PushStyleColor(ImGuiCol_Button, v4(t.accent));
                clicked = launcher_button(tr("[ press... ]"), ImVec2(130, 0));
                ImGui::PopStyleColor();
            } else if (unbound(label)) {
                clicked = launcher_button(tr("(unbound)"), ImVec2(130, 0));
            } else if (twin >= 0) {
                ImGui::PushStyleColor(ImGuiCol_Text, v4(t.warn));
                clicked = launcher_button(label, ImVec2(130, 0));
                ImGui::PopStyleColor();
                if (ImGui::IsItemHovered()) ImGui::SetTooltip(tr("Also assigned to %s"), tr(vog_bind_hotkey_label(twin)));
            } else {
                clicked = launcher_button(label, ImVec2(130, 0));
            }
            // Any click starts a capture for this index, including a click on the button already
            // capturing.
            if (clicked) vog_bind_capture_hotkey(m, i);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
}

void draw_input_section(LauncherModel* m, const LauncherTheme& t) {
    FittedRegion section("input");
    draw_section_title("INPUT");
    bool drawn = false;
    // Tooltips appear only after ImGui's hover delay and wrap at 320 units.
    auto tooltip = [](const char* text) {
        if (!imgui_compat_item_hovered_delayed()) return;
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(320.0f);
        ImGui::TextUnformatted(tr(text));
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    };
    if (vog_settings_multitap_available(m)) {
        bool on = vog_settings_multitap_enabled(m);
        // The checkbox edits a local copy. The toggle runs only when the new value differs from
        // the model's, so one click flips the setting exactly once.
        if (launcher_checkbox(tr("Multitap"), &on) && on != vog_settings_multitap_enabled(m)) vog_settings_toggle_multitap(m);
        tooltip("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
                "Netplay lobbies with 3 or more players always use multitap.");
        drawn = true;
    }
    if (vog_settings_multitap_analog_available(m)) {
        // The spacer goes only between rows that are actually drawn, never above the first.
        if (drawn) ImGui::Dummy(ImVec2(0, t.spacing_sm));
        bool on = vog_settings_multitap_analog_enabled(m);
        if (launcher_checkbox(tr("Multitap analog (hack)"), &on) && on != vog_settings_multitap_analog_enabled(m))
            vog_settings_toggle_multitap_analog(m);
        tooltip("Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect digital "
                "taps). Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.");
        drawn = true;
    }
    if (vog_settings_has_virtual_stylus(m)) {
        if (drawn) ImGui::Dummy(ImVec2(0, t.spacing_sm));
        bool on = vog_settings_virtual_stylus_enabled(m);
        if (launcher_checkbox(tr("Virtual Stylus"), &on) && on != vog_settings_virtual_stylus_enabled(m))
            vog_settings_toggle_virtual_stylus(m);
    }
}

void draw_identity_section(LauncherModel* m, const LauncherTheme& t) {
    FittedRegion section("identity");
    draw_section_title("ONLINE");
    ImGui::TextUnformatted(tr("Player name"));
    launcher_item_width(-FLT_MIN);
    // Typing writes straight into the settings buffer with no setter, so each keystroke changes
    // the nickname at once. An empty buffer shows the hint text.
    vog_input_text("##identity_name", tr("console default"), m->settings.console_nickname,
                             sizeof m->settings.console_nickname);
    if (ImGui::IsItemHovered())
        launcher_tooltip(tr("The name other players see online (the console nickname). Leave empty for the default."));
    // A null or empty note draws nothing.
    if (m->host.identity_note && *m->host.identity_note) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(v4(t.text_muted), "%s", tr(m->host.identity_note));
        ImGui::PopTextWrapPos();
    }
}

void draw_solar_section(LauncherModel* m, const LauncherTheme& t) {
    FittedRegion section("solar");
    draw_section_title("SOLAR SENSOR");
    LauncherSettings& s = m->settings;
    const bool fixed = s.solar_fixed != 0;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(t.text_muted), "%s", tr("Light source"));
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Right-aligns the two 96-wide mode buttons and their gap (192 + spacing_sm). The check mark
    // shows the current mode, and clicking it sets that same mode again.
    ImGui::SameLine(right - 192.0f - t.spacing_sm);
    if (launcher_button(tr(fixed ? "Live" : "Live \xE2\x9C\x93"), ImVec2(96, 28))) vog_settings_set_solar_fixed(m, false);
    if (ImGui::IsItemHovered()) launcher_tooltip(tr("Read the current sunlight where you are."));
    ImGui::SameLine(0.0f, t.spacing_sm);
    if (launcher_button(tr(fixed ? "Fixed \xE2\x9C\x93" : "Fixed"), ImVec2(96, 28))) vog_settings_set_solar_fixed(m, true);
    if (ImGui::IsItemHovered()) launcher_tooltip(tr("Hold a chosen level. Makes no network request."));
    if (fixed) {
        ImGui::Dummy(ImVec2(0, 4));
        draw_row_label("Level", t);
        ImGui::SameLine(right - 200.0f);
        launcher_item_width(200.0f);
        // The slider works on a copy limited to 0..8. The setter is called only on the passes
        // where the slider reports a change.
        int level = s.solar_level;
        if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8")) vog_settings_set_solar_level(m, level);
    } else {
        solar_text_row(m, t, "Postal code", s.solar_postal_code, "(not set \xE2\x80\x94 sensor stays dark)", false,
                       g_zip_edit, sizeof g_zip_edit, &g_editing_zip, "##solarzip", 80.0f, "Edit", "Save", "Cancel",
                       vog_settings_set_solar_postal_code);
        // The "##cc" suffixes give these buttons IDs distinct from the postal-code row's
        // identically labelled Edit, Save and Cancel.
        solar_text_row(m, t, "Country", s.solar_country, "us", true, g_country_edit, sizeof g_country_edit,
                       &g_editing_country, "##solarcc", 60.0f, "Edit##cc", "Save##cc", "Cancel##cc",
                       vog_settings_set_solar_country);
        ImGui::Dummy(ImVec2(0, 4));
        draw_row_label("Full sun", t);
        ImGui::SameLine(right - 200.0f);
        launcher_item_width(200.0f);
        // An unset irradiance (below 1) is displayed as 900. The stored value stays unchanged
        // until the slider is moved.
        int sun = s.solar_irradiance < 1 ? 900 : s.solar_irradiance;
        if (ImGui::SliderInt("##solarfullsun", &sun, 300, 1200, "%d W/m\xC2\xB2")) vog_settings_set_solar_irradiance(m, sun);
        if (ImGui::IsItemHovered())
            launcher_tooltip(tr("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
    }
}

void draw_tpak_section(LauncherModel* m, const LauncherTheme& t) {
    int slots[4];
    const int n = pak_section_slots(m, slots);
    // With no cards left after filtering, the section draws nothing at all.
    if (n == 0) return;
    const float S = t.spacing_md;
    int columns = 1;
    float width = 0.0f;
    pak_card_layout(ImGui::GetContentRegionAvail().x, S, n, &columns, &width);
    // Index k % columns == 0 starts a new row, with a vertical gap before every row but the first.
    // Example: with 3 columns and 4 cards, cards 0..2 share a row, then a gap, then card 3.
    for (int k = 0; k < n; ++k) {
        if (k % columns != 0)
            ImGui::SameLine(0.0f, S);
        else if (k > 0)
            ImGui::Dummy(ImVec2(0, S));
        draw_pak_card(m, t, slots[k], width);
    }
}
