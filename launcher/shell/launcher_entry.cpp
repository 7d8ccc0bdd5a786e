// The small entry points around the launcher window: argument filter, skip
// rule, version text, pending launch path and launcher-window.ini.
#include "launcher/shell/launcher.h"
#include "launcher/toolkit/launcher_platform.h"

#include "runtime/files/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char g_version_text[128];
char g_pending_launch_path[512];
int g_arg_verdict = 0;

bool is_line_blank(const char* p) {
    for (; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    return true;
}

// A "key=value" line's value: base 10, 200..16384, nothing but blanks after.
bool parse_logical_size(const char* value, int* out) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(value, &end, 10);
    if (errno != 0 || end == value || v < kLauncherWindowMinSize || v > kLauncherWindowMaxSize || !is_line_blank(end))
        return false;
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
    ini->path[0] = '\0';
    ini->width = 1100;
    ini->height = 880;
    if (!settings_path || !*settings_path) return;
    const char* slash = std::strrchr(settings_path, '/');
    const char* back = std::strrchr(settings_path, '\\');
    const char* sep = (back && (!slash || back > slash)) ? back : slash;
    size_t dir_len = sep ? size_t(sep - settings_path) + 1 : 0;
    static const char kName[] = "launcher-window.ini";
    if (dir_len + sizeof kName > sizeof ini->path) return;
    std::memcpy(ini->path, settings_path, dir_len);
    std::memcpy(ini->path + dir_len, kName, sizeof kName);
}

void vog_window_ini_read(LauncherWindowIni* ini) {
    if (!ini->path[0]) return;
    std::FILE* f = cyc_file_fopen_read(ini->path, cyc_file_cap(CYC_FILE_CONFIG), nullptr, nullptr, 0);
    if (!f) return;
    // Each key: 0 unseen, 1 valid, -1 invalid; the last line for a key wins.
    int width_state = 0, height_state = 0, width = 0, height = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "logical_width=", 14) == 0)
            width_state = parse_logical_size(line + 14, &width) ? 1 : -1;
        else if (std::strncmp(line, "logical_height=", 15) == 0)
            height_state = parse_logical_size(line + 15, &height) ? 1 : -1;
    }
    std::fclose(f);
    if (width_state == 1 && height_state == 1) {
        ini->width = width;
        ini->height = height;
    }
}

void vog_window_ini_write(const LauncherWindowIni* ini, int width, int height) {
    if (!ini->path[0] || width < kLauncherWindowMinSize || width > kLauncherWindowMaxSize ||
        height < kLauncherWindowMinSize || height > kLauncherWindowMaxSize)
        return;
    char text[128];
    const int n = std::snprintf(text, sizeof text,
                                "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                                width, height);
    write_file_atomic(ini->path, text, static_cast<size_t>(n));
}
