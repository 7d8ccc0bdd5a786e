#include "frontend/error_box_view.h"

#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "launcher/toolkit/launcher_theme.h"
#include "ui/imgui_compat.h"

namespace {

constexpr float kPad = 16.f;
constexpr float kButtonW = 96.f;
constexpr float kGap = 14.f;  // between the text and the button
// Narrower than this, the title of the window would be cut by its frame.
constexpr float kMinTextW = 280.f;

struct BoxView {
  ImGuiContext* context = nullptr;
  std::string lines;
  bool attached = false;  // to a window and its renderer
  bool closed = false;    // by a key, the window's close or OK
};
BoxView g;

// The launcher's size of type.
float text_pixels() { return vog_current_theme().font_size; }

// The launcher's look, in a window that is all box: no rounding or frame.
void apply_style() {
  vog_apply_theme_style(vog_current_theme());
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = ImVec2(kPad, kPad);
  style.WindowRounding = style.WindowBorderSize = 0.f;
}

// The font's own size: the box's measures are taken before its first frame too.
float button_height() { return text_pixels() + 2.f * ImGui::GetStyle().FramePadding.y; }

}  // namespace

bool cyc_box_view_start(const char* lines, int max_w, int max_h, int* want_w, int* want_h) {
  cyc_box_view_end();
  g.lines = lines ? lines : "";
  g.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(g.context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  apply_style();
  // Every character of the text is in the atlas from the first frame: the
  // box is drawn once and then only when something happens.
  vog_text_glyphs_want(g.lines.c_str());
  io.Fonts->Clear();
  io.FontDefault = vog_add_text_fonts(io.Fonts, vog_text_font_paths(), text_pixels());
  if (!io.FontDefault || !io.Fonts->Build()) {
    cyc_box_view_end();
    return false;
  }
  vog_finish_text_fonts(io.Fonts, io.FontDefault);
  ImFont* font = io.FontDefault;
  const ImVec2 text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.f, g.lines.c_str());
  const ImGuiStyle& style = ImGui::GetStyle();
  const float w = std::max(text.x, kMinTextW) + 2.f * kPad + style.ScrollbarSize;
  float h = text.y + 2.f * kPad + kGap + button_height();
  // Narrower than its text, the box scrolls sideways: the bar below the
  // text must not cover its last line.
  if (w > float(max_w)) h += style.ScrollbarSize;
  *want_w = std::min(int(std::ceil(w)), std::max(1, max_w));
  *want_h = std::min(int(std::ceil(h)), std::max(1, max_h));
  return true;
}

bool cyc_box_view_attach(SDL_Window* window, SDL_Renderer* renderer) {
  if (!g.context || g.attached) return false;
  ImGui::SetCurrentContext(g.context);
  if (!imgui_compat_sdl_platform_init(window, renderer)) return false;
  if (!imgui_compat_sdl_renderer_init(renderer)) {
    ImGui_ImplSDL2_Shutdown();
    return false;
  }
  g.attached = true;
  return true;
}

bool cyc_box_view_event(const SDL_Event& event) {
  if (!g.attached) return false;
  ImGui::SetCurrentContext(g.context);
  ImGui_ImplSDL2_ProcessEvent(&event);
  if (event.type == SDL_QUIT ||
      (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
    g.closed = true;
  if (event.type == SDL_KEYDOWN) {
    switch (event.key.keysym.sym) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_RETURN2:
      case SDLK_ESCAPE:
      case SDLK_SPACE: g.closed = true; break;
      default: break;
    }
  }
  return g.closed;
}

bool cyc_box_view_frame() {
  if (!g.attached) return false;
  ImGui::SetCurrentContext(g.context);
  imgui_compat_sdl_renderer_new_frame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  const ImGuiViewport* view = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(view->Pos);
  ImGui::SetNextWindowSize(view->Size);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (ImGui::Begin("##box", nullptr, flags)) {
    // The text, scrolled where the window cannot hold it; the button below.
    const float text_h = ImGui::GetContentRegionAvail().y - button_height() - kGap;
    ImGui::BeginChild("##text", ImVec2(0.f, std::max(text_h, ImGui::GetFontSize())), false,
                      ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::TextUnformatted(g.lines.c_str(), g.lines.c_str() + g.lines.size());
    ImGui::EndChild();
    ImGui::SetCursorPosY(ImGui::GetWindowContentRegionMax().y - button_height());
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - kButtonW);
    if (ImGui::Button("OK", ImVec2(kButtonW, 0.f))) g.closed = true;
  }
  ImGui::End();
  ImGui::Render();
  imgui_compat_sdl_renderer_render(ImGui::GetDrawData(), nullptr);
  return g.closed;
}

void cyc_box_view_end() {
  if (g.attached) {
    ImGui::SetCurrentContext(g.context);
    imgui_compat_sdl_renderer_shutdown();
    ImGui_ImplSDL2_Shutdown();
  }
  if (g.context) ImGui::DestroyContext(g.context);
  g = BoxView{};
}
