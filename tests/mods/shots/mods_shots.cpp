// Draws the Mods view (Features and Installed packages) and the save page of
// a memory-card console in a real launcher window with provider doubles, and
// writes a PNG of each: mods_shots OUTDIR. With --loop it runs the launcher's
// own loop on the Mods view instead (driven by LNG_SCRIPT) and prints every
// option value the provider double was given. Test-only; never shipped.
#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../mods_double.h"
#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/mods/card_manager.h"
#include "launcher/mods/mod_pages.h"
#include "launcher/mods/provider_glue.h"
#include "launcher/mods/save_page.h"
#include "launcher/mods/save_slots.h"
#include "launcher/shell/launcher_backend.h"
#include "launcher/shell/launcher_debug_script.h"
#include "launcher/shell/launcher_frame.h"
#include "launcher/toolkit/launcher_platform.h"
#include "launcher/toolkit/launcher_theme.h"

namespace {

// Copies each string with snprintf, so text longer than its field is cut to fit and always
// terminated. Every option gets max 100 and three choices, and callers change only what differs:
// the gamma slider later raises max to 400 so its value of 250 fits.
HaldenLauncherCModOption option(const char* key, const char* label, const char* group, int type, const char* value) {
  HaldenLauncherCModOption o{};
  std::snprintf(o.key, sizeof o.key, "%s", key);
  std::snprintf(o.label, sizeof o.label, "%s", label);
  std::snprintf(o.group, sizeof o.group, "%s", group);
  std::snprintf(o.value, sizeof o.value, "%s", value);
  o.type = type;
  o.max = 100;
  o.choice_count = 3;
  return o;
}

// Extends ModDouble with seven fixed options that get_feature_option serves by index. The
// constructor fills in the packages, the features and the provider table's callbacks, so all of it
// is ready before the first frame draws.
struct ShotDouble : ModDouble {
  std::vector<HaldenLauncherCModOption> options = {
      option("smooth", "Smooth scrolling", "", 0, "true"), option("look", "Look left", "Controls", 4, "key:4,mouse:3"),
      option("palette", "Palette", "Colours", 1, "warm"),
      option("bright", "Brightness", "Colours", 2, "60"), option("label", "Custom title", "Text", 3, "Duo"),
      option("palfile", "Palette file", "Text", 3, "/home/player/pals/warm.pal"),
      option("gamma", "Gamma", "Colours", 2, "250")};
  ShotDouble() {
    auto& a = add_package("cinder.hd", "Cinder HD Pack", true);
    std::snprintf(a.authors, sizeof a.authors, "Ana Ruiz and Bo Chen");
    std::snprintf(a.links[0].name, 64, "Bo Chen");
    std::snprintf(a.links[0].url, 256, "https://example.org/bo");
    a.link_count = 1;
    std::snprintf(a.description, sizeof a.description, "High-resolution sprites and a cleaner palette.");
    std::snprintf(a.license, sizeof a.license, "CC-BY 4.0");
    std::snprintf(a.source_url, sizeof a.source_url, "https://example.org/cinder-hd");
    a.removable = 1;
    add_package("cinder.fx", "Screen Effects", true);
    auto& f = add_feature("cinder.hd", "sprites", "HD sprites", false, true);
    std::snprintf(f.group, sizeof f.group, "Graphics");
    std::snprintf(f.package_name, sizeof f.package_name, "Cinder HD Pack");
    std::snprintf(f.package_version, sizeof f.package_version, "1.2");
    std::snprintf(f.description, sizeof f.description, "Replaces the character sprites with redrawn ones.");
    // The count comes from the vector's size, so it matches the bound the get_feature_option
    // callback checks. The option edits below still show, because the callback reads the vector
    // each time it is called.
    f.option_count = (int)options.size();
    // Index 6 is gamma: it becomes a slider with scale 100 and max 400. Index 1, the look binding,
    // accepts the wheel and has a default value.
    options[6].slider = 1;
    options[6].scale = 100;
    options[6].max = 400;
    options[1].wheel_allowed = 1;
    std::snprintf(options[1].default_value, sizeof options[1].default_value, "key:80");
    // Registers a path spec titled Palettes, with the single pattern *.pal, for the palfile option
    // of the cinder.hd sprites feature. It goes through the table, so the registration applies
    // before any frame is drawn.
    LauncherModPathSpec spec{};
    std::snprintf(spec.title, sizeof spec.title, "Palettes");
    spec.count = 1;
    std::snprintf(spec.patterns[0], 64, "*.pal");
    vog_mod_register_path_option(&table, "cinder.hd", "sprites", "palfile", &spec);
    f.maturity = 1;
    std::snprintf(f.authors, sizeof f.authors, "Ana Ruiz");
    add_feature("cinder.hd", "palette", "Warm palette", false, false).quick = 1;
    auto& g = add_feature("cinder.fx", "crt", "CRT mask", false, true);
    std::snprintf(g.group, sizeof g.group, "Screen");
    g.has_problem = 1;
    std::snprintf(g.issue_summary, sizeof g.issue_summary, "Mask file not selected");
    g.quick = 1;
    // Ignores the package and feature ids, so every feature that asks gets the same option list.
    // An index outside the vector returns 0 and leaves the output untouched.
    table.get_feature_option = [](void* u, const char*, const char*, int i, HaldenLauncherCModOption* o) {
      auto* d = static_cast<ShotDouble*>(u);
      if (i < 0 || i >= (int)d->options.size()) return 0;
      *o = d->options[(size_t)i];
      return 1;
    };
    // Serves the three values that match choice_count 3. Only the second value gets a label; the
    // other two get an empty label.
    table.get_feature_option_choice = [](void*, const char*, const char*, const char*, int i,
                                         HaldenLauncherCModChoice* c) {
      static const char* v[] = {"cool", "warm", "mono"};
      std::snprintf(c->value, sizeof c->value, "%s", v[i]);
      std::snprintf(c->label, sizeof c->label, "%s", i == 1 ? "Warm" : "");
      return 1;
    };
    // Every feature reports one required, ready folder resource, and setting its path always
    // succeeds.
    table.resource_count = [](void*, const char*, const char*) { return 1; };
    table.get_resource = [](void*, const char*, const char*, int, HaldenLauncherCModResource* r) {
      std::snprintf(r->key, sizeof r->key, "pack");
      std::snprintf(r->label, sizeof r->label, "Sprite folder");
      std::snprintf(r->kind, sizeof r->kind, "folder");
      std::snprintf(r->path, sizeof r->path, "/home/player/mods/sprites");
      std::snprintf(r->status, sizeof r->status, "Verified: 412 sprites");
      r->required = 1;
      r->ready = 1;
      return 1;
    };
    table.set_resource_path = [](void*, const char*, const char*, const char*, const char*) { return 1; };
    // Reports two versions; index 1 ("1.2") is marked current, which matches the package_version
    // given to the sprites feature.
    table.version_count = [](void*, const char*) { return 2; };
    table.get_version = [](void*, const char*, int i, HaldenLauncherCModVersion* v) {
      std::snprintf(v->version, sizeof v->version, i ? "1.2" : "1.1");
      v->current = i == 1;
      return 1;
    };
    table.select_version = [](void*, const char*, const HaldenLauncherCModVersion*) { return 1; };
  }
};

// A card service double: two cards, three saves with icons, every request
// accepted.
struct ShotCards {
  LauncherCardRecord records[2] = {};
  LauncherCardSave saves[3] = {};
  // The service callbacks are captureless lambdas, so they cannot reach this object directly; they
  // go through this static pointer instead. It points at the most recently constructed ShotCards,
  // so only one should be in use while its service is active.
  static ShotCards* self;
  ShotCards() {
    self = this;
    const char* names[3][2] = {{"BASCUS-94900CNDR", "CINDERFIST DUO 2 - Stage 4"},
                               {"BASCUS-94900CNDS", "CINDERFIST DUO 2 - Settings"},
                               {"BESLES-01234RACE", "Rally Nights"}};
    for (int i = 0; i < 3; ++i) {
      LauncherCardSave& s = saves[i];
      s.file_name = names[i][0];
      s.title = names[i][1];
      s.region = "America";
      s.game_id = "SCUS-94900";
      s.raw_title = names[i][1];
      // The third save takes two blocks and 16384 bytes; the first two take one block of 8192
      // bytes each.
      s.size_bytes = 8192u * (i == 2 ? 2 : 1);
      s.block_count = i == 2 ? 2 : 1;
      s.icon_frame_count = 2;
      // Each icon frame is 16 by 16 RGBA pixels, with pixel p at x = p % 16 and y = p / 16. A
      // pixel is opaque when its squared distance from (8, 8) is under 48 in frame 0 or under 30
      // in frame 1. For example, corner p = 0 gives 64 + 64 = 128, so it is transparent.
      for (int f = 0; f < 2; ++f)
        for (int p = 0; p < 256; ++p) {
          const int x = p % 16, y = p / 16;
          const bool on = (x - 8) * (x - 8) + (y - 8) * (y - 8) < (f ? 30 : 48);
          uint8_t* c = &s.icon_frames[f][p * 4];
          c[0] = (uint8_t)(i == 2 ? 60 : 230);
          c[1] = (uint8_t)(i == 1 ? 200 : 90);
          c[2] = (uint8_t)(i == 2 ? 220 : 40);
          c[3] = on ? 255 : 0;
        }
    }
    // Positional aggregate initialisation. Each record's last member is where its saves start:
    // saves for the first card and saves + 2 for the second.
    records[0] = {"/home/player/cards/cinder.mcd", "", "", 1, 1, 1, 1, 1, 13, 0x3, 7, 2, saves};
    records[1] = {"/home/player/cards/spare.mcd", "", "Disk file is a copy from another console.", 1, 1, 1, 0, 0,
                  13, 0x6, 2, 1, saves + 2};
  }
  // create hands back the shared object, and destroy does nothing because ShotCards owns the
  // records. card looks up a record by slot, run accepts every request, and backup_location
  // returns a path only for which == 0.
  LauncherCardService service() {
    LauncherCardService s{};
    s.kind = 1;
    s.create = []() -> void* { return self; };
    s.destroy = [](void*) {};
    s.card = [](void*, int slot) -> const LauncherCardRecord* { return &self->records[slot]; };
    s.run = [](void*, const LauncherCardRequest*, char*, size_t) -> int32_t { return 1; };
    s.backup_location = [](void*, int which) -> const char* { return which ? "" : "/mnt/backup-a/cards"; };
    return s;
  }
};
ShotCards* ShotCards::self;

// Runs four full frames and captures only the last one, so state that earlier frames set, such as
// the forced tab selection, is in place for the shot. A tab of 0 or 1 picks a Mods tab, -2 picks
// the card manager, and any other negative value calls draw. It returns false only when the
// screenshot fails.
bool frame_and_shot(LauncherWindow& w, LauncherModel* m, const LauncherTheme& theme, void (*draw)(LauncherModel*,
                    const LauncherTheme&), int tab, const std::string& path) {
  for (int i = 0; i < 4; ++i) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // A fixed clock: the animated save icons then show the same frame in the
    // shot however fast the machine draws.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("shot", nullptr, ImGuiWindowFlags_NoDecoration);
    // Both tab items are submitted on every frame, but only the requested one draws its content.
    // SetSelected makes that tab the open one.
    if (tab >= 0) {
      if (ImGui::BeginTabBar("##mods_tabs")) {
        if (ImGui::BeginTabItem("Features", nullptr, tab == 0 ? ImGuiTabItemFlags_SetSelected : 0)) {
          if (tab == 0) draw_mod_features(m, theme);
          ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Installed packages", nullptr, tab == 1 ? ImGuiTabItemFlags_SetSelected : 0)) {
          if (tab == 1) draw_mod_packages(m, theme);
          ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
      }
    } else if (tab == -2) {
      card_manager_ui::draw(m, theme);
    } else {
      draw(m, theme);
      // When the save page does not show quick mods itself, they are drawn below it in a separate
      // 320 by 180 child box.
      if (!m->host.quick_mods_in_save_page) {
        ImGui::Separator();
        ImGui::BeginChild("quick", ImVec2(320, 180), true);
        draw_quick_mods(m);
        ImGui::EndChild();
      }
    }
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, w.drawable_width, w.drawable_height);
    glClearColor(theme.background.r, theme.background.g, theme.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The capture happens after rendering and before the swap, so it reads the frame just drawn.
    if (i == 3 && !debug_screenshot(path.c_str(), w.drawable_width, w.drawable_height)) return false;
    vog_platform_swap(&w);
  }
  return true;
}

// The launcher loop over the Mods view with the double: every event goes
// through the loop's own routing (the binding capture included).
int run_loop() {
  // Unlike main, this creates no ImGui context here and takes no screenshots. backend_run drives
  // the loop until it returns an action; then the window closes and the action and the double's
  // log are printed.
  LauncherWindow w{};
  if (!vog_platform_open(&w, "mods loop", 1100, 720)) return 2;
  auto m = std::make_unique<LauncherModel>();
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  ShotDouble d;
  m->mod_provider = &d.table;
  vog_model_set_view(m.get(), 4);
  const LauncherTheme theme = vog_theme_make(kThemeNes);
  const int action = backend_run(&w, m.get(), &theme);
  vog_platform_close(&w);
  std::printf("action=%d\n", action);
  for (const std::string& line : d.log) std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace

// With no argument it returns 64. --loop branches off before any ImGui setup.
int main(int argc, char** argv) {
  if (argc < 2) return 64;
  if (!std::strcmp(argv[1], "--loop")) return run_loop();
  const std::string out = argv[1];
  LauncherWindow w{};
  if (!vog_platform_open(&w, "mods shots", 1100, 720)) return 2;
  ImGui::CreateContext();
  // A null ini filename stops ImGui from reading or writing layout files, so saved window state
  // cannot change the shots.
  ImGui::GetIO().IniFilename = nullptr;
  LauncherTheme theme = vog_theme_make(kThemeNes);
  vog_set_current_theme(&theme);
  ImGui_ImplSDL2_InitForOpenGL(w.window, w.gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  build_theme_fonts(theme, VogTextFontPaths{"assets/fonts/LatoLatin-Regular.ttf", "", "", ""}, 1.0f);

  auto m = std::make_unique<LauncherModel>();
  vog_model_init(m.get(), nullptr, nullptr, nullptr);
  ShotDouble d;
  m->mod_provider = &d.table;
  // The && chain stops at the first failed shot, and every later shot is skipped.
  bool ok = frame_and_shot(w, m.get(), theme, nullptr, 0, out + "/mods_features.png") &&
            frame_and_shot(w, m.get(), theme, nullptr, 1, out + "/mods_packages.png");
  // The save page of the memory-card console, with a password row.
  for (int i = 0; i < vog_profile_count(); ++i)
    if (!std::strcmp(vog_profile_at(i)->id, "psx")) m->profile = vog_profile_at(i);
  vog_memcard_set_path(m.get(), 0, "/cards/cinder.mcd");
  m->settings.memory_card_inserted[0] = 1;
  // Slot 0 is marked inserted and slot 1 gets the negative value -1.
  m->settings.memory_card_inserted[1] = -1;
  m->host.quick_mods_in_save_page = 1;
  ok = ok && frame_and_shot(w, m.get(), theme, page_save, -1, out + "/save_cards.png");
  // The memory-card manager over two cards, one save selected.
  ShotCards cards;
  LauncherCardService service = cards.service();
  m->host.card_service = &service;
  // Opens the manager, then preselects the first save in the first view.
  card_manager_ui::open(m.get());
  card_manager_ui::state().views[0].selected = 0;
  ok = ok && frame_and_shot(w, m.get(), theme, nullptr, -2, out + "/card_manager.png");
  // Resets the manager and unhooks the service, profile and quick-mods flag. The last shot then
  // draws the save page from the preset password alone, with a text path in a directory that does
  // not exist.
  reset_card_manager();
  m->host.card_service = nullptr;
  m->host.quick_mods_in_save_page = 0;
  m->profile = nullptr;
  m->host.password_text_path = "/nonexistent/pw.txt";
  std::snprintf(m->password, sizeof m->password, "1234-5678-8765");
  ok = ok && frame_and_shot(w, m.get(), theme, page_save, -1, out + "/save_battery.png");
  // Shuts down in the reverse order of setup: the renderer and platform backends, then the
  // context, then the window.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  vog_platform_close(&w);
  return ok ? 0 : 1;
}
