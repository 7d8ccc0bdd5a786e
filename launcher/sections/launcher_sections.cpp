// Section registry, the dashboard and settings layouts, and the library
// queries over the registry.
#include "launcher/sections/launcher_sections.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ui/imgui_compat.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/bios_check.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/option_accessors.h"
#include "launcher/mods/save_page.h"
#include "launcher/sections/launcher_pages.h"
#include "launcher/sections/launcher_small_sections.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"

// Refreshed from the window height at the start of every draw_dashboard call, so sections drawn
// inside the dashboard read this frame's value.
float dashboard_height = 0.0f;
// Set by draw_dashboard before it draws the game section. It is false in the narrow layout and
// whenever the save section is shown. It is true only when the game panel sits in the fixed
// 400-wide child of the wide layout without a save section.
bool game_panel_fill_height = false;
// Written by each draw_settings_page call with its own choice of layout, so sections drawn
// afterwards can tell whether they share the row with a second column.
bool settings_two_columns = true;

namespace {

// Drawer for the "controller_config" row (page 2, column 2), which calls draw_controller_config
// with the same model and theme.
void forward_controller_config(LauncherModel* model, const LauncherTheme& theme) {
    draw_controller_config(model, theme);
}

// Searched linearly by vog_section_find up to the all-null row, which must stay last. A null
// availability test means the row is always available once a profile lists its id.
const LauncherSection kRegistry[] = {
    {"game", 0, 0, nullptr, page_game},
    {"controller", 0, 1, nullptr, draw_controller_section},
    {"identity", 0, 1, identity_section_available, draw_identity_section},
    {"save", 0, 2, save_section_available, page_save},
    {"tpak", 0, 1, tpak_section_available, draw_tpak_section},
    {"video", 1, 0, nullptr, page_disp},
    {"audio", 1, 1, nullptr, page_audio},
    {"input", 1, 1, input_section_available, draw_input_section},
    {"system", 1, 1, system_section_available, page_system},
    {"solar", 1, 1, solar_section_available, draw_solar_section},
    {"hotkeys", 1, 2, nullptr, draw_hotkeys_section},
    {"controller_config", 2, 2, nullptr, forward_controller_config},
    {nullptr, 0, 0, nullptr, nullptr},
};

// Both the list and its scan are null-terminated. A null list or id gives false. For example,
// {"game", "save", nullptr} with "save" matches on the second entry.
bool listed(const char* const* list, const char* id) {
    if (!list || !id) return false;
    for (; *list; ++list)
        if (std::strcmp(*list, id) == 0) return true;
    return false;
}

// A null row is skipped, so a null result from find_section can be passed straight in without a
// check.
void draw_section(const LauncherSection* s, LauncherModel* model, const LauncherTheme& theme) {
    if (s && s->draw) s->draw(model, theme);
}

// Children of the two layouts are transparent; their bottom edge is read
// after they close.
float child_bottom() { return ImGui::GetItemRectMax().y; }

// A settings column: 240 high when two basic columns sit side by side,
// otherwise as high as its section.
void settings_column(const char* id, float width, bool fixed, const LauncherSection* s, LauncherModel* model,
                     const LauncherTheme& theme) {
    // The fixed case gives both settings columns the same 240 height, so sections placed below
    // them start on one line.
    if (fixed) {
        begin_transparent_child(id, false, 0, ImVec2(width, 240.0f));
        draw_section(s, model, theme);
        end_transparent_child();
        return;
    }
    // end_transparent_fitted_child is called whether or not the child is visible, and it receives
    // the same id and flag, so the begin/end pairing stays balanced.
    const bool visible = begin_transparent_fitted_child(id, width, 0);
    if (visible) draw_section(s, model, theme);
    end_transparent_fitted_child(id, visible);
}

}  // namespace

// Three checks in order: the profile's list names the id, the registry has a row for it, and the
// row's availability test (if any) passes against the model.
const LauncherSection* find_section(const char* const* list, const char* id, const LauncherModel* model) {
    if (!listed(list, id)) return nullptr;
    const LauncherSection* row = vog_section_find(id);
    if (!row) return nullptr;
    if (row->available && !row->available(model)) return nullptr;
    return row;
}

// A save kind of 2 is always shown. Kind 1 is shown only with a non-empty SRAM path. Any other
// kind, or a missing model or profile, hides the section.
bool save_section_available(const LauncherModel* model) {
    if (!model || !model->profile) return false;
    switch (model->profile->save_kind) {
        case 2: return true;
        case 1: return model->host.sram_path && *model->host.sram_path;
        default: return false;
    }
}

bool solar_section_available(const LauncherModel* model) { return model && model->host.offers_solar_sensor; }

bool identity_section_available(const LauncherModel* model) { return model && model->host.offers_identity_row; }

// Only pak kinds with a body of their own get a card.
bool tpak_section_available(const LauncherModel* model) {
    // A four-slot scratch buffer is filled by pak_card_slots, whose returned count decides the
    // result; the slot numbers themselves are discarded.
    int slots[4];
    return model && pak_card_slots(model, slots) > 0;
}

bool input_section_available(const LauncherModel* model) {
    return vog_settings_multitap_available(model) || vog_settings_multitap_analog_available(model) ||
           vog_settings_has_virtual_stylus(model);
}

bool system_section_available(const LauncherModel* model) { return vog_bios_is_required(model); }

// At a width of 819 or less, every section is stacked in one column. Wider windows put the game
// panel on the left and the rest in a right-hand child, with a layout that depends on whether a
// save section is shown.
void draw_dashboard(LauncherModel* model, const LauncherTheme& theme, int width) {
    dashboard_height = ImGui::GetWindowHeight();
    const float S = theme.spacing_md;
    const char* const* list = model->profile ? model->profile->dashboard_sections : nullptr;
    const LauncherSection* game = find_section(list, "game", model);
    const LauncherSection* controller = find_section(list, "controller", model);
    const LauncherSection* save = find_section(list, "save", model);
    const LauncherSection* tpak = find_section(list, "tpak", model);
    const LauncherSection* identity = find_section(list, "identity", model);
    // The controller section, drawn first, may have shown the only pak card
    // beside its panel: the pak section then draws nothing, and gets no gap.
    auto tpak_has_cards_left = [&] {
        int slots[4];
        return pak_section_slots(model, slots) > 0;
    };

    // For example, width 800 takes this path; the game panel never fills the height here.
    if (width <= 819) {
        game_panel_fill_height = false;
        draw_section(game, model, theme);
        if (controller) {
            if (game) ImGui::Spacing();
            draw_section(controller, model, theme);
        }
        // The order is pak, identity, then save, each preceded by Spacing. The pak section is
        // skipped when the controller section has already used up its cards.
        for (const LauncherSection* s : {tpak, identity, save})
            if (s && (s != tpak || tpak_has_cards_left())) {
                ImGui::Spacing();
                draw_section(s, model, theme);
            }
        return;
    }
    // The wide-layout version of the same pak/identity loop uses a Dummy of the medium spacing
    // height instead of Spacing.
    auto tpak_identity = [&] {
        for (const LauncherSection* s : {tpak, identity})
            if (s && (s != tpak || tpak_has_cards_left())) {
                ImGui::Dummy(ImVec2(0, S));
                draw_section(s, model, theme);
            }
    };
    if (save) {
        const float avail_h = ImGui::GetContentRegionAvail().y;
        const int players = vog_model_player_limit(model);
        if (game) {
            game_panel_fill_height = false;
            const bool visible = begin_transparent_fitted_child("dash_l", 400.0f, 0);
            if (visible) draw_section(game, model, theme);
            end_transparent_fitted_child("dash_l", visible);
            // With no controller section, nothing else is drawn; the right column and its pak,
            // identity and save sections are dropped.
            if (!controller) return;
            ImGui::SameLine(0.0f, S);
        } else if (!controller) {
            return;
        }
        // With two players or fewer, the right column fits its content. With more, the column is
        // fixed to the available height (at least 80) so the controller list can scroll in its own
        // child.
        if (players <= 2) {
            const bool visible = begin_transparent_fitted_child("dash_r", 0.0f, 0);
            if (visible) {
                draw_section(controller, model, theme);
                tpak_identity();
                ImGui::Dummy(ImVec2(0, S));
                draw_section(save, model, theme);
            }
            end_transparent_fitted_child("dash_r", visible);
        } else {
            begin_transparent_child("dash_r", false, ImGuiWindowFlags_NoScrollbar, ImVec2(0, std::max(avail_h, 80.0f)));
            // The controller child leaves 300 plus one gap for the sections below, with a minimum
            // of 100. For example, 700 available with spacing 8 gives 392.
            float ctrl_h = std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - S);
            begin_transparent_child("dash_ctrl", false, 0, ImVec2(0, ctrl_h));
            draw_section(controller, model, theme);
            end_transparent_child();
            tpak_identity();
            ImGui::Dummy(ImVec2(0, S));
            // The flag is raised only around the save drawer, so the save page can tell it is
            // inside this fixed column.
            save_in_dashboard_column = true;
            draw_section(save, model, theme);
            save_in_dashboard_column = false;
            end_transparent_child();
        }
        return;
    }
    if (game) {
        game_panel_fill_height = true;
        // Width 400 and height 0, so the child fills the remaining height, matching
        // game_panel_fill_height set above.
        begin_transparent_child("dash_l", false, 0, ImVec2(400, 0));
        draw_section(game, model, theme);
        end_transparent_child();
        if (!controller) return;
        ImGui::SameLine(0.0f, S);
    } else if (!controller) {
        return;
    }
    // A size of 0,0 makes the right child take all the remaining width and height.
    begin_transparent_child("dash_r", false, 0, ImVec2(0, 0));
    draw_section(controller, model, theme);
    tpak_identity();
    end_transparent_child();
}

// Any display option beyond the basic ones makes the video column grow with
// its content instead of keeping a fixed height.
static bool extended_video(const LauncherModel* m) {
    const LauncherDescriptor& h = m->host;
    return h.offers_window_width || h.offers_renderer_choice || h.offers_supersampling || h.offers_antialiasing ||
           h.offers_texture_filter || h.offers_screen_model || h.offers_scanlines || h.offers_fmv_filter ||
           h.offers_rewind || h.offers_skip_fmv ||
           (h.aspect_names && h.aspect_count > 0) || h.aspect_caps || h.offers_scaling_filter ||
           h.offers_affine_smoothing || h.offers_frame_blending || h.offers_vsync || h.offers_run_ahead ||
           h.offers_shaders || (h.screen_layout_names && h.screen_layout_count > 0) || h.offers_integer_scaling ||
           h.offers_hd_textures;
}

static bool extended_audio(const LauncherModel* m) {
    // Any one of these options makes the audio column fit its content rather than keep the fixed
    // 240 height.
    const LauncherDescriptor& h = m->host;
    return h.offers_hq_spu || (h.language_names && h.language_count > 0) ||
           (h.audio_device_names && h.audio_device_count > 0);
}

// Video and audio are placed side by side when both halves are wide enough. Other right-column
// sections are then stacked below audio, and the cursor finally drops below the taller column.
void draw_settings_page(LauncherModel* model, const LauncherTheme& theme) {
    if (model->console_is_super_nintendo) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextDisabled("%s", vog_translate("Changes are saved when you press Play or close the launcher."));
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
    }
    const float S = theme.spacing_md;
    const float A = ImGui::GetContentRegionAvail().x;
    // The required width is the longest expected label plus 150 for its control plus three gaps.
    // For example, a 200-wide label with spacing 8 needs 374, and an 800-wide region gives halves
    // of 396, so two columns are used.
    const float need = ImGui::CalcTextSize(vog_translate("Affine background smoothing")).x + 150.0f + 3.0f * S;
    const float half = (A - S) * 0.5f;
    const bool two = half >= need;
    settings_two_columns = two;
    const float W = two ? half : A;
    const bool ext_video = extended_video(model), ext_audio = extended_audio(model);
    const char* const* list = model->profile ? model->profile->settings_sections : nullptr;
    const LauncherSection* video = find_section(list, "video", model);
    const LauncherSection* audio = find_section(list, "audio", model);
    // Hotkeys stay pending unless the loop below places them; a pending section is drawn last,
    // under everything else.
    bool hotkeys_pending = find_section(list, "hotkeys", model) != nullptr;
    const bool psx = model->profile && model->profile->id && std::strcmp(model->profile->id, "psx") == 0;
    const float X0 = ImGui::GetCursorScreenPos().x;
    float L = 0.0f, R = 0.0f, XR = X0;

    if (video) {
        settings_column("set_l", W, two && !ext_video, video, model, theme);
        L = child_bottom();
        if (audio) {
            if (two)
                ImGui::SameLine(0.0f, S);
            else
                ImGui::SetCursorScreenPos(ImVec2(X0, L + S));
        }
    }
    if (audio) {
        XR = ImGui::GetCursorScreenPos().x;
        settings_column("set_r", W, two && !ext_audio, audio, model, theme);
        R = child_bottom();
    } else {
        XR = ImGui::GetCursorScreenPos().x;
    }
    bool placed_any = false;
    if (list) {
        for (const char* const* it = list; *it; ++it) {
            const char* id = *it;
            // Empty ids are skipped, and so are video and audio, which were already drawn above.
            if (!*id || std::strcmp(id, "video") == 0 || std::strcmp(id, "audio") == 0) continue;
            const bool is_hotkeys = std::strcmp(id, "hotkeys") == 0;
            // Hotkeys are placed in the right-column stack only for the "psx" profile; on other
            // profiles they stay pending for the end.
            if (is_hotkeys && !psx) continue;
            const LauncherSection* s = find_section(list, id, model);
            if (!s || (!is_hotkeys && s->column != 1)) continue;
            if (audio) {
                // Each section starts one gap below the previous bottom of the right column, and R
                // then advances to its own bottom.
                ImGui::SetCursorScreenPos(ImVec2(XR, R + S));
                char child_id[48];
                // snprintf truncates over-long ids to 47 characters, so two long ids sharing a
                // prefix could produce the same child id.
                std::snprintf(child_id, sizeof child_id, "set_r_%s", id);
                // As high as the section, so the next one follows right below.
                const bool visible = begin_transparent_fitted_child(child_id, W, 0);
                if (visible) draw_section(s, model, theme);
                end_transparent_fitted_child(child_id, visible);
                R = child_bottom();
            } else {
                draw_section(s, model, theme);
                // Without audio, the section is drawn in the normal flow, and R is read from the
                // last item that section submitted.
                R = ImGui::GetItemRectMax().y;
            }
            placed_any = true;
            if (is_hotkeys) hotkeys_pending = false;
        }
    }
    // The cursor is moved only when sections were placed with explicit positions, because
    // SetCursorScreenPos left it inside the right column.
    if (placed_any && audio) ImGui::SetCursorScreenPos(ImVec2(X0, std::max(L, R) + S));
    if (hotkeys_pending) draw_section(find_section(list, "hotkeys", model), model, theme);
}

const char* vog_ui_backend_name() { return "Dear ImGui"; }
// Returns the registry itself, including its terminating all-null row, which callers use to stop
// iterating.
const LauncherSection* vog_sections() { return kRegistry; }

const LauncherSection* vog_section_find(const char* id) {
    if (!id) return nullptr;
    for (const LauncherSection* s = kRegistry; s->id; ++s)
        if (std::strcmp(s->id, id) == 0) return s;
    return nullptr;
}

// Unlike find_section, this ignores the profile lists and only checks the row's own availability
// test.
bool vog_section_available(const LauncherSection* section, const LauncherModel* model) {
    if (!section) return false;
    return !section->available || section->available(model);
}
