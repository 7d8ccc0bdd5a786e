// Test host for the launcher (not shipped): fills a LauncherDescriptor from
// flags, runs vog_run_window and prints what it returned, so every console
// profile and host switch can be driven from a test.
//
//   vog_test_host [--no-descriptor] [--console NAME] [--console-id ID]
//                 [--title T] [--settings PATH] [--rom PATH] [--sha256 HEX]
//                 [--resume] [--version TEXT] [--credits TEXT] [--assist]
//                 [--boxart PATH] [--sram PATH] [--bios-noun TEXT] [--uses-bios]
//                 [--host-sdl] [--volume N] [--skip N]
//                 [--netplay accept|refuse|refuse-why|unsettled] [--mods-refuse]
//                 [--build] [--toolchain] [--prepare-job] [--solar] [--identity] [--paks N] [--pak-on 1,2]
//                 [--mod-audio MS] [--mod-audio-refuse] [--shortcuts] [--locked]
//                 [--panel-path DIR] [--netplay-on] [--disc-facts SPEC]
//                 [--pad-taps a,dpdown,start,...] [--ready-marks]
//                 [--virtual-pad] [--gamepad-player N] [--mod-commit]
//                 [--switch NAME] [--aspects] [--renderer N] [--discs N] [--card-service]
//                 [--build-features] [--disc-prepare] [--retail-bios] [--bios PATH] [--missing-discs]
//
// --build-features turns the build jobs on without forcing the setup wizard;
// --disc-prepare gives the disc prepare of --prepare-job alone (preparing is
// not required before play) and prints "prepared=[%s]" with the file it was
// started on; --retail-bios gives a BIOS check under which a BIOS whose file
// name holds "retail" must be built in first (any other is usable), and prints
// "bios=[%s]" with the BIOS file handed back; --bios sets the chosen BIOS file. --missing-discs names the discs of --discs after
// the first a file that is not there.
//
// --switch sets one display, disc-panel, controller-page or running-game
// switch of the descriptor by its field name; --card-service gives a memory-card
// service with two empty cards; --aspects offers the three built-in aspect choices; --discs N
// makes a disc set of N discs (all naming the --rom file).
//
// --pad-taps attaches an SDL virtual game controller and, once the launcher is
// ready (below), taps the named buttons in order (SDL's names), each held until
// the launcher's event pump has seen it go down, then until it has seen it go
// up, the next one once the launcher is ready again: the launcher is driven by
// a controller that is really there.
//
// --virtual-pad attaches the virtual controller without tapping it.
// --gamepad-player N puts player N on the gamepad source without a device and
// prints "pad_guid%d=[%s]" (N and the device the launcher gave the player).
//
// --mod-commit adds a mod provider whose preparation always asks for a commit
// that reports progress for about 30 seconds unless cancelled; it prints
// "commit=cancelled" or "commit=finished" (or nothing when none ran).
//
// --ready-marks prints "vog_test_host: ready inputs=N" on standard error each
// time the launcher is ready for input, N being the key and button events its
// event pump has taken so far; a test typing real keys waits for it.
// Ready: the window has had the focus, and the launcher has presented three
// passes after the one that took the focus or the last input, so that a key
// lands on a drawn page and its effect is drawn before the next one comes.
//
// Prints "action=%d path=[%s]" and the settings a test checks
// ("volume=%d skip_launcher=%d window_scale=%d fullscreen=%d") on standard
// output.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/model/launcher_descriptor.h"
#include "launcher/model/launcher_settings.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/mods/card_service.h"
#include "launcher/shell/launcher.h"
#include "launcher/toolkit/launcher_platform.h"

namespace {

bool parse_sha256(const char* hex, uint8_t out[32]) {
    if (std::strlen(hex) != 64) return false;
    for (int i = 0; i < 32; ++i) {
        unsigned v = 0;
        if (std::sscanf(hex + 2 * i, "%2x", &v) != 1) return false;
        out[i] = uint8_t(v);
    }
    return true;
}

// A stand-in netplay provider for the launch-record handoff: "accept" settles
// the match (session 77, slot 1), "refuse" and "refuse-why" turn the record
// down (the latter with a reason holding a tab and a quote), "unsettled"
// accepts but settles nothing and names the error "no seat".
std::string g_netplay_mode;
std::string g_record_seen;
int accept_record(void*, const char* text, char* reason, int size) {
    g_record_seen = text;
    if (g_netplay_mode == "refuse") return 1;
    if (g_netplay_mode == "refuse-why") {
        std::snprintf(reason, size_t(size), "bad\trecord \"x\"");
        return 1;
    }
    return 0;
}
int take_launch(void*, void* record) {
    if (g_netplay_mode == "unsettled") return 0;
    int32_t fields[3] = {1, 1, 77};
    std::memcpy(record, fields, sizeof fields);
    return 1;
}
const char* last_error(void*) { return "no seat"; }
int g_consumed = 0;
void consume_launch(void*) { ++g_consumed; }
std::string g_mods_path;
int g_mods_result = 1;
int apply_lobby_mods(void*, const char* path) {
    g_mods_path = path;
    return g_mods_result;
}

// Stand-in build jobs: the toolchain is missing and installs from a zip; the
// disc prepare reports a long status and finishes after two seconds.
int toolchain_present() { return 0; }
int toolchain_ensure(int, const char*, char*, int, LauncherProgressFn, void*) { return 1; }
std::mutex g_prepared_lock;
std::string g_prepared;
bool g_prepare_printed = false;
int prepare_disc(const char* path, char* output, int output_size, char*, int, LauncherProgressFn progress,
                 void* context) {
    {
        std::lock_guard<std::mutex> hold(g_prepared_lock);
        g_prepared = path;
    }
    std::string status = "WARNING: converting tracks";
    while (status.size() < 500) status += " \xC3\xA9tape de conversion des pistes du disque";
    progress(context, status.c_str(), 0.4f);
    struct timespec ts = {2, 0};
    nanosleep(&ts, nullptr);
    std::snprintf(output, size_t(output_size), "%s", path);
    return 1;
}

int retail_bios_check(void*, const char* bios, const char*, LauncherBiosCheck* out) {
    const bool retail = bios && std::strstr(bios, "retail");
    out->ok = !retail;
    out->needs_prepare = retail;
    return 1;
}

// A stand-in mod provider with the low-latency audio feature: its buffer
// option holds g_audio_ms; a refusing provider keeps it and names an error.
std::string g_audio_ms;
int g_audio_sets = 0;
bool g_audio_refuse = false;
int audio_feature_count(void*) { return 2; }
int audio_get_feature(void*, int i, HaldenLauncherCModFeature* f) {
    std::snprintf(f->id, sizeof f->id, "%s", i == 0 ? "crt" : "low-latency-audio");
    std::snprintf(f->package_id, sizeof f->package_id, "%s", i == 0 ? "fx" : "psx.audio.low-latency");
    std::snprintf(f->title, sizeof f->title, "%s", i == 0 ? "CRT" : "Low-latency audio");
    f->enabled = 1;
    f->option_count = 3;
    return 1;
}
int audio_get_option(void*, const char*, const char* feature, int i, HaldenLauncherCModOption* o) {
    if (std::strcmp(feature, "low-latency-audio") != 0) return 0;
    const char* keys[3] = {"target_ms", "diagnostics", "other"};
    std::snprintf(o->key, sizeof o->key, "%s", keys[i]);
    if (i == 0) {
        o->type = 2;
        o->min = 20;
        o->max = 180;
        o->step = 5;
        std::snprintf(o->value, sizeof o->value, "%s", g_audio_ms.c_str());
    } else {
        o->type = 0;
        std::snprintf(o->label, sizeof o->label, "%s", i == 1 ? "Audio diagnostics" : "Never shown");
        std::snprintf(o->value, sizeof o->value, "false");
    }
    return 1;
}
int audio_set_option(void*, const char*, const char*, const char* key, const char* value) {
    if (std::strcmp(key, "target_ms") != 0) return 1;
    ++g_audio_sets;
    if (g_audio_refuse) return 0;
    g_audio_ms = value;
    return 1;
}
const char* audio_last_error(void*) { return "The audio buffer is locked by the host."; }

// A stand-in mod commit (--mod-commit): long, with progress, cancellable.
const char* g_commit_end = nullptr;
int commit_prepare(void*, const char*) { return 0; }  // a commit is needed
uint64_t commit_token(void*) { return 1; }
int commit_plain(void*, const char*) { return 1; }
int commit_slowly(void*, const char*, HaldenLauncherCModProgress report, void* context) {
    for (int i = 0; i < 3000; ++i) {
        if (!report(context, "Copying mod files", float(i) / 3000.0f)) {
            g_commit_end = "cancelled";
            return 0;
        }
        SDL_Delay(10);
    }
    g_commit_end = "finished";
    return 1;
}

// A stand-in disc reader: "state,header,sbi,tracks,tracks_ok[,warning]".
std::string g_disc_facts;
int read_disc(const char*, LauncherDiscInfo* out, const LauncherConsoleProfile*, int) {
    char warning[160] = "";
    std::snprintf(out->serial, sizeof out->serial, "SLUS-01234");
    std::snprintf(out->region, sizeof out->region, "NTSC-U");
    out->region_present = 1;
    if (std::sscanf(g_disc_facts.c_str(), "%d,%d,%d,%d,%d,%159[^\n]", &out->state, &out->iso_header_ok,
                    &out->sbi_state, &out->track_count, &out->tracks_ok, warning) < 5)
        return 0;
    std::snprintf(out->track_warning, sizeof out->track_warning, "%s", warning);
    return 1;
}

// The virtual controller of --pad-taps and the thread that taps it.
std::vector<SDL_GameControllerButton> g_taps;
std::atomic<bool> g_launcher_done{false};
std::atomic<int> g_buttons_down{0}, g_buttons_up{0};

// Readiness, from the events the launcher's pump takes. The watch runs on the
// launcher's thread inside its pump, so an event seen there is handled in the
// pass after the ones already presented.
std::mutex g_ready_lock;
bool g_focused = false;
int g_inputs_seen = 0;
int g_ready_at_pass = 0;

void settle_after_this_pass() {
    g_ready_at_pass = std::max(g_ready_at_pass, vog_window_passes() + 4);
}

int watch_window(void*, SDL_Event* e) {
    std::lock_guard<std::mutex> hold(g_ready_lock);
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        g_focused = true;
        settle_after_this_pass();
    }
    if ((e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) && !e->key.repeat) {
        ++g_inputs_seen;
        settle_after_this_pass();
    }
    if (e->type == SDL_JOYBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONDOWN) ++g_buttons_down;
    if (e->type == SDL_JOYBUTTONUP || e->type == SDL_CONTROLLERBUTTONUP) ++g_buttons_up;
    if (e->type == SDL_CONTROLLERBUTTONDOWN || e->type == SDL_CONTROLLERBUTTONUP) {
        ++g_inputs_seen;
        settle_after_this_pass();
    }
    return 0;
}

// The key and button events taken so far when the launcher is ready, else -1.
int ready_inputs() {
    std::lock_guard<std::mutex> hold(g_ready_lock);
    return g_focused && vog_window_passes() >= g_ready_at_pass ? g_inputs_seen : -1;
}

void wait_ready() {
    while (ready_inputs() < 0 && !g_launcher_done) SDL_Delay(5);
}

void print_ready_marks() {
    int printed = -1;
    while (!g_launcher_done) {
        const int n = ready_inputs();
        if (n >= 0 && n != printed) {
            std::fprintf(stderr, "vog_test_host: ready inputs=%d\n", n);
            std::fflush(stderr);
            printed = n;
        }
        SDL_Delay(5);
    }
}

// A virtual button is a state that SDL reads when the launcher pumps its
// events; on a loaded machine a pass can take longer than any fixed hold, and
// a press and release between two pumps is never seen. So each change is held
// until it has become an event (or the launcher has ended).
void set_button(SDL_Joystick* pad, SDL_GameControllerButton b, bool down) {
    std::atomic<int>& seen = down ? g_buttons_down : g_buttons_up;
    const int before = seen;
    SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0);
    while (seen == before && !g_launcher_done) SDL_Delay(5);
}

void tap_buttons(SDL_Joystick* pad) {
    for (SDL_GameControllerButton b : g_taps) {
        wait_ready();
        if (g_launcher_done) return;
        set_button(pad, b, true);
        set_button(pad, b, false);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static LauncherDescriptor d{};
    static LauncherSettings s{};
    static HaldenLauncherCModProvider mods{};
    static uint8_t expected[1][32];
    bool use_descriptor = true;
    bool ready_marks = false;
    bool virtual_pad = false;
    int gamepad_player = 0;
    int disc_count = 0;
    bool missing_discs = false;
    const char* rom = nullptr;
    const char* title = "Test Game - Launcher";
    d.title = "Test Game";
    d.console_name = "NINTENDO ENTERTAINMENT SYSTEM";
    d.console_id = "nes";
    s.volume = 80;
    s.window_scale = 3;
    s.sample_rate = 48000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--no-descriptor") use_descriptor = false;
        else if (a == "--console") d.console_name = next();
        else if (a == "--console-id") d.console_id = next();
        else if (a == "--title") d.title = next();
        else if (a == "--window-title") title = next();
        else if (a == "--settings") d.settings_path = next();
        else if (a == "--rom") rom = next();
        else if (a == "--sha256") {
            if (!parse_sha256(next(), expected[0])) {
                std::fprintf(stderr, "vog_test_host: bad --sha256\n");
                return 64;
            }
            d.expected_sha256 = expected;
            d.expected_sha256_count = 1;
        } else if (a == "--resume") d.resume_mode = 1;
        else if (a == "--version") vog_set_version_text(next());
        else if (a == "--credits") d.credits_text = next();
        else if (a == "--assist") d.offers_assist_tools = 1;
        else if (a == "--boxart") d.boxart_path = next();
        else if (a == "--sram") d.sram_path = next();
        else if (a == "--bios-noun") d.bios_noun = next();
        else if (a == "--uses-bios") d.uses_bios = 1;
        else if (a == "--host-sdl") vog_platform_set_host_sdl(1);
        else if (a == "--volume") s.volume = std::atoi(next());
        else if (a == "--skip") s.skip_launcher = std::atoi(next());
        else if (a == "--netplay") g_netplay_mode = next();
        else if (a == "--build") d.build_features = d.build_force_setup = 1;
        else if (a == "--build-features") d.build_features = 1;
        else if (a == "--disc-prepare") {
            d.job_disc_prepare = prepare_disc;
            g_prepare_printed = true;
        } else if (a == "--retail-bios") d.bios_check = retail_bios_check;
        else if (a == "--bios") std::snprintf(s.bios_path, sizeof s.bios_path, "%s", next());
        else if (a == "--toolchain") {
            d.toolchain_check = 1;
            d.toolchain_present = toolchain_present;
            d.toolchain_ensure = toolchain_ensure;
        } else if (a == "--prepare-job") {
            d.job_disc_prepare = prepare_disc;
            d.prepare_from_selection = 1;
            d.job_switch = 1;  // preparing is required: the wizard offers its generate step
        } else if (a == "--solar") d.offers_solar_sensor = 1;
        else if (a == "--identity") d.offers_identity_row = 1;
        else if (a == "--paks") {
            d.pak_count = std::atoi(next());
            d.max_players = 4;
        } else if (a == "--pak-on") {
            // Slots (1-based, joined by commas) that hold a Transfer Pak.
            for (const char* at = next(); *at;) {
                const int slot = std::atoi(at);
                if (slot >= 1 && slot <= 4) s.pak_state[slot - 1] = 1;
                at += std::strcspn(at, ",");
                if (*at == ',') ++at;
            }
        }
        else if (a == "--mods-refuse") g_mods_result = 0;
        else if (a == "--mod-audio") g_audio_ms = next();
        else if (a == "--mod-audio-refuse") g_audio_refuse = true;
        else if (a == "--shortcuts") {
            static const char* const rows[] = {"Fast-forward", "Rewind"};
            d.bindings_host_owned = 1;
            d.hotkey_rows = rows;
            d.hotkey_count = 2;
            d.default_hotkey_keys[0] = 59;  // F2
            d.default_hotkey_keys[1] = 60;  // F3
        } else if (a == "--locked") d.fixed_game_file = 1;
        else if (a == "--panel-path") d.panel_path = next();
        else if (a == "--netplay-on") d.netplay_enabled = 1;
        else if (a == "--disc-facts") {
            g_disc_facts = next();
            d.disc_identify = read_disc;
        }
        else if (a == "--switch") {
            static const struct {
                const char* name;
                int32_t LauncherDescriptor::*field;
            } kSwitches[] = {{"hides_smooth_motion", &LauncherDescriptor::hides_smooth_motion},
                             {"hides_linear_filter", &LauncherDescriptor::hides_linear_filter},
                             {"aspect_experimental", &LauncherDescriptor::aspect_experimental},
                             {"hides_disc_selection", &LauncherDescriptor::hides_disc_selection},
                             {"offers_render_threads", &LauncherDescriptor::offers_render_threads},
                             {"game_running", &LauncherDescriptor::game_running},
                             {"bindings_section_hidden", &LauncherDescriptor::bindings_section_hidden},
                             {"offers_zapper_section", &LauncherDescriptor::offers_zapper_section}};
            const std::string name = next();
            bool known = false;
            for (const auto& k : kSwitches)
                if (name == k.name) d.*k.field = 1, known = true;
            if (!known) {
                std::fprintf(stderr, "vog_test_host: unknown switch %s\n", name.c_str());
                return 64;
            }
        }
        else if (a == "--aspects") d.aspect_caps = 7;
        else if (a == "--card-service") {
            static LauncherCardRecord card{"", "", "", 1, 1, 1, 1, 0, 15, 0, 0, 0, nullptr};
            static const LauncherCardService service{
                1, []() -> void* { return &card; }, [](void*) {},
                [](void*, int) -> const LauncherCardRecord* { return &card; },
                [](void*, const LauncherCardRequest*, char*, size_t) -> int32_t { return 1; },
                [](void*, int) -> const char* { return ""; }};
            d.card_service = &service;
        }
        else if (a == "--renderer") s.renderer = std::atoi(next());
        else if (a == "--discs") disc_count = std::atoi(next());
        else if (a == "--missing-discs") missing_discs = true;
        else if (a == "--ready-marks") ready_marks = true;
        else if (a == "--virtual-pad") virtual_pad = true;
        else if (a == "--mod-commit") {
            mods.prepare_async = 1;
            mods.prepare = commit_prepare;
            mods.prepare_token = commit_token;
            mods.commit = commit_plain;
            mods.commit_with_progress = commit_slowly;
            d.mod_provider = &mods;
        }
        else if (a == "--gamepad-player") {
            gamepad_player = std::atoi(next());
            if (gamepad_player < 1 || gamepad_player > 8) {
                std::fprintf(stderr, "vog_test_host: bad --gamepad-player\n");
                return 64;
            }
            s.input_source[gamepad_player - 1] = 2;
        }
        else if (a == "--pad-taps") {
            std::string list = next();
            for (size_t at = 0; at <= list.size();) {
                size_t end = list.find(',', at);
                if (end == std::string::npos) end = list.size();
                const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(list.substr(at, end - at).c_str());
                if (b == SDL_CONTROLLER_BUTTON_INVALID) {
                    std::fprintf(stderr, "vog_test_host: bad --pad-taps\n");
                    return 64;
                }
                g_taps.push_back(b);
                at = end + 1;
            }
        }
        else {
            std::fprintf(stderr, "vog_test_host: unknown flag %s\n", a.c_str());
            return 64;
        }
    }
    static LauncherDiscEntry discs[8];
    if (disc_count > 0) {
        disc_count = disc_count > 8 ? 8 : disc_count;
        static std::string missing = std::string(rom ? rom : "disc.cue") + ".missing";
        for (int i = 0; i < disc_count; ++i)
            discs[i] = {i + 1, "", i > 0 && missing_discs ? missing.c_str() : rom ? rom : "disc.cue"};
        d.discs = discs;
        d.disc_count = disc_count;
    }
    static LauncherNetplayProvider netplay{};
    if (d.netplay_enabled && g_netplay_mode.empty()) d.netplay = &netplay;
    if (!g_audio_ms.empty()) {
        mods.feature_count = audio_feature_count;
        mods.get_feature = audio_get_feature;
        mods.get_feature_option = audio_get_option;
        mods.set_feature_option = audio_set_option;
        mods.last_error = audio_last_error;
        d.mod_provider = &mods;
    }
    if (!g_netplay_mode.empty()) {
        netplay.accept_launch_record = accept_record;
        netplay.take_pending_launch = take_launch;
        netplay.last_error = last_error;
        netplay.consume_pending_launch = consume_launch;
        mods.apply_lobby_mods = apply_lobby_mods;
        d.netplay = &netplay;
        d.mod_provider = &mods;
    }
    // The NES bindings file goes beside the settings file, or beside this
    // program without one: never into the working folder of the caller. So
    // do the launcher's own files (rom.cfg, disc.cfg, bios.cfg and the
    // network settings): a test that names a settings file keeps them in its
    // own folder, never beside the host it shares with other tests.
    static std::string bindings, own_folder;
    if (!d.bindings_path) {
        std::string base = d.settings_path && *d.settings_path ? d.settings_path : "";
        if (base.empty()) {
            char exe[1024];
            ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
            base.assign(exe, n > 0 ? size_t(n) : 0);
        }
        size_t slash = base.rfind('/');
        bindings = (slash == std::string::npos ? std::string(".") : base.substr(0, slash)) + "/keybinds.ini";
        d.bindings_path = bindings.c_str();
    }
    if (d.settings_path && *d.settings_path) {
        const std::string settings_file = d.settings_path;
        const size_t slash = settings_file.rfind('/');
        own_folder = slash == std::string::npos ? "." : settings_file.substr(0, slash);
        vog_set_exe_dir(own_folder.c_str());
    }
    std::thread tapper, marker;
    // The event subsystem first: the watch must outlive the launcher's own
    // SDL start.
    if (!g_taps.empty() || ready_marks) {
        SDL_Init(SDL_INIT_EVENTS);
        SDL_AddEventWatch(watch_window, nullptr);
    }
    SDL_Joystick* pad = nullptr;
    if (!g_taps.empty() || virtual_pad) {
        SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test virtual controller";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!pad) {
            std::fprintf(stderr, "vog_test_host: no virtual controller: %s\n", SDL_GetError());
            return 65;
        }
    }
    if (!g_taps.empty()) tapper = std::thread(tap_buttons, pad);
    if (ready_marks) marker = std::thread(print_ready_marks);
    char path[512] = "(unset)";
    int action = vog_run_window(title, &s, use_descriptor ? &d : nullptr, nullptr, rom, path, sizeof path);
    g_launcher_done = true;
    if (tapper.joinable()) tapper.join();
    if (marker.joinable()) marker.join();
    std::printf("action=%d path=[%s]\n", action, path);
    std::printf("volume=%d skip_launcher=%d window_scale=%d fullscreen=%d\n", s.volume, s.skip_launcher,
                s.window_scale, s.fullscreen_mode);
    if (d.offers_solar_sensor) std::printf("solar=[%s]\n", s.solar_postal_code);
    if (d.offers_identity_row) std::printf("nickname=[%s]\n", s.console_nickname);
    if (!g_audio_ms.empty()) std::printf("audio_buffer=[%s] sets=%d\n", g_audio_ms.c_str(), g_audio_sets);
    if (g_commit_end) std::printf("commit=%s\n", g_commit_end);
    if (d.bios_check == retail_bios_check) std::printf("bios=[%s]\n", s.bios_path);
    if (g_prepare_printed) {
        std::lock_guard<std::mutex> hold(g_prepared_lock);
        std::printf("prepared=[%s]\n", g_prepared.c_str());
    }
    if (gamepad_player) std::printf("pad_guid%d=[%s]\n", gamepad_player, s.pad_guid[gamepad_player - 1]);
    if (d.hotkey_count) std::printf("shortcut_keys=%d,%d\n", s.hotkey_key[0], s.hotkey_key[1]);
    std::printf("netplay_env=%s\n", std::getenv("HALDEN_NETPLAY_LAUNCH") ? "set" : "gone");
    if (!g_netplay_mode.empty()) {
        int32_t fields[3];
        std::memcpy(fields, s.netplay_launch, sizeof fields);
        std::printf("record=[%s] consumed=%d mods=[%s] launch=%d,%d,%d\n", g_record_seen.c_str(), g_consumed,
                    g_mods_path.c_str(), fields[0], fields[1], fields[2]);
    }
    return 0;
}
