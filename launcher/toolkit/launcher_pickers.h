// File and folder pickers: a request describes the wish, a desktop tool
// (zenity or kdialog, run as a child process) or the built-in browser answers
// through the request's callback with a path, or NULL on cancel.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

struct LauncherPickerRequest {
    int kind = 0;  // 0 open a file, 1 save a file, 2 choose a folder
    std::string title;
    std::vector<std::string> filters;
    std::string filter_label;
    std::string start_path;
    bool in_wizard = false;
    // A save request for a file that must not exist yet (the caller creates
    // it and never writes over one): an existing file is refused, not offered
    // for overwriting.
    bool create_new = false;
    std::function<void(const char*)> on_done;
};

void request_open_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                       const char* filter_label, std::function<void(const char*)> on_done);
void request_folder(LauncherModel* model, const char* title, std::function<void(const char*)> on_done);
void open_file_picker(LauncherModel* model, LauncherPickerRequest request);

// A native tool was run and failed at least once in this process.
extern bool native_picker_failed;

int pick_open_file(const char* title, const char* const* patterns, int count, const char* label, char* out, size_t size);
int pick_save_file(const char* title, const char* const* patterns, int count, const char* label, char* out, size_t size);
int pick_folder(const char* title, const char* start, char* out, size_t size);
int pick_folder_from_cwd(const char* title, char* out, size_t size);
bool try_pick_open_file(const char* title, const char* const* patterns, int count, const char* label, char* out,
                        size_t size);
bool try_pick_save_file(const char* title, const char* const* patterns, int count, const char* label, char* out,
                        size_t size);
bool try_pick_folder(const char* title, char* out, size_t size);
bool try_pick_game_file(char* out, size_t size);
bool native_picker_available();
bool picker_selftest();

bool find_in_path(const char* name);
bool desktop_prefers_kdialog();
void join_filter_patterns(char out[256], const char* const* patterns, int count);
// 1 picked (the first output line whole in out), 0 cancelled (exit 1), -1
// failed. The pick_* functions above give -1 for a path longer than their
// buffer holds.
int run_picker_process(const char* const* argv, std::string* out);
bool check_picked_extension(const char* title, const char* const* patterns, int count, const char* path);
// The environment a picker tool is started with (launcher library paths removed).
std::vector<std::string> picker_child_environment();

// The built-in browser: one process-wide record, drawn by the frame (own modal)
// or by the setup wizard (in_wizard).
struct LauncherBuiltinBrowser {
    bool open = false;
    bool in_wizard = false;
    bool focus_name = false;
    int kind = 0;
    char title[96] = "Select file";
    char directory[4096] = "";  // paths whole, as long as the system takes them
    char selected[4096] = "";
    char status[256] = "";
    bool overwrite_armed = false;
    bool create_new = false;
    // Keyboard focus goes onto the list's first row next frame (a folder was
    // entered from the keyboard).
    bool focus_list = false;
    std::vector<std::string> filters;
    std::string filter_label;
    std::function<void(const char*)> on_done;
};
struct LauncherBrowserEntry {
    std::string path;
    bool is_directory;
};

LauncherBuiltinBrowser& vog_builtin_browser();
void open_builtin_browser(LauncherModel* model, LauncherPickerRequest request);
// The room the browser's own dialog leaves around it on each side: less in a
// small window, where every pixel goes to the dialog.
float builtin_browser_margin();
void builtin_file_browser(const LauncherTheme& theme, bool own_modal);
void finish_builtin_browser(const char* path);
// A new launcher session: the browser closed, an earlier session's request
// dropped unanswered (its callback belongs to a model that is gone).
void reset_builtin_browser();
bool builtin_browser_matches(const char* path);
// The listing as the browser shows it (sorted; sets the status on failure).
std::vector<LauncherBrowserEntry> builtin_browser_list();
// The Home button: the browser shows the folder HOME names (true), or says
// why it cannot (one longer than a path may have is never cut).
bool builtin_browser_go_home();
// The confirm button; true when the request finished.
bool builtin_browser_confirm(bool own_modal);
// Shows why the chosen file is refused for a request that creates a new file.
void builtin_browser_refuse_existing();
