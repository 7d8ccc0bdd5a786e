// The "First-run setup" modal (toolchain screen, then BIOS, game file or disc
// set and the generate step) and the "Setup progress" modal shown while a
// background job runs. Everything they show and change lives in the model;
// the job operations decide, these screens only present.
#include "launcher/shell/launcher_setup_wizard.h"

#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/imgui_compat.h"
#include "launcher/model/bios_check.h"
#include "launcher/model/disc_sets.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/readiness.h"
#include "launcher/sections/launcher_game_panel.h"
#include "launcher/sections/launcher_settings_pages.h"
#include "launcher/toolkit/launcher_game_files.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "runtime/files/utf8_cut.h"

namespace {

// Both popup names are the IDs that OpenPopup, IsPopupOpen and BeginPopupModal must share.
// Changing only one use breaks the reopen checks in the two modal functions.
const char kWizardPopup[] = "First-run setup";
const char kProgressPopup[] = "Setup progress";
// kEllipsis is appended by fit_status_text to mark a cut status line. kDash fills in for an
// unknown installed or latest toolchain version.
const char kEllipsis[] = "\xE2\x80\xA6";
const char kDash[] = "\xE2\x80\x94";
const char kToolchainRepo[] = "https://github.com/Harrowgate/tessial-toolchains";
const char kToolchainReleases[] = "https://github.com/Harrowgate/tessial-toolchains/releases";
const char kDumperPage[] = "https://github.com/superg/redumper";

// Every visible string goes through vog_translate. Translated format strings must keep their %s
// and %d placeholders in the same order, because snprintf or ImGui fills them after translation.
const char* tr(const char* s) { return vog_translate(s); }
ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Falls back to a generic phrase when the host title is null or empty, so the %s in callers'
// format strings always gets a real string.
const char* game_title(const LauncherModel* m) {
    return m->host.title && *m->host.title ? m->host.title : "this game";
}
bool nonempty(const char* s) { return s && *s; }
bool disc_profile(const LauncherModel* m) { return m->profile && m->profile->disc_media; }

// Wraps at whatever text wrap position is active. The wizard pushes one through
// launcher_push_wrap_width and the progress modal pushes its own, so calling this outside them
// wraps at ImGui's default.
void wrapped(const LauncherColor& colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, v4(colour));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// Must come right after the item it explains, because IsItemHovered looks at the last submitted
// item. With the default flag the tooltip also shows over a disabled button, which is how blocked
// actions tell the user why. A null text shows nothing.
void hover_text(const char* text, bool when_disabled = true) {
    if (text && ImGui::IsItemHovered(when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) launcher_tooltip(text);
}

// A caption in the accent colour, underlined, that opens a web page.
void text_link(const char* caption, const char* url, const LauncherTheme& t) {
    ImGui::TextColored(v4(t.accent), "%s", tr(caption));
    // The underline runs along the bottom edge of the caption's item rectangle, from its
    // bottom-left corner to its bottom-right corner.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, ImGui::GetColorU32(v4(t.accent)));
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        launcher_tooltip(url);
    }
    // The click hands the URL to SDL_OpenURL; its return value is not checked, so a failed open is
    // silent.
    if (ImGui::IsItemClicked()) SDL_OpenURL(url);
}

// One file row: "OK"/"Needed", the shortened path, then the browse button at
// the right edge; true when the button was clicked.
bool file_row(bool ok, const char* path, const char* empty_text, float path_width, bool path_set, const char* button,
              float button_width, const LauncherTheme& t, float reserved = 0.0f) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(v4(ok ? t.ok : t.warn), "%s", tr(ok ? "OK" : "Needed"));
    ImGui::SameLine();
    // The shortened path is built in a 220-byte buffer by ellipsize_left, which is given
    // path_width as the width to fit.
    char shown[220];
    ellipsize_left(nonempty(path) ? path : tr(empty_text), shown, sizeof shown, path_width);
    ImGui::TextColored(v4(path_set ? t.text : t.text_muted), "%s", shown);
    // The buttons of the row end at the right edge (reserved: their total width).
    const float right = reserved > 0.0f ? reserved : button_width;
    // Places the button so its right side meets the content edge. Example: content max x 600 and
    // right 120 put it at x 480. If the path text already ends past 480, the max keeps the button
    // after the text instead of overlapping it.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - right));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    // The caption may carry a ## suffix, so several rows can show the same visible label with
    // distinct IDs.
    const bool clicked = launcher_button(tr(button), ImVec2(button_width, 32));
    ImGui::PopStyleVar();
    return clicked;
}

// job_status is drawn in the ok colour and job_message in the warn colour. The trailing spacer is
// always added, so the button row keeps its distance even when both are empty.
void status_lines(const LauncherModel* m, const LauncherTheme& t) {
    if (m->job_status[0]) {
        ImGui::Dummy(ImVec2(0, 8));
        wrapped(t.ok, m->job_status);
    }
    if (m->job_message[0]) {
        ImGui::Dummy(ImVec2(0, 6));
        wrapped(t.warn, m->job_message);
    }
    ImGui::Dummy(ImVec2(0, 14));
}

// Only records the quit request in exit_action; closing the launcher is left to whatever reads
// that field. The return value says whether it was clicked.
bool quit_button(LauncherModel* m) {
    if (!launcher_button(tr("Quit"), ImVec2(100, 34))) return false;
    m->exit_action = LAUNCHER_ACTION_QUIT;
    return true;
}

// A job started from the wizard: the progress modal takes over at once.
bool job_took_over(LauncherModel* m, const LauncherTheme& t) {
    if (!m->job_running) return false;
    // The wrap position was pushed inside the wizard's popup window, so it must be popped before
    // EndPopup. Then the wizard is closed and ended so the progress modal can open as its own
    // popup in the same frame. Callers must return at once and must not pop or end again.
    ImGui::PopTextWrapPos();  // pushed for the wizard's window, which ends here
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    draw_setup_progress_modal(m, t);
    return true;
}

// ---- Toolchain screen ----

// False when the popup was ended here (a job took over).
bool draw_toolchain_screen(LauncherModel* m, const LauncherTheme& t) {
    // The update texts show only while an offered update has not been skipped; "Skip for now" and
    // "Back" toggle the skipped flag.
    const bool update = m->toolchain_update_offered && !m->toolchain_update_skipped;
    char text[512];
    ImGui::TextColored(v4(t.accent), "%s", tr(update ? "Toolchain update" : "Build tools"));
    std::snprintf(text, sizeof text,
                  tr(update ? "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                              "install for this session, or install from an offline zip."
                            : "%s builds game sources on your machine. Install the portable cmake/clang pack "
                              "(cmake-clang-v1), or provide a matching zip for offline setup."),
                  game_title(m));
    wrapped(t.text_muted, text);
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::TextUnformatted(tr("1. Portable toolchain"));
    wrapped(t.text_muted,
            tr("Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles (no "
               "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release "
               "asset from the repo below)."));
    // The version line shows during an update offer, or when either version text is known; an
    // unknown one is shown as kDash.
    if (update || m->toolchain_installed_text[0] || m->toolchain_latest_text[0]) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::TextColored(v4(update ? t.warn : t.ok), tr("Installed: %s   Latest: %s"),
                           m->toolchain_installed_text[0] ? m->toolchain_installed_text : kDash,
                           m->toolchain_latest_text[0] ? m->toolchain_latest_text : kDash);
    }
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::TextColored(v4(t.text_muted), "%s", tr("Source / manual download:"));
    ImGui::SameLine();
    text_link("Harrowgate/tessial-toolchains", kToolchainRepo, t);
    ImGui::Dummy(ImVec2(0, 6));
    // Works on a local copy because launcher_checkbox writes through the pointer; the model field
    // changes only when the checkbox reports a change.
    bool automatic = m->toolchain_auto_download;
    if (launcher_checkbox(tr(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc"),
                        &automatic)) {
        m->toolchain_auto_download = automatic;
        // Turning automatic download back on clears a leftover message, such as one about the
        // local zip.
        if (automatic) m->job_message[0] = 0;
    }
    if (!m->toolchain_auto_download) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::TextUnformatted(tr("Toolchain zip"));
        wrapped(t.text_muted, tr("Select a cmake-clang-v1-*.zip from Harrowgate/tessial-toolchains releases."));
        text_link("Open tessial-toolchains releases", kToolchainReleases, t);
        ImGui::Dummy(ImVec2(0, 4));
        // An empty zip path counts as not chosen. It then shows the "Needed" marker and the muted
        // placeholder text.
        const bool chosen = m->toolchain_zip_path[0] != 0;
        if (file_row(chosen, m->toolchain_zip_path, "(none selected)", 320, chosen, "Browse zip\xE2\x80\xA6##tc", 128, t)) {
            LauncherPickerRequest r;
            r.title = "Select cmake-clang-v1 toolchain zip";
            r.filters = {"*.zip"};
            r.filter_label = "Toolchain zip archives";
            r.start_path = m->toolchain_zip_path;
            r.in_wizard = true;
            // The callback runs later, when the picker finishes, so it captures the model pointer,
            // which must still be valid then. A null path means the pick was cancelled and leaves
            // the current zip path in place.
            r.on_done = [m](const char* path) {
                if (!path) return;
                vog_str_copy(m->toolchain_zip_path, sizeof m->toolchain_zip_path, path);
                m->job_message[0] = 0;
            };
            open_file_picker(m, std::move(r));
        }
    }
    status_lines(m, t);
    // Whether Next is usable is decided by the job layer from the model (automatic download or a
    // chosen zip); the screen only greys the button out.
    ImGui::BeginDisabled(!vog_job_toolchain_ready(m));
    const bool next = launcher_button(tr(update ? "Update##tc_next" : "Next##tc_next"), ImVec2(140, 34));
    ImGui::EndDisabled();
    // Placed after EndDisabled so it describes the Next button. With the default flag it also
    // appears over the disabled button.
    hover_text(tr("Enable automatic download or select a toolchain zip"));
    if (next) {
        vog_job_start_toolchain(m);
        // Starting the toolchain job may set job_running right away. In that case the wizard popup
        // is ended here and false tells the caller not to end it again.
        if (job_took_over(m, t)) return false;
    }
    if (update) {
        ImGui::SameLine();
        // Keeping the current install is left to vog_job_keep_toolchain; the next frame decides
        // what the wizard shows.
        if (launcher_button(tr("Skip for now##tc_skip"), ImVec2(140, 34))) vog_job_keep_toolchain(m);
        hover_text(tr("Keep the installed toolchain for this session."), false);
    }
    ImGui::SameLine();
    quit_button(m);
    return true;
}

// ---- Main screen ----

void main_heading(LauncherModel* m, const LauncherTheme& t, int kind, bool U, bool V) {
    // Heading and body use fixed buffers of 160 and 640 bytes; snprintf and vog_str_copy cut
    // longer translations.
    char heading[160], body[640];
    const bool bios = m->host.uses_bios != 0;
    const char* title = game_title(m);
    const char* n = vog_file_noun(m);
    // Cases are tried in order. First, a BIOS that needs preparing and that the job layer can
    // prepare uses the job layer's own title and hint. Second, a BIOS that needs preparing but
    // cannot be prepared gets the rebuild text. Third, U gets the confirm texts. Otherwise the
    // setup-required texts are used.
    if (V && vog_job_can_prepare_bios(m)) {
        vog_str_copy(heading, sizeof heading, vog_job_bios_prepare_title(m));
        vog_str_copy(body, sizeof body, vog_job_bios_prepare_hint(m));
    } else if (V) {
        vog_str_copy(heading, sizeof heading, tr("Rebuild required for this BIOS"));
        std::snprintf(body, sizeof body,
                      tr("%s was built against a different BIOS. Keep your selection below and choose Generate & "
                         "rebuild to compile this one in (you need a disc image for that), or switch back to OpenBIOS "
                         "to play now."),
                      title);
    } else if (U) {
        // The noun from vog_file_noun fills the single %s, so the heading reads as a confirm of
        // the BIOS plus that file, or of the file alone.
        std::snprintf(heading, sizeof heading, tr(bios ? "Confirm BIOS and %s" : "Confirm %s"), n);
        if (bios && kind == 1)
            std::snprintf(body, sizeof body,
                          tr("This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                             "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS "
                             "picks were cleared from settings."),
                          title);
        else if (bios)
            std::snprintf(body, sizeof body,
                          tr("This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                             "previous picks were cleared from settings."),
                          n);
        else
            std::snprintf(body, sizeof body,
                          tr("This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick "
                             "was cleared from settings."),
                          n);
    } else {
        // The body is chosen from kind and whether the host uses a BIOS. Example: kind 2 with a
        // BIOS picks the second alternative. Kind 3 picks the third whatever the BIOS flag is.
        // Kind 0 with a BIOS picks the fourth. Anything else keeps the default.
        vog_str_copy(heading, sizeof heading, tr("Setup required"));
        const char* form = "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                           "this dump).";
        if (kind == 1 && bios)
            form = "%s needs a %s to launch. You must legally own the dumps.";
        else if (kind == 2 && bios)
            form = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below "
                   "(you must legally own these dumps).";
        else if (kind == 3)
            form = "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must "
                   "legally own this dump).";
        else if (kind == 0 && bios)
            form = "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally "
                   "own these dumps).";
        // Every alternative format takes exactly two %s, the game title and then the file noun,
        // and all are passed through tr before formatting.
        std::snprintf(body, sizeof body, tr(form), title, n);
    }
    ImGui::TextColored(v4(t.accent), "%s", heading);
    wrapped(t.text_muted, body);
    ImGui::Dummy(ImVec2(0, 10));
}

void bios_block(LauncherModel* m, const LauncherTheme& t, int kind) {
    // Kind 2 marks the BIOS as required and kind 1 as optional. Any other kind gets the plain
    // heading.
    ImGui::TextUnformatted(tr(kind == 2 ? "1. GBA BIOS (required)" : kind == 1 ? "1. PlayStation BIOS (optional)" : "1. BIOS"));
    if (kind == 2) {
        // The first eight hex digits of the Game Boy Advance BIOS's SHA-1.
        wrapped(t.text_muted, tr("Browse for your gba_bios.bin dump (16 KB, SHA-1 300c2092\xE2\x80\xA6 \xE2\x80\x94 dumped "
                                 "from a Game Boy Advance). Setup packages do not ship a redistributable GBA BIOS."));
    } else if (kind == 1) {
        wrapped(t.text_muted,
                tr("Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB)."));
    } else {
        wrapped(t.text_muted, tr("Browse for a BIOS image required by this console."));
    }
    // Reads the path from settings. An empty path means no file was browsed for; for kind 1 the
    // empty-path label is shown in its place.
    const char* path = m->settings.bios_path;
    const bool set = path[0] != 0;
    // For kind 1 two buttons share the right edge: the 120-wide Browse button, the 128-wide reset
    // button and the item spacing between them. That sum is passed as the reserved width so both
    // fit.
    if (file_row(m->bios_ok, path, kind == 1 ? "OpenBIOS" : "(none selected)", 300, set, "Browse BIOS##setup",
                 120, t, kind == 1 ? 120 + 128 + ImGui::GetStyle().ItemSpacing.x : 0.0f))
        request_bios_picker(m,
                            kind == 2   ? "Select GBA BIOS (gba_bios.bin)"
                            : kind == 1 ? "Select PlayStation BIOS (SCPH1001.BIN)"
                                        : "Select BIOS file",
                            true);
    if (kind == 1) {
        ImGui::SameLine();
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
        // Disabled when no BIOS path is set, since selecting the empty path would change nothing.
        ImGui::BeginDisabled(!set);
        // vog_bios_select with an empty path is what switches back to the bundled BIOS.
        if (launcher_button(tr("Use OpenBIOS##setup"), ImVec2(128, 32))) vog_bios_select(m, "");
        ImGui::EndDisabled();
        ImGui::PopStyleVar();
        hover_text(tr(set ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected."));
    }
    // The BIOS message is shown in the warn colour only while the BIOS still needs preparing.
    if (m->bios_message[0]) wrapped(m->bios_needs_prepare ? t.warn : t.text_muted, m->bios_message);
    ImGui::Dummy(ImVec2(0, 12));
}

void disc_set_block(LauncherModel* m, const LauncherTheme& t, const char* step) {
    // count is the number of discs in the set and present how many already have a file, so present
    // never exceeds count in the checks below.
    const int count = vog_disc_count(m), present = vog_disc_count_present(m);
    char line[160];
    std::snprintf(line, sizeof line, tr("%s. Disc images (%d)"), step, count);
    ImGui::TextUnformatted(line);
    std::snprintf(line, sizeof line, tr("%d of %d located"), present, count);
    // The located line stays in the warn colour until every disc is present.
    ImGui::TextColored(v4(present < count ? t.warn : t.ok), "%s", line);
    ImGui::SameLine();
    ImGui::TextColored(v4(t.text_muted), "%s", tr("- all discs are required."));
    ImGui::SameLine();
    ImGui::TextColored(v4(t.text_muted), "(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(32.0f * ImGui::GetFontSize());
        ImGui::Text(tr("quillmere games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official "
                       "re-release image (.car, e.g. from the Steam Special Edition).\n\nA single-track .bin or .iso "
                       "cannot be converted to multitrack. Redump-style dumps are the usual source; you can make your "
                       "own from the original disc with redumper (%s).\n\nAlways point Generate at the .cue when one "
                       "exists."),
                    kDumperPage);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // The child window is sized to fit every row exactly, so no scrollbar is needed. Example:
    // window padding 8, frame height with spacing 27, three discs: 16 + 81 = 97 px.
    const float height = 2.0f * style.WindowPadding.y + float(count) * ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("##setup_discs", ImVec2(0, height), true, ImGuiWindowFlags_NoScrollbar);
    // Six patterns; the literal 6 passed to request_disc_slot_picker below must match this array's
    // length.
    static const char* const kPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
    for (int i = 0; i < count; ++i) {
        // PushID(i) gives each row's "Browse" button its own ID; without it every row would answer
        // to the first button.
        ImGui::PushID(i);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(v4(t.text), "%s", vog_disc_label(m, i));
        // The label column ends at x 72. The path column takes the remaining width minus the
        // 88-wide button and a 12 px gap.
        ImGui::SameLine(72);
        const float width = ImGui::GetContentRegionAvail().x - 88 - 12;
        char shown[220];
        if (vog_disc_is_present(m, i)) {
            ellipsize_left(vog_disc_path(m, i), shown, sizeof shown, width);
            ImGui::TextColored(v4(t.text), "%s", shown);
            hover_text(vog_disc_path(m, i), false);
        } else if (nonempty(vog_disc_expected_name(m, i))) {
            ellipsize_left(vog_disc_expected_name(m, i), shown, sizeof shown, width);
            ImGui::TextColored(v4(t.text_muted), "%s", shown);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip(tr("Look for a file named:\n%s"), vog_disc_expected_name(m, i));
        } else {
            ImGui::TextColored(v4(t.text_muted), "%s", tr("(not selected)"));
        }
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 88);
        if (launcher_button(tr("Browse"), ImVec2(88, 0))) {
            char title[96];
            std::snprintf(title, sizeof title, tr("Select %s (.cue/.bin/.car/.chd)"), vog_disc_label(m, i));
            // request_disc_slot_picker receives the slot index, so the chosen file fills only this
            // disc's slot.
            request_disc_slot_picker(m, i, title, kPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)", true);
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    // Disabled with nothing picked (nothing to search next to) and with every disc present
    // (nothing left to find).
    ImGui::BeginDisabled(present < 1 || present >= count);
    const float find_w = std::max(150.0f, ImGui::CalcTextSize(tr("Find other discs")).x +
                                              2.0f * ImGui::GetStyle().FramePadding.x);
    const bool find = launcher_button(tr("Find other discs"), ImVec2(find_w, 28));
    ImGui::EndDisabled();
    // Only the nothing-picked case gets a tooltip; when all discs are present the button is simply
    // disabled.
    if (present < 1) hover_text(tr("Pick one disc first, then this looks for the rest."));
    if (find) {
        // The result is reported through job_status, which status_lines shows on following frames.
        // A count of zero gets its own hint to browse by hand.
        const int found = vog_disc_find_siblings(m);
        if (found == 0)
            vog_str_copy(m->job_status, sizeof m->job_status,
                         tr("No sibling disc images found next to the one you picked -- browse for them."));
        else
            std::snprintf(m->job_status, sizeof m->job_status, tr("Located %d more disc image(s)."), found);
    }
}

// The extension of a path from its last '.', or "" without one.
const char* extension_of(const char* path) {
    // Only '/' is treated as a directory separator. Example: "dir.v2/file" gives "" because the
    // dot lies before the last slash, and "game.CUE" gives ".CUE". The result points into path, so
    // it lives only as long as path does.
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    return dot && (!slash || dot > slash) ? dot : "";
}

void game_file_block(LauncherModel* m, const LauncherTheme& t, int kind, const char* step) {
    char line[160];
    std::snprintf(line, sizeof line, tr("%s. %s image"), step, vog_file_noun(m));
    ImGui::TextUnformatted(line);
    if (kind == 1) {
        char note[900];
        std::snprintf(note, sizeof note,
                      tr("NOTE: quillmere games require a .cue + .bin dump of the disc, a .chd compressed dump, or an "
                         "official re-release image (.car, e.g. from the Steam Special Edition). Note the number of "
                         "tracks required by this project; multitrack discs are often Redump-formatted dumps. You can "
                         "generate your own from the original disc with redumper (%s). You cannot convert a "
                         "single-track .bin or .iso to multitrack."),
                      kDumperPage);
        wrapped(t.text_muted, note);
        text_link("Open redumper", kDumperPage, t);
    } else {
        wrapped(t.text_muted, tr(kind == 2   ? "Select your verified Game Boy Advance ROM (.gba)."
                                 : kind == 3 ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                             : "Select your game ROM file."));
    }
    // A file counts as selected only if the flag is set and the path is non-empty.
    const bool selected = m->file.selected && m->file.path[0];
    // The file still shows as needed when nothing is selected, when its size text is the
    // placeholder "--", or, for disc profiles, when disc_verdict is 0 or 3.
    const bool needed = !selected || std::strcmp(m->file.size_text, "--") == 0 ||
                        (disc_profile(m) && (m->disc_verdict == 0 || m->disc_verdict == 3));
    char button[48];
    std::snprintf(button, sizeof button, "%s %s##setup", tr("Browse"), vog_file_noun(m));
    // Passing nullptr when nothing is selected makes the row show the "(none selected)"
    // placeholder instead of a stale path.
    if (file_row(!needed, selected ? m->file.path : nullptr, "(none selected)", 360, selected, button, 128, t)) {
        char title[96];
        std::snprintf(title, sizeof title, tr(kind == 1 ? "Select %s (.cue/.bin/.car/.chd)" : "Select %s"),
                      vog_file_noun(m));
        request_game_rom_picker(m, title, true);
    }
    // Disc profiles also get the verdict panel, sized to the remaining width.
    if (disc_profile(m)) draw_disc_verdict_panel(m, t, ImGui::GetContentRegionAvail().x);
    if (kind == 1 && selected) {
        const char* ext = extension_of(m->file.path);
        // The comparison ignores case, so ".BIN" or ".Img" also raise the warning.
        if (ascii_iequals(ext, ".bin") || ascii_iequals(ext, ".img")) {
            char warn[256];
            std::snprintf(warn, sizeof warn,
                          tr("You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack "
                             "discs are handled correctly."),
                          ext);
            wrapped(t.warn, warn);
        }
    }
}

// False when the popup was ended here (a job took over).
bool generate_step(LauncherModel* m, const LauncherTheme& t, int kind) {
    const LauncherDescriptor& h = m->host;
    const bool bios = h.uses_bios != 0;
    ImGui::Dummy(ImVec2(0, 12));
    char title[128];
    // Step numbers follow bios_block: this is step 3 when the host uses a BIOS, otherwise step 2.
    if (nonempty(h.generate_step_label))
        std::snprintf(title, sizeof title, "%s. %s", bios ? "3" : "2", h.generate_step_label);
    else
        std::snprintf(title, sizeof title, "%s. %s", bios ? "3" : "2",
                      tr(kind == 1 ? "Generate from disc" : "Convert raw dump (optional)"));
    ImGui::TextUnformatted(title);
    wrapped(t.text_muted,
            nonempty(h.generate_step_hint) ? h.generate_step_hint
            : kind == 1 ? tr("Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with "
                             "the local SDK, then verifies digests against the game identity. Always point Generate at "
                             "the .cue when one exists.")
                        : tr("If your disc image is a raw dump that this game cannot boot directly, convert it here. "
                             "Output is written next to the game."));
    // Caption precedence: the host's own label first, then the rebuild caption when
    // rebuild_after_prepare is set with a rebuild status text, then the kind 1 or other default.
    const char* caption = nonempty(h.generate_button_label) ? h.generate_button_label
                          : (h.rebuild_after_prepare && nonempty(h.rebuild_status_text))
                              ? "Generate & rebuild\xE2\x80\xA6"
                          : kind == 1 ? "Prepare disc\xE2\x80\xA6"
                                      : "Convert raw dump\xE2\x80\xA6";
    if (h.prepare_from_selection) {
        // Same test as the game file block's "needed", minus the disc verdict: a selected,
        // non-empty path whose size text is not "--".
        const bool ready = m->file.selected && m->file.path[0] && std::strcmp(m->file.size_text, "--") != 0;
        ImGui::BeginDisabled(!ready);
        const bool go = launcher_button(tr(caption), ImVec2(240, 32));
        ImGui::EndDisabled();
        if (!ready && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip(tr("Select a verified %s first"), vog_file_noun(m));
        if (go) {
            char path[512];
            // The job receives its own copy of the path rather than a pointer into the model's
            // file field.
            vog_str_copy(path, sizeof path, m->file.path);
            vog_job_start_disc_prepare(m, path);
        }
    } else if (launcher_button(tr(caption), ImVec2(240, 32))) {
        LauncherPickerRequest r;
        if (kind == 1) {
            r.title = "Select disc (.cue/.bin/.car)";
            r.filters = {"*.cue", "*.bin", "*.car"};
            r.filter_label = "PlayStation disc (.cue/.bin/.car)";
        } else {
            r.title = "Select raw disc dump to convert";
            r.filters = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
            r.filter_label = "Disc dump";
        }
        r.in_wizard = true;
        // A cancelled pick passes null and starts no job.
        r.on_done = [m](const char* path) {
            if (path) vog_job_start_disc_prepare(m, path);
        };
        open_file_picker(m, std::move(r));
    }
    // Checked on both paths. A job started straight from the selected file ends the popup here;
    // one started by the picker callback is picked up by draw_setup_wizard_modal when the callback
    // has run.
    return !job_took_over(m, t);
}

// The reason the confirm button is disabled, or null.
const char* confirm_refusal(const LauncherModel* m) {
    // The message lives in a static buffer, so the returned text stays valid only until the next
    // call that formats into it.
    static char text[96];
    // The order of checks decides which single reason is shown: file, running job, BIOS prepare,
    // BIOS check, disc acceptance.
    if (!(m->file.selected && m->file.path[0])) {
        std::snprintf(text, sizeof text, tr("Select a %s first"), vog_file_noun(m));
        return text;
    }
    if (m->job_running) return tr("Wait for the current job to finish");
    if (m->host.uses_bios && vog_bios_needs_prepare(m))
        return tr(vog_job_can_prepare_bios(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                              : "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
    if (m->host.uses_bios && !m->bios_ok) return tr("BIOS check required");
    // The disc check applies only when netplay is available and the profile uses disc media. It
    // passes when disc.state is 1 or disc_verdict is 1 or 2.
    if (m->netplay_available && disc_profile(m) && !(m->disc.state == 1 || m->disc_verdict == 1 || m->disc_verdict == 2))
        return tr("Disc mount / track layout not accepted");
    return nullptr;
}

// False when the popup was ended here.
bool draw_main_screen(LauncherModel* m, const LauncherTheme& t) {
    const LauncherDescriptor& h = m->host;
    const int kind = wizard_console_kind(m->console_name);
    // U: the job layer can prepare the disc. V: the BIOS needs preparing. G: the host offers any
    // disc prepare or rebuild job.
    const bool U = vog_job_can_prepare_disc(m);
    const bool V = vog_bios_needs_prepare(m);
    const bool G = h.job_disc_prepare || h.job_disc_prepare_plain || h.job_rebuild;
    // The BIOS buttons replace the confirm button when the BIOS needs preparing and either a disc
    // prepare is possible or no generate job exists. Example: V set, U clear, G set gives false,
    // leaving the rebuild to the generate step.
    const bool bios_actions = V && (U || !G);
    main_heading(m, t, kind, U, V);
    if (h.uses_bios) bios_block(m, t, kind);
    const char* step = h.uses_bios ? "2" : "1";
    if (vog_disc_count(m) > 1)
        disc_set_block(m, t, step);
    else
        game_file_block(m, t, kind, step);
    // The generate step appears only when no disc prepare is offered but a generate job exists.
    // Its false return means a job took over and the popup is already ended.
    if (!U && G && !generate_step(m, t, kind)) return false;
    status_lines(m, t);

    if (h.toolchain_check) {
        if (launcher_button(tr("Back"), ImVec2(100, 34))) {
            // Returns to the toolchain screen. Clearing the skipped flag offers any pending update
            // again, and both messages are cleared so they don't carry over.
            m->setup_step = 0;
            m->toolchain_update_skipped = false;
            m->job_message[0] = 0;
            m->job_status[0] = 0;
        }
        ImGui::SameLine();
    }
    if (bios_actions) {
        const char* blocker = vog_job_bios_prepare_blocker(m);
        ImGui::BeginDisabled(blocker != nullptr);
        // The caption comes from the job layer when it can prepare the BIOS; otherwise the generic
        // rebuild caption is used.
        const bool go = launcher_button(vog_job_can_prepare_bios(m) ? vog_job_bios_prepare_button(m) : tr("Generate & rebuild"),
                                      ImVec2(220, 34));
        ImGui::EndDisabled();
        hover_text(blocker);
        if (go) {
            vog_job_prepare_bios_checked(m);
            if (job_took_over(m, t)) return false;
        }
        ImGui::SameLine();
        if (launcher_button(tr("Use OpenBIOS"), ImVec2(130, 34))) vog_bios_select(m, "");
        hover_text(tr("Play now with the bundled OpenBIOS (no rebuild)."), false);
        ImGui::SameLine();
    } else if (h.disc_prepare_blocked) {
        // No button here: the selection is confirmed on any frame the model allows it, unless a
        // restart is already pending, and the popup closes.
        if (vog_file_can_confirm(m) && m->exit_action != LAUNCHER_ACTION_RESTART) {
            vog_file_confirm_selection(m);
            ImGui::CloseCurrentPopup();
        }
    } else {
        char caption[64];
        if (U)
            std::snprintf(caption, sizeof caption, tr(h.uses_bios ? "Confirm BIOS and %s" : "Confirm %s"), vog_file_noun(m));
        else
            vog_str_copy(caption, sizeof caption, tr("Continue to launcher"));
        const bool can = vog_file_can_confirm(m);
        ImGui::BeginDisabled(!can);
        const bool go = launcher_button(caption, ImVec2(220, 34));
        ImGui::EndDisabled();
        // The tooltip explains the first reason confirm_refusal finds; when it finds none it
        // returns null and no tooltip shows.
        if (!can) hover_text(confirm_refusal(m));
        if (go) {
            vog_file_confirm_selection(m);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
    }
    quit_button(m);
    return true;
}

}  // namespace

// Both null or either null gives false. The final check needs both strings to end together, so
// "ab" against "ABC" is false.
bool ascii_iequals(const char* a, const char* b) {
    if (!a || !b) return false;
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

bool ascii_icontains(const char* haystack, const char* needle) {
    // An empty haystack gives false. An empty needle with a non-empty haystack gives true, because
    // k equals n at i 0.
    if (!haystack || !needle || !*haystack) return false;
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const size_t n = std::strlen(needle), h = std::strlen(haystack);
    // Writing i + n <= h rather than i <= h - n avoids unsigned underflow when the needle is
    // longer than the haystack.
    for (size_t i = 0; i + n <= h; ++i) {
        size_t k = 0;
        while (k < n && lower(static_cast<unsigned char>(haystack[i + k])) == lower(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == n) return true;
    }
    return false;
}

int wizard_console_kind(const char* name) {
    // A null name falls into kind 0, the generic texts.
    if (!name) return 0;
    struct Rule {
        const char* text;
        int kind;
    };
    // Entries are tried in table order with a case-insensitive substring match, and the first hit
    // decides. Example: a name containing "gba" in any case gives 2, and a name matching no entry
    // gives 0.
    static const Rule kRules[] = {{"PLAYSTATION", 1}, {"PSX", 1},    {"PS1", 1}, {"GAME BOY ADVANCE", 2},
                                  {"GBA", 2},         {"SUPER NINTENDO", 3}, {"SNES", 3}};
    // Each kind's names are tried in turn; the first kind with a match wins.
    for (const Rule& r : kRules)
        if (ascii_icontains(name, r.text)) return r.kind;
    return 0;
}

std::string fit_status_text(const std::string& text, const std::function<bool(const std::string&)>& fits) {
    // Text that already fits is returned whole, without the ellipsis.
    if (fits(text)) return text;
    auto boundary = [&](size_t n) { return cyc_utf8_fit(text.data(), text.size(), n); };
    // The longest prefix (in bytes) whose boundary-cut form fits with the ellipsis.
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        // Rounding mid up guarantees progress when hi is lo + 1; with rounding down, lo = mid
        // would repeat forever.
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(text.substr(0, boundary(mid)) + kEllipsis))
            lo = mid;
        else
            hi = mid - 1;
    }
    // If even the shortest prefix fails, lo ends at 0 and the result is the cut at boundary(0)
    // followed by the ellipsis.
    return text.substr(0, boundary(lo)) + kEllipsis;
}

void request_disc_slot_picker(LauncherModel* m, int slot, const char* title, const char* const* patterns, int count,
                              const char* filter_label, bool in_wizard) {
    LauncherPickerRequest r;
    r.title = title ? title : "";
    // A null patterns array adds no filters, and null entries inside it are skipped.
    for (int i = 0; patterns && i < count; ++i)
        if (patterns[i]) r.filters.push_back(patterns[i]);
    r.filter_label = filter_label ? filter_label : "";
    r.in_wizard = in_wizard;
    // The slot is captured by value so the callback fills the slot that was clicked. A null path
    // from a cancelled pick changes nothing.
    r.on_done = [m, slot](const char* path) {
        if (path) vog_disc_set_path(m, slot, path);
    };
    open_file_picker(m, std::move(r));
}

void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme& t) {
    // Does nothing unless the host has build features and setup is required, or a job is running,
    // so a job started elsewhere still gets its progress modal.
    if (!((m->host.build_features && m->setup_required) || m->job_running)) return;
    // Polling first lets a job that finished this frame hand back to the wizard at once, instead
    // of drawing the progress modal one more frame.
    vog_job_poll(m);
    if (m->job_running) {
        draw_setup_progress_modal(m, t);
        return;
    }
    if (!m->setup_required) return;
    // Reopened every frame it is missing, so the modal cannot be dismissed while setup is
    // required.
    if (!ImGui::IsPopupOpen(kWizardPopup)) ImGui::OpenPopup(kWizardPopup);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const LauncherBuiltinBrowser& browser = vog_builtin_browser();
    // While the built-in browser was opened from the wizard, it replaces the wizard's contents and
    // the window widens from 640 to 720.
    const bool browsing = browser.open && browser.in_wizard;
    const float width = browsing ? 720.0f : 640.0f;
    // Width is fixed; height may grow with AlwaysAutoResize up to 92% of the viewport.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, 0.92f * vp->Size.y));
    if (!ImGui::BeginPopupModal(kWizardPopup, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // This wrap push is undone at the pop below, or inside job_took_over when a job takes over.
    launcher_push_wrap_width(ImGui::GetContentRegionAvail().x);
    bool open = true;
    if (browsing)
        builtin_file_browser(t, false);
    else if (m->host.toolchain_check && m->setup_step == 0)
        open = draw_toolchain_screen(m, t);
    else
        open = draw_main_screen(m, t);
    // False means job_took_over already popped the wrap position and ended this popup; doing
    // either again would unbalance ImGui's stacks.
    if (!open) return;
    ImGui::PopTextWrapPos();
    // If a confirm closed the popup while setup is still required, it is opened again rather than
    // leaving the user with no wizard.
    if (m->setup_required && !ImGui::IsPopupOpen(kWizardPopup)) ImGui::OpenPopup(kWizardPopup);
    ImGui::EndPopup();
}

void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme& t) {
    if (!ImGui::IsPopupOpen(kProgressPopup)) ImGui::OpenPopup(kProgressPopup);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(480, 0), ImVec2(480, FLT_MAX));
    if (!ImGui::BeginPopupModal(kProgressPopup, nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // Wrapping stops at the right edge of the content region, measured from the current cursor.
    const float wrap = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    ImGui::PushTextWrapPos(wrap);
    // Title precedence: the job's own title, then the host's generate button label, then "Setup".
    const char* title = m->job_title[0]                         ? m->job_title
                        : nonempty(m->host.generate_button_label) ? m->host.generate_button_label
                                                                  : "Setup";
    ImGui::TextColored(v4(t.accent), "%s", tr(title));
    char please[256];
    std::snprintf(please, sizeof please, tr("Please wait \xE2\x80\x94 %s is working. Do not close this window."),
                  game_title(m));
    wrapped(t.text_muted, please);
    ImGui::Dummy(ImVec2(0, 14));

    // The status keeps two lines whatever it says, so the modal never jumps.
    const std::string status = m->job_status[0] ? m->job_status : tr("Working\xE2\x80\xA6");
    // A status is drawn in the warn colour when it starts with "WARNING" or contains either of the
    // two caution phrases; the matches are case-sensitive.
    const bool warning = status.rfind("WARNING", 0) == 0 || status.find("Do not close") != std::string::npos ||
                         status.find("DO NOT") != std::string::npos;
    const float avail = ImGui::GetContentRegionAvail().x;
    // Two lines of text plus 1 px of slack. The status is cut to this height so the modal does not
    // jump as messages change.
    const float limit = 2.0f * ImGui::GetFontSize() + 1.0f;
    // Each candidate is measured wrapped at the available width, the same width wrapped() uses, so
    // the measured height matches what is drawn.
    const std::string shown = fit_status_text(status, [&](const std::string& s) {
        return ImGui::CalcTextSize(s.c_str(), nullptr, false, avail).y <= limit;
    });
    const float top = ImGui::GetCursorPosY();
    wrapped(warning ? t.warn : t.accent, shown.c_str());
    // The cursor is moved to the full two-line height even for a one-line status, keeping the
    // progress bar in place.
    ImGui::SetCursorPosY(top + limit);
    ImGui::Dummy(ImVec2(0, 8));
    // job_progress is used when it is 0 or more, otherwise job_phase. The empty overlay string
    // suppresses ImGui's percentage text.
    ImGui::ProgressBar(m->job_progress >= 0.0f ? m->job_progress : m->job_phase, ImVec2(-FLT_MIN, 14), "");
    if (m->job_message[0]) {
        ImGui::Dummy(ImVec2(0, 8));
        wrapped(t.warn, m->job_message);
    }
    ImGui::PopTextWrapPos();
    // Reopened while the job still runs, so the progress modal stays up until the job ends.
    if (m->job_running && !ImGui::IsPopupOpen(kProgressPopup)) ImGui::OpenPopup(kProgressPopup);
    ImGui::EndPopup();
}
