// vog_run_window: the one call through which a host runs the launcher, and the
// netplay launch-record handoff it performs instead when a host asks for it.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/input/launcher_bindings.h"

#include "runtime/files/file_access.h"
#include "runtime/files/run_files.h"
#include "launcher/model/game_identify.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/selection_files.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/shell/launcher.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/shell/launcher_config_bridge.h"
#include "launcher/shell/launcher_debug_script.h"
#include "launcher/toolkit/display_loss.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_platform.h"
#include "launcher/toolkit/launcher_theme.h"

void vog_internal_set_pending_launch_path(const char* path);

namespace {

void write_handoff_status(const std::string& record_path, bool ok, const std::string& reason) {
    // Written like any output of the run: never over an input, never waiting on a FIFO.
    const std::string status_path = cyc_netplay_status_path(record_path.c_str());
    std::string text;
    if (ok) {
        text = "{\"ok\":true}\n";
    } else {
        std::string escaped;
        for (unsigned char c : reason) {
            if (c >= 1 && c <= 31) {
                escaped += ' ';
            } else {
                if (c == '"' || c == '\\') escaped += '\\';
                escaped += char(c);
            }
        }
        text = "{\"ok\":false,\"why\":\"" + escaped + "\"}\n";
    }
    // A status file that could never be written is skipped, saying why; the
    // host still has the exit code.
    char why[160] = "";
    if (const char* input = cyc_fileset_clash(status_path.c_str()))
        std::fprintf(stderr, "netplay handoff: status file %s not written: it is the run's %s\n", status_path.c_str(),
                     input);
    else if (cyc_file_output_kind(status_path.c_str(), why, sizeof why) == CYC_OUTPUT_REFUSED)
        std::fprintf(stderr, "netplay handoff: status file %s not written: %s\n", status_path.c_str(), why);
    else if (!cyc_file_replace_output(status_path.c_str(), text.data(), text.size(), why, sizeof why))
        std::fprintf(stderr, "netplay handoff: cannot write %s: %s\n", status_path.c_str(), why);
}

// The game path handed back whole, or none where it does not fit the host's
// buffer: cut, it would name another file. With none the host keeps the path
// it gave, which it holds whole.
void hand_back(char* out, size_t size, const char* path) {
    if (!out || !size) return;
    const size_t length = path ? std::strlen(path) : 0;
    if (length >= size) {
        out[0] = 0;
        return;
    }
    if (length) std::memcpy(out, path, length);
    out[length] = 0;
}

// The launch record whole into body, or why it cannot be the record: the
// file's own reason (missing, not a regular file, a path past 4,095 bytes, no
// permission) or its size. Its contents are the provider's to judge.
std::string read_launch_record(const std::string& path, std::string* body) {
    constexpr uint64_t kMaxRecord = 4194304;
    char why[160] = "";
    const CycFileStatus status = cyc_file_read_text(path.c_str(), kMaxRecord, body, why, sizeof why);
    if (status == CYC_FILE_OK ? body->empty() : std::strncmp(why, "larger than", 11) == 0)
        return "the launch record " + path + " is empty or too large";
    if (status != CYC_FILE_OK) return "cannot read the launch record " + path + ": " + why;
    return "";
}

// Settles a match a host's netplay provider negotiated outside the launcher.
int netplay_handoff(const char* env_value, LauncherSettings* settings, const LauncherDescriptor* d,
                    const char* remembered, char* out_path, size_t out_size) {
    // Copied before the variable goes: the record's path whole, however long.
    const std::string record_path = env_value ? env_value : "";
    unsetenv("HALDEN_NETPLAY_LAUNCH");
    std::string reason;
    uint8_t record[248] = {};
    auto fail = [&](const std::string& why) {
        reason = why;
        std::fprintf(stderr, "netplay handoff: %s\n", reason.c_str());
        write_handoff_status(record_path, false, reason);
        return 1;
    };
    // The record is read first, whatever the build can do with it: a record
    // that is missing, no file, too long a name or not whole is told as such.
    std::string body;
    if (std::string why = read_launch_record(record_path, &body); !why.empty()) return fail(why);
    const LauncherNetplayProvider* np = d ? d->netplay : nullptr;
    if (!np || !np->accept_launch_record || !np->take_pending_launch)
        return fail("this build of the game cannot start a match it did not negotiate itself; update the game");
    std::vector<char> text(body.begin(), body.end());
    text.push_back('\0');
    char refused[1024] = "";  // the game's own words, in the size its interface takes
    if (np->accept_launch_record(np->user_data, text.data(), refused, int(sizeof refused)) != 0)
        return fail(refused[0] ? refused : "the game refused the launch record");
    int32_t valid = 0;
    if (np->take_pending_launch(np->user_data, record) == 0 || (std::memcpy(&valid, record, 4), valid == 0)) {
        const char* err = np->last_error ? np->last_error(np->user_data) : nullptr;
        bool has = err && *err;
        return fail(std::string("the game could not settle the match") + (has ? ": " : "") + (has ? err : ""));
    }
    const HaldenLauncherCModProvider* mp = d->mod_provider;
    if (mp && mp->apply_lobby_mods && mp->apply_lobby_mods(mp->user_data, remembered ? remembered : "") == 0)
        return fail("the game's mods could not be cleared for the match");
    if (np->consume_pending_launch) np->consume_pending_launch(np->user_data);
    if (settings) std::memcpy(settings->netplay_launch, record, sizeof record);
    hand_back(out_path, out_size, remembered);
    int32_t slot = 0;
    uint32_t session = 0;
    std::memcpy(&slot, record + 4, 4);
    std::memcpy(&session, record + 8, 4);
    std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record_path.c_str(), session, slot);
    write_handoff_status(record_path, true, "");
    return 0;
}

bool equals_ignoring_case(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// What the launcher keeps however it closes: its window's size and, unless it
// handed a disc over, the settings chosen in it (back to the host's record,
// the bridged keys into the settings file).
struct OpenLauncher {
    LauncherWindowIni* ini;
    const LauncherWindow* window;
    LauncherModel* model;
    LauncherSettings* settings;
    const LauncherSettings* snapshot;
    const LauncherDescriptor* descriptor;
};
OpenLauncher g_open{};
VogDisplayLastResort g_outer_end = nullptr;
std::atomic<void (*)()> g_close_gate{nullptr};

void keep_launcher_files(const OpenLauncher& o) {
    if (void (*take_end)() = g_close_gate.load()) take_end();
    if (!debug_script_sized()) vog_window_ini_write(o.ini, o.window->logical_width, o.window->logical_height);
    if (o.model->disc_flagged) return;
    vog_model_finish(o.model, o.settings);
    vog_config_bridge_write(&o.model->settings, o.snapshot, o.descriptor);
}

// What keep_launcher_files would keep, as the last pass the launcher
// presented left it, for an end on another thread that cannot wait for the
// launcher to close (vog_launcher_write_kept).
struct KeptPass {
    std::mutex mutex;
    bool open = false;   // a launcher runs
    bool whole = false;  // and presented a pass since
    bool closed = false; // its close kept its own files (its window is being closed)
    bool sized = false;  // its window's size is kept at its close
    int width = 0, height = 0;
    bool disc_flagged = false;
    LauncherSettings settings{};
    // The game rom.cfg would remember, worked out again only when what it
    // depends on changed (it asks the disk).
    bool remember = false;
    std::string remember_folder, remember_name, remember_line;
    bool remember_folder_given = false;
    std::string seen_path;
    int32_t seen_verdict = -1;
    bool seen_selected = false;
    int seen_discs = -1;
};
KeptPass& g_kept = *new KeptPass;

void say_display_lost(const char* reason) {
    std::fprintf(stderr, "[launcher] %s: the launcher closed as if its window were closed\n", reason);
}

// The display lost where Xlib cannot go on (see display_loss.h): the launcher
// closes from there, then whatever runs it ends.
int close_without_display(const char* reason) {
    say_display_lost(reason);
    keep_launcher_files(g_open);
    return g_outer_end ? g_outer_end(reason) : 0;
}

}  // namespace

void launcher_keep_whole_pass() {
    if (!g_open.model) return;
    const LauncherModel& m = *g_open.model;
    const bool again = m.file.path != g_kept.seen_path || m.file.verdict != g_kept.seen_verdict ||
                       m.file.selected != g_kept.seen_selected || m.disc_count != g_kept.seen_discs;
    VogRemembered remembered{};
    const bool remember = again && vog_file_to_remember(&m, &remembered);
    std::lock_guard<std::mutex> lock(g_kept.mutex);
    g_kept.whole = true;
    g_kept.sized = !debug_script_sized();
    g_kept.width = g_open.window->logical_width;
    g_kept.height = g_open.window->logical_height;
    g_kept.disc_flagged = m.disc_flagged;
    g_kept.settings = m.settings;
    if (!again) return;
    g_kept.seen_path = m.file.path;
    g_kept.seen_verdict = m.file.verdict;
    g_kept.seen_selected = m.file.selected;
    g_kept.seen_discs = m.disc_count;
    g_kept.remember = remember;
    if (!remember) return;
    g_kept.remember_folder_given = remembered.folder != nullptr;
    g_kept.remember_folder = remembered.folder ? remembered.folder : "";
    g_kept.remember_name = remembered.name;
    g_kept.remember_line = remembered.line;
}

bool vog_launcher_write_kept(LauncherSettings* settings, std::string* written, std::string* unwritten) {
    std::lock_guard<std::mutex> lock(g_kept.mutex);
    if (!g_kept.open || !g_kept.whole) return false;
    const auto name = [](std::string* list, const std::string& what) {
        if (list) *list += (list->empty() ? "" : ", ") + what;
    };
    if (g_kept.closed) {
        // Its own files are written; the settings are the host's to keep.
        if (g_kept.disc_flagged) return false;
        if (settings) *settings = g_kept.settings;
        return true;
    }
    // Every file written is named, each as written or not written with why.
    const auto named = [&](bool kept, const std::string& file, const std::string& why) {
        name(kept ? written : unwritten, kept ? file : file + " (" + why + ")");
    };
    std::string why;
    if (g_kept.sized)
        if (const int sized = vog_window_ini_write(g_open.ini, g_kept.width, g_kept.height, &why))
            named(sized > 0, g_open.ini->path, why);
    if (g_kept.disc_flagged) return false;
    if (g_kept.remember) {
        const bool kept = vog_cfg_write_line(g_kept.remember_folder_given ? g_kept.remember_folder.c_str() : nullptr,
                                             g_kept.remember_name.c_str(), g_kept.remember_line.c_str(), false, &why);
        named(kept, g_kept.remember_name, why);
    }
    vog_config_bridge_write(&g_kept.settings, g_open.snapshot, g_open.descriptor);
    if (settings) *settings = g_kept.settings;
    return true;
}

void vog_launcher_set_close_gate(void (*take_end)()) { g_close_gate.store(take_end); }

int vog_run_window(const char* title, LauncherSettings* settings, const LauncherDescriptor* descriptor,
                   const char* /*base_dir*/, const char* remembered, char* out_path, size_t out_size) {
    vog_internal_set_pending_launch_path("");
    if (picker_selftest()) return 2;
    if (const char* record = std::getenv("HALDEN_NETPLAY_LAUNCH"); record && *record)
        return netplay_handoff(record, settings, descriptor, remembered, out_path, out_size);
    boot_timing_mark("vog:run_window:enter");
    int smoke_frames = 0;
    if (!vog_smoke_frames(&smoke_frames) || !debug_script_check()) return 2;

    LauncherWindowIni ini;
    vog_window_ini_locate(descriptor ? descriptor->settings_path : nullptr, &ini);
    vog_window_ini_read(&ini);

    LauncherWindow window{};
    if (!vog_platform_open(&window, title ? title : "Launcher", ini.width, ini.height)) return 2;

    // The model is large; it lives for this call only.
    auto model = std::make_unique<LauncherModel>();
    LauncherSettings snapshot{};
    if (descriptor) {
        vog_platform_set_icon(&window, descriptor->icon_path);
        if (!vog_descriptor_game_running(descriptor)) vog_config_bridge_read(settings, descriptor);
    }
    vog_model_init(model.get(), settings, descriptor, remembered);
    // A host that hands the launcher its mod provider gets the pages that use
    // it (the mods view, the audio buffer); this program hands none.
    if (descriptor) model->mod_provider = descriptor->mod_provider;
    model->console_is_super_nintendo =
        descriptor && descriptor->console_name && *descriptor->console_name &&
        equals_ignoring_case(descriptor->console_name, "SUPER NINTENDO");
    vog_bind_load_all(model.get(), descriptor ? descriptor->settings_path : nullptr,
                      descriptor ? descriptor->bindings_path : nullptr);
    snapshot = model->settings;
    boot_timing_mark("vog:model+binds_ready");

    const LauncherTheme theme = vog_theme_make(vog_theme_for_console_id(descriptor ? descriptor->console_id : nullptr));
    g_open = {&ini, &window, model.get(), settings, &snapshot, descriptor};
    g_outer_end = vog_display_set_last_resort(close_without_display);
    {
        std::lock_guard<std::mutex> lock(g_kept.mutex);
        g_kept.open = true;
        g_kept.whole = false;
        g_kept.closed = false;
        g_kept.seen_path.clear();
        g_kept.seen_discs = -1;
    }
    const int action = backend_run(&window, model.get(), &theme);
    if (vog_display_lost()) say_display_lost(vog_display_lost_reason());
    // Kept before the window is closed: a display lost while closing it ends
    // the process from the game's own hook, which knows nothing of these.
    keep_launcher_files(g_open);
    {
        // Closing its window may still be held by the display: the settings
        // as the close kept them wait for the host there.
        std::lock_guard<std::mutex> lock(g_kept.mutex);
        g_kept.closed = true;
        g_kept.whole = true;
        g_kept.disc_flagged = model->disc_flagged;
        g_kept.settings = model->settings;
    }
    g_open = {};
    vog_display_set_last_resort(g_outer_end);

    vog_platform_close(&window);
    {
        std::lock_guard<std::mutex> lock(g_kept.mutex);
        g_kept.open = false;
    }
    boot_timing_mark("vog:platform_closed");
    if (model->disc_flagged) return 4;
    if (debug_script_failed()) return 2;
    if (action != 1 && action != 3) {
        if (settings) std::memset(settings->netplay_launch, 0, sizeof settings->netplay_launch);
        return 1;
    }
    const char* launch = vog_file_launch_path(model.get());
    hand_back(out_path, out_size, (launch && *launch) ? launch : remembered);
    if (action == 1) return 0;
    if (model->build_output_path[0]) vog_internal_set_pending_launch_path(model->build_output_path);
    return 3;
}
