// The small entry points around the launcher window: argument filter, skip
// rule, version text, pending launch path and launcher-window.ini.
#include "launcher/shell/launcher.h"
#include "launcher/toolkit/launcher_platform.h"

#include "launcher/model/launcher_strings.h"
#include "launcher/model/store_files.h"
#include "runtime/files/number_text.h"
#include "runtime/files/shown_text.h"
#include "runtime/files/text_lines.h"
#include "runtime/files/utf8_cut.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

char g_version_text[128];
char g_pending_launch_path[4096];
int g_arg_verdict = 0;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A "key=value" line's value: one whole decimal number in 200..16384, blanks
// around it allowed; why says what is wrong with any other.
bool parse_logical_size(const char* key, const char* value, int* out, char* why, size_t why_size) {
    std::string_view text(value);
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    int64_t v = 0;
    if (!cyc_number_read(key, text, kLauncherWindowMinSize, kLauncherWindowMaxSize, &v, why, why_size)) return false;
    *out = int(v);
    return true;
}

}  // namespace

// Set by the launcher's own pending-path hook in the runner.
void vog_internal_set_pending_launch_path(const char* path) {
    std::snprintf(g_pending_launch_path, sizeof g_pending_launch_path, "%s", path ? path : "");
}

int vog_pending_launch_path(char* buffer, size_t size) {
    if (!buffer || size == 0 || g_pending_launch_path[0] == '\0') return 0;
    std::snprintf(buffer, size, "%s", g_pending_launch_path);
    return 1;
}

int filter_launcher_args(int* argc, char** argv) {
    if (!argc || !argv || *argc <= 0) return 0;
    for (int i = 1; i < *argc; ++i)
        if (!argv[i]) return 0;
    int verdict = 0;
    int out = 1;
    int i = 1;
    for (; i < *argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) break;
        if (std::strcmp(a, "--no-launcher") == 0 || std::strcmp(a, "--skip-launcher") == 0) {
            verdict = 2;
        } else if (std::strcmp(a, "--launcher") == 0) {
            verdict = 1;
        } else {
            argv[out++] = argv[i];
        }
    }
    for (; i < *argc; ++i) argv[out++] = argv[i];
    argv[out] = nullptr;
    *argc = out;
    return verdict;
}

void vog_set_launcher_arg_verdict(int verdict) { g_arg_verdict = verdict; }
int vog_launcher_arg_verdict() { return g_arg_verdict; }

bool vog_should_skip_launcher(int verdict, int skip_on_boot, int) {
    return verdict == 2 || (skip_on_boot && verdict != 1);
}

void vog_set_version_text(const char* text) {
    std::snprintf(g_version_text, sizeof g_version_text, "%s", text ? text : "");
}

const char* vog_version_text() { return g_version_text; }

void vog_window_ini_locate(const char* settings_path, LauncherWindowIni* ini) {
    ini->path.clear();
    ini->as_read = false;
    ini->width = 1100;
    ini->height = 880;
    if (!settings_path || !*settings_path) return;
    const char* slash = std::strrchr(settings_path, '/');
    const char* back = std::strrchr(settings_path, '\\');
    const char* sep = (back && (!slash || back > slash)) ? back : slash;
    const size_t dir_len = sep ? size_t(sep - settings_path) + 1 : 0;
    ini->path.assign(settings_path, dir_len);
    ini->path += "launcher-window.ini";
}

void vog_window_ini_read(LauncherWindowIni* ini) {
    ini->as_read = false;
    ini->foreign = false;
    if (ini->path.empty()) return;
    std::string text;
    // A file refused unread is told there and is never written over.
    if (vog_store_load(VOG_STORE_WINDOW, ini->path.c_str(), &text) != CYC_FILE_OK || text.empty()) return;
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    if (!f) return;
    // Each key: 0 unseen, 1 valid, -1 invalid; the last line for a key wins,
    // and what was wrong with it is kept to be said. Keys are read as
    // config.ini's are: in any letter case, with blanks around the '='.
    int width_state = 0, height_state = 0, width = 0, height = 0;
    char width_why[160] = "", height_why[160] = "";
    int width_line = 0, height_line = 0, number = 0;
    std::string line, foreign;
    int foreign_line = 0;
    for (CycLineVerdict verdict; (verdict = cyc_text_line_read(f, 255, &line)) != CYC_LINE_END;) {
        ++number;
        const size_t eq = line.find('=');
        std::string key = line.substr(0, eq == std::string::npos ? 0 : eq);
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        const bool is_width = vog_str_equal_nocase(key.c_str(), "logical_width"),
                   is_height = vog_str_equal_nocase(key.c_str(), "logical_height");
        if (!is_width && !is_height) {
            // Blank lines and comments are the launcher's kind; anything else
            // (another program's file, a link to one) is never written over.
            const size_t first = line.find_first_not_of(" \t\r");
            if (!foreign_line && (verdict != CYC_LINE_OK || (first != std::string::npos && line[first] != '#' &&
                                                             line[first] != ';'))) {
                foreign_line = number;
                foreign = line;
            }
            continue;
        }
        char* why = is_width ? width_why : height_why;
        const size_t why_size = is_width ? sizeof width_why : sizeof height_why;
        bool ok = false;
        if (verdict != CYC_LINE_OK)
            std::snprintf(why, why_size, "%s", cyc_text_line_problem(verdict, 255).c_str());
        else if (is_width)
            ok = parse_logical_size("logical_width", line.c_str() + eq + 1, &width, why, why_size);
        else
            ok = parse_logical_size("logical_height", line.c_str() + eq + 1, &height, why, why_size);
        (is_width ? width_state : height_state) = ok ? 1 : -1;
        (is_width ? width_line : height_line) = number;
    }
    std::fclose(f);
    if (foreign_line) {
        ini->foreign = true;
        const size_t keep = cyc_utf8_fit(foreign.data(), foreign.size(), 60);
        std::fprintf(stderr,
                     "%s:%d: \"%s%s\" is not a line of the launcher's window file (logical_width=, logical_height= "
                     "or a # comment); the file is left as it is and the window size will not be kept\n",
                     ini->path.c_str(), foreign_line, cyc_shown_text(std::string_view(foreign).substr(0, keep)).c_str(),
                     keep < foreign.size() ? "\xE2\x80\xA6" : "");
    }
    if (width_state == 1 && height_state == 1) {
        ini->width = width;
        ini->height = height;
        ini->as_read = true;
        return;
    }
    // The window opens at its default size, and the file gets that size (or
    // the one the window ends with) when the launcher closes.
    if (width_state == -1)
        std::fprintf(stderr, "%s:%d: %s; using %d x %d\n", ini->path.c_str(), width_line, width_why, ini->width, ini->height);
    if (height_state == -1)
        std::fprintf(stderr, "%s:%d: %s; using %d x %d\n", ini->path.c_str(), height_line, height_why, ini->width,
                     ini->height);
}

int vog_window_ini_write(const LauncherWindowIni* ini, int width, int height, std::string* why) {
    if (ini->path.empty() || ini->foreign || width < kLauncherWindowMinSize || width > kLauncherWindowMaxSize ||
        height < kLauncherWindowMinSize || height > kLauncherWindowMaxSize)
        return 0;
    // A size the file already holds leaves the player's text as it is.
    if (ini->as_read && width == ini->width && height == ini->height) return 0;
    char text[128];
    const int n = std::snprintf(text, sizeof text,
                                "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                                width, height);
    return vog_store_write(VOG_STORE_WINDOW, ini->path.c_str(), std::string(text, static_cast<size_t>(n)), why) ? 1 : -1;
}
