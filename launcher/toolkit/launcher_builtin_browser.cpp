// The built-in file browser: launcher state the frame draws every pass until
// the user confirms or cancels, for systems without a desktop picker tool.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ui/imgui_compat.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_text_field.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"

namespace fs = std::filesystem;

namespace {

LauncherBuiltinBrowser g_browser;

const char kExistsForNewFile[] = "That file already exists. This makes a new file and never writes over one: choose another name.";

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}
bool is_file(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

void copy_text(char* dst, size_t size, const std::string& src) { std::snprintf(dst, size, "%s", src.c_str()); }

ImVec4 v4(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

std::string current_dir() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string(".") : p.string();
}

}  // namespace

LauncherBuiltinBrowser& vog_builtin_browser() { return g_browser; }

void open_builtin_browser(LauncherModel* model, LauncherPickerRequest request) {
    g_browser = LauncherBuiltinBrowser{};
    g_browser.kind = request.kind;
    g_browser.in_wizard = request.in_wizard;
    g_browser.create_new = request.kind == 1 && request.create_new;
    g_browser.filters = std::move(request.filters);
    g_browser.filter_label = std::move(request.filter_label);
    g_browser.on_done = std::move(request.on_done);
    g_browser.open = true;
    const char* fallback = request.kind == 2 ? "Select folder" : request.kind == 1 ? "Save file" : "Select file";
    copy_text(g_browser.title, sizeof g_browser.title, request.title.empty() ? fallback : request.title);

    fs::path location;
    if (!request.start_path.empty() && (is_file(request.start_path) || is_dir(request.start_path))) {
        location = request.start_path;
    } else if (model && vog_file_path(model)[0] && is_file(vog_file_path(model))) {
        // The game's folder, not the game: a picker for another file (a BIOS)
        // must not offer the game as its answer.
        location = fs::path(vog_file_path(model)).parent_path();
    } else if (const char* app = std::getenv("HALDEN_APPIMAGE_PATH"); app && is_dir(fs::path(app).parent_path())) {
        location = fs::path(app).parent_path();
    } else if (const char* home = std::getenv("HOME")) {
        location = home;
    } else {
        location = current_dir();
    }
    if (is_file(location)) {
        // A file the request's patterns refuse is not offered: confirming it
        // could only be refused (the game file, for a cartridge picker).
        if (g_browser.kind != 2 && builtin_browser_matches(location.c_str()))
            copy_text(g_browser.selected, sizeof g_browser.selected, location.string());
        location = location.parent_path();
    }
    if (location.empty() || !is_dir(location)) location = current_dir();
    copy_text(g_browser.directory, sizeof g_browser.directory, location.string());
    g_browser.focus_name = true;
}

void finish_builtin_browser(const char* path) {
    std::function<void(const char*)> done = std::move(g_browser.on_done);
    g_browser = LauncherBuiltinBrowser{};
    if (done) done(path);
}

void reset_builtin_browser() { g_browser = LauncherBuiltinBrowser{}; }

void builtin_browser_refuse_existing() { copy_text(g_browser.status, sizeof g_browser.status, kExistsForNewFile); }

bool builtin_browser_go_home() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    // A HOME longer than a path may have is said, never cut into another folder.
    if (std::strlen(home) >= sizeof g_browser.directory) {
        copy_text(g_browser.status, sizeof g_browser.status,
                  "HOME is " + std::to_string(std::strlen(home)) + " bytes, more than a path may have (4,095).");
        return false;
    }
    copy_text(g_browser.directory, sizeof g_browser.directory, home);
    g_browser.selected[0] = g_browser.status[0] = '\0';
    return true;
}

bool builtin_browser_matches(const char* path) {
    if (g_browser.filters.empty()) return true;
    std::string p = path ? path : "";
    size_t slash = p.find_last_of('/');
    std::string name = lower(slash == std::string::npos ? p : p.substr(slash + 1));
    for (const std::string& raw : g_browser.filters) {
        std::string pat = lower(raw);
        if (pat.empty() || pat == "*" || pat == "*.*") return true;
        if (pat[0] == '*' && pat.size() > 1) {
            std::string tail = pat.substr(1);
            if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
        } else if (name == pat) {
            return true;
        }
    }
    return false;
}

std::vector<LauncherBrowserEntry> builtin_browser_list() {
    std::vector<LauncherBrowserEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(g_browser.directory, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        if (!g_browser.status[0]) copy_text(g_browser.status, sizeof g_browser.status, "Unable to open this folder.");
        return entries;
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& e = *it;
        std::error_code tec;
        fs::file_status st = e.symlink_status(tec);
        bool dir = false;
        if (tec || st.type() == fs::file_type::symlink || st.type() == fs::file_type::unknown ||
            st.type() == fs::file_type::none) {
            std::error_code sec;
            fs::file_status followed = fs::status(e.path(), sec);
            if (sec) continue;
            dir = fs::is_directory(followed);
        } else {
            dir = st.type() == fs::file_type::directory;
        }
        const std::string path = e.path().string();
        if (g_browser.kind == 2 && !dir) continue;
        if (!dir && !builtin_browser_matches(path.c_str())) continue;
        entries.push_back({path, dir});
    }
    std::sort(entries.begin(), entries.end(), [](const LauncherBrowserEntry& a, const LauncherBrowserEntry& b) {
        if (a.is_directory != b.is_directory) return a.is_directory;
        return lower(fs::path(a.path).filename().string()) < lower(fs::path(b.path).filename().string());
    });
    return entries;
}

bool builtin_browser_confirm(bool own_modal) {
    auto finish = [&](const std::string& path) {
        if (own_modal) ImGui::CloseCurrentPopup();
        finish_builtin_browser(path.c_str());
        return true;
    };
    if (g_browser.kind == 2) {
        if (is_dir(g_browser.directory)) return finish(g_browser.directory);
        copy_text(g_browser.status, sizeof g_browser.status, "Open an existing folder first.");
        return false;
    }
    if (g_browser.kind == 1) {
        fs::path target = g_browser.selected;
        if (target.empty() || target.filename().empty()) {
            copy_text(g_browser.status, sizeof g_browser.status, "Type a file name to save as.");
            return false;
        }
        if (!target.has_root_directory()) target = fs::path(g_browser.directory) / target;
        fs::path folder = target.parent_path();
        if (folder.empty()) folder = g_browser.directory;
        if (!is_dir(folder)) {
            copy_text(g_browser.status, sizeof g_browser.status, "That folder does not exist.");
            return false;
        }
        std::error_code ec;
        bool exists = fs::exists(target, ec);
        // A new file is made exclusively: even a link to nothing is in its way.
        std::error_code lec;
        if (g_browser.create_new && (exists || fs::symlink_status(target, lec).type() == fs::file_type::symlink)) {
            builtin_browser_refuse_existing();
            return false;
        }
        if (ec || !exists || g_browser.overwrite_armed) return finish(target.string());
        g_browser.overwrite_armed = true;
        copy_text(g_browser.status, sizeof g_browser.status, "That file already exists. Press Overwrite to replace it.");
        return false;
    }
    std::string chosen = g_browser.selected;
    if (is_file(chosen) && builtin_browser_matches(chosen.c_str())) return finish(chosen);
    if (!g_browser.filter_label.empty())
        std::snprintf(g_browser.status, sizeof g_browser.status, "Select an existing file matching: %s",
                      g_browser.filter_label.c_str());
    else
        copy_text(g_browser.status, sizeof g_browser.status, "Select an existing file of the right type.");
    return false;
}

float builtin_browser_margin() {
    const ImVec2 work = ImGui::GetMainViewport()->WorkSize;
    return std::clamp(std::min(work.x, work.y) * 0.04f, 4.0f, 16.0f);
}

void builtin_file_browser(const LauncherTheme& theme, bool own_modal) {
    LauncherBuiltinBrowser& b = g_browser;
    // The file field and the buttons stay in view in a small window: what is
    // above them (the heading, the folder and its list) is a region of its
    // own that scrolls when the window is too short for it. The list takes
    // what that region has left: up to 300, at least a row.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row = ImGui::GetFrameHeightWithSpacing(), line = ImGui::GetTextLineHeightWithSpacing();
    // The buttons share one row: the confirm one at least 180 wide and Cancel
    // 110 where the dialog has room. In a narrow dialog their padding is
    // small, Cancel keeps its whole label and the confirm button takes what
    // is left, its label cut with a mark: neither leaves the dialog.
    const char* confirm = b.kind == 2 ? "Use this folder"
                          : b.kind == 1 ? (b.overwrite_armed ? "Overwrite" : "Save here")
                                        : "Use selected file";
    const char* confirm_text = vog_translate(confirm);
    const char* cancel_text = vog_translate("Cancel");
    const float room = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    float confirm_w = std::max(180.0f, launcher_button_width(confirm_text));
    float cancel_w = std::max(110.0f, launcher_button_width(cancel_text));
    const bool narrow = confirm_w + style.ItemSpacing.x + cancel_w > room;
    const float pad_x = narrow ? std::min(style.FramePadding.x, 4.0f) : style.FramePadding.x;
    if (narrow) {
        cancel_w = std::min(cancel_w, std::max(ImGui::CalcTextSize(cancel_text).x + 2.0f * pad_x,
                                               room - style.ItemSpacing.x - confirm_w));
        confirm_w = std::max(1.0f, room - style.ItemSpacing.x - cancel_w);
    }
    const float footer = (b.kind != 2 ? row : 0.0f) + (b.status[0] ? line : 0.0f) + 6.0f + style.ItemSpacing.y + 34.0f;
    const float header = line * (b.filter_label.empty() ? 2.0f : 3.0f) + 6.0f + style.ItemSpacing.y + row + 30.0f +
                         style.ItemSpacing.y;
    const float body_most = own_modal ? ImGui::GetMainViewport()->WorkSize.y - 2.0f * builtin_browser_margin() - 2.0f * style.WindowPadding.y -
                                            footer - style.ItemSpacing.y
                                      : 1e9f;
    const float list_h = std::clamp(body_most - header, row, 300.0f);
    const float body_h = std::max(std::min(header + list_h + 2.0f, body_most), row);
    imgui_compat_begin_child("##builtin_picker_body", ImVec2(0, body_h), false, ImGuiWindowFlags_NavFlattened);
    auto fitted_line = [&](const LauncherColor& colour, const char* text) {
        ImGui::PushStyleColor(ImGuiCol_Text, v4(colour));
        draw_fitted_text(text, ImGui::GetContentRegionAvail().x);
        ImGui::PopStyleColor();
    };
    fitted_line(theme.accent, vog_translate(b.title));
    fitted_line(theme.text_muted, vog_translate("Built-in browser (no desktop file-picker service required)"));
    if (!b.filter_label.empty()) {
        char showing[512];
        std::snprintf(showing, sizeof showing, vog_translate("Showing: %s"), b.filter_label.c_str());
        fitted_line(theme.text_muted, showing);
    }
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(vog_translate("Folder"));
    ImGui::SameLine();
    launcher_item_width(std::min(500.0f, ImGui::GetContentRegionAvail().x));
    // The fields hold a path as it is written, characters above U+FFFF
    // included, however ImGui holds them.
    if (vog_input_text("##builtin_picker_directory", nullptr, b.directory, sizeof b.directory,
                       ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (is_dir(b.directory))
            b.status[0] = '\0';
        else
            copy_text(b.status, sizeof b.status, "That folder does not exist or cannot be opened.");
    }
    if (launcher_button(vog_translate("Up"), ImVec2(82, 30))) {
        fs::path parent = fs::path(b.directory).parent_path();
        if (!parent.empty()) {
            copy_text(b.directory, sizeof b.directory, parent.string());
            b.selected[0] = b.status[0] = '\0';
        }
    }
    ImGui::SameLine();
    if (launcher_button(vog_translate("Home"), ImVec2(82, 30))) builtin_browser_go_home();
    std::vector<LauncherBrowserEntry> entries = builtin_browser_list();
    // The list's padding above its first row is a control's, not a page's
    // (which reads as an empty row).
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, style.FramePadding.y));
    imgui_compat_begin_child("##builtin_picker_entries", ImVec2(0, list_h), true, 0);
    ImGui::PopStyleVar();
    const float name_w = ImGui::GetContentRegionAvail().x;
    // Focus that reaches the list (Tab, Shift+Tab, an arrow) goes onto a row:
    // the chosen file's, else the first. The arrows then move in the list and
    // Tab leaves it.
    const bool focus_row = b.focus_list || imgui_compat_nav_focus_on_region(ImGui::GetCurrentWindow());
    b.focus_list = false;
    if (focus_row && entries.empty()) b.focus_name = true;  // nothing listed: the File field
    size_t focus_at = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].is_directory && entries[i].path == b.selected) focus_at = i;
    for (size_t i = 0; i < entries.size(); ++i) {
        const LauncherBrowserEntry& e = entries[i];
        std::string name = fs::path(e.path).filename().string();
        if (e.is_directory) name = std::string("[Folder] ") + name;
        // A name wider than the list is cut in its middle with a mark, so two
        // long names that differ at either end still read apart; hovering
        // shows it whole.
        const std::string shown = ellipsize_middle(name.c_str(), name_w);
        std::string label = shown + "##" + e.path;
        bool selected = !e.is_directory && e.path == b.selected;
        if (focus_row && i == focus_at) ImGui::SetKeyboardFocusHere();
        const bool clicked = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick);
        if (shown != name && ImGui::IsItemHovered()) launcher_tooltip(name.c_str());
        if (clicked) {
            if (e.is_directory) {
                copy_text(b.directory, sizeof b.directory, e.path);
                b.selected[0] = b.status[0] = '\0';
                b.focus_list = imgui_compat_nav_focus_shown();  // entered from the keyboard
                break;  // the listing changed
            }
            copy_text(b.selected, sizeof b.selected, e.path);
            b.status[0] = '\0';
        }
    }
    ImGui::EndChild();
    ImGui::EndChild();  // the region above the file field
    if (b.kind != 2) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(vog_translate(b.kind == 1 ? "Save as" : "File"));
        ImGui::SameLine();
        launcher_item_width(-1);
        if (b.focus_name) {
            ImGui::SetKeyboardFocusHere();
            b.focus_name = false;
        }
        if (vog_input_text("##builtin_picker_selected", nullptr, b.selected, sizeof b.selected))
            b.overwrite_armed = false;
    }
    if (b.status[0]) ImGui::TextColored(v4(theme.warn), "%s", vog_translate(b.status));
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad_x, style.FramePadding.y));
    // Cut here, the label never asks the button to grow over Cancel's room.
    const std::string confirm_label =
        (narrow ? ellipsize_right(confirm_text, std::max(1.0f, confirm_w - 2.0f * pad_x)) : std::string(confirm_text)) +
        "###builtin_picker_confirm";
    const bool confirmed = launcher_button(confirm_label.c_str(), ImVec2(confirm_w, 34));
    ImGui::SameLine();
    const bool cancelled = launcher_button(cancel_text, ImVec2(cancel_w, 34));
    ImGui::PopStyleVar();
    if (confirmed && builtin_browser_confirm(own_modal)) return;
    if (cancelled || back_out_requested(true)) {
        if (own_modal) ImGui::CloseCurrentPopup();
        finish_builtin_browser(nullptr);
    }
}
