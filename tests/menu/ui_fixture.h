// The in-game UI on SDL's dummy video driver with the software renderer: a
// real window, renderer and ImGui context, no display needed. The host
// record's callbacks count what the menu asks of the window.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/menu_host.h"
#include "frontend/settings.h"
#include "frontend/ui_layer.h"
#include "support/process_state_guard.h"

struct UiHostLog {
  int apply_display = 0;
  int save_settings = 0;
  int quit = 0;
  int64_t frame = 100;
  uint64_t ticks = 10000;
  bool save_ok = true;
  bool states = false;  // the host offers state_write / state_read
};
inline UiHostLog g_ui_log;
inline CycSettings g_ui_settings;

inline bool fake_state_write(void**, uint64_t*, char*, uint64_t) { return false; }
inline bool fake_state_read(const void*, uint64_t, char*, uint64_t) { return false; }

inline CycMenuHost make_ui_host(CycGameHooks* hooks = nullptr, bool disk = false) {
  CycMenuHost h{};
  h.settings = &g_ui_settings;
  h.hooks = hooks;
  h.disk = disk;
  h.apply_display = [] { ++g_ui_log.apply_display; };
  h.save_settings = [](char*, size_t) {
    ++g_ui_log.save_settings;
    return 1;
  };
  h.quit = [] { ++g_ui_log.quit; };
  h.frame = [] { return g_ui_log.frame; };
  h.ticks = [] { return g_ui_log.ticks; };
  h.title = "Cinderfist Duo 2";
  if (g_ui_log.states) {
    h.state_write = fake_state_write;
    h.state_read = fake_state_read;
  }
  return h;
}

class UiFixture : public ::testing::Test {
 protected:
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  int width = 800, height = 600;
  cyc_test::ScopedEnv video_driver_{"SDL_VIDEODRIVER", "dummy"};

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("menu test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    g_ui_log = UiHostLog{};
    default_settings(&g_ui_settings);
  }
  void TearDown() override {
    cyc_ui_shutdown();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  void start(CycGameHooks* hooks = nullptr, bool disk = false) {
    CycMenuHost host = make_ui_host(hooks, disk);
    ASSERT_TRUE(cyc_ui_init(window, renderer, &host));
  }
  // One presented picture: a grey game picture, then the UI over it.
  std::vector<uint32_t> present() {
    SDL_SetRenderDrawColor(renderer, 90, 120, 150, 255);
    SDL_RenderClear(renderer);
    cyc_ui_draw();
    std::vector<uint32_t> px(size_t(width) * height);
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), width * 4);
    SDL_RenderPresent(renderer);
    return px;
  }
};
