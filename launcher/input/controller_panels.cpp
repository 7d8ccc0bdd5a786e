// The dashboard's controller section (one panel per player, with the pak
// card beside it), the input source combo, the pak kind combo and the pak
// cards that the panels, the controller page and the dashboard share.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>

#include "launcher/input/launcher_bindings.h"
#include "launcher/input/pad_binds.h"
#include "launcher/input/page_widgets.h"
#include "launcher/input/snes_gamepad_map.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/netplay_records.h"
#include "launcher/model/save_data.h"
#include "launcher/mods/save_page.h"
#include "launcher/mods/save_slots.h"
#include "launcher/toolkit/launcher_images.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "runtime/files/utf8_cut.h"

using namespace vog_page;

namespace {

// Builds the dashboard's controller section and the input source and pak widgets it shares with
// the controller page. `draw_controller_section` keeps the chosen player tab in the root window's
// storage, draws that player's panel, and adds a pak card beside the panel or under it when the
// player's pak kind has a body, recording that slot and frame for `pak_card_beside_panel`. The
// source combo offers None, one or two keyboard entries and the gamepads: nes lists connected pads
// by instance, while other profiles take the list from `vog_input_source_candidates`, which also
// marks pads other players use as taken. Pad names prefer a name stored in the snes or n64 device
// record over the pad's own. `connected_with_guid` returns the connected pad with an equal GUID,
// or null for a null or empty GUID.
const LauncherPadInfo* connected_with_guid(const char* guid) {
    if (!guid || !guid[0]) return nullptr;
    int count = 0;
    const LauncherPadInfo* pads = vog_bind_connected_pads(&count);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(pads[i].guid, guid) == 0) return &pads[i];
    return nullptr;
}

// The player's gamepad is attached now: the chosen device (by instance or
// GUID), or without one the controller in the player's own slot.
bool player_pad_present(const LauncherModel* m, int p) {
    const LauncherSettings& s = m->settings;
    int count = 0;
    const LauncherPadInfo* pads = vog_bind_connected_pads(&count);
    // With no saved GUID or instance, the player counts as present when more than p pads are
    // connected; player 2 (p = 1) needs two.
    if (!s.pad_guid[p][0] && s.pad_instance[p] == 0) return count > p;
    for (int i = 0; i < count; ++i) {
        // `pad_instance` holds `instance_id + 1`, so 0 means no instance is saved and instance 0
        // is stored as 1.
        if (s.pad_instance[p] != 0 && s.pad_instance[p] == pads[i].instance_id + 1) return true;
        if (s.pad_guid[p][0] && std::strcmp(pads[i].guid, s.pad_guid[p]) == 0) return true;
    }
    return false;
}

// Guards the candidate list against a second entry with the same GUID.
bool listed(const LauncherSourceCandidate* out, int n, const char* guid) {
    for (int i = 0; i < n; ++i)
        if (std::strcmp(out[i].guid, guid) == 0) return true;
    return false;
}

// The generic name "Gamepad" counts as missing, like null or empty.
bool missing_name(const char* name) { return !name || !name[0] || std::strcmp(name, "Gamepad") == 0; }

// The name a connected pad is listed under: the name its GUID's device record
// holds where the profile keeps one (a rename writes it there), else the
// pad's own name.
void pad_label(const LauncherModel* m, const LauncherPadInfo& pad, char* out, size_t size) {
    vog_str_copy(out, size, pad.name);
    // A pad without a GUID has no device record, so it keeps its own name.
    if (!pad.guid[0]) return;
    char stored[64] = "";
    if (is(m, "snes")) {
        // As the pairing names the player's own pad: by the section's name.
        snes_controller_value(vog_bind_config_path(), pad.guid, "Name", stored, sizeof stored);
    } else if (is(m, "n64")) {
        // For n64, the stored name is read only when the record marks it as custom.
        if (vog_pad_binds_name_custom(&vog_pad_spec_n64, vog_bind_n64_pad_path(), pad.guid))
            vog_pad_binds_device_name(&vog_pad_spec_n64, vog_bind_n64_pad_path(), pad.guid, stored, sizeof stored);
    }
    // A stored name replaces the pad's own only when it is a real name.
    if (!missing_name(stored)) vog_str_copy(out, size, stored);
}

bool has_type_table(const LauncherModel* m) {
    return m->profile && m->profile->controller_types && m->profile->controller_type_count > 0;
}

// The nes road: one item per connected pad, chosen by instance.
void draw_nes_pads(LauncherModel* m, int p) {
    const LauncherSettings& s = m->settings;
    int count = 0;
    const LauncherPadInfo* pads = vog_bind_connected_pads(&count);
    for (int i = 0; i < count; ++i) {
        const LauncherPadInfo& pad = pads[i];
        // Selected when the instance matches, or, with no instance saved, when the saved GUID
        // matches.
        const bool selected = s.input_source[p] == 2 &&
                              (s.pad_instance[p] == pad.instance_id + 1 ||
                               (s.pad_instance[p] == 0 && std::strcmp(s.pad_guid[p], pad.guid) == 0));
        char name[64], label[96];
        pad_label(m, pad, name, sizeof name);
        // "##pad" plus the index keeps two pads with the same name apart.
        std::snprintf(label, sizeof label, "%s##pad%d", name, i);
        if (ImGui::Selectable(label, selected)) vog_input_set_source(m, p, 2, pad.instance_id, name, pad.guid);
    }
    if (count == 0) ImGui::Selectable(tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
}

// Simple vector art for a pad when the profile ships no picture: a body, a
// d-pad and two face buttons, with two sticks on the analog pad. 120 x 78,
// smaller in a narrower panel.
void draw_pad_art(const LauncherTheme& t, bool analog) {
    // `k` scales the 120 x 78 art to the fitted width: at 90 pixels, k = 0.75 and the art is 58.5
    // high.
    const float w = launcher_fit_width(120.0f), k = w / 120.0f;
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // The art is centred in the space available.
    const float x0 = o.x + std::fmax(0.0f, (ImGui::GetContentRegionAvail().x - w) * 0.5f);
    auto at = [&](float x, float y) { return ImVec2(x0 + x * k, o.y + y * k); };
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 body = ImGui::GetColorU32(v4(t.control));
    const ImU32 mark = ImGui::GetColorU32(v4(t.text_muted));
    const ImU32 accent = ImGui::GetColorU32(v4(t.accent));
    dl->AddRectFilled(at(6, 14), at(114, 58), body, 20.0f * k);
    dl->AddCircleFilled(at(22, 58), 14 * k, body);
    dl->AddCircleFilled(at(98, 58), 14 * k, body);
    dl->AddRectFilled(at(20, 29), at(40, 35), mark);
    dl->AddRectFilled(at(27, 22), at(33, 42), mark);
    dl->AddCircleFilled(at(84, 36), 5 * k, accent);
    dl->AddCircleFilled(at(96, 28), 5 * k, accent);
    dl->AddRectFilled(at(50, 28), at(58, 31), mark, 1.0f);
    dl->AddRectFilled(at(62, 28), at(70, 31), mark, 1.0f);
    if (analog) {
        dl->AddCircle(at(44, 50), 7 * k, mark, 0, 2.0f);
        dl->AddCircle(at(76, 50), 7 * k, mark, 0, 2.0f);
    }
    // The draw list does not move the cursor, so the dummy reserves the art's area.
    ImGui::Dummy(ImVec2(w, 78 * k));
}

void draw_pad_picture(const LauncherModel* m, const LauncherTheme& t, int player) {
    const LauncherSharedTextures& tex = vog_shared_textures();
    const int kind = controller_panel_picture(m, player);
    // Kind 2 uses the digital picture and kind 1 the analog one; a missing texture falls back to
    // the generic pad and then to the vector art.
    const LauncherTexture* pic = kind == 2 ? &tex.digital_pad : kind == 1 ? &tex.analog_pad : &tex.pad;
    if (!pic->texture) pic = &tex.pad;
    if (!pic->texture) {
        // The sticks only mean something where the player picks a pad type.
        draw_pad_art(t, kind == 1 && m->host.offers_controller_types && m->host.controller_type_selectable);
        return;
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    const float w = launcher_fit_width(120.0f);
    // The picture is centred and scaled to keep its 120:78 shape.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::fmax(0.0f, (avail - w) * 0.5f));
    draw_texture_fit(*pic, w, 78.0f * w / 120.0f);
}

void draw_type_buttons(LauncherModel* m, const LauncherTheme& t, int player) {
    struct Type {
        int id;
        const char* name;
    } types[8];
    int n = 0;
    const bool table = has_type_table(m);
    if (table) {
        // Up to 8 types come from the profile's table; without one, Analog (1) and D-Pad (2).
        for (int i = 0; i < m->profile->controller_type_count && n < 8; ++i)
            types[n++] = {m->profile->controller_types[i].id, m->profile->controller_types[i].name};
    } else {
        types[n++] = {1, "Analog"};
        types[n++] = {2, "D-Pad"};
    }
    // Only two type slots are stored: player 1 uses slot 0, and every later player uses slot 1.
    const int e = clampi(player, 0, 1);
    const int current = m->settings.controller_type[e];
    // One row of even buttons, or one button a row when a label would not
    // fit its share of the row.
    const float avail = ImGui::GetContentRegionAvail().x;
    // Even share of the row with 4-pixel gaps: a width of 300 and 2 types gives 148 each. If any
    // label is wider than its share, every button takes the full width on its own row.
    float w = (avail - 4.0f * float(n - 1)) / float(n);
    for (int i = 0; i < n; ++i)
        if (launcher_button_width(tr(types[i].name ? types[i].name : "?")) > w) w = avail;
    for (int i = 0; i < n; ++i) {
        if (i && w < avail) ImGui::SameLine(0, 4);
        ImGui::PushID(i);
        const bool on = types[i].id == current;
        // Without a type table, Analog is disabled while this player's source is the keyboard.
        const bool off = !table && types[i].id == 1 && m->settings.input_source[player] == 1;
        // Counts the colours pushed, so the pop matches whichever branch ran.
        int pushed = 0;
        if (on) {
            ImGui::PushStyleColor(ImGuiCol_Button, v4(t.accent));
            ImGui::PushStyleColor(ImGuiCol_Text, v4(t.on_accent));
            pushed = 2;
        } else if (off) {
            ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text_muted));
            pushed = 1;
        }
        ImGui::BeginDisabled(off);
        if (launcher_button(tr(types[i].name ? types[i].name : "?"), ImVec2(w, 28)))
            vog_input_set_controller_type(m, player, types[i].id);
        ImGui::EndDisabled();
        ImGui::PopStyleColor(pushed);
        ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0, 6));
}

}  // namespace

// ---- Input source ----

int vog_input_source_candidates(const LauncherModel* m, int p, LauncherSourceCandidate* out, int max) {
    // Fills at most 32 candidates and returns how many; bad arguments give 0.
    if (!m || !out || max <= 0) return 0;
    p = clampi(p, 0, 7);
    if (max > 32) max = 32;
    const LauncherSettings& s = m->settings;
    const bool psx = is(m, "psx");
    int n = 0;
    auto add = [&](const char* guid, const char* label, int32_t pad_id, bool connected) {
        // Entries past `max` are dropped; each kept entry is zeroed before its fields are copied.
        if (n >= max) return;
        LauncherSourceCandidate& c = out[n++];
        c = LauncherSourceCandidate{};
        vog_str_copy(c.guid, sizeof c.guid, guid);
        vog_str_copy(c.label, sizeof c.label, label);
        c.pad_id = pad_id;
        c.connected = connected;
    };
    int count = 0;
    const LauncherPadInfo* pads = vog_bind_connected_pads(&count);
    if (psx) {
        const int devices = vog_bind_psx_device_count();
        // psx first lists stored devices with a GUID not already listed, then the player's own
        // device, then connected pads still missing.
        for (int i = 0; i < devices; ++i) {
            char guid[40], name[64];
            if (!vog_bind_psx_device_at(i, guid, sizeof guid, name, sizeof name) || !guid[0] || listed(out, n, guid))
                continue;
            const LauncherPadInfo* pad = connected_with_guid(guid);
            // A stored name counts unless it is missing, in which case "Controller" is used. A
            // connected pad's own name wins when the stored name is not marked custom.
            const char* label = missing_name(name) ? "Controller" : name;
            if (pad && !vog_bind_psx_device_name_custom(guid) && !missing_name(pad->name)) label = pad->name;
            add(guid, label, pad ? pad->instance_id : kLauncherNoPad, pad != nullptr);
        }
        if (has_pad_device(m, p) && !listed(out, n, s.pad_guid[p])) {
            const LauncherPadInfo* pad = connected_with_guid(s.pad_guid[p]);
            add(s.pad_guid[p], m->player_pad_name[p][0] ? m->player_pad_name[p] : "Controller",
                pad ? pad->instance_id : kLauncherNoPad, pad != nullptr);
        }
        for (int i = 0; i < count; ++i)
            if (pads[i].guid[0] && !listed(out, n, pads[i].guid)) add(pads[i].guid, pads[i].name, pads[i].instance_id, true);
    } else {
        for (int i = 0; i < count; ++i) {
            if (!pads[i].guid[0]) continue;
            // Pads that share a GUID are numbered in list order, so the third one is shown as
            // "(3)".
            int ordinal = 1;
            for (int j = 0; j < i; ++j)
                if (std::strcmp(pads[j].guid, pads[i].guid) == 0) ++ordinal;
            char name[64], label[64];
            pad_label(m, pads[i], name, sizeof name);
            if (ordinal > 1)
                cyc_utf8_format(label, sizeof label, "%s (%d)", name, ordinal);
            else
                vog_str_copy(label, sizeof label, name);
            add(pads[i].guid, label, pads[i].instance_id, true);
        }
    }
    // Only the first `limit` players, clamped to 0..8, are checked for use.
    const int limit = clampi(vog_model_player_limit(m), 0, 8);
    for (int k = 0; k < n; ++k) {
        LauncherSourceCandidate& c = out[k];
        // Player `o` uses the candidate when on a gamepad. Outside psx, a connected candidate is
        // compared by saved instance when one is saved; otherwise the GUIDs are compared.
        auto uses = [&](int o) {
            if (s.input_source[o] != 2) return false;
            if (!psx && c.connected && s.pad_instance[o] != 0) return s.pad_instance[o] == c.pad_id + 1;
            return std::strcmp(s.pad_guid[o], c.guid) == 0;
        };
        for (int o = 0; o < limit; ++o)
            if (o != p && uses(o)) c.taken = true;
        c.selected = uses(p);
    }
    return n;
}

// Draws the entries only; the caller opens and closes the combo around it.
void draw_input_source_combo(LauncherModel* m, int p) {
    if (!m) return;
    p = clampi(p, 0, 7);
    const LauncherSettings& s = m->settings;
    const bool psx = is(m, "psx");
    if (ImGui::Selectable(tr("None"), s.input_source[p] == 0)) {
        vog_input_set_source(m, p, 0, kLauncherNoPad, nullptr, nullptr);
        // psx labels are refreshed after each source change.
        if (psx) vog_bind_refresh_all(m);
    }
    // Player 1 with a mouse-capable host gets separate Keyboard and Keyboard + Mouse entries.
    if (m->host.offers_mouse && p == 0) {
        if (ImGui::Selectable(tr("Keyboard + Mouse"), s.input_source[0] == 1 && s.mouse_enabled))
            vog_input_use_keyboard(m, true);
        if (ImGui::Selectable(tr("Keyboard"), s.input_source[0] == 1 && !s.mouse_enabled))
            vog_input_use_keyboard(m, false);
    } else if (ImGui::Selectable(tr("Keyboard"), s.input_source[p] == 1)) {
        vog_input_set_source(m, p, 1, kLauncherNoPad, nullptr, nullptr);
        if (psx) vog_bind_refresh_all(m);
    }
    // nes uses its own instance list and skips the candidates.
    if (is(m, "nes")) {
        draw_nes_pads(m, p);
        return;
    }
    LauncherSourceCandidate list[32];
    const int n = vog_input_source_candidates(m, p, list, 32);
    for (int i = 0; i < n; ++i) {
        const LauncherSourceCandidate& c = list[i];
        char label[128];
        if (c.connected)
            std::snprintf(label, sizeof label, "%s##cand%d", c.label, i);
        else
            std::snprintf(label, sizeof label, "%s %s##cand%d", c.label, tr("(disconnected)"), i);
        if (!ImGui::Selectable(label, c.selected, c.taken ? ImGuiSelectableFlags_Disabled : 0)) continue;
        // After the source is set, psx loads the device, snes applies its saved mapping, and psx,
        // n64 and snes refresh their labels.
        vog_input_set_source(m, p, 2, c.pad_id, c.label, c.guid);
        if (psx) {
            vog_bind_psx_load_device(m, p);
            vog_bind_refresh_all(m);
        } else if (is(m, "n64")) {
            vog_bind_refresh_all(m);
        } else if (is(m, "snes")) {
            vog_bind_snes_apply_device(m, p + 1);
            vog_bind_refresh_all(m);
        }
    }
    if (n == 0) ImGui::Selectable(tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
}

// ---- Pak kind ----

void draw_pak_kind_combo(LauncherModel* m, int slot, float width) {
    if (!m) return;
    ImGui::PushID("pak");
    const bool on = vog_pak_is_enabled(m, slot);
    launcher_item_width(width);
    if (launcher_begin_combo("##pakkind", tr(on ? "Transfer Pak" : "None"))) {
        // A toggle runs only when the choice differs from the current state.
        if (ImGui::Selectable(tr("None"), !on) && on) vog_pak_toggle(m, slot);
        if (ImGui::Selectable(tr("Transfer Pak"), on) && !on) vog_pak_toggle(m, slot);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

// ---- Pak cards ----

namespace {

// The pak kinds: 0 none, 1 Transfer Pak (the one kind with a body).
struct PakKind {
    const char* name;
    void (*body)(LauncherModel*, const LauncherTheme&, int);
};
// Indexed by `pak_kind`: 0 for None, 1 for Transfer Pak.
const PakKind kPakKinds[] = {{"None", nullptr}, {"Transfer Pak", pak_body_transfer}};

int pak_kind(const LauncherModel* m, int slot) { return vog_pak_is_enabled(m, slot) ? 1 : 0; }

}  // namespace

// Null for a slot with no pak enabled.
LauncherPakBody pak_kind_body(const LauncherModel* m, int slot) { return kPakKinds[pak_kind(m, slot)].body; }

namespace {
// The chosen player tab, and the card drawn beside the panel in this frame,
// are kept in the state of the launcher's window (the root of whichever child
// the layout of the moment draws the dashboard in): a wider or narrower
// layout keeps the tab, and another ImGui context (a new launcher window,
// even one at the same address) starts afresh.
ImGuiStorage& dashboard_storage() { return ImGui::GetCurrentWindow()->RootWindow->StateStorage; }
// Keys into the storage above: the chosen tab, and the slot and frame of the card drawn beside the
// panel.
const ImGuiID kPlayerTab = ImHashStr("##player_tab");
const ImGuiID kBesideSlot = ImHashStr("##pak_beside_slot");
const ImGuiID kBesideFrame = ImHashStr("##pak_beside_frame");
}  // namespace

int pak_card_beside_panel() {
    const ImGuiStorage& s = dashboard_storage();
    // The recorded slot counts only in the frame it was recorded; otherwise -1.
    return s.GetInt(kBesideFrame, -1) == ImGui::GetFrameCount() ? s.GetInt(kBesideSlot, -1) : -1;
}

void draw_pak_card(LauncherModel* m, const LauncherTheme& t, int slot, float width) {
    char outer[16], inner[16];
    std::snprintf(outer, sizeof outer, "pk%d", slot);
    std::snprintf(inner, sizeof inner, "pak%d", slot);
    // The card's own regions draw on a transparent child background.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    {
        Region outer_region(outer, width, false);
        Region inner_region(inner, width, true);
        // Content is skipped when ImGui marks the window as skipping items.
        if (!ImGui::GetCurrentWindow()->SkipItems) {
            ImGui::PushID(slot);
            const PakKind& kind = kPakKinds[pak_kind(m, slot)];
            char title[64];
            std::snprintf(title, sizeof title, "%s %d - %s", tr("PLAYER"), slot + 1, tr(kind.name));
            // The title is uppercased byte by byte with `std::toupper`.
            for (char* c = title; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
            draw_section_title(title);
            if (kind.body) kind.body(m, t, slot);
            ImGui::PopID();
        }
    }
    ImGui::PopStyleColor();
}

// ---- Panels ----

int controller_panel_netplay_seat(const LauncherModel* m) {
    // No netplay provider means seat 1.
    const LauncherNetplayProvider* np = m ? vog_model_netplay(m) : nullptr;
    if (!np) return 1;
    void* ud = np->user_data;
    // A pending launch record holds a validity word in bytes 0..3 and a 0-based seat in bytes
    // 4..7; a valid record gives seat + 1.
    if (np->take_pending_launch) {
        uint8_t record[248] = {};
        int32_t valid = 0, seat = 0;
        if (np->take_pending_launch(ud, record)) {
            std::memcpy(&valid, record, 4);
            std::memcpy(&seat, record + 4, 4);
            if (valid) return seat + 1;
        }
    }
    const char* name = m->settings.player_name;
    // Without a player name, the provider's default display name is used for the lobby lookup.
    if (!name[0] && np->default_display_name) name = np->default_display_name(ud);
    if (name && name[0] && np->member_count && np->get_member) {
        const int count = np->member_count(ud);
        for (int i = 0; i < count; ++i) {
            LauncherLobbyMember member{};
            if (!np->get_member(ud, i, &member, 0)) continue;
            // A member with a seat gets seat + 1; one without (seat < 0) gets its list position +
            // 1.
            if (std::strcmp(member.name, name) == 0) return member.seat < 0 ? i + 1 : member.seat + 1;
        }
    }
    // No match asks the provider to refresh its lobbies and falls back to seat 1.
    if (np->refresh_lobbies) np->refresh_lobbies(ud);
    return 1;
}

int controller_panel_picture(const LauncherModel* m, int player) {
    if (!m) return 0;
    player = clampi(player, 0, 7);
    const bool table = has_type_table(m);
    // 2 (digital) for type 2, or without a type table for a keyboard source; otherwise 1 (analog).
    // 0 only without a model.
    if (m->settings.controller_type[clampi(player, 0, 1)] == 2 || (!table && m->settings.input_source[player] == 1))
        return 2;
    return 1;
}

void draw_player_controller_panel(LauncherModel* m, const LauncherTheme& t, int player, float width) {
    if (!m) return;
    player = clampi(player, 0, 7);
    char id[16];
    std::snprintf(id, sizeof id, "player%d", player);
    Region r(id, width);
    char title[96];
    // Player 1's title shows the netplay seat when netplay is available.
    if (player == 0 && m->netplay_available)
        std::snprintf(title, sizeof title, "%s %d / %s", tr("PLAYER"), controller_panel_netplay_seat(m), tr("NETPLAY"));
    else
        std::snprintf(title, sizeof title, "%s %d", tr("PLAYER"), player + 1);
    draw_section_title(title);
    draw_pad_picture(m, t, player);
    ImGui::Dummy(ImVec2(0, 6));
    if (m->host.offers_controller_types && m->host.controller_type_selectable) draw_type_buttons(m, t, player);
    launcher_item_width(-1);
    if (launcher_begin_combo("##src", tr(vog_input_device_label(m, player)))) {
        draw_input_source_combo(m, player);
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 4));
    // The status, right-aligned beside the button and centred on its height,
    // or on a row of its own under it when both do not fit. A gamepad player
    // whose controller is absent is told so, not "connected".
    const int source = m->settings.input_source[player];
    // Missing applies only to a gamepad source whose pad is not attached.
    const bool missing = source >= 2 && !player_pad_present(m, player);
    const bool connected = source > 0 && !missing;
    const float avail = ImGui::GetContentRegionAvail().x;
    const std::string status =
        ellipsize_right(tr(connected ? "connected" : missing ? "not connected" : "not assigned"), avail - 14.0f);
    const ImVec2 text = ImGui::CalcTextSize(status.c_str());
    const float half = (avail - t.spacing_sm) * 0.5f;
    // Beside when half the row fits the text and dot. A width of 300 with 8 spacing gives 146,
    // enough for an 80-pixel status.
    const bool beside = half >= text.x + 14.0f;
    if (launcher_button(tr("Configure"), ImVec2(beside ? half : avail, 32))) vog_model_open_controller_config(m, player);
    // With the status beside, its row is the button's top; without, the row below.
    const float row_y = beside ? ImGui::GetItemRectMin().y : ImGui::GetCursorScreenPos().y;
    // Right-aligns the status against the content edge.
    if (beside) ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - text.x - 14);
    // 16 pixels down centres the status on the 32-pixel button height.
    const ImVec2 at(ImGui::GetCursorScreenPos().x, row_y + 16);
    const ImU32 col = ImGui::GetColorU32(v4(connected ? t.ok : missing ? t.warn : t.text_muted));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // A filled dot for connected, an outline otherwise.
    if (connected)
        dl->AddCircleFilled(ImVec2(at.x + 5, at.y), 5, col);
    else
        dl->AddCircle(ImVec2(at.x + 5, at.y), 5, col);
    dl->AddText(ImVec2(at.x + 14, at.y - text.y * 0.5f), col, status.c_str());
    // The status is painted to the draw list, so the dummy reserves its space.
    ImGui::Dummy(ImVec2(text.x + 14, 32));
    if (player < vog_pak_count(m)) {
        ImGui::Dummy(ImVec2(0, 6));
        draw_pak_kind_combo(m, player, ImGui::GetContentRegionAvail().x);
    }
}

void draw_controller_section(LauncherModel* m, const LauncherTheme& t) {
    if (!m) return;
    ImGuiStorage& storage = dashboard_storage();
    int selected = storage.GetInt(kPlayerTab, 0);
    const int n = clampi(vog_model_player_limit(m), 1, 8);
    // A stored tab past the current player count falls back to player 1.
    if (selected < 0 || selected >= n) selected = 0;
    if (n > 1) {
        // As many tabs on a row as keep their labels whole, the rest on rows
        // below.
        char widest[48];
        std::snprintf(widest, sizeof widest, "%s %d", tr("PLAYER"), n);
        const float avail = ImGui::GetContentRegionAvail().x;
        const float need = ImGui::CalcTextSize(widest).x + 2.0f * ImGui::GetStyle().FramePadding.x;
        // With a width of 400 and labels needing 76: 404 / 80 fits 5 per row. Eight players then
        // take 2 rows of 4, each tab min(388 / 4, 120) = 97 wide.
        const int per_row = std::clamp(int((avail + 4.0f) / (need + 4.0f)), 1, n);
        const int rows = (n + per_row - 1) / per_row;
        const int columns = (n + rows - 1) / rows;  // rows as even as they can be
        const float w = std::fmin((avail - 4.0f * float(columns - 1)) / float(columns), 120.0f);
        for (int i = 0; i < n; ++i) {
            // Each row after the first starts without `SameLine`.
            if (i % columns) ImGui::SameLine(0, 4);
            const bool on = i == selected;
            ImGui::PushStyleColor(ImGuiCol_Button, v4(on ? t.accent : t.control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(on ? t.accent : t.control_hover));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(t.accent));
            ImGui::PushStyleColor(ImGuiCol_Text,
                                  v4(on ? t.on_accent : m->settings.input_source[i] > 0 ? t.text : t.text_muted));
            char label[48];
            // "###" fixes the ID by index, so a translated label does not change it.
            std::snprintf(label, sizeof label, "%s %d###ptab%d", tr("PLAYER"), i + 1, i);
            if (launcher_button(label, ImVec2(w, 30))) storage.SetInt(kPlayerTab, selected = i);
            ImGui::PopStyleColor(4);
        }
        ImGui::Dummy(ImVec2(0, t.spacing_sm));
    }
    const int s = selected;
    // A card appears only for a player below the pak count whose pak kind has a body; its slot and
    // the frame are recorded for `pak_card_beside_panel`.
    const bool card = s < vog_pak_count(m) && pak_kind_body(m, s) != nullptr;
    if (card) {
        storage.SetInt(kBesideSlot, s);
        storage.SetInt(kBesideFrame, ImGui::GetFrameCount());
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    // Side by side only when the width holds 600 pixels plus the gap; otherwise the card goes
    // under the panel.
    if (card && avail >= 600.0f + t.spacing_md) {
        const float half = (avail - t.spacing_md) * 0.5f;
        {
            Region pc("pc", half, false);
            draw_player_controller_panel(m, t, s, ImGui::GetContentRegionAvail().x);
        }
        ImGui::SameLine(0, t.spacing_md);
        draw_pak_card(m, t, s, half);
    } else if (card) {
        draw_player_controller_panel(m, t, s, avail);
        ImGui::Dummy(ImVec2(0, t.spacing_md));
        draw_pak_card(m, t, s, avail);
    } else {
        Region pc("pc", avail, false);
        draw_player_controller_panel(m, t, s, ImGui::GetContentRegionAvail().x);
    }
}
