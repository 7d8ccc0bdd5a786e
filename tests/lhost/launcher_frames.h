// The launcher drawn headless for the tests of this folder, frame by frame as
// the backend loop draws it, with the mouse put where a test points.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ui/imgui_compat.h"
#include "launcher/model/jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/shell/launcher_setup_wizard.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "support/drawn_text.h"
#include "tests/support/headless_imgui.h"

// Draws the launcher headless, the backend's way: the setup progress modal in
// place of the frame while a job runs.
struct Frames {
    LauncherTheme theme;
    void draw(LauncherModel* m, int view, int n = 3, ImVec2 mouse = ImVec2(-100, -100), int held = -1) {
        m->view = view;
        ImGui::GetIO().DisplaySize = ImVec2(2000, 4000);
        for (int f = 0; f < n; ++f) {
            drawn_text_mouse(mouse, held);
            ImGui::NewFrame();
            if (m->job_running)
                draw_setup_wizard_modal(m, theme);
            else
                draw_launcher_frame(m, theme, 2000);
            ImGui::Render();
        }
    }
    std::string text(LauncherModel* m, int view) {
        draw(m, view);
        return drawn_text();
    }
    // Clicks what the last frame drew; false when it was not drawn.
    bool click(LauncherModel* m, int view, const std::string& what) {
        return click_drawn([&](ImVec2 at, int held) { draw(m, view, 1, at, held); }, what);
    }
    // The text drawn while the mouse rests on what the last frame drew.
    std::string hover(LauncherModel* m, int view, const std::string& what) {
        ImVec2 at;
        if (!drawn_text_at(what, &at)) return "(not drawn: " + what + ")";
        draw(m, view, 3, at);
        const std::string text = drawn_text();
        draw(m, view, 1);
        return text;
    }
    // Runs the model's background job to its end, as the backend loop polls it.
    static void finish_job(LauncherModel* m) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((m->job_running || vog_job_worker_busy()) && std::chrono::steady_clock::now() < deadline) {
            vog_job_poll(m);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        vog_job_poll(m);
    }
};

// A folder of its own for a page test, the current folder and the program's
// while the test runs (the binding and selection files the pages write land
// there), with a game file of each kind; the launcher drawn headless with one
// theme and keyboard navigation, every ImGui key mapped to a key of its own.
struct PageTestFolder {
    std::filesystem::path dir, home;
    void enter(const std::string& tag, LauncherTheme* theme) {
        dir = std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        vog_set_exe_dir(dir.c_str());
        for (const char* name : {"game.cue", "game.nes"})
            std::ofstream(dir / name, std::ios::binary) << std::string(4096, '\x5a');
        *theme = start_headless_imgui(kThemeDefault);
        vog_set_current_theme(theme);
        ImGuiIO& io = ImGui::GetIO();
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = 300 + k;
    }
    // After the test's model is gone.
    void leave() {
        ImGui::DestroyContext();
        vog_set_exe_dir(nullptr);
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
};
