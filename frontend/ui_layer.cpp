#include "frontend/ui_layer.h"

#include <SDL.h>

#include <cfloat>
#include <cstdio>

#include "frontend/game_hooks.h"
#include "ui/imgui_compat.h"
#include "frontend/menu_items.h"
#include "frontend/menu_overlay.h"
#include "frontend/state_panel.h"
#include "launcher/toolkit/launcher_text_field.h"

namespace {

// The panel's size of type; the menu draws it smaller where the window is small.
constexpr float kUiFontPixels = 20.f;

struct UiLayer {
  CycGameHooks* hooks = nullptr;
  CycMenuModel* menu = nullptr;
  ImGuiContext* context = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Window* window = nullptr;
  bool ready = false;        // the whole start-up succeeded
  bool fonts_stale = false;  // the last frame showed characters the atlas lacks
};
UiLayer g;

// The launcher's text fonts (Lato with the Japanese and symbol faces merged),
// so that a name the launcher draws the menu and the panel draw too; built
// again when the shown text asks for characters the atlas lacks.
void build_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  io.FontDefault = vog_add_text_fonts(io.Fonts, vog_text_font_paths(), kUiFontPixels);
  io.Fonts->Build();
  vog_finish_text_fonts(io.Fonts, io.FontDefault);
}

bool game_ui_wanted() { return g.hooks && g.hooks->ui_wanted && g.hooks->ui_wanted(g.hooks->user); }

void set_navigation(bool on) {
  ImGuiIO& io = ImGui::GetIO();
  const ImGuiConfigFlags nav = ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  io.ConfigFlags = on ? (io.ConfigFlags | nav) : (io.ConfigFlags & ~nav);
}

}  // namespace

bool cyc_ui_init(SDL_Window* window, SDL_Renderer* renderer, const CycMenuHost* host) {
  g.hooks = host ? host->hooks : nullptr;
  g.menu = build_runtime_menu(host);
  if (!g.menu) {
    std::fprintf(stderr, "cyc ui: the runtime menu could not be created\n");
    return false;
  }
  IMGUI_CHECKVERSION();
  g.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(g.context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  build_fonts();
  if (!imgui_compat_sdl_platform_init(window, renderer)) {
    std::fprintf(stderr, "cyc ui: ImGui SDL2 platform initialization failed\n");
    ImGui::DestroyContext(g.context);
    g.context = nullptr;
    return false;
  }
  vog_text_clipboard_install();
  if (!imgui_compat_sdl_renderer_init(renderer)) {
    std::fprintf(stderr, "cyc ui: ImGui SDL_Renderer2 initialization failed\n");
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(g.context);
    g.context = nullptr;
    return false;
  }
  g.renderer = renderer;
  g.window = window;
  state_panel_init(renderer, host);
  g.ready = true;
  return true;
}

void cyc_ui_shutdown() {
  if (g.ready) {
    ImGui::SetCurrentContext(g.context);
    state_panel_shutdown();
    imgui_compat_sdl_renderer_shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(g.context);
    g.ready = false;
  }
  menu_destroy(g.menu);  // reports the closing of an open menu
  cyc_ui_items_reset();
  g = UiLayer{};
}

void cyc_ui_event(const SDL_Event* event) {
  if (!g.ready || !event) return;
  ImGui::SetCurrentContext(g.context);
  SDL_Event given = *event;
  vog_text_event_for_imgui(&given);  // typed text as the launcher's fields take it
  ImGui_ImplSDL2_ProcessEvent(&given);
  state_panel_event(*event);
}

void cyc_ui_draw() {
  if (!g.ready || !g.menu) return;
  ImGui::SetCurrentContext(g.context);
  const bool game_ui = game_ui_wanted();
  if (!(menu_is_open(g.menu) || menu_has_message(g.menu) || state_panel_is_open() || game_ui)) return;
  // ImGui's own keyboard and pad navigation only serves the game's UI; the menu navigates itself.
  set_navigation(game_ui);
  cyc_ui_refresh();

  // The UI draws in window pixels, whatever logical size the picture uses.
  int logical_w = 0, logical_h = 0;
  SDL_Rect viewport;
  SDL_RenderGetLogicalSize(g.renderer, &logical_w, &logical_h);
  SDL_RenderGetViewport(g.renderer, &viewport);
  SDL_RenderSetLogicalSize(g.renderer, 0, 0);
  SDL_RenderSetViewport(g.renderer, nullptr);

  if (g.fonts_stale) {
    build_fonts();
    imgui_compat_sdl_renderer_fonts_changed();
    g.fonts_stale = false;
  }
  imgui_compat_sdl_renderer_new_frame();
  ImGui_ImplSDL2_NewFrame();
  // The backend reads the pointer wherever it is while the window has the
  // keyboard; one outside the window hovers nothing (a drag keeps it).
  if (SDL_GetMouseFocus() != g.window && !ImGui::IsAnyMouseDown())
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  ImGui::NewFrame();
  draw_state_panel(draw_runtime_ui(g.menu));
  if (g.hooks && g.hooks->ui_draw) g.hooks->ui_draw(g.hooks->user);
  ImGui::Render();
  if (vog_text_glyphs_after_render(ImGui::GetDrawData())) g.fonts_stale = true;
  imgui_compat_sdl_renderer_render(ImGui::GetDrawData(), g.renderer);

  if (logical_w > 0 && logical_h > 0) SDL_RenderSetLogicalSize(g.renderer, logical_w, logical_h);
  SDL_RenderSetViewport(g.renderer, &viewport);
  SDL_SetRenderDrawBlendMode(g.renderer, SDL_BLENDMODE_NONE);
}

bool cyc_ui_active() {
  if (!g.menu) return false;
  return menu_is_open(g.menu) || state_panel_is_open() || game_ui_wanted();
}

void cyc_ui_toggle_menu() {
  if (!g.menu) return;
  if (state_panel_is_open())
    state_panel_close();
  else if (menu_is_open(g.menu))
    menu_close(g.menu);
  else
    menu_open(g.menu);
}

bool cyc_ui_open_states(int kind) {
  if (!g.menu) return false;
  const bool opened = state_panel_open(kind);
  if (opened) menu_close(g.menu);
  return opened;
}

void cyc_ui_menu_input(CycMenuInput event, bool repeat) {
  if (!g.menu || game_ui_wanted() || state_panel_is_open()) return;
  menu_input(g.menu, event, 1, repeat ? 1 : 0);
}

void cyc_ui_set_message(const char* title, const char* body) { menu_set_message(g.menu, title, body); }

CycMenuModel* cyc_ui_menu() { return g.menu; }
