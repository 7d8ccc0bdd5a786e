// Native file pickers. The tools run synchronously as child processes with an
// environment cleaned of the variables through which a packaged launcher
// would hand its own libraries and plug-ins to a desktop tool.
#include "launcher/toolkit/launcher_pickers.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/env_switch.h"

// The variable is read both to build the filtered child environment and as the fallback
// environment when building that fails.
extern char** environ;

// This is set only by open_file_picker when a tool run gives -1, and it is never cleared here.
bool native_picker_failed = false;

namespace {

// What a tool prints is kept to this many bytes, far past what a path may
// have: a path it prints is handed on whole, never cut into another name
// (whoever takes it tells one too long for a path), and output that does not
// end within it is no path at all.
constexpr size_t kToolOutputMost = 65536;
// Native picks made through open_file_picker land here. Callbacks receive a pointer into this
// string, which the next pick clears and overwrites.
std::string picked_path;

// Entries are matched by prefix up to and including '=', so "LD_PRELOAD=" drops LD_PRELOAD but not
// a variable such as LD_PRELOAD_X. HALDEN_HOST_LD_LIBRARY_PATH is dropped here and comes back as
// LD_LIBRARY_PATH in picker_child_environment.
constexpr const char* kFilteredPrefixes[] = {
    "LD_LIBRARY_PATH=", "LD_PRELOAD=", "LD_AUDIT=", "GTK_PATH=", "GTK_EXE_PREFIX=", "GTK_DATA_PREFIX=",
    "GTK_IM_MODULE_FILE=", "GDK_PIXBUF_MODULE_FILE=", "GDK_PIXBUF_MODULEDIR=", "GIO_MODULE_DIR=",
    "GSETTINGS_SCHEMA_DIR=", "GST_PLUGIN_SYSTEM_PATH=", "GST_PLUGIN_SYSTEM_PATH_1_0=", "GST_PLUGIN_PATH=",
    "QT_PLUGIN_PATH=", "QML2_IMPORT_PATH=", "QML_IMPORT_PATH=", "FONTCONFIG_FILE=", "FONTCONFIG_PATH=",
    "PYTHONHOME=", "PYTHONPATH=", "PERLLIB=", "PERL5LIB=", "APPDIR=", "APPIMAGE=", "ARGV0=", "OWD=",
    "HALDEN_HOST_LD_LIBRARY_PATH=",
};

// The tools' own kind for a save whose file must not exist yet: the tool
// offers no overwrite (the launcher refuses an existing file itself).
constexpr int kSaveNew = 3;

// Kinds 1 and kSaveNew are both saves and share a title. Any unknown kind reads as an open.
const char* default_title(int kind) {
    switch (kind) {
        case 1:
        case kSaveNew: return "Save file";
        case 2: return "Select folder";
        default: return "Select file";
    }
}

// Every failure path reports through this function, naming the tool and the reason. The separator
// and the detail are added only when the detail is non-empty.
void log_failure(const char* tool, const char* reason, const char* detail) {
    bool has = detail && *detail;
    std::fprintf(stderr, "[launcher] file picker: %s %s; falling back to the built-in browser%s%s\n", tool, reason,
                 has ? " \xE2\x80\x94 " : "", has ? detail : "");
    std::fflush(stderr);
}

// One tool's argument vector for an operation.
std::vector<std::string> tool_argv(bool kdialog, int kind, const char* title, const char* const* patterns, int count,
                                   const char* label, const char* start) {
    char filter[256];
    // The joined filter is "*" when no usable pattern is given.
    join_filter_patterns(filter, patterns, count);
    const bool has_label = label && *label;
    char buf[4200];
    std::vector<std::string> argv;
    if (!kdialog) {
        argv = {"zenity", "--file-selection"};
        // Both save kinds add --save, but only kind 1 asks to confirm overwriting. An existing
        // file picked for kSaveNew is refused afterwards by open_file_picker.
        if (kind == 1 || kind == kSaveNew) argv.push_back("--save");
        if (kind == 1) argv.push_back("--confirm-overwrite");
        if (kind == 2) argv.push_back("--directory");
        char t[640];
        std::snprintf(t, sizeof t, "--title=%s", title);
        argv.push_back(t);
        if (kind == 2) {
            // The start folder is passed with a trailing slash.
            std::snprintf(buf, sizeof buf, "--filename=%s/", start);
            argv.push_back(buf);
        } else {
            char f[768];
            // The zenity form is "label | patterns", for example "Disc images | *.cue *.iso".
            // kdialog below takes the reverse order.
            if (has_label)
                std::snprintf(f, sizeof f, "--file-filter=%s | %s", label, filter);
            else
                std::snprintf(f, sizeof f, "--file-filter=%s", filter);
            argv.push_back(f);
            // With no patterns the filter above is already "*", and a second "All files" entry is
            // offered as well.
            if (count <= 0 || !patterns) argv.push_back("--file-filter=All files | *");
        }
    } else {
        argv.push_back("kdialog");
        if (kind == 2) {
            argv.push_back("--getexistingdirectory");
            std::snprintf(buf, sizeof buf, "%s", start);
            // kdialog takes the start folder as a positional argument, clipped to at most 4095
            // bytes.
            argv.push_back(std::string(buf, std::min(std::strlen(buf), size_t(4095))));
        } else {
            argv.push_back(kind == 1 || kind == kSaveNew ? "--getsavefilename" : "--getopenfilename");
            // File dialogs in kdialog always start from the current directory "."; the request's
            // start path is used only for folders.
            argv.push_back(".");
            char f[768];
            if (has_label)
                std::snprintf(f, sizeof f, "%s | %s", filter, label);
            else
                std::snprintf(f, sizeof f, "%s", filter);
            argv.push_back(f);
        }
        argv.push_back("--title");
        char t[512];
        std::snprintf(t, sizeof t, "%s", title);
        argv.push_back(t);
    }
    return argv;
}

// The vector of C strings ends in nullptr, as posix_spawnp requires. The pointers stay valid
// because args outlives the call.
int run_tool(const std::vector<std::string>& args, std::string* out) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return run_picker_process(argv.data(), out);
}

// The tool order: kdialog first on KDE-like desktops, else zenity first; the
// second tool runs only after the first failed.
int run_native(int kind, const char* title, const char* const* patterns, int count, const char* label,
               const char* start, std::string* out) {
    // Both tools are looked up in PATH on every request, not once per process.
    const bool have_k = find_in_path("kdialog"), have_z = find_in_path("zenity");
    const char* t = (title && *title) ? title : default_title(kind);
    const char* s = (start && *start) ? start : ".";
    int r = -1;
    // On a KDE-like desktop, only a kdialog failure (-1) moves on to zenity. A cancel (0) or a
    // pick (1) is returned at once.
    if (desktop_prefers_kdialog() && have_k) {
        r = run_tool(tool_argv(true, kind, t, patterns, count, label, s), out);
        if (r == -1 && have_z) r = run_tool(tool_argv(false, kind, t, patterns, count, label, s), out);
        return r;
    }
    if (have_z) {
        r = run_tool(tool_argv(false, kind, t, patterns, count, label, s), out);
        if (r != -1) return r;
    }
    // When neither tool is present, r stays -1 and the caller falls back.
    if (have_k) r = run_tool(tool_argv(true, kind, t, patterns, count, label, s), out);
    return r;
}

// Whether a tool that exited 1 says it could not open at all (no display, no
// windowing plug-in) rather than that the player cancelled: a cancel may
// come with warnings of its own (a theme, the accessibility bus, a dialog
// without a parent), and those are no failure.
bool could_not_open(const std::string& err) {
    static constexpr const char* kCannotOpen[] = {
        "cannot open display", "can't open display", "could not connect to display", "unable to open display",
        "failed to open display", "failed to connect to wayland display", "could not load the qt platform plugin",
        "no qt platform plugin could be initialized",
    };
    std::string lower = err;
    // The tool's stderr is lowercased so the phrases match whatever case the tool uses.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* words : kCannotOpen)
        if (lower.find(words) != std::string::npos) return true;
    return false;
}

}  // namespace

bool find_in_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path || !name || !*name) return false;
    char copy[4096];
    // PATH is copied because strtok_r writes into its input. strtok_r skips empty fields, so an
    // empty PATH entry does not search the current directory.
    std::snprintf(copy, sizeof copy, "%s", path);
    char* save = nullptr;
    for (char* dir = strtok_r(copy, ":", &save); dir; dir = strtok_r(nullptr, ":", &save)) {
        char full[512];
        int n = std::snprintf(full, sizeof full, "%s/%s", dir, name);
        // A candidate is skipped when its full path does not fit in 511 bytes. Only executable
        // files count.
        if (n >= 1 && n <= 511 && access(full, X_OK) == 0) return true;
    }
    return false;
}

bool desktop_prefers_kdialog() {
    const char* v = std::getenv("XDG_SESSION_DESKTOP");
    // XDG_CURRENT_DESKTOP is read only when XDG_SESSION_DESKTOP is unset or empty. The match is a
    // case-insensitive substring, so a value such as "KDE" or a list containing "plasma" selects
    // kdialog.
    if (!v || !*v) v = std::getenv("XDG_CURRENT_DESKTOP");
    if (!v) return false;
    return strcasestr(v, "KDE") || strcasestr(v, "plasma") || strcasestr(v, "LXQt");
}

void join_filter_patterns(char out[256], const char* const* patterns, int count) {
    out[0] = '\0';
    size_t len = 0;
    for (int i = 0; patterns && i < count; ++i) {
        const char* p = patterns[i];
        if (!p || !*p) continue;
        size_t need = std::strlen(p) + (len ? 1 : 0);
        // Patterns are joined by single spaces, and joining stops at the first one that would not
        // fit in 255 bytes; later patterns are dropped. Example: "*.cue" and "*.iso" give "*.cue
        // *.iso" (11 bytes).
        if (len + need >= 256) break;
        if (len) out[len++] = ' ';
        std::memcpy(out + len, p, std::strlen(p) + 1);
        len += std::strlen(p);
    }
    // When no pattern is usable, the filter becomes "*".
    if (len == 0) std::snprintf(out, 256, "*");
}

std::vector<std::string> picker_child_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        bool drop = false;
        for (const char* prefix : kFilteredPrefixes)
            if (std::strncmp(*e, prefix, std::strlen(prefix)) == 0) {
                drop = true;
                break;
            }
        if (!drop) env.emplace_back(*e);
    }
    if (const char* host = std::getenv("HALDEN_HOST_LD_LIBRARY_PATH"); host && *host)
        env.push_back(std::string("LD_LIBRARY_PATH=") + host);
    return env;
}

int run_picker_process(const char* const* argv, std::string* out) {
    if (out) out->clear();
    const char* tool = argv[0];
    int out_pipe[2], err_pipe[2];
    // There is one pipe for stdout, which carries the path, and one for stderr, which carries the
    // reason a tool fails.
    if (pipe(out_pipe) != 0) {
        log_failure(tool, "could not be piped", std::strerror(errno));
        return -1;
    }
    if (pipe(err_pipe) != 0) {
        int e = errno;
        close(out_pipe[0]);
        close(out_pipe[1]);
        log_failure(tool, "could not be piped", std::strerror(e));
        return -1;
    }
    // close_all skips descriptors already marked -1.
    auto close_all = [&] {
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) close(fd);
    };
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close_all();
        log_failure(tool, "could not be prepared", "");
        return -1;
    }
    // The child's stdout and stderr are redirected to the write ends, and then all four original
    // descriptors are closed in the child. Without that, the child would keep read ends open.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> env;
    std::vector<char*> envp;
    char** child_env = environ;
    // If building the filtered environment throws, for example on allocation, the tool inherits
    // the launcher's environment unchanged.
    try {
        env = picker_child_environment();
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        child_env = envp.data();
    } catch (...) {
        child_env = environ;
    }
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, tool, &actions, nullptr, const_cast<char* const*>(argv), child_env);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write ends. Otherwise read never reaches end-of-file and the loop
    // below never ends.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_pipe[1] = err_pipe[1] = -1;
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        log_failure(tool, "could not be started", std::strerror(rc));
        return -1;
    }
    std::string so, se;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    bool open_fd[2] = {true, true};
    while (open_fd[0] || open_fd[1]) {
        // A stream that has ended gets fd -1, which poll ignores.
        for (int i = 0; i < 2; ++i) fds[i].fd = open_fd[i] ? (i ? err_pipe[0] : out_pipe[0]) : -1;
        // There is no timeout: the call blocks until the player closes the dialog.
        int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (!open_fd[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[1024];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                std::string& dst = i ? se : so;
                // Stderr is kept to 511 bytes and stdout to kToolOutputMost. Output past the cap
                // is still read and discarded, so a chatty tool cannot stall on a full pipe.
                size_t cap = i ? 511 : kToolOutputMost;
                if (dst.size() < cap) dst.append(buf, std::min(size_t(got), cap - dst.size()));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                open_fd[i] = false;
            }
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    pid_t w;
    do {
        // waitpid is retried on EINTR until the child is reaped.
        w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    if (w < 0) {
        log_failure(tool, "could not be waited on", std::strerror(errno));
        return -1;
    }
    // Trailing whitespace is trimmed so the detail ends cleanly in the log line.
    while (!se.empty() && (se.back() == ' ' || se.back() == '\t' || se.back() == '\r' || se.back() == '\n'))
        se.pop_back();
    char reason[64];
    if (WIFSIGNALED(status)) {
        std::snprintf(reason, sizeof reason, "was killed by signal %d", WTERMSIG(status));
        log_failure(tool, reason, se.c_str());
        return -1;
    }
    // A status that is neither a normal exit nor a signal gives code -1, which is reported as a
    // failure below.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) {
        const size_t end = so.find_first_of("\r\n");
        // Only output that filled the cap without a line end is refused. Shorter output without a
        // newline is taken whole.
        if (end == std::string::npos && so.size() >= kToolOutputMost) {
            log_failure(tool, "printed more than 65,536 bytes without a line end", se.c_str());
            return -1;
        }
        // Only the first line is kept. Example: "/home/p/a.cue\n" gives "/home/p/a.cue".
        std::string line = so.substr(0, end);
        if (!line.empty()) {
            if (out) *out = line;
            return 1;
        }
        log_failure(tool, "exited 0 without printing a path", se.c_str());
        return -1;
    }
    // Exit 1 is the tools' cancel, unless the tool says it could not open: a
    // picker without its display exits 1 too, and the player must still get a
    // picker.
    if (code == 1 && !could_not_open(se)) return 0;
    std::snprintf(reason, sizeof reason, "exited %d", code);
    log_failure(tool, reason, se.c_str());
    return -1;
}

bool check_picked_extension(const char* title, const char* const* patterns, int count, const char* path) {
    if (!patterns || count <= 0) return true;
    // The extension is the text after the last dot of the base name, so a dot in a folder name is
    // ignored. Example: "game.tar.gz" gives ".gz".
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const char* ext = std::strrchr(base, '.');
    for (int i = 0; i < count; ++i) {
        const char* p = patterns[i];
        if (!p || !*p) continue;
        if (std::strcmp(p, "*") == 0 || std::strcmp(p, "*.*") == 0) return true;
        // Only "*.ext" patterns are compared, and the comparison ignores case, so "*.cue" accepts
        // "A.CUE". Other shapes, such as "*abc", never match.
        if (p[0] == '*' && p[1] == '.' && p[2] && ext && strcasecmp(ext, p + 1) == 0) return true;
    }
    // The warning box is shown only where a window can show it; a dummy or
    // offscreen driver (tests, headless runs) gets the refusal alone.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, (title && *title) ? title : "Select file",
                                 "That file type is not allowed for this picker.\nPlease choose a file matching the "
                                 "filter (for PlayStation discs, select the .cue sheet).",
                                 nullptr);
    return false;
}

namespace {

// A picked path into a caller's buffer: one longer than it holds is none
// (-1), never cut into another name.
int into_buffer(int r, const std::string& picked, char* out, size_t size) {
    // The buffer must also hold the terminator. Example: a 10-byte path needs a size of at least
    // 11.
    if (r == 1 && picked.size() >= size) return -1;
    if (r == 1) std::memcpy(out, picked.c_str(), picked.size() + 1);
    return r;
}

int pick_open(const char* title, const char* const* patterns, int count, const char* label, std::string* out) {
    int r = run_native(0, title, patterns, count, label, nullptr, out);
    // A path with a refused extension becomes a cancel (0), not a failure, so the built-in browser
    // is not opened in its place.
    if (r == 1 && !check_picked_extension(title, patterns, count, out->c_str())) {
        out->clear();
        return 0;
    }
    return r;
}

}  // namespace

int pick_open_file(const char* title, const char* const* patterns, int count, const char* label, char* out, size_t size) {
    // A null buffer or a size of zero gives -1 without running any tool.
    if (!out || !size) return -1;
    out[0] = '\0';
    std::string picked;
    return into_buffer(pick_open(title, patterns, count, label, &picked), picked, out, size);
}

int pick_save_file(const char* title, const char* const* patterns, int count, const char* label, char* out, size_t size) {
    if (!out || !size) return -1;
    out[0] = '\0';
    std::string picked;
    // Save picks get no extension check.
    return into_buffer(run_native(1, title, patterns, count, label, nullptr, &picked), picked, out, size);
}

int pick_folder(const char* title, const char* start, char* out, size_t size) {
    if (!out || !size) return -1;
    out[0] = '\0';
    std::string picked;
    return into_buffer(run_native(2, title, nullptr, 0, nullptr, start ? start : ".", &picked), picked, out, size);
}

int pick_folder_from_cwd(const char* title, char* out, size_t size) { return pick_folder(title, ".", out, size); }

bool try_pick_open_file(const char* title, const char* const* patterns, int count, const char* label, char* out,
                        size_t size) {
    return pick_open_file(title, patterns, count, label, out, size) == 1;
}
bool try_pick_save_file(const char* title, const char* const* patterns, int count, const char* label, char* out,
                        size_t size) {
    return pick_save_file(title, patterns, count, label, out, size) == 1;
}
bool try_pick_folder(const char* title, char* out, size_t size) { return pick_folder_from_cwd(title, out, size) == 1; }
bool try_pick_game_file(char* out, size_t size) {
    return pick_open_file("Select game file", nullptr, 0, nullptr, out, size) == 1;
}

// This only checks that a tool is in PATH. Whether it can open a window shows up later as a -1
// from run_picker_process.
bool native_picker_available() { return find_in_path("zenity") || find_in_path("kdialog"); }

bool picker_selftest() {
    // When the switch is off this returns false, and nothing is printed or picked.
    if (!cyc_switch_on(CYC_SWITCH_PICKER_SELFTEST)) return false;
    const bool available = native_picker_available();
    std::printf("[picker-selftest] native_available=%d\n", available ? 1 : 0);
    char path[4096] = "";
    int r = available ? pick_open_file("Select game file", nullptr, 0, nullptr, path, sizeof path) : -1;
    std::printf("[picker-selftest] result=%d path=[%s]\n", r, path);
    // "yes" means a real launch would have fallen back to the built-in browser.
    std::printf("[picker-selftest] builtin_fallback=%s\n", r == -1 ? "yes" : "no");
    std::fflush(stdout);
    return true;
}

void open_file_picker(LauncherModel* model, LauncherPickerRequest request) {
    // The built-in browser is used when the switch forces it or when neither tool is in PATH.
    if (cyc_switch_on(CYC_SWITCH_BUILTIN_PICKER) || !native_picker_available()) {
        open_builtin_browser(model, std::move(request));
        return;
    }
    std::vector<const char*> patterns;
    for (const std::string& f : request.filters) patterns.push_back(f.c_str());
    // No filters are passed as a null array, so the tool offers all files and the extension check
    // accepts any pick.
    const char* const* pat = patterns.empty() ? nullptr : patterns.data();
    const int count = int(patterns.size());
    const char* label = request.filter_label.empty() ? nullptr : request.filter_label.c_str();
    const char* title = request.title.empty() ? nullptr : request.title.c_str();
    const char* start = request.start_path.empty() ? nullptr : request.start_path.c_str();
    int r = -1;
    switch (request.kind) {
        // Only open requests go through the extension check.
        case 0: r = pick_open(title, pat, count, label, &picked_path); break;
        case 1:
            r = run_native(request.create_new ? kSaveNew : 1, title, pat, count, label, nullptr, &picked_path);
            break;
        case 2: r = run_native(2, title, nullptr, 0, nullptr, start ? start : ".", &picked_path); break;
        default: r = -1; break;
    }
    struct stat st;
    // lstat also counts a dangling symbolic link with the chosen name as existing.
    if (r == 1 && request.kind == 1 && request.create_new && lstat(picked_path.c_str(), &st) == 0) {
        // The tool named a file that exists: the built-in browser says why it
        // is refused and lets the player choose a new name.
        request.start_path = picked_path;
        open_builtin_browser(model, std::move(request));
        builtin_browser_refuse_existing();
    } else if (r == 1) {
        // The callback gets a pointer into picked_path.
        if (request.on_done) request.on_done(picked_path.c_str());
    } else if (r == 0) {
        if (request.on_done) request.on_done(nullptr);
    } else {
        // Any failure, including an unknown kind, hands the whole request, callback included, to
        // the built-in browser.
        native_picker_failed = true;
        open_builtin_browser(model, std::move(request));
    }
}

// The request has no start path, so the tool uses its default start.
void request_open_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                       const char* filter_label, std::function<void(const char*)> on_done) {
    LauncherPickerRequest r;
    r.kind = 0;
    r.title = title ? title : "";
    r.filters = std::move(patterns);
    r.filter_label = filter_label ? filter_label : "";
    r.on_done = std::move(on_done);
    open_file_picker(model, std::move(r));
}

// With start_path empty, open_file_picker starts the folder tool at ".".
void request_folder(LauncherModel* model, const char* title, std::function<void(const char*)> on_done) {
    LauncherPickerRequest r;
    r.kind = 2;
    r.title = title ? title : "";
    r.on_done = std::move(on_done);
    open_file_picker(model, std::move(r));
}
