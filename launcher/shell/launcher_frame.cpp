// The launcher frame and footer. The netplay views and dialogs, the mods view
// and the build-job dialogs need host tables this program does not supply;
// their branches stay closed without them.
#include "launcher/shell/launcher_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL.h>

#include "ui/imgui_compat.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/bios_check.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_settings.h"
#include "launcher/model/option_accessors.h"
#include "launcher/model/readiness.h"
#include "launcher/model/rom_patch.h"
#include "launcher/mods/launcher_launch_checks.h"
#include "launcher/mods/mod_commit_job.h"
#include "launcher/mods/mod_pages.h"
#include "launcher/netplay/netplay_views.h"
#include "launcher/sections/launcher_sections.h"
#include "launcher/shell/launcher.h"
#include "launcher/toolkit/launcher_images.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "runtime/files/utf8_cut.h"

namespace {

// Set on every frame by draw_launcher_frame, and cleared through launcher_forget_nav_origin.
ImGuiWindow* g_nav_origin = nullptr;  // owned by ImGui; lives as long as its context

// v4 and u32 convert theme colours; u32 scales only the alpha, so one colour can serve at several
// strengths.
ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImU32 u32(const LauncherColor& c, float alpha_scale = 1.0f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}
const char* tr(const char* s) { return vog_translate(s); }

// A dialog of the frame: opened at the viewport centre while its model flag is
// set, closed once the flag has been cleared. True when its body is to be
// drawn; the caller then ends the popup.
bool begin_flag_dialog(const char* name, bool open_flag) {
    // Opened only when not already open, and the centring applies only on appearing, so a dialog
    // the player moved stays where it is.
    if (open_flag && !ImGui::IsPopupOpen(name)) {
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(name);
    }
    // No taller than the window: in a very small one its body scrolls.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImGui::GetMainViewport()->Size);
    // False when the popup is not open; nothing has begun, so there is nothing for the caller to
    // end.
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    // The flag was cleared while the popup was showing: it is closed and ended here, and the
    // caller, seeing false, must not call EndPopup.
    if (!open_flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

void draw_skip_dialog(LauncherModel* model) {
    // Cancel or backing out cancels the request; Skip on Boot confirms it. Either one clears the
    // flag, which closes the dialog on the next frame.
    if (!begin_flag_dialog("Skip the launcher on boot?", model->skip_confirm_open)) return;
    launcher_push_wrap_width(460.0f);
    ImGui::TextUnformatted(
        tr("The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
           "\"SkipLauncher = 0\" in config.ini to bring it back."));
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    if (launcher_button(tr("Cancel"), ImVec2(120, 0)) || back_out_requested(true)) vog_settings_cancel_skip_launcher(model);
    // Keeps the second button on the same line only when 140 fits; otherwise it wraps below.
    launcher_same_line_if_room(140);
    if (launcher_button(tr("Skip on Boot"), ImVec2(140, 0))) vog_settings_confirm_skip_launcher(model);
    ImGui::EndPopup();
}

void draw_restore_dialog(LauncherModel* model) {
    // Same shape as the skip dialog: Cancel or backing out cancels, and Restore Defaults resets.
    if (!begin_flag_dialog("Restore default settings?", model->restore_confirm_open)) return;
    launcher_push_wrap_width(460.0f);
    ImGui::TextUnformatted(tr("This resets display, audio, controller, and launcher choices. Your selected "
                              "ROM, SRAM, and save states are not changed."));
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    if (launcher_button(tr("Cancel"), ImVec2(120, 0)) || back_out_requested(true))
        vog_settings_cancel_restore_defaults(model);
    launcher_same_line_if_room(150);
    if (launcher_button(tr("Restore Defaults"), ImVec2(150, 0))) vog_settings_restore_defaults(model);
    ImGui::EndPopup();
}

// "Switch BIOS?" and "BIOS not ready to Play" share their body.
void draw_bios_dialog(LauncherModel* model, const LauncherTheme& theme, bool switching) {
    const char* name = switching ? "Switch BIOS?" : "BIOS not ready to Play";
    // Each variant has its own model flag, so both can be called on every frame and at most the
    // open ones draw.
    const bool flag = switching ? model->retail_notice_open : model->bios_prompt_open;
    if (!begin_flag_dialog(name, flag)) return;
    // When the host can prepare the BIOS itself, its own hint, button label and blocker replace
    // the generic rebuild path.
    const bool can_prepare = vog_job_can_prepare_bios(model);
    launcher_push_wrap_width(switching ? 420.0f : 440.0f);
    if (can_prepare)
        ImGui::TextUnformatted(vog_job_bios_prepare_hint(model));
    else if (switching)
        ImGui::TextUnformatted(tr("This retail BIOS is not compiled into the current build yet. Generate & rebuild "
                                  "will emit its BIOS C and rebuild the game binary with your current disc and "
                                  "toolchain. OpenBIOS switches never need this \xE2\x80\x94 use Use OpenBIOS instead."));
    else
        ImGui::TextUnformatted(tr("The selected retail BIOS is not compiled into this build. Generate & rebuild with "
                                  "it (same disc and toolchain), switch to OpenBIOS to Play without rebuilding, or "
                                  "cancel and keep the current selection."));
    // Switching shows the pending choice, otherwise the current setting; an empty path is shown as
    // OpenBIOS.
    const char* chosen = switching ? model->pending_bios_path : model->settings.bios_path;
    const char* caption = switching ? "Selected:" : "Current selection:";
    if (chosen[0])
        ImGui::Text("%s %s", tr(caption), chosen);
    else
        ImGui::Text("%s OpenBIOS", tr(caption));
    // The BIOS message is shown only when it came with a rejection.
    if (model->bios_message[0] && model->bios_rejected) ImGui::TextColored(v4(theme.warn), "%s", model->bios_message);
    ImGui::PopTextWrapPos();
    // Without the host's own preparation, Generate rebuilds from the disc: it
    // needs an accepted disc and the project to build in (a disc-prepare
    // callback). The reasons are asked for whichever BIOS is to be built, the
    // switch's pending one too.
    const bool disc_ok = model->file.selected && (model->disc_verdict == 1 || model->disc_verdict == 2);
    const bool project = model->host.job_disc_prepare || model->host.job_disc_prepare_plain;
    const char* blocker = vog_job_bios_generate_blocker(model);
    // With host preparation only the blocker matters. Otherwise a project, an accepted disc
    // (verdict 1 or 2) and no blocker are all needed.
    const bool enabled = can_prepare ? blocker == nullptr : project && disc_ok && blocker == nullptr;
    ImGui::BeginDisabled(!enabled);
    if (launcher_button(can_prepare ? vog_job_bios_prepare_button(model) : tr("Generate & rebuild\xE2\x80\xA6"),
                      ImVec2(200, 32))) {
        if (switching)
            vog_job_prepare_pending_bios(model);
        else
            vog_job_prepare_bios(model);
    }
    ImGui::EndDisabled();
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        // The tooltip names the first failing condition, in the same order as enabled. With a
        // project and a disc but a blocker, the generic line is shown.
        const char* why = can_prepare ? blocker
                          : !project  ? "Generate is unavailable (project/SDK not found).\nLaunch from Tallow Launcher, "
                                        "or run the game from its source tree (src/current)."
                          : !disc_ok  ? "Select a disc image first"
                                      : "Generate is unavailable.";
        launcher_tooltip(tr(why));
    }
    ImGui::SameLine();
    // In the switch variant the notice is dismissed and an empty path is selected; in the prompt,
    // the model's own free-BIOS call is used.
    if (launcher_button(tr("Use OpenBIOS"), ImVec2(130, 32))) {
        if (switching) {
            vog_bios_dismiss_retail_notice(model);
            vog_bios_select(model, "");
        } else {
            vog_bios_use_free_bios(model);
        }
    }
    ImGui::SameLine();
    if (launcher_button(tr("Cancel"), ImVec2(100, 32)) || back_out_requested(true)) {
        if (switching)
            vog_bios_dismiss_retail_notice(model);
        else
            vog_bios_close_prompt(model);
    }
    ImGui::EndPopup();
}

void draw_fmv_dialog(LauncherModel* model, const LauncherTheme& theme, bool optimize) {
    // One body for two prompts: optimize starts PGO training, the other regenerates and rebuilds.
    // Each has its own flag, start call and close call.
    const char* name = optimize ? "Optimize FMV Playback?" : "Apply FMV Timing Opt?";
    const bool flag = optimize ? model->fmv_optimize_prompt_open : model->fmv_timing_prompt_open;
    if (!begin_flag_dialog(name, flag)) return;
    launcher_push_wrap_width(460.0f);
    if (optimize) {
        ImGui::TextUnformatted(tr("This will rebuild an instrumented binary, run the intro FMV in PGO training mode "
                                  "(video window open \xE2\x80\x94 do not close or interact with it), then rebuild the "
                                  "game with those profiles. Existing generated C is reused; the setup wizard is not run."));
        ImGui::TextColored(v4(theme.warn), "%s", tr("Expect several minutes. Keep this launcher open until training "
                                                    "finishes, then the optimized binary relaunches."));
        ImGui::TextColored(v4(theme.text_muted), "%s",
                           tr("Each peer may run this independently for rollback netplay. Digests must still match."));
    } else {
        ImGui::TextUnformatted(tr("This regenerates game C from game.toml (including load_charge_batch for VLC "
                                  "leaves), then rebuilds. It does not disable load-delay and does not run PGO training."));
        ImGui::TextColored(v4(theme.warn), "%s", tr("Expect a few minutes for generate + rebuild. The launcher will "
                                                    "relaunch the new binary when done."));
        ImGui::TextColored(v4(theme.text_muted), "%s",
                           tr("Both peers need the same load_charge_batch setting for matching rollback digests."));
    }
    ImGui::PopTextWrapPos();
    if (launcher_button(tr(optimize ? "Start training" : "Generate & rebuild"), ImVec2(optimize ? 160 : 180, 32))) {
        if (optimize)
            vog_job_start_fmv_optimize(model);
        else
            vog_job_start_fmv_timing(model);
    }
    ImGui::SameLine();
    if (launcher_button(tr("Cancel"), ImVec2(100, 32)) || back_out_requested(true)) {
        if (optimize)
            vog_job_close_fmv_optimize_prompt(model);
        else
            vog_job_close_fmv_timing_prompt(model);
    }
    ImGui::EndPopup();
}

// Drawn only while the browser is open and not inside the wizard. The popup is reopened whenever
// it is not open and is re-centred every frame.
void draw_builtin_browser_modal(const LauncherTheme& theme) {
    LauncherBuiltinBrowser& b = vog_builtin_browser();
    if (!b.open || b.in_wizard) return;
    const char* name = "##builtin_picker_modal";
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Within the window, whatever its size; its title is its first line, so
    // no empty title bar above it.
    const ImVec2 work = ImGui::GetMainViewport()->WorkSize;
    const float margins = 2.0f * builtin_browser_margin();
    // Width is 720 or the work area less both margins, whichever is smaller. For example, a
    // 600-wide area with 20 margins gives 560; height grows with the content.
    ImGui::SetNextWindowSize(ImVec2(std::min(720.0f, work.x - margins), 0), ImGuiCond_Always);
    // The limits never go below 100, so even a tiny window gives the modal a positive size.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(std::max(100.0f, work.x - margins), std::max(100.0f, work.y - margins)));
    if (ImGui::BeginPopupModal(name, nullptr,
                               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar)) {
        builtin_file_browser(theme, true);
        ImGui::EndPopup();
    }
}

void draw_credits_view(LauncherModel* model, const LauncherTheme& theme) {
    const bool visible = begin_fitted_child("credits_page", 0.0f, true, 0);
    if (visible) {
        draw_section_title("CREDITS");
        const char* text = model->host.credits_text;
        ImGui::PushStyleColor(ImGuiCol_Text, v4(theme.text));
        // Without host text a fixed line is shown, so the page is never blank.
        ImGui::TextWrapped("%s", tr(text && *text ? text : "Credits have not been supplied for this title."));
        ImGui::PopStyleColor();
    }
    end_fitted_child("credits_page", visible);
}

// The host's shortcut bindings, shown with the assist tools when the host keeps
// the bindings itself.
void draw_assist_controls(LauncherModel* model, const LauncherTheme& theme) {
    // The same table serves as assist controls or as host shortcuts; only the heading, the notes
    // and the reset label change.
    const bool assist = model->host.offers_assist_tools != 0;
    const LauncherCaptureState& c = model->capture;
    ImGui::Spacing();
    draw_heading(tr(assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS"), theme.accent_text);
    ImGui::TextColored(v4(theme.text_muted), "%s",
                       tr(assist ? "Global controls; they only operate while Assist Tools is enabled."
                                 : "Press a controller button or chord."));
    // The controller column exists only while player 1's pad is connected; otherwise a line below
    // says why it is hidden.
    const bool pad_column = psx_player1_pad_connected(model) != 0;
    if (ImGui::BeginTable("assist_binds", pad_column ? 3 : 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn(tr("Action"), ImGuiTableColumnFlags_WidthFixed, 150.0f);
        ImGui::TableSetupColumn(tr("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180.0f);
        if (pad_column) ImGui::TableSetupColumn(tr("Controller"), ImGuiTableColumnFlags_WidthFixed, 180.0f);
        ImGui::TableHeadersRow();
        // No more than 8 rows are shown, whatever hotkey_count says.
        for (int i = 0; i < model->hotkey_count && i < 8; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            const char* name = model->host.hotkey_rows[i];
            ImGui::TextUnformatted(tr(name ? name : ""));
            ImGui::TableNextColumn();
            char label[128];
            const int32_t key = model->settings.hotkey_key[i];
            // Only a scancode inside SDL's range is named; anything else shows as unbound.
            const char* key_name = key > 0 && key < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(key)) : "";
            // The row being captured for the keyboard shows a prompt in place of its key.
            if (c.active && c.shortcut && !c.pad && c.index == i)
                std::snprintf(label, sizeof label, "%s##key", tr("[ press a key... ]"));
            else
                std::snprintf(label, sizeof label, "%s##key", key_name && *key_name ? key_name : tr("(unbound)"));
            // The "##key" and "##pad" suffixes, inside PushID(i), keep each button's id distinct
            // although their labels change.
            if (launcher_button(label, ImVec2(170.0f, 0.0f))) vog_bind_capture_shortcut(model, i, false);
            if (pad_column) {
                ImGui::TableNextColumn();
                char pad[112];
                if (c.active && c.shortcut && c.pad && c.index == i)
                    std::snprintf(pad, sizeof pad, "%s", tr("[ press a button... ]"));
                else
                    format_shortcut_pad_label(model, model->settings.hotkey_pad[i], pad, sizeof pad);
                std::snprintf(label, sizeof label, "%s##pad", pad);
                if (launcher_button(label, ImVec2(170.0f, 0.0f))) vog_bind_capture_shortcut(model, i, true);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (!pad_column)
        ImGui::TextColored(v4(theme.text_muted), "%s",
                           tr(model->settings.input_source[0] == 2
                                  ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                  : "Controller shortcuts hidden: set Player 1's input source to a gamepad."));
    else
        draw_shortcut_chord_hint(model, theme);
    // After the reset, each row's key is set again through the model so its binding follows the
    // restored value.
    if (launcher_button(tr(assist ? "Reset Assist Controls" : "Reset Host Shortcuts"))) {
        vog_bind_reset_shortcuts(model);
        for (int i = 0; i < model->hotkey_count && i < 8; ++i)
            vog_bind_set_shortcut_key(model, i, model->settings.hotkey_key[i]);
    }
    if (c.active && c.shortcut)
        ImGui::TextColored(v4(theme.warn), "%s", tr("Listening... (Esc cancels, Backspace unbinds)"));
}

void draw_assist_view(LauncherModel* model, const LauncherTheme& theme) {
    const bool visible = begin_fitted_child("assist_tools_page", 0.0f, true, 0);
    // The child is ended even when it is not visible, as begin_fitted_child needs.
    if (!visible) {
        end_fitted_child("assist_tools_page", visible);
        return;
    }
    draw_section_title("ASSIST TOOLS / CHEATS");
    bool on = model->settings.assist_tools_enabled != 0;
    if (launcher_checkbox(tr("Enable Assist Tools / Cheats"), &on)) model->settings.assist_tools_enabled = on ? 1 : 0;
    ImGui::Spacing();
    const char* desc = model->host.host_mode_text;
    ImGui::PushStyleColor(ImGuiCol_Text, v4(theme.text_muted));
    ImGui::TextWrapped("%s", tr(desc && *desc ? desc
                                              : "This optional host mode enables game-specific convenience features. "
                                                "The game window should disclose when it is active."));
    ImGui::PopStyleColor();
    // Fast-forward speed in whole multiples (a host counting in finer units
    // than 1x, unit above 1, shows no slider here).
    if (model->ff_speed_unit < 2 && model->ff_speed_min < model->ff_speed_max) {
        ImGui::Spacing();
        draw_heading(tr("FAST-FORWARD SPEED"), theme.accent_text);
        ImGui::TextColored(v4(theme.text_muted), "%s", tr("Target emulation speed while Fast-forward is held or latched."));
        launcher_item_width(360);
        int speed = model->settings.fast_forward_speed;
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, model->ff_speed_min, model->ff_speed_max, "%dx"))
            model->settings.fast_forward_speed = speed;
    }
    // Drawn only when the host keeps the bindings, has rows, and has their table.
    if (model->host.bindings_host_owned && model->hotkey_count > 0 && model->host.hotkey_rows)
        draw_assist_controls(model, theme);
    end_fitted_child("assist_tools_page", visible);
}

struct HeaderButton {
    const char* label;
    int view;
};

// The navigation buttons the header shows on this view, in order.
int header_buttons(const LauncherModel* model, HeaderButton* out) {
    // The dashboard shows Settings, then Mods, Assist Tools and Credits when each is offered: four
    // at most, matching the caller's array. View 7 shows none; any other view shows one Back.
    int n = 0;
    if (model->view == 0) {
        out[n++] = {"Settings", 1};
        if (model->mod_provider) out[n++] = {"Mods", 4};
        if (model->host.offers_assist_tools) out[n++] = {"Assist Tools", 5};
        if (model->host.credits_text && *model->host.credits_text) out[n++] = {"Credits", 6};
    } else if (model->view != 7) {
        // Back from 3 or 9 goes to view 8; from any other view it goes to the dashboard.
        out[n++] = {"< Back", (model->view == 3 || model->view == 9) ? 8 : 0};
    }
    return n;
}

// A navigation button is 110 wide, or as wide as its label needs.
float header_button_width(const char* label) {
    // For example, with 8 of frame padding, an 80-wide label gives 110, and a 130-wide label gives
    // 146.
    return std::max(110.0f, ImGui::CalcTextSize(tr(label)).x + 2.0f * ImGui::GetStyle().FramePadding.x);
}

void draw_header(LauncherModel* model, const LauncherTheme& theme) {
    const LauncherSharedTextures& tex = vog_shared_textures();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 start = ImGui::GetCursorPos();
    float font = ImGui::GetFontSize();
    const char* version = vog_version_text();
    const int view = model->view;
    // The title row at 1.55× scale plus one line; the version adds a further line.
    float header_h = 2.55f * font + style.ItemSpacing.y;
    if (version[0]) header_h += font + style.ItemSpacing.y;

    // The navigation on the right, measured first: the title gives way to it.
    HeaderButton buttons[4];
    const int n = header_buttons(model, buttons);
    // Views 3 and 8 add a 170-wide name button before the others.
    const bool name_button = view == 3 || view == 8;
    float nav_w = 0.0f;
    // Button widths plus 6 between them: two buttons of 110 and 120 take 236.
    for (int i = 0; i < n; ++i) nav_w += (i ? 6.0f : 0.0f) + header_button_width(buttons[i].label);
    if (name_button) nav_w += 170.0f + 6.0f;
    // The lobby shows its label instead of buttons, so only the label's width is kept clear.
    if (view == 7) nav_w = ImGui::CalcTextSize(tr("LOBBY")).x;
    const float right = ImGui::GetWindowContentRegionMax().x;

    if (tex.brand.texture) {
        float bw = 44.0f, bh = 33.0f;
        const LauncherConsoleProfile* p = model->profile;
        // A profile brand image is drawn 32 tall, keeping its aspect ratio, with the width capped
        // at 130. A 200 × 50 image becomes 128 × 32.
        if (p && p->brand_image && tex.brand.height > 0) {
            bh = 32.0f;
            bw = std::min(130.0f, float(tex.brand.width) * 32.0f / float(tex.brand.height));
        }
        ImGui::SetCursorPosY(start.y + (header_h - bh) / 2.0f);
        draw_texture_fit(tex.brand, bw, bh);
        ImGui::SameLine(0.0f, 12.0f);
        ImGui::SetCursorPosY(start.y);
    }
    const float title_x = ImGui::GetCursorPosX();
    // Beside the buttons while the title keeps room for a few characters of
    // its own; else the buttons go on a row below it and it has the width.
    float room = right - title_x - (nav_w > 0.0f ? nav_w + 12.0f : 0.0f);
    const bool stacked = nav_w > 0.0f && room < 8.0f * font;
    if (stacked) room = right - title_x;
    // At least one font size, so text is always given some width.
    room = std::max(room, font);
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.55f);
    draw_fitted_text(model->game_title ? model->game_title : "(null)", room);
    ImGui::SetWindowFontScale(1.0f);
    if (tex.wordmark.texture) {
        ImGui::Dummy(ImVec2(0, 2));
        draw_texture_fit(tex.wordmark, std::min(240.0f, room), 20);
    } else if (model->console_name && *model->console_name) {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(theme.text_muted));
        draw_fitted_text(model->console_name, room);
        ImGui::PopStyleColor();
    }
    if (version[0]) {
        char line[128];
        // tr returns the format string itself, so the translation must keep its %s.
        std::snprintf(line, sizeof line, tr("Version %s"), version);
        ImGui::PushStyleColor(ImGuiCol_Text, v4(theme.text_muted));
        draw_fitted_text(line, room);
        ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
    ImVec2 below = ImGui::GetCursorPos();

    // The navigation: on the title's row at the right, or on its own row.
    float x = stacked ? start.x : right - nav_w;
    float y = stacked ? below.y : start.y + 6.0f;
    int rows = 1;
    // Stacked buttons too many for one row go on to the next.
    auto room_for = [&](float w) {
        // Wraps only when stacked and when the row already holds a button, so a single wide button
        // never wraps onto an empty row. The 0.5 absorbs rounding.
        if (stacked && x > start.x && x + w > right + 0.5f) {
            x = start.x;
            y += 34.0f + style.ItemSpacing.y;
            ++rows;
        }
    };
    ImGui::SetCursorPos(ImVec2(x, y));
    if (view == 7) {
        ImGui::SetCursorPosY(y + (34.0f - font) / 2.0f);
        ImGui::TextColored(v4(theme.accent_text), "%s", tr("LOBBY"));
    }
    if (name_button) {
        room_for(170.0f);
        ImGui::SetCursorPos(ImVec2(x, y));
        draw_netplay_name_button(model, x);
        x += 170.0f + 6.0f;
    }
    for (int i = 0; i < n; ++i) {
        const float w = header_button_width(buttons[i].label);
        room_for(w);
        ImGui::SetCursorPos(ImVec2(x, y));
        x += w + 6.0f;
        if (view == 0) {
            // Mods apply to the chosen disc: without a valid one (or while a
            // job runs) the button stays, disabled, with the reason.
            const bool usable = buttons[i].view != 4 || vog_mod_can_edit(model);
            ImGui::BeginDisabled(!usable);
            if (launcher_button(tr(buttons[i].label), ImVec2(w, 34))) vog_model_set_view(model, buttons[i].view);
            ImGui::EndDisabled();
            if (!usable && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                launcher_tooltip(tr("Please select a valid game disc first."));
        } else {
            // Escape leaves the view as its Back button does, unless a dialog or
            // list is open over it (that one closes first, and alone) or the
            // controller page's auto map runs (Escape ends that, and only that).
            const bool back = launcher_button(tr(buttons[i].label), ImVec2(w, 34)) ||
                              (back_out_requested() && !controller_page_auto_map_shown(model));
            // Keyboard Escape and the Back button lead to the same view.
            if (back) vog_model_set_view(model, buttons[i].view);
        }
    }
    // The space below the title grows by each row the stacked buttons took.
    if (stacked && (n > 0 || name_button)) below.y += float(rows) * (34.0f + style.ItemSpacing.y);
    ImGui::SetCursorPos(below);
}

// A soft glow of three widening, faint rectangles under the left half, then a 2-high line fading
// from 0.9 to 0.15 alpha across the full width. The dummies reserve the space around it.
void draw_accent_rule(const LauncherTheme& theme) {
    ImGui::Dummy(ImVec2(0, 8));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    ImU32 left = u32(theme.accent_text, 0.9f), right = u32(theme.accent_text, 0.15f);
    const float grow[3] = {6.0f, 4.0f, 2.0f};
    const float alpha[3] = {1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 20.0f};
    for (int i = 0; i < 3; ++i)
        dl->AddRectFilled(ImVec2(p.x - grow[i], p.y - grow[i]), ImVec2(p.x + w / 2.0f + grow[i], p.y + 2.0f + grow[i]),
                          u32(theme.accent_text, alpha[i]), grow[i]);
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2.0f), left, right, right, left);
    ImGui::Dummy(ImVec2(w, 2.0f));
    ImGui::Dummy(ImVec2(0, 12));
}

// The footer's controls: the page's own (the skip box, Restore Defaults) at
// the left, QUIT GAME or NETPLAY and PLAY at the right, on one row while they
// fit beside each other, else each on a row of its own, as wide as the
// window lets it be.
struct FooterLayout {
    float left_w = 0.0f, left_h = 0.0f;  // the page's own control, when it has one
    float second_w = 0.0f;               // QUIT GAME or NETPLAY, when shown
    float play_w = 210.0f;
    bool stacked = false;
    float height = 92.0f;  // the rule, the rows and the space around them
};

// The 1.5 is the height of the rule draw_launcher_footer draws; kFooterTop is where a single-row
// footer's controls begin below it.
constexpr float kFooterButtonH = 46.0f, kFooterGap = 12.0f, kFooterTop = 1.5f + 22.25f;

const char* footer_second_button(const LauncherModel* model) {
    // QUIT GAME in resume mode takes precedence; NETPLAY appears only on views 0..2, and only when
    // it is available.
    if (model->host.resume_mode) return "QUIT GAME";
    if (model->netplay_available && model->view <= 2) return "NETPLAY";
    return nullptr;
}

// The page's own control exists only on the dashboard (the skip box) and on settings that have
// defaults (Restore Defaults). The row is stacked when the controls and their gaps exceed width.
FooterLayout footer_layout(const LauncherModel* model, float width) {
    FooterLayout f;
    const ImGuiStyle& style = ImGui::GetStyle();
    if (model->view == 0) {
        f.left_w = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(tr("Skip launcher on boot")).x;
        f.left_h = ImGui::GetFrameHeight();
    } else if (model->view == 1 && vog_settings_has_defaults(model)) {
        f.left_w = 150.0f;
        f.left_h = 34.0f;
    }
    if (footer_second_button(model)) f.second_w = 170.0f;
    const float row = (f.left_w > 0 ? f.left_w + kFooterGap : 0.0f) + (f.second_w > 0 ? f.second_w + kFooterGap : 0.0f) +
                      f.play_w;
    // For example, a skip box 200 wide, a second button and PLAY need 200+12+170+12+210 = 604. At
    // 700 they share one row of height 92; at 500 they stack.
    if (row <= width) return f;
    f.stacked = true;
    f.left_w = std::min(f.left_w, width);
    f.second_w = std::min(f.second_w, width);
    f.play_w = std::min(f.play_w, width);
    // Stacked, the height is the rule and a gap, each present row plus a gap, and PLAY plus a gap.
    // With all three and a 20-high box, that is 1.5+12+32+58+58 = 161.5.
    f.height = 1.5f + kFooterGap + (f.left_h > 0 ? f.left_h + kFooterGap : 0.0f) +
               (f.second_w > 0 ? kFooterButtonH + kFooterGap : 0.0f) + kFooterButtonH + kFooterGap;
    return f;
}

void draw_body(LauncherModel* model, const LauncherTheme& theme, float logical_width) {
    const FooterLayout footer = footer_layout(model, ImGui::GetContentRegionAvail().x);
    // The body keeps at least 80 even when the footer claims more than the space left.
    float h = std::max(ImGui::GetContentRegionAvail().y - footer.height, 80.0f);
    begin_transparent_child("body", false, 0, ImVec2(0, h));
    switch (model->view) {
        case 0: draw_dashboard(model, theme, int(logical_width)); break;
        case 1: draw_settings_page(model, theme); break;
        case 2:
            // The controller page draws only when the profile has a section named
            // controller_config; otherwise the body stays empty.
            if (model->profile)
                if (const LauncherSection* s = find_section(model->profile->controller_sections, "controller_config", model))
                    s->draw(model, theme);
            break;
        case 4: draw_mods_view(model, theme); break;
        case 5: draw_assist_view(model, theme); break;
        case 6: draw_credits_view(model, theme); break;
        // Every other view, the netplay ones among them, goes to draw_netplay_view.
        default: draw_netplay_view(model, theme); break;
    }
    end_transparent_child();
}

// The first reason PLAY is refused, for its tooltip.
void play_refusal(LauncherModel* model, char* out, size_t size) {
    // The checks run in order and the first match writes the reason, so a missing BIOS is reported
    // before any file problem.
    const char* noun = vog_file_noun(model);
    const char* bios_noun = model->host.bios_noun && *model->host.bios_noun ? model->host.bios_noun : "BIOS";
    const bool disc = model->profile && model->profile->disc_media;
    if (model->host.bios_noun && *model->host.bios_noun && vog_bios_is_missing(model)) {
        std::snprintf(out, size, tr("Select the %s first"), bios_noun);
    } else if (vog_bios_is_required(model) && !model->bios_ok) {
        std::snprintf(out, size, "%s", tr("Select a valid BIOS first (or Use OpenBIOS when this build allows it)."));
    } else if (!model->file.selected || std::strcmp(model->file.size_text, "--") == 0) {
        std::snprintf(out, size, tr("Select a valid %s first"), noun);
    } else if (disc && (model->disc_verdict == 0 || model->disc_verdict == 3)) {
        std::snprintf(out, size, tr("Select a verified %s first"), noun);
    } else if (model->job_running) {
        std::snprintf(out, size, "%s", tr("Wait for the current setup job to finish"));
    } else if (model->file.message[0]) {
        char status[64];
        vog_file_status_line(model, status, sizeof status);
        // The status line and the file's own message, on two lines.
        cyc_utf8_format(out, size, "%s\n%s", status, model->file.message);
    } else {
        std::snprintf(out, size, tr("Select a valid %s first"), noun);
    }
}

// Runs in order: the BIOS prompt, then ROM preparation, then the commit job or the launch checks.
// exit_action becomes 1 only when the last of these agrees.
void press_play(LauncherModel* model) {
    if (vog_bios_blocks_play(model)) {
        vog_bios_open_prompt(model);
        return;
    }
    if (!vog_patch_prepare_rom(model)) {
        // A failed preparation with patching on opens view 4, where the patch can be dealt with.
        if (model->host.offers_rom_patch && model->settings.patch_enabled) vog_model_set_view(model, 4);
        return;
    }
    // The loop's commit job decides (and may start the game later, when its
    // worker succeeds); without a job object the launch checks decide.
    bool go = g_mod_commit_job ? mod_commit_press_play(g_mod_commit_job, model) : check_launch_preconditions(model);
    if (go) model->exit_action = 1;
}

}  // namespace

void draw_launcher_footer(LauncherModel* model, const LauncherTheme& theme) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    ImU32 left = u32(theme.border, 0.2f), right = u32(theme.accent_text, 0.7f);
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), left, right, right, left);
    const float x0 = ImGui::GetCursorPosX();
    const float right_edge = x0 + w;
    const int view = model->view;
    // Netplay views get the rule, then the netplay footer in place of these controls.
    if (view == 7 || view == 3) {
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + kFooterTop);
        draw_netplay_footer(model, theme);
        return;
    }
    const FooterLayout f = footer_layout(model, w);
    // The row the next control takes: the one row, or a row of its own.
    float y = ImGui::GetCursorPosY() + (f.stacked ? 1.5f + kFooterGap : kFooterTop);
    auto next_row = [&](float h) {
        if (f.stacked) y += h + kFooterGap;
    };
    if (view == 0) {
        // On a single row the checkbox is centred on the 46-high buttons; stacked, it sits at the
        // top of its own row.
        ImGui::SetCursorPos(ImVec2(x0, f.stacked ? y : y + (kFooterButtonH - ImGui::GetFrameHeight()) / 2.0f));
        bool skip = model->settings.skip_launcher != 0;
        // A label too long for the row is cut with a mark; the box keeps its id.
        const char* label = tr("Skip launcher on boot");
        const float room = f.left_w - ImGui::GetFrameHeight() - ImGui::GetStyle().ItemInnerSpacing.x;
        // The "###" id stays the same however the label is cut, so the checkbox keeps its state.
        const std::string shown = ellipsize_right(label, room) + "###skip_launcher";
        if (launcher_checkbox(shown.c_str(), &skip)) vog_settings_toggle_skip_launcher(model);
        next_row(f.left_h);
    } else if (f.left_w > 0.0f) {
        ImGui::SetCursorPos(ImVec2(x0, f.stacked ? y : y + 6.0f));
        const std::string shown = ellipsize_right(tr("Restore Defaults"), f.left_w - 2.0f * ImGui::GetStyle().FramePadding.x) +
                                  "###restore_defaults";
        if (launcher_button(shown.c_str(), ImVec2(f.left_w, 34))) vog_settings_request_restore_defaults(model);
        next_row(f.left_h);
    }
    // Backspace, Start or the right face button moves focus to PLAY, and shows
    // it; Start on a focused PLAY presses it. Backspace and Start over open
    // lists close them on the way (Start then presses nothing); the right face
    // button that closes an open list does only that.
    const bool free = press_reaches_caller();
    const bool over_lists = !free && press_reaches_caller(true);
    const bool start = (free || over_lists) && vog_gamepad_button_pressed(SDL_CONTROLLER_BUTTON_START);
    const bool focus_play = start || (free && vog_gamepad_button_pressed(SDL_CONTROLLER_BUTTON_B)) ||
                            ((free || over_lists) && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false));
    if (const char* second = footer_second_button(model)) {
        // Stacked, it sits flush right on its own row; on one row it sits left of PLAY with a gap
        // between them.
        const float x = f.stacked ? right_edge - f.second_w : right_edge - (f.play_w + kFooterGap + f.second_w);
        ImGui::SetCursorPos(ImVec2(x, y));
        if (draw_footer_button(model->host.resume_mode ? "##quit_game" : "##netplay", second, true, false,
                               ImVec2(f.second_w, kFooterButtonH))) {
            if (model->host.resume_mode)
                model->exit_action = 2;
            else
                vog_model_set_view(model, 8);
        }
        next_row(kFooterButtonH);
    }
    // View 8 has no PLAY.
    if (view == 8) return;
    ImGui::SetCursorPos(ImVec2(right_edge - f.play_w, y));
    // PLAY is also enabled when the BIOS blocks play, so pressing it opens the BIOS prompt through
    // press_play.
    const bool ready = vog_file_ready_to_play(model) || vog_bios_blocks_play(model);
    // Focus moves only to an enabled PLAY, and any open lists are closed first.
    if (focus_play && ready) {
        close_open_lists();
        ImGui::SetKeyboardFocusHere();
        imgui_compat_keep_nav_cursor_visible();
    }
    bool clicked = draw_footer_button("##play", model->host.resume_mode ? "RESUME" : "PLAY", ready, true,
                                      ImVec2(f.play_w, kFooterButtonH));
    // Start presses a focused PLAY only when it was not closing open lists.
    if (start && !over_lists && ready && ImGui::IsItemFocused()) clicked = true;
    if (clicked) press_play(model);
    if (!ready && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        // Room for the status line and the file message that play_refusal joins.
        char reason[1400];
        play_refusal(model, reason, sizeof reason);
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        ImGui::TextUnformatted(reason);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
        // Clicking a disabled PLAY while the host has build features sets setup_required.
        if (model->host.build_features && ImGui::IsMouseClicked(0)) model->setup_required = true;
    }
}

void draw_frame_dialogs(LauncherModel* model, const LauncherTheme& theme) {
    // Each dialog checks its own flag, so all are called on every frame. A later one drawn while
    // an earlier modal is open stacks above it.
    draw_setup_wizard_modal(model, theme);
    draw_bios_dialog(model, theme, true);
    draw_bios_dialog(model, theme, false);
    draw_fmv_dialog(model, theme, true);
    draw_fmv_dialog(model, theme, false);
    draw_builtin_browser_modal(theme);
    draw_skip_dialog(model);
    draw_netplay_dialogs(model, theme);
    draw_restore_dialog(model);
}

// Null until the first frame, and again after launcher_forget_nav_origin.
ImGuiWindow* launcher_nav_origin() { return g_nav_origin; }
void launcher_forget_nav_origin() { g_nav_origin = nullptr; }

void draw_launcher_frame(LauncherModel* model, const LauncherTheme& theme, float logical_width) {
    keep_popups_inside();  // the window may have shrunk under an open dialog
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    draw_backdrop(vp->Pos, vp->Size);
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // The launcher window is transparent, so the backdrop drawn just before shows through.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleColor();
    // The empty region arrow-key moves are measured from (see the backend):
    // a dot at the window's corner, drawn first, with the layout cursor put
    // back.
    const ImVec2 top = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(0, 0));
    begin_transparent_child("##nav_origin", false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMouseInputs,
                            ImVec2(1, 1));
    // Recorded on every frame, because the child window can be recreated.
    g_nav_origin = ImGui::GetCurrentWindow();
    end_transparent_child();
    // The cursor is put back, so the 1 × 1 child takes no room from the header.
    ImGui::SetCursorPos(top);
    draw_header(model, theme);
    draw_accent_rule(theme);
    // The body's height is reduced by the footer's layout, so the footer drawn next always fits
    // below it.
    draw_body(model, theme, logical_width);
    draw_launcher_footer(model, theme);
    draw_frame_dialogs(model, theme);
    ImGui::End();
}
