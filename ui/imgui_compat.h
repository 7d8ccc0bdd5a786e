// The one place that bridges the Dear ImGui release this system is built
// against (Debian's 1.86) and the newer interface the window and launcher code
// is written for. Everything here is a thin inline wrapper; nothing keeps state.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

// 1.86 names the navigation cursor colour "NavHighlight".
constexpr ImGuiCol kImGuiColNavCursor = ImGuiCol_NavHighlight;

// 1.86 has no per-font rasterizer density. Fonts are rasterised at
// size x density and shown at 1/density, which gives the same crisp glyphs at
// the same logical size.
inline void imgui_compat_set_font_density(float density) {
    ImGui::GetIO().FontGlobalScale = density > 0.0f ? 1.0f / density : 1.0f;
}

// Keep the keyboard/gamepad navigation cursor drawn even after mouse use
// (newer releases have a configuration switch for this).
inline void imgui_compat_keep_nav_cursor_visible() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g) g->NavDisableHighlight = false;
}

// Tab and Shift+Tab through every control, as newer releases do (1.86 tabs
// only through text and number fields and otherwise jumps back to the first
// item): a focus request counted from the focused item that wraps at either
// end, shown at once. Call after NewFrame, before any item is submitted, with
// the Tab key kept from ImGui's own handling.
// `focus_alive`: the focused control was drawn in the last frame (one that
// went away, with its page, counts as no focus: Tab starts from the top).
// A region that keeps its own focus order (a list in a child without
// NavFlattened) is left first, so Tab moves on from the region's place in
// its parent instead of going round inside it.
inline void imgui_compat_tab_focus(bool backwards, bool focus_alive = true) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || !g->NavWindow || g->NavMoveSubmitted) return;
    for (ImGuiWindow* w = g->NavWindow; focus_alive && g->NavId != 0 && (w->Flags & ImGuiWindowFlags_ChildWindow) &&
                                        !(w->Flags & ImGuiWindowFlags_Popup) && w->RootWindowForNav == w &&
                                        w->ParentWindow;
         w = g->NavWindow) {
        ImGuiWindow* parent = w->ParentWindow;
        ImGui::FocusWindow(parent);
        ImGui::SetNavID(w->ChildId, ImGuiNavLayer_Main, 0, ImGui::WindowRectAbsToRel(parent, w->Rect()));
    }
    // A focus not shown yet (the window's first item, or the last click) is
    // shown first; the next Tab moves on from it.
    if (g->NavId != 0 && focus_alive && g->NavDisableHighlight) {
        g->NavDisableHighlight = false;
        return;
    }
    if (!focus_alive) g->NavId = 0;
    if (g->NavId == 0) {
        // Nothing focused: start over in the window, or the popup, that holds
        // the last focus (a region emptied under it has nothing to go to).
        ImGuiWindow* w = g->NavWindow->RootWindowForNav;
        while ((w->Flags & ImGuiWindowFlags_ChildWindow) && !(w->Flags & ImGuiWindowFlags_Popup) && w->ParentWindow)
            w = w->ParentWindow->RootWindowForNav;
        g->NavWindow = w;
    }
    ImGui::NavMoveRequestSubmit(ImGuiDir_None, backwards ? ImGuiDir_Up : ImGuiDir_Down,
                                ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi,
                                ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
    g->NavTabbingResultFirst.Clear();
    g->NavAnyRequest = true;  // the request counts from the first item on
    // Forward from the focused item: the counter restarts at 1 on it, so the
    // next item takes the focus (the first one when it was the last, or when
    // nothing had the focus yet).
    g->NavTabbingDir = backwards ? -1 : 1;
    g->NavTabbingCounter = backwards ? 0 : g->NavId == 0 ? 1 : 0x7FFFFFFF;
    g->NavDisableHighlight = false;
}

// Keyboard or controller focus rests on the child region `child` as a whole
// (its place in the parent), shown, and is not moving on in this frame: call
// between its BeginChild and EndChild to hand the focus to one of its items.
inline bool imgui_compat_nav_focus_on_region(const ImGuiWindow* child) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    return g && child && g->NavId != 0 && g->NavId == child->ChildId && g->NavWindow == child->ParentWindow &&
           !g->NavDisableHighlight && !g->NavMoveScoringItems;
}

// The focused control was drawn in this frame (call before Render).
inline bool imgui_compat_nav_focus_alive() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    return g && g->NavId != 0 && g->NavIdIsAlive;
}
// The focus is shown (keyboard or controller use since the last click).
inline bool imgui_compat_nav_focus_shown() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    return g && !g->NavDisableHighlight;
}

// Arrow keys and the d-pad across child regions. 1.86 takes any control of the
// focused control's own region before a nearer one in another region, so the
// focus could not leave a panel. While a move is scored the navigation window
// is `origin`, an empty flattened region of the same page: every control then
// competes on distance alone. The result carries its own window; the saved one
// comes back after the items were submitted. Call begin after NewFrame and end
// before Render; begin answers the window to hand to end (null: nothing done).
inline ImGuiWindow* imgui_compat_nav_move_begin(ImGuiWindow* origin) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || !origin || !g->NavWindow || !g->NavMoveScoringItems || g->NavMoveDir == ImGuiDir_None ||
        (g->NavMoveFlags & ImGuiNavMoveFlags_Tabbing) || g->NavWindow == origin ||
        g->NavWindow->RootWindowForNav != origin->RootWindowForNav || !(origin->Flags & ImGuiWindowFlags_NavFlattened))
        return nullptr;
    ImGuiWindow* saved = g->NavWindow;
    g->NavWindow = origin;
    return saved;
}
inline void imgui_compat_nav_move_end(ImGuiWindow* origin, ImGuiWindow* saved) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g && saved && g->NavWindow == origin) g->NavWindow = saved;
}

// 1.86's BeginChild takes a border flag instead of child flags.
inline bool imgui_compat_begin_child(const char* id, const ImVec2& size, bool border,
                                     ImGuiWindowFlags window_flags) {
    return ImGui::BeginChild(id, size, border, window_flags);
}

// Selectables that later widgets may overlap: 1.86 spells the flag
// AllowItemOverlap and also wants SetItemAllowOverlap on the item.
constexpr ImGuiSelectableFlags kImGuiSelectableAllowOverlap = ImGuiSelectableFlags_AllowItemOverlap;
inline void imgui_compat_allow_overlap() { ImGui::SetItemAllowOverlap(); }

// The SDL_Renderer backend: 1.86 names it ImGui_ImplSDLRenderer_* (newer:
// ImGui_ImplSDLRenderer2_*), its platform half takes the window only, and its
// draw call takes no renderer.
inline bool imgui_compat_sdl_platform_init(SDL_Window* window, SDL_Renderer*) {
    return ImGui_ImplSDL2_InitForSDLRenderer(window);
}
inline bool imgui_compat_sdl_renderer_init(SDL_Renderer* renderer) { return ImGui_ImplSDLRenderer_Init(renderer); }
inline void imgui_compat_sdl_renderer_new_frame() { ImGui_ImplSDLRenderer_NewFrame(); }
inline void imgui_compat_sdl_renderer_render(ImDrawData* draw_data, SDL_Renderer*) {
    ImGui_ImplSDLRenderer_RenderDrawData(draw_data);
}
inline void imgui_compat_sdl_renderer_shutdown() { ImGui_ImplSDLRenderer_Shutdown(); }
// The font atlas was built again: its texture is made anew on the next frame.
inline void imgui_compat_sdl_renderer_fonts_changed() { ImGui_ImplSDLRenderer_DestroyFontsTexture(); }

// Hover help that appears after the normal hover delay (newer releases have a
// hover flag for this).
inline bool imgui_compat_item_hovered_delayed(ImGuiHoveredFlags flags = 0) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    return ImGui::IsItemHovered(flags) && g && g->HoveredIdTimer >= 0.40f;
}

// A child as high as its content (newer releases have a child flag for this):
// the height measured at the end of one frame sizes the child in the next;
// until then the child takes the remaining height. It is kept in the parent
// window's storage under a key derived from the child's id.
inline ImGuiID imgui_compat_auto_height_key(const char* id) { return ImHashStr("auto_height", 0, ImGui::GetID(id)); }
inline bool imgui_compat_begin_child_auto_height(const char* id, float width, bool border,
                                                 ImGuiWindowFlags window_flags) {
    const float h = ImGui::GetStateStorage()->GetFloat(imgui_compat_auto_height_key(id), 0.0f);
    return ImGui::BeginChild(id, ImVec2(width, h), border, window_flags);
}
inline void imgui_compat_end_child_auto_height(const char* id, bool visible) {
    const ImGuiWindow* child = ImGui::GetCurrentWindow();
    const float h = child->DC.CursorMaxPos.y - (child->Pos.y - child->Scroll.y) + child->WindowPadding.y;
    ImGui::EndChild();
    if (visible) ImGui::GetStateStorage()->SetFloat(imgui_compat_auto_height_key(id), h > 1.0f ? h : 1.0f);
}
