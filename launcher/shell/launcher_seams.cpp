// Stand-ins for the launcher parts that are not built yet: the netplay pages, the mod pages, the save page
// and memory-card manager, and the sections of the settings page that belong
// to them. Each gives the behaviour the launcher has without that part or its
// host provider: nothing is loaded, no capture starts, no pad is listed, and
// the sections draw nothing. When a part lands, delete its stand-ins here.
#include <SDL.h>

#include "launcher/mods/launcher_card_manager.h"
#include "launcher/shell/launcher_pages.h"

// Memory-card manager: opens only with a host card service (none here).
namespace card_manager_ui {
void draw(LauncherModel*, const LauncherTheme&) {}
}  // namespace card_manager_ui
void reset_card_manager() {}
bool card_manager_has_unsaved_changes() { return false; }
void card_manager_request_quit(LauncherModel*) {}
bool card_manager_take_quit_after_close() { return false; }
bool card_manager_take_file_selection() { return false; }
void card_manager_set_status(const char*) {}

// Sections and views of the other parts.
void draw_identity_section(LauncherModel*, const LauncherTheme&) {}
void page_save(LauncherModel*, const LauncherTheme&) {}
void draw_tpak_section(LauncherModel*, const LauncherTheme&) {}
void draw_input_section(LauncherModel*, const LauncherTheme&) {}
void draw_solar_section(LauncherModel*, const LauncherTheme&) {}
void draw_hotkeys_section(LauncherModel*, const LauncherTheme&) {}
void draw_mods_view(LauncherModel*, const LauncherTheme&) {}
void draw_netplay_footer(LauncherModel*, const LauncherTheme&) {}

// Settings bridge: it serves only a SUPER NINTENDO host's sibling config.ini;
// until it is built the settings block is carried unchanged.
#include "launcher/shell/launcher_config_bridge.h"
void vog_config_bridge_read(LauncherSettings*, const LauncherDescriptor*) {}
void vog_config_bridge_write(const LauncherSettings*, const LauncherSettings*, const LauncherDescriptor*) {}

// Setup wizard: while a background job runs (jobs need host callbacks this
// program does not supply) the launcher shows the job's title, progress and
// status in place of the frame; the wizard's own steps come with its page.
#include "frontend/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_widgets.h"
void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme&) {
    const char* name = "Working##setup_wizard";
    if (!ImGui::IsPopupOpen(name)) {
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(name);
    }
    ImGui::SetNextWindowSize(ImVec2(420, 0));
    if (ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize)) {
        ImGui::TextUnformatted(vog_translate(model->job_title[0] ? model->job_title : "Working..."));
        float p = model->job_progress >= 0.0f ? model->job_progress : model->job_phase;
        ImGui::ProgressBar(p, ImVec2(-1, 12), "");
        if (model->job_status[0]) ImGui::TextWrapped("%s", vog_translate(model->job_status));
        if (!model->job_running) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// The save row (battery save import/clear, game password) belongs to the save
// page, which is not built yet.
void draw_save_row(LauncherModel*, const LauncherTheme&) {}
