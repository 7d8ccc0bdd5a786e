// The dashboard's game panel: cover, verdict, details, the file picker button
// with its built-in fallback, BIOS notice, MSU-1 offer and save row; for disc
// consoles the cover gallery and the disc verdict panel.
#include "launcher/sections/launcher_game_panel.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/env_switch.h"
#include "ui/imgui_compat.h"
#include "launcher/model/bios_check.h"
#include "launcher/model/disc_sets.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/rom_patch.h"
#include "launcher/mods/save_page.h"
#include "launcher/sections/launcher_cover_gallery.h"
#include "launcher/sections/launcher_pages.h"
#include "launcher/sections/launcher_sections.h"
#include "launcher/toolkit/launcher_game_files.h"
#include "launcher/toolkit/launcher_images.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"

namespace fs = std::filesystem;

namespace {

ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
const char* tr(const char* s) { return vog_translate(s); }

// Textures loaded for one disc serial and kept across frames; key is that serial, and index is the
// picture shown, taken modulo the count when it is used.
struct CoverGallery {
    std::string key;
    std::vector<LauncherTexture> textures;
    size_t index = 0;
};
// The single gallery cache, owning its textures; only draw_gallery_cover and
// vog_cover_gallery_clear replace it, and both free its textures first.
CoverGallery g_gallery;

bool builtin_picker_forced() { return cyc_switch_on(CYC_SWITCH_BUILTIN_PICKER); }


// The host's cover folder, else "artwork" in the current folder.
std::string cover_folder(const LauncherModel* model) {
    // A relative folder is made absolute against the current folder; if that fails, the path is
    // used as given, and it is normalized either way.
    const char* folder = model->panel_path && *model->panel_path ? model->panel_path : "artwork";
    std::error_code ec;
    fs::path p = fs::absolute(folder, ec);
    return (ec ? fs::path(folder) : p).lexically_normal().string();
}

// Reloads only when the serial changes: old textures are freed, the index resets to 0, and images
// load in gallery order while their total pixel count stays at or below 33554432. An image that
// would pass the limit is freed and skipped, while later smaller ones may still fit; two 4096x4096
// pictures fill it exactly.
void draw_gallery_cover(LauncherModel* model, const LauncherTheme& theme, float w, float h) {
    const char* serial = model->disc.serial;
    if (g_gallery.key != serial) {
        for (LauncherTexture& t : g_gallery.textures) vog_delete_texture(&t);
        g_gallery = CoverGallery{};
        g_gallery.key = serial;
        long long pixels = 0;
        for (const std::string& path : scan_cover_gallery(cover_folder(model), serial)) {
            LauncherTexture t = vog_load_image_texture(path.c_str());
            if (!t.texture) continue;
            if (pixels + (long long)t.width * t.height > 33554432LL) {
                vog_delete_texture(&t);
                continue;
            }
            pixels += (long long)t.width * t.height;
            g_gallery.textures.push_back(t);
        }
    }
    const LauncherTexture& cover = vog_shared_textures().cover;
    // With no gallery pictures and no shared cover texture, the notice is drawn and the function
    // returns before any sizing divides by picture dimensions.
    if (g_gallery.textures.empty() && !cover.texture) {
        draw_cover_art(cover, h, w);
        ImGui::TextWrapped("%s", tr("No readable cover images in this folder."));
        return;
    }
    const size_t count = g_gallery.textures.size();
    // Taking the index modulo count keeps it inside the list; with no gallery pictures, the shared
    // cover is shown instead.
    const LauncherTexture& pic = count ? g_gallery.textures[g_gallery.index % count] : cover;
    // Room for the arrow buttons (frame height plus 4 pixels on each side) is reserved only when
    // there is more than one picture, and room never drops below 1.
    const float arrow = count > 1 ? ImGui::GetFrameHeight() + 4.0f : 0.0f;
    const float room = std::max(1.0f, w - 2.0f * arrow);
    // Fits the picture inside room by h while keeping its aspect ratio; a 400x600 picture with
    // room 300 and h 300 gets s = min(0.75, 0.5) = 0.5 and is drawn at 200x300.
    const float s = std::min(room / float(pic.width), h / float(pic.height));
    const ImVec2 size(float(pic.width) * s, float(pic.height) * s);
    const ImVec2 top = ImGui::GetCursorPos();
    if (count > 1) {
        ImGui::SetCursorPos(ImVec2(top.x, top.y + h / 2.0f));
        // Adding count - 1 before the modulo steps back without unsigned underflow, so index 0
        // wraps to the last picture.
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left)) g_gallery.index = (g_gallery.index + count - 1) % count;
        ImGui::SetCursorPos(ImVec2(top.x + w - ImGui::GetFrameHeight(), top.y + h / 2.0f));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right)) g_gallery.index = (g_gallery.index + 1) % count;
    }
    // The arrows were placed at half height, so the cursor returns to the top row and centres the
    // image horizontally.
    ImGui::SetCursorPos(ImVec2(top.x + (w - size.x) / 2.0f, top.y));
    ImVec2 p = ImGui::GetCursorScreenPos();
    // The invisible button gives the image's rectangle its click and hover; the image itself is
    // drawn onto that rectangle through the draw list.
    if (ImGui::InvisibleButton("##enlarge_cover", size)) ImGui::OpenPopup("Cover gallery");
    if (ImGui::IsItemHovered()) launcher_tooltip(tr("Click to enlarge"));
    ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(pic.texture)), p,
                                         ImVec2(p.x + size.x, p.y + size.y));
    // The counter is 1-based, so the first of three pictures shows "1 / 3".
    if (count > 1) ImGui::Text("%u / %u", unsigned(g_gallery.index % count + 1), unsigned(count));
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The enlarged view takes 80% of the display's width and 85% of its height when it first
    // appears.
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.8f, display.y * 0.85f), ImGuiCond_Appearing);
    bool open = true;
    if (ImGui::BeginPopupModal("Cover gallery", &open, ImGuiWindowFlags_NoSavedSettings)) {
        ImVec2 avail = ImGui::GetContentRegionAvail();
        // One frame row is kept below the image for the Close button.
        avail.y -= ImGui::GetFrameHeightWithSpacing();
        float k = std::min(avail.x / float(pic.width), avail.y / float(pic.height));
        ImVec2 big(float(pic.width) * k, float(pic.height) * k);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail.x - big.x) / 2.0f);
        ImVec2 q = ImGui::GetCursorScreenPos();
        ImGui::InvisibleButton("##large_cover", big);
        ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(pic.texture)), q,
                                             ImVec2(q.x + big.x, q.y + big.y));
        if (launcher_button(tr("Close")) || back_out_requested(true)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    (void)theme;
}

}  // namespace

// Frees every gallery texture and resets the cache, so the next draw rescans even for the same
// serial.
void vog_cover_gallery_clear() {
    for (LauncherTexture& t : g_gallery.textures) vog_delete_texture(&t);
    g_gallery = CoverGallery{};
}

// Verdict 1 means verified, 2 verified with warnings, 3 failed, and any other value not
// recognized; with no file selected the panel reads "No disc selected" whatever the verdict.
void draw_disc_verdict_panel(LauncherModel* model, const LauncherTheme& theme, float width) {
    const LauncherSharedTextures& tex = vog_shared_textures();
    const bool selected = model->file.selected;
    const char* text = "No disc selected";
    LauncherColor colour = theme.text_muted;
    const LauncherTexture* pic = &tex.verdict_none;
    if (selected) {
        switch (model->disc_verdict) {
            case 1: text = "Disc verified"; colour = theme.ok; pic = &tex.verdict_ok; break;
            case 2: text = "Disc verified (warnings)"; colour = theme.warn; pic = &tex.verdict_warn; break;
            case 3: text = "Disc verification failed"; colour = {0.945f, 0.322f, 0.322f, 1.0f}; pic = &tex.verdict_bad; break;
            default: text = "Disc not recognized"; colour = theme.warn; pic = &tex.verdict_none; break;
        }
    }
    const float ih = 1.35f * ImGui::GetFontSize();
    // The icon is 1.35 font heights tall; its width keeps the texture's aspect ratio, or equals
    // the height when there is no usable texture.
    const float iw = (pic->texture && pic->height > 0) ? ih * float(pic->width) / float(pic->height) : ih;
    const float line = iw + 6.0f + ImGui::CalcTextSize(tr(text)).x;
    // Centres the icon, a 6-pixel gap and the text as one line; when that line is wider than the
    // panel, no offset is added.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - line) / 2.0f));
    if (pic->texture) {
        ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(pic->texture)), p,
                                             ImVec2(p.x + iw, p.y + ih));
        ImGui::Dummy(ImVec2(iw, ih));
    } else if (selected) {
        draw_verdict_icon(model->disc_verdict == 1, theme);
    } else {
        ImGui::Dummy(ImVec2(iw, ih));
    }
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextColored(v4(colour), "%s", tr(text));
    ImGui::Dummy(ImVec2(0, 8));
    const int discs = vog_disc_count(model);
    // The disc combo appears only with more than one disc and when the host does not hide it; a
    // negative current index leaves the preview empty.
    if (discs > 1 && !model->host.hides_disc_selection) {
        ImGui::TextColored(v4(theme.text_muted), "%s", tr("Disc Selection"));
        ImGui::Dummy(ImVec2(0, 4));
        const int current = vog_disc_current_index(model);
        launcher_item_width(width);
        if (launcher_begin_combo("##disc_selection", current >= 0 ? vog_disc_label(model, current) : "")) {
            for (int i = 0; i < discs; ++i) {
                bool is_current = i == current;
                if (ImGui::Selectable(vog_disc_label(model, i), is_current)) vog_disc_select(model, i);
                if (is_current) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
        ImGui::Dummy(ImVec2(0, 10));
    }
    const char* dash = "\xE2\x80\x94";
    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp)) {
        // The key column is at least 96 pixels wide, or the translated "ISO header" plus 18 if
        // that is wider.
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                                std::max(96.0f, ImGui::CalcTextSize(tr("ISO header")).x + 18.0f));
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
        // With nothing selected, all four rows show a dash.
        if (!selected) {
            for (const char* k : {"Serial", "Region", "ISO header", "SBI File"}) draw_check_row(k, dash, theme, false, false);
        } else {
            const bool serial = model->disc.serial[0] != '\0';
            const bool region = model->disc.region[0] != '\0';
            draw_check_row("Serial", serial ? model->disc.serial : dash, theme, true, serial);
            draw_check_row("Region", region ? model->disc.region : dash, theme, true, region);
            const bool header_ok = model->disc.iso_header_ok != 0;
            draw_check_row("ISO header", header_ok ? "OK" : "Mismatch", theme, true, header_ok);
            const int sbi = model->disc.sbi_state;
            // sbi_state 2 reads "OK", 1 "Missing" and 0 "N/A"; the fourth argument is true
            // whenever the state is nonzero, the fifth only for 2.
            draw_check_row("SBI File", sbi == 2 ? "OK" : sbi == 1 ? "Missing" : "N/A", theme, sbi != 0, sbi == 2);
            const bool warning = model->disc.track_warning[0] != '\0';
            // The Tracks row appears only with netplay available and either counted tracks or a
            // warning; a count of 0 shows a dash.
            if (model->netplay_available && (model->disc.track_count > 0 || warning)) {
                char tracks[16];
                std::snprintf(tracks, sizeof tracks, "%d", model->disc.track_count);
                draw_check_row("Tracks", model->disc.track_count > 0 ? tracks : dash, theme, true,
                               model->disc.tracks_ok != 0);
            }
        }
        ImGui::EndTable();
    }
    // The track warning paragraph appears only for a selected disc with netplay available, a
    // warning text and tracks_ok false.
    if (selected && model->netplay_available && model->disc.track_warning[0] && !model->disc.tracks_ok) {
        ImGui::Dummy(ImVec2(0, 4));
        launcher_push_wrap_width(width);
        ImGui::TextColored(v4(theme.warn), "%s", model->disc.track_warning);
        ImGui::PopTextWrapPos();
    }
}

// Sums fixed heights for what the panel draws besides the cover, and must stay in step with the
// sections draw_game_panel adds. For example, a disc game with several discs and a battery save
// reserves 372 + 62 + 96 = 530.
float game_panel_reserved_height(const LauncherModel* model, bool builtin_line) {
    const bool disc = model->profile && model->profile->disc_media;
    float reserved = disc ? 372.0f : 198.0f;
    if (vog_disc_count(model) > 1) reserved += 62.0f;
    if (model->host.sram_path && *model->host.sram_path) reserved += 96.0f;
    if ((model->host.password_text_path && *model->host.password_text_path) ||
        (model->host.password_record_path && *model->host.password_record_path))
        reserved += 96.0f;
    if (model->host.bios_noun && *model->host.bios_noun && vog_bios_is_missing(model)) reserved += 110.0f;
    if (model->msu1_offer && !model->msu1_declined) reserved += 198.0f;
    if (builtin_line) reserved += 84.0f;
    return reserved;
}

// Uses the shared game_panel_fill_height setting to choose between filling the column and fitting
// the content.
void page_game(LauncherModel* model, const LauncherTheme& theme) {
    draw_game_panel(model, theme, game_panel_fill_height);
}

void draw_game_panel(LauncherModel* model, const LauncherTheme& theme, bool fill_height) {
    const bool disc = model->profile && model->profile->disc_media;
    const char* noun = vog_file_noun(model);
    const bool bios_missing = model->host.bios_noun && *model->host.bios_noun && vog_bios_is_missing(model);
    const bool msu1 = model->msu1_offer && !model->msu1_declined;
    // The built-in fallback line appears when the desktop picker failed or is unavailable, and
    // never while the built-in picker switch is on.
    const bool builtin_line =
        !builtin_picker_forced() && (native_picker_failed || !native_picker_available());
    const bool battery = model->host.sram_path && *model->host.sram_path;
    const bool password = (model->host.password_text_path && *model->host.password_text_path) ||
                          (model->host.password_record_path && *model->host.password_record_path);
    const int discs = vog_disc_count(model);

    // The panel fills its column in the wide dashboard without a save
    // section; elsewhere it is as high as its content, so what follows it
    // stays in view.
    const bool visible = fill_height ? imgui_compat_begin_child("game", ImVec2(0, 0), true, launcher_child_flags(0))
                                     : begin_fitted_child("game", 0.0f, true, 0);
    // Closes whichever child was opened and must run on every exit, including when the child is
    // not visible.
    auto end_panel = [&] {
        if (fill_height)
            ImGui::EndChild();
        else
            end_fitted_child("game", visible);
    };
    if (!visible) {
        end_panel();
        return;
    }
    const float W = ImGui::GetContentRegionAvail().x;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The cover gets what is left of dashboard_height after window padding and the reserved
    // sections. With 700, padding 8 and a plain cartridge game, that is 700 - 16 - 198 = 486,
    // which the cap below cuts to 368.
    float cover_h = dashboard_height - 2.0f * style.WindowPadding.y - game_panel_reserved_height(model, builtin_line);
    // The host's warning (an SBI pairing problem) is wrapped to the panel.
    const char* warning = model->disc_message;
    if (warning[0]) cover_h -= ImGui::CalcTextSize(warning, nullptr, false, W).y + style.ItemSpacing.y;
    // The file message exists only for non-disc games; its wrapped height plus 40 pixels for the
    // gaps and the copy button comes off the cover.
    const bool has_message = !disc && model->file.message[0];
    if (has_message) cover_h -= ImGui::CalcTextSize(model->file.message, nullptr, false, W).y + 40.0f;
    cover_h = std::min(cover_h, 368.0f);
    // Below 96 pixels the cover is skipped entirely rather than drawn too small.
    if (cover_h >= 96.0f) {
        if (disc)
            draw_gallery_cover(model, theme, W, cover_h);
        else
            draw_cover_art(vog_shared_textures().cover, cover_h, W);
        ImGui::Spacing();
    }

    if (disc) {
        draw_disc_verdict_panel(model, theme, W);
        ImGui::Spacing();
    } else {
        const bool verified = vog_file_is_verified(model);
        char status[64];
        vog_file_status_line(model, status, sizeof status);
        // The centred width is the icon, taken as one font size, plus a 6-pixel gap and the status
        // text.
        const float line = ImGui::GetFontSize() + 6.0f + ImGui::CalcTextSize(status).x;
        const float left = ImGui::GetCursorPosX();
        ImGui::SetCursorPosX(left + std::max(0.0f, (W - line) / 2.0f));
        draw_verdict_icon(verified, theme);
        ImGui::SameLine(0.0f, 6.0f);
        // A panel too narrow for the verdict wraps it between words.
        ImGui::PushTextWrapPos(left + W);
        ImGui::TextColored(v4(verified ? theme.ok : theme.warn), "%s", status);
        ImGui::PopTextWrapPos();
        if (has_message) {
            ImGui::Dummy(ImVec2(0, 2));
            launcher_push_wrap_width(W);
            ImGui::TextColored(v4(theme.text_muted), "%s", model->file.message);
            ImGui::PopTextWrapPos();
            ImGui::Dummy(ImVec2(0, 2));  // the button apart from the paragraph, as the paragraph from the verdict
            if (ImGui::SmallButton(tr("Copy details"))) {
                char report[4096 + 2048];  // the path whole, then the checksums and the message
                vog_file_report(model, report, sizeof report);
                SDL_SetClipboardText(report);
            }
            if (ImGui::IsItemHovered()) launcher_tooltip(tr("Copy this file's checksums and the required ROM"));
        }
        ImGui::Spacing();
    }
    if (ImGui::BeginTable("meta", 2)) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        if (!disc && model->region && *model->region) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextColored(v4(theme.text_muted), "%s", tr("Region"));
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(model->region);
        }
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextColored(v4(theme.text_muted), "%s", tr("File"));
        ImGui::TableSetColumnIndex(1);
        // A long name keeps its start and its extension; hovering shows it whole.
        draw_fitted_text(model->file.file_name[0] ? model->file.file_name : "(none)",
                         ImGui::GetContentRegionAvail().x, LauncherCut::Middle);
        ImGui::EndTable();
    }

    ImGui::Spacing();
    // raw holds pointers into patterns, so patterns must outlive every picker call that receives
    // raw.data(); both live until the end of the function.
    std::vector<std::string> patterns;
    const char* label = nullptr;
    game_filters(model, &patterns, &label);
    std::vector<const char*> raw;
    for (const std::string& p : patterns) raw.push_back(p.c_str());
    const bool sbi = model->host.sbi_pair != nullptr;
    // A number is shown only with several discs, so a two-disc game gets labels such as "Browse
    // For Disc 2 / SBI", where the noun comes from vog_file_noun.
    const int number = discs > 1 ? vog_disc_number(model, vog_disc_current_index(model)) : 0;
    char button[48];
    if (number > 0)
        std::snprintf(button, sizeof button, "%s %s %d%s", tr("Browse For"), noun, number, sbi ? " / SBI" : "");
    else
        std::snprintf(button, sizeof button, "%s %s%s", tr("Browse For"), noun, sbi ? " / SBI" : "");
    // A fixed game file replaces the browse button with a note, so the choice cannot change during
    // the session.
    if (model->fixed_game_file) {
        launcher_push_wrap_width(W);
        ImGui::TextUnformatted(
            tr("This disc was chosen before the game started. To change it, quit and start again."));
        ImGui::PopTextWrapPos();
    } else if (launcher_button(button, ImVec2(W, 34))) {
        char title[64];
        // A numbered title leaves out the " / SBI" suffix that the button shows.
        if (number > 0)
            std::snprintf(title, sizeof title, "Select %s %d", noun, number);
        else
            std::snprintf(title, sizeof title, "Select %s%s", noun, sbi ? " / SBI" : "");
        request_rom_picker(model, title, raw.data(), int(raw.size()), label, false);
    }
    if (builtin_line) {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(theme.text_muted));
        ImGui::TextWrapped("%s", tr(native_picker_failed ? "The desktop file picker could not run."
                                                         : "No desktop file picker (zenity/kdialog) found."));
        ImGui::PopStyleColor();
        char fallback[64];
        std::snprintf(fallback, sizeof fallback, "%s %s (built-in)", tr("Browse For"), noun);
        if (launcher_button(fallback, ImVec2(W, 28))) {
            char title[64];
            std::snprintf(title, sizeof title, "Select %s", noun);
            LauncherPickerRequest r;
            build_game_file_request(&r, model, title, raw.data(), int(raw.size()), label, false);
            // The callback keeps the model pointer and identifies the chosen file only when a path
            // is given; a null path leaves the model as it is.
            r.on_done = [model](const char* path) {
                if (path) vog_file_identify(model, path);
            };
            open_builtin_browser(model, std::move(r));
        }
    }
    // The BIOS notice names the host's BIOS noun and adds the host's bios_message only when it is
    // non-empty.
    if (bios_missing) {
        ImGui::Spacing();
        launcher_push_wrap_width(W);
        ImGui::TextColored(v4(theme.warn), "%s %s", model->host.bios_noun, tr("required"));
        if (model->bios_message[0]) ImGui::TextColored(v4(theme.text_muted), "%s", model->bios_message);
        ImGui::TextColored(v4(theme.text_muted), "%s", tr("Select it in Settings > System."));
        ImGui::PopTextWrapPos();
    }
    // The host's warning text is passed through translation as a key before it is drawn.
    if (warning[0]) {
        launcher_push_wrap_width(W);
        ImGui::TextColored(v4(theme.warn), "%s", tr(warning));
        ImGui::PopTextWrapPos();
    }
    if (msu1) {
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_ChildBg, v4(theme.card));
        ImGui::PushStyleColor(ImGuiCol_Border, v4(theme.warn));
        // The MSU-1 offer sits in a fitted child with the card background and a warning border;
        // both colours are popped after the child ends, so they apply to its frame.
        const bool offer_visible = begin_fitted_child("msu1_patch_block", W, true, 0);
        ImGui::TextColored(v4(theme.warn), "%s", tr("MSU-1 patch available"));
        const char* hint = model->host.msu1_music_hint;
        ImGui::PushStyleColor(ImGuiCol_Text, v4(theme.text_muted));
        ImGui::TextWrapped("%s", hint && *hint ? hint
                                               : tr("An MSU-1 patch exists for this game. Patch a copy beside your "
                                                    "ROM (the original is never modified)?"));
        ImGui::PopStyleColor();
        ImGui::Spacing();
        const float bw = ImGui::GetContentRegionAvail().x;
        if (launcher_button(tr("Patch ROM"), ImVec2(bw, 32))) vog_patch_apply_msu1(model);
        ImGui::Dummy(ImVec2(0, theme.spacing_xs));
        if (launcher_button(tr("Skip (Play Unpatched)"), ImVec2(bw, 32))) vog_patch_skip_msu1(model);
        end_fitted_child("msu1_patch_block", offer_visible);
        ImGui::PopStyleColor(2);
    }
    // The save row follows a separator whenever the host gives a battery save path or either
    // password path.
    if (battery || password) {
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_Separator, v4(theme.border));
        ImGui::Separator();
        ImGui::PopStyleColor();
        ImGui::Spacing();
        draw_save_row(model, theme);
    }
    end_panel();
}
