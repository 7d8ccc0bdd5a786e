// The backend loop. Dear ImGui 1.86 has no input queue: it samples key and
// button state once per frame, so a press and release that arrive in the same
// pass, or a release and the next press of the same key, would never be seen.
// The loop therefore keeps the events it routes to ImGui in a queue and hands
// them over in order, at most one change of each key or button per pass: every
// press, scripted or a quick double tap, shows up as its own press.
#include "launcher/shell/launcher_backend.h"

#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "core/env_switch.h"
#include "runtime/files/file_access.h"
#include "ui/imgui_compat.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/mods/launcher_card_manager.h"
#include "launcher/mods/launcher_launch_checks.h"
#include "launcher/mods/mod_commit_job.h"
#include "launcher/mods/mod_option_widgets.h"
#include "launcher/netplay/launcher_moderation.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/sections/launcher_game_panel.h"
#include "launcher/shell/launcher.h"
#include "launcher/shell/launcher_debug_script.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/display_loss.h"
#include "launcher/toolkit/launcher_emoji.h"
#include "launcher/toolkit/launcher_pickers.h"
#include "launcher/toolkit/launcher_platform.h"
#include "launcher/toolkit/launcher_text_field.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "runtime/files/number_text.h"

namespace {

bool g_gamepad_pressed = false;
// Shift was held when this pass's Tab went down. The key's own event says so:
// a chord's Shift can be let go in the pass that takes the Tab.
bool g_tab_backwards = false;

constexpr Uint32 kHostCloseEvent = 0x7FFFFFF0;

// Passes presented since the loop began; a test host waits on it from its own
// thread before it types, instead of guessing how long a loaded machine takes.
std::atomic<int> g_passes_presented{0};

// Input state this loop feeds to ImGui (see the file comment).
struct InputLatch {
    bool key_down[512];
    bool key_pressed_this_pass[512];
    bool key_changed[512];
    bool mouse_down[3];
    bool mouse_changed[3];
    bool have_mouse_pos;
    float mouse_x, mouse_y;
    std::deque<SDL_Event> queue;  // routed events not yet handed over
};
InputLatch g_input;

// A flood that would take this many passes to hand over is handed over at
// once instead: ordering gives way before memory does.
constexpr size_t kInputQueueBound = 1024;

int mouse_index(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

bool any_mouse_changed() { return g_input.mouse_changed[0] || g_input.mouse_changed[1] || g_input.mouse_changed[2]; }

// Hands one event over unless it must wait for the next pass: a second change
// of a key or button in this pass, or a pointer move after a button changed
// (the press or release belongs to where it happened). Returns false to wait.
bool hand_over(const SDL_Event& e, bool force) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int sc = e.key.keysym.scancode;
            if (sc < 0 || sc >= 512) return true;
            const bool down = e.type == SDL_KEYDOWN;
            if (down == g_input.key_down[sc]) return true;  // a repeat, or a release of a key never seen down
            if (g_input.key_changed[sc] && !force) return false;
            g_input.key_down[sc] = down;
            g_input.key_changed[sc] = true;
            if (down) {
                g_input.key_pressed_this_pass[sc] = true;
                if (sc == SDL_SCANCODE_TAB) g_tab_backwards = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            }
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int i = mouse_index(e.button.button);
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            const bool moved = !g_input.have_mouse_pos || g_input.mouse_x != float(e.button.x) ||
                               g_input.mouse_y != float(e.button.y);
            const bool change = i >= 0 && down != g_input.mouse_down[i];
            if (!force && ((moved && any_mouse_changed()) || (change && g_input.mouse_changed[i]))) return false;
            g_input.have_mouse_pos = true;
            g_input.mouse_x = float(e.button.x);
            g_input.mouse_y = float(e.button.y);
            if (change) {
                g_input.mouse_down[i] = down;
                g_input.mouse_changed[i] = true;
            }
            return true;
        }
        case SDL_MOUSEMOTION:
            if (any_mouse_changed() && !force) return false;
            g_input.have_mouse_pos = true;
            g_input.mouse_x = float(e.motion.x);
            g_input.mouse_y = float(e.motion.y);
            return true;
        default: {
            SDL_Event given = e;
            vog_text_event_for_imgui(&given);  // typed characters above U+FFFF as ImGui can hold them
            ImGui_ImplSDL2_ProcessEvent(&given);
            return true;
        }
    }
}

void drain_input_queue() {
    const bool force = g_input.queue.size() > kInputQueueBound;
    while (!g_input.queue.empty() && hand_over(g_input.queue.front(), force)) g_input.queue.pop_front();
}

void latch_begin_pass() {
    for (int i = 0; i < 512; ++i) g_input.key_pressed_this_pass[i] = g_input.key_changed[i] = false;
    for (bool& changed : g_input.mouse_changed) changed = false;
    vog_pad_presses() = 0;
    drain_input_queue();
}

// Routes one event into ImGui through the queue, behind whatever waits.
void feed_imgui(const SDL_Event& e) {
    g_input.queue.push_back(e);
    drain_input_queue();
}

void apply_latch_to_imgui() {
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 512; ++i) io.KeysDown[i] = g_input.key_down[i];
    // Tab is the loop's own (see the focus step after NewFrame).
    io.KeysDown[SDL_SCANCODE_TAB] = false;
    SDL_Keymod mod = SDL_GetModState();
    auto held = [](SDL_Scancode a, SDL_Scancode b) { return g_input.key_down[a] || g_input.key_down[b]; };
    io.KeyShift = (mod & KMOD_SHIFT) || held(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
    io.KeyCtrl = (mod & KMOD_CTRL) || held(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
    io.KeyAlt = (mod & KMOD_ALT) || held(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
    io.KeySuper = (mod & KMOD_GUI) || held(SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI);
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = g_input.mouse_down[i];
    if (g_input.have_mouse_pos) io.MousePos = ImVec2(g_input.mouse_x, g_input.mouse_y);

    // Return presses the focused control as Space does (ImGui 1.86 keeps
    // Return for text input), except while a text field takes the keys.
    const bool enter = g_input.key_down[SDL_SCANCODE_RETURN] || g_input.key_down[SDL_SCANCODE_KP_ENTER];
    if (enter && !io.WantTextInput && (io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard))
        io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
    // Controller taps of this pass on top of what the SDL backend sampled.
    if (io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) {
        struct PadNav {
            int button;
            ImGuiNavInput input;
        };
        static constexpr PadNav kPadNav[] = {
            {SDL_CONTROLLER_BUTTON_A, ImGuiNavInput_Activate},         {SDL_CONTROLLER_BUTTON_B, ImGuiNavInput_Cancel},
            {SDL_CONTROLLER_BUTTON_BACK, ImGuiNavInput_Cancel},  // closes an open list as Escape does
            {SDL_CONTROLLER_BUTTON_DPAD_UP, ImGuiNavInput_DpadUp},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ImGuiNavInput_DpadDown},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ImGuiNavInput_DpadLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ImGuiNavInput_DpadRight},
        };
        for (const PadNav& p : kPadNav)
            if (vog_gamepad_button_pressed(p.button)) io.NavInputs[p.input] = 1.0f;
        if (vog_pad_presses()) io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    }
}

bool driver_feeds_global_mouse() {
    const char* d = SDL_GetCurrentVideoDriver();
    if (!d) return false;
    for (const char* p : {"windows", "cocoa", "x11", "DIVE", "VMAN"})
        if (std::strncmp(d, p, std::strlen(p)) == 0) return true;
    return false;
}

void scale_mouse_event(SDL_Event& e, float s) {
    if (s == 1.0f) return;
    if (e.type == SDL_MOUSEMOTION) {
        e.motion.x = int(float(e.motion.x) / s);
        e.motion.y = int(float(e.motion.y) / s);
        e.motion.xrel = int(float(e.motion.xrel) / s);
        e.motion.yrel = int(float(e.motion.yrel) / s);
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        e.button.x = int(float(e.button.x) / s);
        e.button.y = int(float(e.button.y) / s);
    }
}

void load_shared_textures(LauncherModel* model) {
    LauncherSharedTextures& textures = vog_shared_textures();
    const LauncherConsoleProfile* profile = model ? model->profile : nullptr;
    auto img = [](const std::string& name) { return normalize_path(("assets/img/" + name).c_str()); };
    const char* cover = (model && model->host.boxart_path && *model->host.boxart_path) ? model->host.boxart_path
                                                                                        : nullptr;
    textures.cover = vog_load_image_texture(cover ? normalize_path(cover).c_str() : img("boxart.tga").c_str());
    std::string pad = img(profile && profile->pad_image && *profile->pad_image ? profile->pad_image : "pad.tga");
    // A 32-bit TGA has its own transparency; other pictures are keyed by their
    // top-left colour.
    unsigned char header[18] = {};
    bool has_alpha = false;
    if (std::FILE* f = cyc_file_fopen_read(pad.c_str(), UINT64_MAX, nullptr, nullptr, 0)) {
        has_alpha = std::fread(header, 1, sizeof header, f) == sizeof header && header[16] == 32;
        std::fclose(f);
    }
    textures.pad = has_alpha ? vog_load_image_texture(pad.c_str()) : vog_load_keyed_texture(pad.c_str(), 24);
    textures.brand = vog_load_image_texture(img("brand_game.tga").c_str());
    if (textures.brand.texture == 0) {
        const char* brand = profile ? profile->brand_image : nullptr;
        if (!brand) brand = "brand_mark.tga";
        if (*brand) textures.brand = vog_load_image_texture(img(brand).c_str());
    }
    if (model && model->pak_count > 0) {
        static const char* const kCarts[] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                             "cart_green.tga"};
        for (int i = 0; i < 5; ++i) textures.carts[i] = vog_load_image_texture(img(kCarts[i]).c_str());
        textures.tpak_empty = vog_load_image_texture(img("tpak_empty.tga").c_str());
    }
    textures.verdict_ok = vog_load_image_texture(img("verdict_ok.tga").c_str());
    textures.verdict_warn = vog_load_image_texture(img("verdict_warn.tga").c_str());
    textures.verdict_bad = vog_load_image_texture(img("verdict_bad.tga").c_str());
    textures.verdict_none = vog_load_image_texture(img("verdict_none.tga").c_str());
    textures.memcard = vog_load_image_texture(img("memcard.tga").c_str());
    if (!vog_flag_atlas_load(img("flags.png").c_str()))
        std::fprintf(stderr, "[vog] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
}

void delete_shared_textures() {
    vog_cover_gallery_clear();
    LauncherSharedTextures& textures = vog_shared_textures();
    LauncherTexture* all[] = {&textures.cover,        &textures.pad,          &textures.analog_pad,
                              &textures.digital_pad,  &textures.brand,        &textures.wordmark,
                              &textures.carts[0],     &textures.carts[1],     &textures.carts[2],
                              &textures.carts[3],     &textures.carts[4],     &textures.cart_empty,
                              &textures.tpak_empty,   &textures.verdict_ok,   &textures.verdict_warn,
                              &textures.verdict_bad,  &textures.verdict_none, &textures.memcard};
    for (LauncherTexture* t : all) {
        vog_delete_texture(t);
        *t = LauncherTexture{0, 0, 0};
    }
}

}  // namespace

bool vog_smoke_frames(int* out) {
    *out = 0;
    const char* v = SDL_getenv("LNG_SMOKE_FRAMES");
    if (!v || !*v) return true;
    int64_t n = 0;
    char why[200];
    if (!cyc_number_read("LNG_SMOKE_FRAMES", v, INT32_MIN, INT32_MAX, &n, why, sizeof why)) {
        std::fprintf(stderr, "[launcher] %s\n", why);
        return false;
    }
    *out = int(n);
    return true;
}

void launcher_input_reset() {
    g_input = InputLatch{};
    vog_pad_presses() = 0;
}

void launcher_input_begin_pass() { latch_begin_pass(); }

void launcher_input_route(LauncherModel* model, const SDL_Event& e) {
    if (binding_button_capture_event(e) || handle_bind_capture_event(model, &e)) return;
    if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) g_gamepad_pressed = true;
    if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button < 32) vog_pad_presses() |= 1u << e.cbutton.button;
    feed_imgui(e);
}

void launcher_input_apply() { apply_latch_to_imgui(); }

bool vog_gamepad_pressed() { return g_gamepad_pressed; }
int vog_window_passes() { return g_passes_presented.load(); }
bool vog_input_pending() { return !g_input.queue.empty(); }

int backend_run(LauncherWindow* window, LauncherModel* model, const LauncherTheme* theme) {
    boot_timing_mark("vog:backend_run:begin");
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    vog_binding_button_capture() = LauncherBindingButtonCapture{};
    launcher_input_reset();
    g_passes_presented = 0;
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    g_gamepad_pressed = false;
    const bool keep_nav_cursor = cyc_switch_on(CYC_SWITCH_LNG_NAV_ALWAYS);
    const LauncherTheme current = theme ? *theme : vog_theme_make(kThemeDefault);
    vog_set_current_theme(&current);

    ImGui_ImplSDL2_InitForOpenGL(window->window, window->gl_context);
    vog_text_clipboard_install();
    ImGui_ImplOpenGL3_Init("#version 330");
    boot_timing_mark("vog:imgui_gl_ready");

    load_shared_textures(model);
    boot_timing_mark("vog:textures_loaded");

    const VogTextFontPaths font_paths = vog_text_font_paths();

    debug_script_init();
    vog_moderation_load(normalize_path("").c_str());
    int smoke_frames = 0;
    // Judged before the window opened; a caller that starts here directly gets no limit for a bad value.
    vog_smoke_frames(&smoke_frames);
    int passes = 0;
    bool quit = false;
    bool first_presented = false;
    float last_font_scale = 0.0f;
    bool focus_alive = false;  // the focused control was drawn in the last pass
    bool refocus = false;      // the last pass changed the page
    LauncherPadInfo pads[8] = {};
    int pad_count = 0;
    // The mod commit job lives for the loop; the footer reaches it through the
    // process-wide pointer. Its destructor joins a worker still running.
    LauncherModCommitJob commit_job;
    g_mod_commit_job = &commit_job;
    // A close request during a commit waits for the commit to end.
    auto request_quit = [&] {
        if (commit_job.active)
            commit_job.close_when_done = true;
        else
            quit = true;
    };

    // A lost X connection closes the launcher as its close button does.
    vog_display_watch(window->window);
    for (;;) {
        // 1. End check.
        if (model->exit_action != 0 || quit) {
            if (!model->job_running && !commit_job.active) break;
        }
        // 3. Smoke frames.
        if (smoke_frames > 0 && ++passes >= smoke_frames) request_quit();

        // 4. Events.
        launcher_input_begin_pass();
        SDL_Event e;
        // The display's loss met while SDL reads the events closes the
        // launcher below (see display_loss.h).
        vog_display_reading(true);
        bool have = SDL_WaitEventTimeout(&e, 16) != 0;
        vog_display_reading(false);
        while (have) {
            scale_mouse_event(e, window->input_scale);
            if (e.type == SDL_QUIT || e.type == kHostCloseEvent) request_quit();
            if (commit_job.active)
                feed_imgui(e);  // the commit window is all there is
            else
                launcher_input_route(model, e);
            vog_display_reading(true);
            have = SDL_PollEvent(&e) != 0;
            vog_display_reading(false);
        }
        // 5. Quit with unsaved memory cards.
        if (quit && card_manager_has_unsaved_changes()) {
            quit = false;
            card_manager_request_quit(model);
        }
        // The display gone (the X server ended): closed as by its close
        // button, with nobody left to answer a question and nothing drawn
        // again (the GL driver would draw into a window it no longer knows
        // the size of); a job still running is waited for, and one asked
        // for in the pass the display went (started after drawing) starts
        // now, as it would have, or nothing would ever end it.
        if (vog_display_lost()) {
            quit = true;
            vog_job_start_pending(model);
            commit_job.start_if_pending();
            if (model->job_running) vog_job_poll(model);
            if (commit_job.active) commit_job.collect();
            SDL_Delay(10);
            continue;
        }
        // 6. Scale and fonts.
        vog_update_scale(window);
        if (window->ui_scale != last_font_scale || vog_fonts_dirty()) {
            build_theme_fonts(current, font_paths, window->ui_scale);
            last_font_scale = window->ui_scale;
            if (!first_presented) boot_timing_mark("vog:fonts_built");
        }
        // 7. Gamepads.
        if (!commit_job.active) {
            pad_count = vog_pad_enumerate(pads, 8, model->host.offers_gyro != 0);
            vog_bind_sync_pads_psx(model, pads, pad_count);
            vog_bind_sync_pads_snes(model, pads, pad_count);
            vog_bind_capture_frame(model);
        }

        // 8. New frame.
        ImGui_ImplOpenGL3_NewFrame();
        if (g_gamepad_pressed && !vog_bind_capture_active(model))
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL2_NewFrame();
        launcher_input_apply();
        if (window->input_scale != 1.0f && window->logical_width > 0) {
            bool minimised = (SDL_GetWindowFlags(window->window) & SDL_WINDOW_MINIMIZED) != 0;
            io.DisplaySize = minimised ? ImVec2(0, 0) : ImVec2(float(window->logical_width), float(window->logical_height));
            io.DisplayFramebufferScale = ImVec2(window->ui_scale, window->ui_scale);
            if (driver_feeds_global_mouse() && SDL_GetKeyboardFocus() == window->window) {
                int gx = 0, gy = 0, wx = 0, wy = 0;
                SDL_GetGlobalMouseState(&gx, &gy);
                SDL_GetWindowPosition(window->window, &wx, &wy);
                io.MousePos = ImVec2(float(gx - wx) / window->input_scale, float(gy - wy) / window->input_scale);
            }
        }
        ImGui::NewFrame();
        if (keep_nav_cursor) imgui_compat_keep_nav_cursor_visible();
        // Tab and Shift+Tab step through every control of the launcher. A
        // shown focus whose control went away with its page moves to the new
        // page's first control.
        if (g_input.key_pressed_this_pass[SDL_SCANCODE_TAB] && !vog_bind_capture_active(model))
            imgui_compat_tab_focus(g_tab_backwards, focus_alive);
        else if (refocus)
            imgui_compat_tab_focus(false, false);
        const int32_t view_drawn = model->view;

        // 9. Draw, with arrow-key moves measured across the page's regions.
        ImGuiWindow* const nav_origin = launcher_nav_origin();
        ImGuiWindow* const nav_saved = imgui_compat_nav_move_begin(nav_origin);
        if (commit_job.active) {
            draw_mod_commit_window(&commit_job, current);
        } else {
            if (model->job_running)
                draw_setup_wizard_modal(model, current);
            else
                draw_launcher_frame(model, current, float(window->logical_width));
            card_manager_ui::draw(model, current);
        }
        imgui_compat_nav_move_end(nav_origin, nav_saved);
        const bool popup_open = ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId);
        // The mod pre-check waits while the user is in a dialog or a control.
        const bool ui_busy = popup_open || ImGui::IsAnyItemActive();
        refocus = model->view != view_drawn && imgui_compat_nav_focus_shown() && !popup_open;
        focus_alive = imgui_compat_nav_focus_alive();

        // 10. Render, 13. present (not into a window whose display went
        // away since its events were read: the next pass closes).
        ImGui::Render();
        vog_text_glyphs_after_render(ImGui::GetDrawData());  // characters the atlas lacks: built again next pass
        if (!vog_display_check()) continue;
        glViewport(0, 0, window->drawable_width, window->drawable_height);
        glClearColor(current.background.r, current.background.g, current.background.b, current.background.a);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

        // 14. Debug script, 15. jobs and swap.
        if (!model->job_running && !commit_job.active)
            debug_script_step(window, model);
        else if (debug_script_step_window(window))
            request_quit();
        vog_job_start_pending(model);
        if (mod_commit_loop_step(&commit_job, model, quit, ui_busy)) quit = true;
        vog_platform_swap(window);
        ++g_passes_presented;
        launcher_keep_whole_pass();

        // 16-17. Card manager hand-offs.
        if (card_manager_take_file_selection())
            card_manager_set_status("No writable card service is available on this platform.");
        if (card_manager_take_quit_after_close()) quit = true;
        if (!first_presented) {
            first_presented = true;
            boot_timing_mark("vog:first_swap");
        }
    }

    g_mod_commit_job = nullptr;
    launcher_forget_nav_origin();
    boot_timing_mark("vog:action_requested");
    // What the pages keep between frames belongs to this session: a host that
    // runs the launcher again gets no dialog, capture or browser of this one
    // (the browser's callback would reach a model that is gone).
    reset_card_manager();
    netplay_ui_reset();
    reset_builtin_browser();
    controller_page_reset();
    mod_option_widgets_reset();
    vog_pad_close_all();
    boot_timing_mark("vog:input_closed");
    delete_shared_textures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    boot_timing_mark("vog:backend_closed");

    // Without a display nothing can be played or resumed.
    if (vog_display_lost()) model->exit_action = 0;
    if (quit && model->exit_action == 0) {
        if (model->host.resume_mode && !vog_display_lost()) {
            check_launch_preconditions(model);
            model->exit_action = 1;
        } else {
            model->exit_action = 2;
        }
    }
    if (model->job_running) model->exit_action = 0;
    // The pads were closed above; the loop's own list of the last pass still
    // names them, so gamepad players are paired and recorded at exit.
    if (model->exit_action == 1 || model->exit_action == 3) vog_bind_save_pads_psx(model, pads, pad_count);
    return model->exit_action;
}
