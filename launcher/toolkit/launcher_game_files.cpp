// Game-file picker requests every page builds the same way: an open-file
// request that starts at the file chosen last (or HALDEN_DISC_HINT) and
// identifies its answer at once.
#include "launcher/toolkit/launcher_game_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/toolkit/launcher_pickers.h"

namespace {

// Null and empty paths are refused before the filesystem is asked, and the error_code overload
// means a missing or unreadable path just counts as no file instead of throwing.
bool regular_file(const char* path) {
    std::error_code ec;
    return path && *path && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// The game-file patterns and label: the host's when it gives any, else the
// profile's.
void game_filters(const LauncherModel* m, std::vector<std::string>* patterns, const char** label) {
    const LauncherDescriptor& h = m->host;
    patterns->clear();
    *label = nullptr;
    // The host's list wins only when its array is non-null and its count positive. Null entries
    // are skipped on either branch, so the result can be shorter than the count. When neither
    // source qualifies, patterns stay empty and the label stays null.
    if (h.game_file_filters && h.game_file_filter_count > 0) {
        for (int i = 0; i < h.game_file_filter_count; ++i)
            if (h.game_file_filters[i]) patterns->push_back(h.game_file_filters[i]);
        *label = h.game_file_type_label;
    } else if (m->profile && m->profile->file_filters && m->profile->file_filter_count > 0) {
        for (int i = 0; i < m->profile->file_filter_count; ++i)
            if (m->profile->file_filters[i]) patterns->push_back(m->profile->file_filters[i]);
        *label = m->profile->file_type_label;
    }
}

void build_game_file_request(LauncherPickerRequest* out, LauncherModel* model, const char* title,
                             const char* const* patterns, int count, const char* label, bool in_wizard) {
    *out = LauncherPickerRequest{};
    // Kind 0 is the open-file request in LauncherPickerRequest's numbering.
    out->kind = 0;
    out->title = (title && *title) ? title : "Select game file";
    for (int i = 0; patterns && i < count; ++i)
        if (patterns[i]) out->filters.push_back(patterns[i]);
    out->filter_label = label ? label : "";
    // A null model means there is no last choice, so only the HALDEN_DISC_HINT environment
    // variable can set the start.
    const char* selected = model ? vog_file_path(model) : nullptr;
    const char* hint = std::getenv("HALDEN_DISC_HINT");
    // The last chosen file wins, and the hint is used only when that file is not an existing
    // regular file. When neither exists, start_path stays empty and the picker picks its own
    // start.
    if (regular_file(selected))
        out->start_path = selected;
    else if (regular_file(hint))
        out->start_path = hint;
    out->in_wizard = in_wizard;
}

void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int count,
                        const char* label, bool in_wizard) {
    LauncherPickerRequest r;
    build_game_file_request(&r, model, title, patterns, count, label, in_wizard);
    // The callback captures the raw model pointer, so the model must still exist when the picker
    // answers. A null path (cancel) identifies nothing.
    r.on_done = [model](const char* path) {
        if (path) vog_file_identify(model, path);
    };
    open_file_picker(model, std::move(r));
}

void request_game_rom_picker(LauncherModel* model, const char* title, bool in_wizard) {
    std::vector<std::string> patterns;
    const char* label = nullptr;
    game_filters(model, &patterns, &label);
    // raw only borrows the strings in patterns. build_game_file_request copies them into the
    // request's own strings before patterns goes out of scope.
    std::vector<const char*> raw;
    for (const std::string& p : patterns) raw.push_back(p.c_str());
    request_rom_picker(model, title, raw.data(), int(raw.size()), label, in_wizard);
}

void request_game_file_picker(LauncherModel* model) {
    char title[64];
    // A long noun is cut to fit the 64-byte title, terminator included.
    std::snprintf(title, sizeof title, "Select %s", vog_file_noun(model));
    request_game_rom_picker(model, title, false);
}
