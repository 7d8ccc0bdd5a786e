// The launcher's debug script.
#include "launcher/shell/launcher_debug_script.h"

#include <GL/gl.h>
#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/input/launcher_bindings.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/mod_provider.h"
#include "launcher/shell/launcher.h"
#include "launcher/toolkit/launcher_platform.h"
#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"
#include "runtime/files/utf8_cut.h"
#include "runtime/files/run_files.h"

namespace {

// The state of the one running script. The entries of commands point into text, so a copy of the
// struct would point into the first one's text; it is only ever reset whole and then filled in
// place.
struct LauncherDebugScript {
    // Holds LNG_SCRIPT and its terminator: 2,047 bytes at most, which split_script enforces by
    // refusing a longer script whole.
    char text[2048];
    // split_script takes its command limit from this array's length, so resizing the array moves
    // that limit.
    const char* commands[64];
    int count;
    // Index of the next command to run. Commands that must repeat (wait-ready, and quit before
    // input lands) step it back by one, so they are retried on the next frame.
    int cursor;
    // Frames still to skip. While it is above zero, each step call only counts it down and runs no
    // command.
    int wait;
    // Set only by debug_script_init, and only when at least one command was parsed; both step
    // functions do nothing while it is false.
    bool active;
    bool failed;  // a "shot:" was not written
    bool sized;   // a "size:" set the window's size
    // Compared with vog_window_passes() by presses_landed.
    int landed_after;  // the window pass by which the pushed input has reached the page
};
// The script the frame loop runs. debug_script_check and debug_script_add_outputs parse into
// locals of their own, so calling them never disturbs this one.
LauncherDebugScript g_script;

// On a match, rest points just past the prefix inside s. On a mismatch rest is left as it was, so
// callers set it to nullptr before calling.
bool starts_with(const char* s, const char* prefix, const char** rest) {
    size_t n = std::strlen(prefix);
    if (std::strncmp(s, prefix, n) != 0) return false;
    *rest = s + n;
    return true;
}

// A script word's number: the whole argument one decimal number in lo..hi,
// else the word is reported and does nothing.
bool word_number(const char* word, std::string_view text, int64_t lo, int64_t hi, int64_t* out) {
    char why[200];
    // cyc_number_read fills why when it refuses; the caller then skips the command's effect.
    if (cyc_number_read(word, text, lo, hi, out, why, sizeof why)) return true;
    std::fprintf(stderr, "[dbg] %s\n", why);
    return false;
}

// A whole number that the word clamps into lo..hi: a value outside is used
// as the nearest end, and the line says so.
bool word_clamped(const char* word, std::string_view text, int64_t lo, int64_t hi, int64_t* out) {
    // First read with the widest range, so an out-of-range number can be clamped rather than
    // refused.
    int64_t n = 0;
    // Text that is not a number at all gets its refusal from word_number, so the printed range is
    // the word's own; only n is written, never out.
    if (cyc_number_parse(text, INT64_MIN, INT64_MAX, &n) != CYC_NUMBER_OK)
        return word_number(word, text, lo, hi, &n);  // refused, with the word's range
    *out = n < lo ? lo : n > hi ? hi : n;
    // The line is printed only when clamping changed the value, so an in-range number runs
    // quietly.
    if (*out != n)
        std::fprintf(stderr, "[dbg] %s: %s is out of range (%lld..%lld); used %lld\n", word, cyc_number_quoted(text).c_str(),
                     static_cast<long long>(lo), static_cast<long long>(hi), static_cast<long long>(*out));
    return true;
}

// A window coordinate, read as a real number and truncated to a whole one.
bool word_coordinate(const char* word, std::string_view text, int* out) {
    // Accepting a real number lets a fractional coordinate such as "12.7" through; it becomes 12.
    double v = 0.0;
    if (!cyc_number_parse_real(text, &v)) {
        std::fprintf(stderr, "[dbg] %s: \"%s\" is not a decimal number\n", word, cyc_number_quoted(text).c_str());
        return false;
    }
    // Truncation goes toward zero, so "-0.5" becomes -0.0, passes the range test, and is used as
    // 0.
    const double whole = std::trunc(v);
    // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
    if (!(whole >= 0.0 && whole <= double(INT32_MAX))) {
        std::fprintf(stderr, "[dbg] %s: %s is out of range (0..%d)\n", word, cyc_number_quoted(text).c_str(), INT32_MAX);
        return false;
    }
    *out = int(whole);
    return true;
}

// Two numbers joined by sep ("W" "x" "H", "X" "," "Y"), each in its range.
bool word_pair(const char* word, const char* text, char sep, int64_t lo1, int64_t hi1, int64_t lo2, int64_t hi2,
               int64_t* first, int64_t* second) {
    // The split is at the first separator: "1x2x3" gives "1" and "2x3", and word_number then
    // judges "2x3" as the second number.
    const char* at = std::strchr(text, sep);
    if (!at) {
        std::fprintf(stderr, "[dbg] %s: \"%s\" is not two numbers joined by '%c'\n", word, cyc_number_quoted(text).c_str(),
                     sep);
        return false;
    }
    // Because of &&, the second number is not read once the first is refused, so at most one line
    // is printed.
    return word_number(word, std::string_view(text, size_t(at - text)), lo1, hi1, first) &&
           word_number(word, at + 1, lo2, hi2, second);
}

// Events pushed now are read at the next pass, and a release waits a pass
// behind its press: the presses have landed two passes on, with nothing
// left waiting.
void push_event(SDL_Event* e) {
    // Every push moves the landing mark to two passes after the current one. For example, pushes
    // made at pass 10 count as landed from pass 12, once nothing is pending.
    SDL_PushEvent(e);
    g_script.landed_after = vog_window_passes() + 2;
}

// Used by the script's end and by quit, so the launcher never closes before the page has seen the
// last press and release.
bool presses_landed() { return vog_window_passes() >= g_script.landed_after && !vog_input_pending(); }

// Zero when there is no window, so the synthetic events are not tied to any window.
Uint32 window_id(LauncherWindow* w) { return (w && w->window) ? SDL_GetWindowID(w->window) : 0; }

// These are the commands debug_script_step_window may run while the model is null (for example
// during a job). Every other command waits in place until a step that has the model. "quit" must
// match exactly; the others are matched by prefix.
bool is_window_command(const char* c) {
    static const char* const kWindowCommands[] = {"size:", "click:", "key:", "text:", "wait:", "shot:"};
    for (const char* p : kWindowCommands)
        if (std::strncmp(c, p, std::strlen(p)) == 0) return true;
    return std::strcmp(c, "quit") == 0;
}

void push_pad_button(int button) {
    // A press followed by a release of the same button, so one command gives one full tap.
    for (Uint32 type : {Uint32(SDL_CONTROLLERBUTTONDOWN), Uint32(SDL_CONTROLLERBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        e.cbutton.which = 42;
        e.cbutton.button = Uint8(button);
        e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        push_event(&e);
    }
}

// The real pointer is warped as well, and a motion event comes before the press and release, so
// hover sits on the point when the click lands.
void push_click(LauncherWindow* w, int x, int y) {
    Uint32 id = window_id(w);
    if (w && w->window) SDL_WarpMouseInWindow(w->window, x, y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    push_event(&e);
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event b{};
        b.type = type;
        b.button.windowID = id;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = x;
        b.button.y = y;
        push_event(&b);
    }
}

// An unknown name changes nothing and prints nothing.
void set_view(LauncherModel* model, const char* name) {
    struct Named {
        const char* name;
        int view;
    };
    static const Named kViews[] = {{"dashboard", 0}, {"settings", 1},     {"controller", 2},
                                   {"netplay", 3},   {"mods", 4},         {"assist_tools", 5},
                                   {"credits", 6},   {"lobby", 7},        {"netplay_mode", 8}};
    for (const Named& v : kViews)
        if (std::strcmp(v.name, name) == 0) {
            // Entering view 3 first clears lobby_list_entered, so the view is entered fresh each
            // time.
            if (v.view == 3) model->lobby_list_entered = false;
            vog_model_set_view(model, v.view);
            return;
        }
}

// The argument is "name:rest". The name goes into resource; rest is passed on unchanged. No colon,
// a name over 95 bytes, no provider, or a failed feature lookup each drop the command silently.
// The feature is the one chosen by mod-select.
void resource_import(LauncherModel* model, const char* arg) {
    const char* colon = std::strchr(arg, ':');
    if (!colon) return;
    size_t name_len = size_t(colon - arg);
    // 95 bytes plus the terminator fill the 96-byte buffer exactly.
    if (name_len > 95) return;
    char resource[96];
    std::memcpy(resource, arg, name_len);
    resource[name_len] = '\0';
    const HaldenLauncherCModProvider* p = model->mod_provider;
    if (!p || !p->get_feature) return;
    HaldenLauncherCModFeature feature{};
    if (!p->get_feature(p->user_data, model->selected_mod_feature, &feature)) return;
    vog_job_request_content_import(model, feature.package_id, feature.id, resource, colon + 1);
}

// LNG_SCRIPT's commands, cut in place in text (of the script's size); how
// many. A script past its limits is none: refusal (when given) says why.
int split_script(char (&text)[sizeof LauncherDebugScript::text], const char* (&commands)[64],
                 std::string* refusal = nullptr) {
    // The command limit, 64 here, taken from the array's length.
    constexpr int kMost = int(sizeof LauncherDebugScript::commands / sizeof(const char*));
    const char* env = SDL_getenv("LNG_SCRIPT");
    // An unset or empty LNG_SCRIPT gives no commands and no refusal, so debug_script_check passes.
    if (!env || !*env) return 0;
    const size_t length = std::strlen(env);
    // For example, a 2,048-byte value cannot fit with its terminator and is refused; a 2,047-byte
    // one fits.
    if (length >= sizeof text) {
        if (refusal)
            *refusal = "LNG_SCRIPT is " + std::to_string(length) + " bytes, more than " +
                       std::to_string(sizeof text - 1) + "; none of it is run";
        return 0;
    }
    std::snprintf(text, sizeof text, "%s", env);
    int count = 0, given = 0;
    char* save = nullptr;
    // strtok_r treats a run of ';' as one separator, and leading blanks are skipped, so empty or
    // blank-only pieces never become commands.
    for (char* piece = strtok_r(text, ";", &save); piece; piece = strtok_r(nullptr, ";", &save)) {
        while (*piece == ' ' || *piece == '\t') ++piece;
        if (!*piece) continue;
        // given keeps counting past the limit, so the refusal reports the true total, while only
        // the first 64 are stored.
        if (++given <= kMost) commands[count++] = piece;
    }
    // An over-long list is refused whole rather than cut short.
    if (given > kMost) {
        if (refusal)
            *refusal = "LNG_SCRIPT has " + std::to_string(given) + " commands, more than " + std::to_string(kMost) +
                       "; none of it is run";
        return 0;
    }
    // A picture's name is what stands between the blanks around it (a name of
    // blanks alone is none), cut in place for every reader of the script; a
    // picture with no file to go to is a script that cannot do what it says.
    for (int i = 0; i < count; ++i) {
        const char* path = nullptr;
        if (!starts_with(commands[i], "shot:", &path)) continue;
        char* name = const_cast<char*>(path);
        // The name is moved left over its leading blanks, and trailing blanks are then cleared.
        // For example, "shot:  out.png  " leaves "out.png". path sees the change because it points
        // at the same bytes.
        const size_t lead = std::strspn(name, " \t");
        std::memmove(name, name + lead, std::strlen(name + lead) + 1);
        for (size_t n = std::strlen(name); n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t');) name[--n] = '\0';
        // Tested after trimming, so a name made only of blanks counts as no name.
        if (!*path) {
            if (refusal)
                *refusal = "LNG_SCRIPT command " + std::to_string(i + 1) + ", shot:, names no file; none of it is run";
            return 0;
        }
    }
    return count;
}

}  // namespace

// Parses into a throwaway script only to learn whether a refusal was set; an absent script or one
// within its limits gives true.
bool debug_script_check() {
    LauncherDebugScript script{};
    std::string refusal;
    split_script(script.text, script.commands, &refusal);
    if (!refusal.empty()) std::fprintf(stderr, "[launcher] %s\n", refusal.c_str());
    return refusal.empty();
}

void debug_script_add_outputs() {
    LauncherDebugScript script{};
    // With no refusal string passed, a refused script simply gives zero commands and so adds no
    // outputs.
    const int count = split_script(script.text, script.commands);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const char* path = nullptr;
        // A script may take several pictures into one file: it is one output.
        if (starts_with(script.commands[i], "shot:", &path) && *path &&
            std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.emplace_back(path);
    }
    // Each distinct file is registered once, under the same label.
    for (const std::string& path : paths) cyc_run_files_add_output("LNG_SCRIPT shot", path.c_str());
}

void debug_script_init() {
    // Clears cursor, wait, failed and sized along with the rest before parsing, so a second init
    // starts the script over.
    g_script = LauncherDebugScript{};
    g_script.count = split_script(g_script.text, g_script.commands);
    g_script.active = g_script.count > 0;
    if (g_script.active) std::fprintf(stderr, "[dbg] script: %d commands\n", g_script.count);
}

bool debug_script_active() { return g_script.active; }
bool debug_script_failed() { return g_script.failed; }
bool debug_script_sized() { return g_script.sized; }
int debug_script_command_count() { return g_script.count; }
// An index outside 0..count-1 gives nullptr.
const char* debug_script_command(int i) { return (i >= 0 && i < g_script.count) ? g_script.commands[i] : nullptr; }
int debug_script_cursor() { return g_script.cursor; }

void debug_script_step(LauncherWindow* window, LauncherModel* model) {
    // Once exit_action is non-zero, including the 2 set below, no further command runs.
    if (!g_script.active || !model || model->exit_action != 0) return;
    // A "wait: 3" makes the next three calls return here; the fourth runs the command after it.
    if (g_script.wait > 0) {
        --g_script.wait;
        return;
    }
    // The end of the script is reported as exit action 2.
    if (debug_script_exec(window, model)) model->exit_action = 2;
}

// Shares the wait countdown with debug_script_step. With a null model, only window commands
// advance; anything else stays at the cursor until a model step reaches it.
bool debug_script_step_window(LauncherWindow* window) {
    if (!g_script.active) return false;
    if (g_script.wait > 0) {
        --g_script.wait;
        return false;
    }
    return debug_script_exec(window, nullptr);
}

// Runs at most one command per call. The cursor is advanced before dispatch, so a command that
// needs a retry steps it back itself, and an unknown or refused command is passed over.
bool debug_script_exec(LauncherWindow* w, LauncherModel* model) {
    // The end waits for the presses before it to land (a click's release
    // reaches the page a pass after its press).
    if (g_script.cursor >= g_script.count) return presses_landed();
    const char* c = g_script.commands[g_script.cursor];
    // Not advanced, so the same command is tried again once a model is given.
    if (!model && !is_window_command(c)) return false;
    ++g_script.cursor;
    const char* a = nullptr;
    if (starts_with(c, "view:", &a)) {
        set_view(model, a);
    } else if (starts_with(c, "mod-select:", &a)) {
        int64_t n = 0;
        if (word_number("mod-select", a, INT32_MIN, INT32_MAX, &n)) model->selected_mod_feature = int32_t(n);
    } else if (starts_with(c, "resource-import:", &a)) {
        resource_import(model, a);
    } else if (std::strncmp(c, "wait-ready", 10) == 0) {
        // Stepping back makes this command repeat every frame until job_running clears.
        if (model->job_running) --g_script.cursor;
    } else if (starts_with(c, "player:", &a)) {
        int64_t n = 0;
        if (word_clamped("player", a, 0, 7, &n)) model->config_player = int32_t(n);
    } else if (starts_with(c, "capbtn:", &a)) {
        int64_t n = 0;
        if (word_number("capbtn", a, 0, INT32_MAX, &n)) vog_bind_capture_key(model, int(n));
    } else if (starts_with(c, "cappad:", &a)) {
        int64_t n = 0;
        if (word_number("cappad", a, 0, INT32_MAX, &n)) vog_bind_capture_pad(model, int(n));
    } else if (starts_with(c, "padbutton:", &a)) {
        int64_t n = 0;
        // Only buttons 0..31 are accepted; anything else is refused with its range.
        if (word_number("padbutton", a, 0, 31, &n)) push_pad_button(int(n));
    } else if (starts_with(c, "padaxis:", &a)) {
        int64_t axis = 0, value = 0;
        // Axis 0..5, with the value across the whole Sint16 range.
        if (word_pair("padaxis", a, ',', 0, 5, -32768, 32767, &axis, &value)) {
            SDL_Event e{};
            e.type = SDL_CONTROLLERAXISMOTION;
            e.caxis.which = 42;
            e.caxis.axis = Uint8(axis);
            e.caxis.value = Sint16(value);
            push_event(&e);
        }
    } else if (starts_with(c, "caphk:", &a)) {
        int64_t n = 0;
        if (word_number("caphk", a, 0, INT32_MAX, &n)) vog_bind_capture_hotkey(model, int(n));
    } else if (starts_with(c, "capassist:", &a)) {
        int64_t index = 0, pad = 0;
        // Any non-zero second number asks for a controller binding; zero asks for a keyboard one.
        if (word_pair("capassist", a, ',', 0, INT32_MAX, INT32_MIN, INT32_MAX, &index, &pad))
            vog_bind_capture_shortcut(model, int(index), pad != 0);
    } else if (starts_with(c, "size:", &a)) {
        int64_t width = 0, height = 0;
        // The requested size goes through vog_platform_fit_request before it is applied, and sized
        // is set only when a window was really resized.
        if (word_pair("size", a, 'x', 1, INT32_MAX, 1, INT32_MAX, &width, &height) && w && w->window) {
            int fitted_width = int(width), fitted_height = int(height);
            vog_platform_fit_request(w, &fitted_width, &fitted_height);
            SDL_SetWindowSize(w->window, fitted_width, fitted_height);
            vog_update_scale(w);
            g_script.sized = true;
        }
    } else if (starts_with(c, "click:", &a)) {
        // Split at the first comma; each side is then read by word_coordinate.
        const char* comma = std::strchr(a, ',');
        int x = 0, y = 0;
        if (!comma)
            std::fprintf(stderr, "[dbg] click: \"%s\" is not two numbers joined by ','\n", cyc_number_quoted(a).c_str());
        else if (word_coordinate("click", std::string_view(a, size_t(comma - a)), &x) &&
                 word_coordinate("click", comma + 1, &y))
            push_click(w, x, y);
    } else if (starts_with(c, "key:", &a)) {
        // "escape" is matched by name here; every other name goes through SDL_GetKeyFromName.
        SDL_Keycode key = std::strcmp(a, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(a);
        if (key != SDLK_UNKNOWN)
            debug_push_key(w, int(key));
        else
            std::fprintf(stderr, "[dbg] unknown key: %s\n", a);
    } else if (starts_with(c, "text:", &a)) {
        // An event carries 31 bytes: the whole text goes in as many events,
        // each cut between characters, as typing it would.
        for (size_t left = std::strlen(a); left > 0;) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = window_id(w);
            // One byte is left for the terminator, which the zeroed event already holds.
            size_t n = cyc_utf8_fit(a, left, sizeof e.text.text - 1);
            // A zero from the fit would leave the loop stuck; taking raw bytes keeps it moving.
            if (n == 0) n = std::min(left, sizeof e.text.text - 1);
            std::memcpy(e.text.text, a, n);
            push_event(&e);
            a += n;
            left -= n;
        }
    } else if (starts_with(c, "wait:", &a)) {
        int64_t n = 0;  // a wait below 1 waits no frame
        if (word_number("wait", a, INT32_MIN, INT32_MAX, &n)) g_script.wait = int(n);
    } else if (starts_with(c, "shot:", &a)) {
        // Without a window or a drawable size the shot is skipped without counting as failed; only
        // a shot that was tried and not written sets failed.
        if (w && w->drawable_width >= 1 && w->drawable_height >= 1 &&
            !debug_screenshot(a, w->drawable_width, w->drawable_height))
            g_script.failed = true;
    } else if (std::strcmp(c, "quit") == 0) {
        // Quitting waits for pushed input to land; until then the cursor steps back and quit is
        // tried again next frame.
        if (presses_landed()) return true;
        --g_script.cursor;
    } else {
        // The cursor has already moved on, so an unknown command is reported once and skipped.
        std::fprintf(stderr, "[dbg] unknown command: %s\n", c);
    }
    return false;
}

void debug_push_key(LauncherWindow* w, int key_code) {
    // A press and a release, each with the scancode SDL gives for the keycode.
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = window_id(w);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = SDL_Keycode(key_code);
        e.key.keysym.scancode = SDL_GetScancodeFromKey(SDL_Keycode(key_code));
        push_event(&e);
    }
}

// Reads the current framebuffer, flips it top-down, drops the alpha channel, encodes a PNG in
// memory and hands it to cyc_file_write_output. A failure at any step returns false after a line
// on stderr.
bool debug_screenshot(const char* path, int width, int height) {
    std::vector<unsigned char> rgba;
    std::vector<unsigned char> rgb;
    bool ok = false;
    try {
        // A very large size can make these allocations throw. The cost is width × height × 7
        // bytes: for example, 1920 × 1080 needs 8,294,400 + 6,220,800 bytes.
        rgba.resize(size_t(width) * size_t(height) * 4);
        rgb.resize(size_t(width) * size_t(height) * 3);
    } catch (...) {
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
        return false;
    }
    // With pack alignment 1 the rows are packed with no padding, so the row offset width × 4 used
    // below is exact.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < height; ++y) {
        // GL's rows start at the bottom, so source row height-1-y goes to output row y. With
        // height 480, output row 0 comes from row 479.
        const unsigned char* src = rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
        unsigned char* dst = rgb.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    // Written like every output of the run: never over one of its inputs, and
    // never waiting on a FIFO that nobody reads.
    std::vector<unsigned char> png;
    // stb calls this with each encoded chunk; it appends the chunk to png.
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    };
    // The default reason is the one printed when encoding fails, since && then never calls the
    // writer.
    char reason[160] = "cannot encode the picture";
    ok = stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3) != 0 &&
         cyc_file_write_output(path, png.data(), png.size(), reason, sizeof reason);
    if (ok)
        std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        std::fprintf(stderr, "[dbg] shot FAILED -> %s: %s\n", path, reason);
    return ok;
}

bool debug_screenshot_if_sized(const char* path, int width, int height) {
    // A zero or negative size is refused without reading any pixels.
    if (width <= 0 || height <= 0) return false;
    return debug_screenshot(path, width, height);
}
