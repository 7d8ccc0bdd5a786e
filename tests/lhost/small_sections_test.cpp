// The hotkeys, input, identity, solar and controller-pak sections: their
// layout rules, and every profile's dashboard and settings drawn with the
// host switches that show them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/sections/launcher_sections.h"
#include "launcher/sections/launcher_small_sections.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_theme.h"
#include "support/drawn_text.h"
#include "tests/support/headless_imgui.h"

namespace {

// Looks up the profile by id and dereferences it unchecked, so the id must name a known profile.
// It then copies the profile's name and id into the caller's descriptor and initializes a new
// model with no saved settings and no game path. Tests reuse one descriptor across calls and set
// its switches between them.
std::unique_ptr<LauncherModel> model_for(const char* profile_id, LauncherDescriptor* d) {
    const LauncherConsoleProfile* p = vog_profile_find(profile_id);
    d->console_name = p->console_name;
    d->console_id = p->id;
    auto m = std::make_unique<LauncherModel>();
    vog_model_init(m.get(), nullptr, d, nullptr);
    return m;
}

// Width thresholds traced from the checks: 10 and 559 give one column, 560 gives two, and 2000
// gives three.
TEST(SmallSections, HotkeyColumnsAndDuplicates) {
    EXPECT_EQ(hotkey_columns(559), 1);
    EXPECT_EQ(hotkey_columns(560), 2);
    EXPECT_EQ(hotkey_columns(2000), 3);
    EXPECT_EQ(hotkey_columns(10), 1);
    LauncherDescriptor d{};
    auto m = model_for("nes", &d);
    // Every label starts as "(unbound)", so only the labels set below can pair up.
    for (auto& label : m->hotkey_labels) vog_str_copy(label, 32, "(unbound)");
    vog_str_copy(m->hotkey_labels[2], 32, "F5");
    vog_str_copy(m->hotkey_labels[7], 32, "F5");
    // An empty binding must not count as a duplicate of anything.
    vog_str_copy(m->hotkey_labels[4], 32, "");
    vog_str_copy(m->hotkey_labels[12], 32, "F5");  // a solar hotkey, not shown without the sensor
    // nes has no solar sensor here, so bit 12 stays out of the mask even though its label is "F5".
    const uint32_t mask = shown_hotkey_mask(m.get());
    EXPECT_EQ(mask & (1u << 12), 0u);
    // Indices 2 and 7 share "F5", so each reports the other. Index 0 shares "(unbound)" with every
    // other slot yet has no duplicate.
    EXPECT_EQ(hotkey_duplicate_of(m.get(), mask, 2), 7);
    EXPECT_EQ(hotkey_duplicate_of(m.get(), mask, 7), 2);
    EXPECT_EQ(hotkey_duplicate_of(m.get(), mask, 0), -1) << "(unbound) never counts";
    EXPECT_EQ(hotkey_duplicate_of(m.get(), mask, 4), -1);
    vog_str_copy(m->hotkey_labels[7], 32, "F6");
    EXPECT_EQ(hotkey_duplicate_of(m.get(), mask, 2), -1);
    // Once bit 12 is let into the mask, it is the only other "F5", because index 7 now holds "F6".
    EXPECT_EQ(hotkey_duplicate_of(m.get(), mask | (1u << 12), 2), 12);
}

TEST(SmallSections, ShownHotkeys) {
    LauncherDescriptor d{};
    auto nes = model_for("nes", &d);
    const uint32_t base = nes->profile->hotkey_mask;
    // With no host switches, the shown mask is exactly the profile's own mask.
    EXPECT_EQ(shown_hotkey_mask(nes.get()), base);
    d.offers_solar_sensor = 1;
    d.resume_mode = 1;
    auto gba = model_for("gba", &d);
    // Setting both the solar sensor and resume mode adds bits 11, 12 and 13 (0x3800) and bit 16
    // (0x10000) to the gba profile's mask.
    EXPECT_EQ(shown_hotkey_mask(gba.get()), gba->profile->hotkey_mask | 0x3800u | 0x10000u);
    LauncherModel none{};
    // A zero-initialized model with no profile falls back to bits 0 through 10.
    EXPECT_EQ(shown_hotkey_mask(&none), 0x7FFu);
}

TEST(SmallSections, PakCardsAndTheirLayout) {
    struct Case {
        float avail;
        int cards, columns;
        float width;
    } cases[] = {{1000, 1, 1, 1000}, {700, 3, 2, 341}, {1000, 4, 3, (1000 - 36) / 3.0f}, {200, 2, 1, 200}};
    for (const Case& c : cases) {
        int columns = 0;
        float width = 0;
        // The gap between cards is 18. For 700 px and 3 cards there are two columns, each (700 -
        // 18) / 2 = 341 wide. For 1000 px and 4 cards there are three columns with two gaps: (1000
        // - 36) / 3.
        pak_card_layout(c.avail, 18, c.cards, &columns, &width);
        EXPECT_EQ(columns, c.columns) << c.avail << " " << c.cards;
        EXPECT_FLOAT_EQ(width, c.width);
    }
    LauncherDescriptor d{};
    d.pak_count = 4;
    d.max_players = 4;
    auto m = model_for("n64", &d);
    int slots[4];
    // With every pak_state at zero, no card is listed and the tpak section stays hidden.
    EXPECT_EQ(pak_card_slots(m.get(), slots), 0);
    EXPECT_FALSE(tpak_section_available(m.get()));
    m->settings.pak_state[2] = 1;
    // Only player 2's pak is set to 1, so exactly one slot is filled and it holds that player's
    // index.
    ASSERT_EQ(pak_card_slots(m.get(), slots), 1);
    EXPECT_EQ(slots[0], 2);
    EXPECT_TRUE(tpak_section_available(m.get()));
}

// Every profile's dashboard and settings page with each section's host switch.
TEST(SmallSections, EveryProfileDrawsItsSections) {
    // Starts a headless ImGui context with the default theme and makes it current before any
    // drawing. The context is destroyed at the end of the test.
    LauncherTheme theme = start_headless_imgui(kThemeDefault);
    vog_set_current_theme(&theme);
    ImGuiIO& io = ImGui::GetIO();
    // Variant 1 adds the identity note, resume mode, a fixed solar level and an active hotkey
    // capture at index 2, so each profile is drawn both with and without these.
    for (int p = 0; p < vog_profile_count(); ++p) {
        for (int variant = 0; variant < 2; ++variant) {
            LauncherDescriptor d{};
            d.title = "Game";
            d.offers_solar_sensor = 1;
            d.offers_identity_row = 1;
            d.identity_note = variant ? "Shown to everyone in the lobby." : nullptr;
            d.offers_virtual_stylus = 1;
            d.pak_count = 4;
            d.max_players = 4;
            d.offers_hotkeys_section = 1;
            d.resume_mode = variant;
            auto m = model_for(vog_profile_at(p)->id, &d);
            // Paks on players 0, 2 and 3 give cards to draw. Hotkeys 0 and 1 both bound to "F1"
            // make a duplicate pair.
            m->settings.pak_state[0] = m->settings.pak_state[2] = m->settings.pak_state[3] = 1;
            m->settings.solar_fixed = variant;
            vog_str_copy(m->hotkey_labels[0], 32, "F1");
            vog_str_copy(m->hotkey_labels[1], 32, "F1");
            m->capture.hotkey = variant == 1;
            m->capture.hotkey_index = 2;
            // View 0 is the dashboard and view 1 the settings page, matching the section lists
            // chosen below.
            for (int view = 0; view <= 1; ++view)
                for (float width : {700.0f, 1100.0f, 2000.0f}) {
                    m->view = view;
                    // Tall, so rows below the fold are drawn too.
                    io.DisplaySize = ImVec2(width, 4000);
                    for (int f = 0; f < 2; ++f) {
                        ImGui::NewFrame();
                        draw_launcher_frame(m.get(), theme, width);
                        ImGui::Render();
                    }
                    // The identity row, wherever a page lists it, with the host's
                    // note when it gives one (the widest layout shows every row).
                    if (width < 2000) continue;
                    const std::string text = drawn_text();
                    const char* const* list = view == 0 ? m->profile->dashboard_sections : m->profile->settings_sections;
                    bool identity = false;
                    // The profile's section lists end with a null entry. A missing list counts as
                    // having no identity row.
                    for (int i = 0; list && list[i]; ++i) identity |= std::strcmp(list[i], "identity") == 0;
                    SCOPED_TRACE(std::string(m->profile->id) + ", variant " + std::to_string(variant) + ", view " +
                                 std::to_string(view) + "\n" + text);
                    // "ONLINE" must appear exactly when the page lists the identity row. The note
                    // must appear only with it, and only in variant 1.
                    EXPECT_EQ(drew(text, "ONLINE"), identity);
                    EXPECT_EQ(drew(text, "Shown to everyone in the lobby."), identity && variant == 1);
                }
        }
    }
    ImGui::DestroyContext();
}

}  // namespace
