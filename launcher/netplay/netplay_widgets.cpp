/*
 * Shared netplay widgets, drawn with ImGui each frame: the display-size combo, clickable choice
 * cards, flag glyphs, an emoji-aware chat panel with its input filter, the right-click player
 * menu, the ignore/block window and the LAN-or-Online chooser page. Text from players passes
 * through substitute_emoji_glyphs before it is drawn. The chat panel and player menu read and
 * change the moderation list. The chooser builds its Online card through online_card, whose
 * sign-in check timer lives in the shared netplay UI state. The moderation window opens from a
 * flag in that state and clears it when closed.
 */
#include "launcher/netplay/netplay_widgets.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/netplay/automatch.h"
#include "launcher/netplay/launcher_moderation.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/toolkit/launcher_emoji.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"
#include "runtime/files/utf8_cut.h"

namespace {
ImVec4 color(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImU32 color32(const LauncherColor& c) { return ImGui::ColorConvertFloat4ToU32(color(c)); }


const char kOnlineReady[] = "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
const char kOnlineMissing[] = "Online play is not available in this build.";
}  // namespace

// Restores the buffer to plain text, then substitutes it again. The buffer is rewritten only when
// the substituted form differs from what is there and fits within BufSize with its terminator.
void chat_input_edit(ImGuiInputTextCallbackData* data) {
  char restored[kRestoredTextSize], shown[kRestoredTextSize];
  restore_emoji_text(data->Buf, restored);
  substitute_emoji_glyphs(restored, shown, sizeof shown);
  size_t shown_len = std::strlen(shown);
  // Equal text needs no work. A result too long for the buffer leaves the typed text as it stands
  // rather than cutting it.
  if (!std::strcmp(shown, data->Buf) || shown_len >= size_t(data->BufSize)) return;
  // The cursor keeps its place after the same text, now substituted.
  int cursor = data->CursorPos < 0 ? 0 : data->CursorPos > data->BufTextLen ? data->BufTextLen : data->CursorPos;
  char before[kRestoredTextSize], before_restored[kRestoredTextSize], before_shown[kRestoredTextSize];
  vog_str_copy(before, sizeof before, std::string(data->Buf, size_t(cursor)).c_str());
  restore_emoji_text(before, before_restored);
  substitute_emoji_glyphs(before_restored, before_shown, sizeof before_shown);
  // The new cursor is the length of the text before it, run through the same
  // restore-and-substitute steps. For example, if the three bytes before the cursor become a
  // four-byte glyph, the cursor moves from 3 to 4.
  int new_cursor = int(std::strlen(before_shown));
  // Replacing the whole buffer through DeleteChars and InsertChars lets ImGui update the length
  // and mark the text changed. The cursor and selection then collapse to the computed place.
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, shown);
  data->CursorPos = data->SelectionStart = data->SelectionEnd = new_cursor;
}

int chat_input_callback(ImGuiInputTextCallbackData* data) {
  // Other callback events pass through unchanged.
  if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) chat_input_edit(data);
  return 0;
}

void draw_title_with_note(const char* title, const LauncherColor& c, const char* note) {
  draw_section_title(title);
  ImVec2 next = ImGui::GetCursorScreenPos();
  // Moves back up to the title's own line, just right of its item rectangle, and draws the note
  // there. The saved cursor is then restored below the title, so later items lay out as if the
  // note were absent.
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x, ImGui::GetItemRectMin().y));
  ImGui::TextColored(color(c), "%s", note);
  ImGui::SetCursorScreenPos(next);
}

void draw_display_choice(LauncherModel* model) {
  int count = model->netplay_slot_count;
  // With fewer than two slots there is nothing to choose, so neither the combo nor its separator
  // appears.
  if (count < 2 || !model->host.netplay_slot_fn) return;
  int& selected = model->settings.netplay_server;
  // An out-of-range saved index shows slot 0's name. The index itself stays as it is until the
  // user picks a slot.
  const char* current = model->host.netplay_slot_fn(selected >= 0 && selected < count ? selected : 0);
  launcher_item_width(200);
  if (launcher_begin_combo(vog_translate("Your display##netplay_view"), current ? current : "")) {
    for (int i = 0; i < count; ++i) {
      const char* name = model->host.netplay_slot_fn(i);
      if (ImGui::Selectable(name ? name : "", i == selected)) selected = i;
    }
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered())
    launcher_tooltip(vog_translate("Only changes your view. Other players can use a different size."));
  ImGui::Separator();
}

bool draw_choice_card(const LauncherTheme& theme, const char* id, const char* title, const char* description,
                      bool primary, float width, bool enabled) {
  ImGui::PushID(id);
  ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::BeginDisabled(!enabled);
  // As tall as its description wrapped to the card, and never less than 150.
  const float wrap = std::max(width - 48, 1.0f);
  const float text_h = ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, wrap, vog_translate(description)).y;
  // A description three lines of 18 units tall gives 50 + 54 + 18 = 122, so the 150 floor applies.
  // Six such lines give 176.
  const float height = std::max(150.0f, 50 + text_h + 18);
  // The invisible button takes the input and reserves the space, and the card is painted over it
  // afterwards. A disabled card therefore still shows but reports no click.
  bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, height));
  bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
  ImGui::EndDisabled();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImVec2 end(pos.x + width, pos.y + height);
  // Hover or press switches the fill to the card colour and the border to accent (primary) or
  // focus at 2 units. Otherwise the card gets the panel fill and a 1-unit border.
  draw->AddRectFilled(pos, end, color32(hot ? theme.card : theme.panel), 10);
  draw->AddRect(pos, end, color32(hot ? (primary ? theme.accent : theme.focus) : theme.border), 10, 0, hot ? 2 : 1);
  draw->AddText(ImVec2(pos.x + 20, pos.y + 18), color32(primary ? theme.accent_text : theme.text),
                ellipsize_right(vog_translate(title), width - 40).c_str());
  draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(pos.x + 20, pos.y + 50), color32(theme.text_muted),
                vog_translate(description), nullptr, wrap);
  // The cursor is placed 14 units below the card, so a caller can set it back up to put a second
  // card beside this one.
  ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + height + 14));
  ImGui::PopID();
  return clicked && enabled;
}

void draw_country_flag(const LauncherTheme& theme, const char* code) {
  if (!code) return;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
  // Only the first two characters count, upper-cased. The second is read only when the first is
  // non-zero, so an empty code is rejected by the range test without reading past its end.
  char a = letter(code[0]), b = a ? letter(code[1]) : 0;
  if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
  const char* backend = vog_emoji_backend_name();
  // Glyphs are used when an emoji backend is available, unless it is the directwrite one. With
  // neither glyphs nor an atlas entry for the pair, the code shows as bracketed text such as [DE].
  bool glyphs = vog_emoji_backend_available() && !(backend && !std::strcmp(backend, "directwrite"));
  if (!glyphs && !vog_flag_atlas_has(a, b)) {
    ImGui::TextColored(color(theme.text_muted), "[%c%c]", a, b);
  } else {
    char pair[9], shown[32];
    // Each letter becomes the code point at its alphabet offset from 0x1F1E6, encoded as UTF-8. So
    // "DE" gives the code points 3 and 4 above that base, and pair holds up to 8 bytes plus the
    // terminator.
    size_t n = vog_utf8_encode(0x1F1E6 + unsigned(a - 'A'), pair);
    n += vog_utf8_encode(0x1F1E6 + unsigned(b - 'A'), pair + n);
    pair[n] = 0;
    substitute_emoji_glyphs(pair, shown, sizeof shown);
    ImGui::TextUnformatted(shown);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
  }
  // Whenever a flag or code was drawn, the caller's next item follows it on the same line.
  ImGui::SameLine(0, 6);
}

size_t trim_chat_text(const char* text, char* out, size_t out_size) {
  if (!out || !out_size) return 0;
  while (text && *text == ' ') ++text;
  vog_str_copy(out, out_size, text);
  size_t n = std::strlen(out);
  while (n && out[n - 1] == ' ') out[--n] = 0;
  return n;
}

void draw_chat(LauncherModel* model, const LauncherTheme& theme, const LauncherChatSource& source, const char* id,
               const char* title, const char* empty_text, const char* hint, const char* failure_text, char* input,
               size_t input_size, int* last_serial, bool* refocus) {
  ImGui::PushID(id);
  ImGui::TextColored(color(theme.accent_text), "%s", vog_translate(title));
  // Room for the input line below the log (a framed field is taller than a
  // text line in this theme).
  float input_h = ImGui::GetTextLineHeight() + 10;
  if (ImGui::GetFrameHeightWithSpacing() > input_h) input_h = ImGui::GetFrameHeightWithSpacing();
  float log_h = ImGui::GetContentRegionAvail().y - input_h;
  // The log keeps at least 80 units even when less space is left, pushing the input line further
  // down.
  if (log_h < 80) log_h = 80;
  int count = source.count ? source.count(source.user_data) : 0;
  imgui_compat_begin_child("##chat_log", ImVec2(0, log_h), true, 0);
  ImGui::PushTextWrapPos(0);
  // serial follows the last drawn line. When it differs from the stored value, the log scrolls to
  // its bottom once, so new lines scroll it but redrawing the same lines does not.
  int serial = *last_serial;
  if (count < 1) ImGui::TextUnformatted(vog_translate(empty_text));
  for (int i = 0; i < count && source.get; ++i) {
    LauncherChatLine line;
    std::memset(&line, 0, sizeof line);
    if (!source.get(source.user_data, i, &line, 0)) continue;
    // Lines are zeroed and then cut at each field's last byte. A provider that fills a field
    // without a terminator still yields bounded strings.
    line.author[sizeof line.author - 1] = line.text[sizeof line.text - 1] = 0;
    line.author_id[sizeof line.author_id - 1] = line.message_id[sizeof line.message_id - 1] = 0;
    char text[640], author[128];
    // System lines get no author and no menu and are not filtered by moderation, but they do move
    // the scroll serial.
    if (line.system) {
      serial = line.serial;
      substitute_emoji_glyphs(line.text, text, sizeof text);
      ImGui::TextUnformatted(text);
      continue;
    }
    // Other players' lines from hidden accounts are skipped and do not move the serial, so they
    // never cause a scroll. Your own lines are never hidden.
    if (!line.own && vog_moderation_is_hidden(line.author_id)) continue;
    serial = line.serial;
    // The per-line ID gives each author's player menu its own popup.
    ImGui::PushID(i);
    substitute_emoji_glyphs(line.author[0] ? line.author : "?", author, sizeof author);
    ImGui::TextColored(color(line.own ? theme.ok : theme.accent), "%s", author);
    // The menu attaches to the author label just drawn, since it checks the last item for a
    // right-click.
    if (!line.own) draw_player_menu(model, theme, line.author_id, line.author, line.message_id);
    ImGui::SameLine(0, 6);
    substitute_emoji_glyphs(line.text, text, sizeof text);
    ImGui::TextUnformatted(text);
    ImGui::PopID();
  }
  if (serial != *last_serial) {
    ImGui::SetScrollHereY(1.0f);
    *last_serial = serial;
  }
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  launcher_item_width(ImGui::GetContentRegionAvail().x - 72 - 8);
  // refocus is set after Enter, so keyboard focus returns to the field on the next frame and the
  // user can keep typing.
  if (*refocus) {
    ImGui::SetKeyboardFocusHere();
    *refocus = false;
  }
  bool enter = vog_input_text("##chat_edit", vog_translate(hint), input, input_size,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                        chat_input_callback);
  if (enter) *refocus = true;
  ImGui::SameLine(0, 8);
  bool send = launcher_button(vog_translate("Send"), ImVec2(72, 0));
  if (enter || send) {
    char text[256], plain[kRestoredTextSize];
    // Trimmed text goes into a 256-byte buffer and is turned back into plain form before sending.
    // A non-zero send result keeps the input and shows failure_text in the status. Success clears
    // the input.
    if (trim_chat_text(input, text, sizeof text) > 0 && source.send) {
      restore_emoji_text(text, plain);
      if (source.send(source.user_data, plain) != 0)
        vog_str_copy(model->netplay_status, sizeof model->netplay_status, failure_text);
      else
        input[0] = 0;
    }
  }
  ImGui::PopID();
}

void draw_player_menu(LauncherModel* model, const LauncherTheme& theme, const char* account_id, const char* name,
                      const char* message_id) {
  (void)theme;
  // The menu exists only in mode 2, the mode the chooser's Online card sets, so LAN players get
  // none.
  if (netplay_ui().netplay_mode != 2) return;
  // A right-click on the previous item opens the popup. BeginPopup keeps it drawn on later frames
  // until it closes.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##player_menu");
  if (!ImGui::BeginPopup("##player_menu")) return;
  char shown[128];
  substitute_emoji_glyphs(name && *name ? name : "Player", shown, sizeof shown);
  ImGui::TextUnformatted(shown);
  ImGui::Separator();
  if (account_id && *account_id) {
    int state = vog_moderation_state(account_id);
    // Ignore shows checked for any non-zero state but is disabled while blocked, and it toggles
    // between 0 and 1. Block toggles between 0 and 2, so unblocking also clears any ignore.
    ImGui::BeginDisabled(state == 2);
    if (ImGui::MenuItem(vog_translate("Ignore Player"), nullptr, state != 0))
      vog_moderation_set(account_id, name, state != 0 ? 0 : 1);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      launcher_tooltip(vog_translate(state == 2 ? "Already blocked, which includes this"
                                                       : "Hide their chat. They can still be in your lobby."));
    if (ImGui::MenuItem(vog_translate("Block Player"), nullptr, state == 2))
      vog_moderation_set(account_id, name, state == 2 ? 0 : 2);
    if (ImGui::IsItemHovered())
      launcher_tooltip(vog_translate("Hide their chat, hide them from the lists, and ask the matchmaker not to "
                                            "pair you."));
    const LauncherNetplayProvider* p = netplay_provider(model);
    // Reporting needs both the provider's report hook and a message id, so lines without an id
    // cannot be reported.
    if (p && p->report_message && message_id && *message_id) {
      ImGui::Separator();
      if (ImGui::MenuItem(vog_translate("Report Message..."))) open_report(message_id, name);
      if (ImGui::IsItemHovered())
        launcher_tooltip(vog_translate("Send this line to the server's moderation queue. The server records "
                                              "what IT relayed, not text from here."));
    }
    ImGui::Separator();
    if (ImGui::MenuItem(vog_translate("Moderation list..."))) netplay_ui().moderation_window_open = true;
  } else {
    ImGui::TextUnformatted(vog_translate("Signed-out players cannot be ignored:"));
    ImGui::TextUnformatted(vog_translate("there is no account to remember."));
  }
  ImGui::EndPopup();
}

bool& moderation_window_open() { return netplay_ui().moderation_window_open; }

void draw_moderation_window(LauncherModel* model, const LauncherTheme& theme) {
  const char* id = "Ignored & Blocked";
  // The popup opens from the shared flag only when netplay_modal_may_open allows it. A menu on an
  // earlier frame can therefore request the window.
  if (netplay_ui().moderation_window_open && !ImGui::IsPopupOpen(id) && netplay_modal_may_open(model))
    ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
  // The window position and size apply only when the popup appears. When it is not open, the
  // function stops here.
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImVec4 muted = color(theme.text_muted);
  int count = vog_moderation_count();
  if (count < 1) {
    ImGui::TextUnformatted(vog_translate("Nobody is ignored or blocked."));
    ImGui::TextColored(muted, "%s", vog_translate("Right-click a player's name to add one."));
  } else {
    ImGui::TextColored(muted, "%s",
                       vog_translate("Names are only labels -- the list follows the account, so renaming does not "
                                     "escape it."));
    ImGui::Separator();
    if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
      ImGui::TableSetupColumn(vog_translate("Player"), ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn(vog_translate("State"), ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
      for (int i = 0; i < count; ++i) {
        char account[40], label[64], shown[128];
        int state = 0;
        // Rows the moderation store does not return are skipped. account holds up to 39 bytes and
        // label up to 63.
        if (!vog_moderation_get(i, account, sizeof account, label, sizeof label, &state)) continue;
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        substitute_emoji_glyphs(label[0] ? label : vog_translate("(unknown)"), shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        ImGui::TableNextColumn();
        if (state == 2) ImGui::TextColored(color(theme.warn), "%s", vog_translate("Blocked"));
        else ImGui::TextColored(muted, "%s", vog_translate("Ignored"));
        ImGui::TableNextColumn();
        // PopID runs before acting, so the ID stack stays balanced even when the loop breaks.
        bool removed = launcher_button(vog_translate("Remove"), ImVec2(84, 0));
        ImGui::PopID();
        if (removed) {
          vog_moderation_set(account, nullptr, 0);
          break;  // the list moved; the next frame lists it afresh
        }
      }
      ImGui::EndTable();
    }
  }
  ImGui::Separator();
  // Close or the back gesture also clears the shared flag. Otherwise the check at the top would
  // reopen the window on the next frame.
  if (launcher_button(vog_translate("Close"), ImVec2(120, 0)) || back_out_requested(true)) {
    netplay_ui().moderation_window_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// The card starts with the not-available text and disabled. Real state and availability come only
// from a provider with all three sign-in hooks. Without a connect hook the card is returned still
// disabled.
OnlineCard online_card(const LauncherModel* model, double now) {
  OnlineCard c{kOnlineMissing, false, 0, false};
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (p && p->sign_in_state && p->start_sign_in && p->sign_in_available) {
    c.available = p->sign_in_available(p->user_data) != 0;
    c.state = p->sign_in_state(p->user_data);
  }
  // A saved sign-in being verified holds the card for up to five seconds.
  double& check_start = netplay_ui().sign_in_check_start;
  // State 1 starts the check timer at now, or at a tiny positive value when now is 0, since 0
  // means not started. Any other state, or unavailable sign-in, resets the timer.
  if (c.available && c.state == 1) {
    if (check_start <= 0) check_start = now > 0 ? now : 1e-9;
  } else {
    check_start = 0;
  }
  if (!p || !p->connect) return c;
  if (check_start > 0) {
    // For example, a check started at 12.0 keeps the card disabled with the checking text until
    // now passes 17.0. After that it is enabled with the ready text, even if the state is still 1.
    bool waited = now - check_start > 5.0;
    c.description = waited ? kOnlineReady : "Checking your saved sign-in\xe2\x80\xa6";
    c.enabled = waited;
  } else {
    // Without a pending check the card is clickable whether or not sign-in is available. Clicking
    // it then leads to the sign-in page.
    c.description = c.available ? kOnlineReady : "Online play requires Discord sign-in. Sign-in is currently unavailable.";
    c.enabled = true;
  }
  return c;
}

void draw_netplay_view_chooser(LauncherModel* model, const LauncherTheme& theme) {
  draw_display_choice(model);
  const LauncherNetplayProvider* p = netplay_provider(model);
  // The provider is polled before the card is built, so its sign-in answers are fresh this frame.
  if (p && p->poll) p->poll(p->user_data);
  NetplayUiState& ui = netplay_ui();
  float page = ImGui::GetContentRegionAvail().x;
  // Cards are 420 wide on pages over 900, otherwise half the page less a 30-unit gap. A 420 page
  // gives 195, which is under 200, so the cards stack at full width.
  float card = page > 900 ? 420 : (page - 30) / 2;
  // Too narrow for two cards side by side: one above the other, full width.
  const bool stacked = card < 200;
  if (stacked) card = page;
  draw_section_title(vog_translate("NETPLAY"));
  launcher_push_wrap_width(page < 760 ? page : 760);
  ImGui::TextUnformatted(vog_translate("How do you want to play? You can change this any time by coming back here."));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 18));
  ImVec2 row = ImGui::GetCursorPos();
  if (draw_choice_card(theme, "lan", "LAN / Direct IP",
                       "Play with someone on your network, or connect straight to an address they give you. No "
                       "account, no lobby server.",
                       false, card)) {
    // Choosing LAN sets mode 1, clears the status and the list-entered flag, and goes to the lobby
    // list.
    model->lobby_list_entered = false;
    ui.netplay_mode = 1;
    model->netplay_status[0] = 0;
    vog_model_set_view(model, LAUNCHER_VIEW_NETPLAY);
  }
  OnlineCard online = online_card(model, ImGui::GetTime());
  int state = online.state;
  bool available = online.available;
  // These are recomputed from the timer that online_card just updated, for the status line below
  // the cards.
  bool checking = ui.sign_in_check_start > 0;
  bool waited = checking && ImGui::GetTime() - ui.sign_in_check_start > 5.0;
  const char* description = online.description;
  bool enabled = online.enabled;
  const float first_end = ImGui::GetCursorPosY();
  // Side by side, the second card goes back up to the first card's row, 24 units to its right.
  // When stacked, it simply follows below.
  if (!stacked) ImGui::SetCursorPos(ImVec2(row.x + card + 24, row.y));
  if (draw_choice_card(theme, "online", "Online Netplay", description, true, card, enabled)) {
    // State 2 goes straight to the lobby list in mode 2 with a connecting status. Any other state,
    // including a failed one, opens the sign-in page.
    if (state == 2) {
      model->lobby_list_entered = false;
      ui.netplay_mode = 2;
      vog_str_copy(model->netplay_status, sizeof model->netplay_status, "Connecting to lobby server\xe2\x80\xa6");
      vog_model_set_view(model, LAUNCHER_VIEW_NETPLAY);
    } else {
      vog_model_set_view(model, LAUNCHER_VIEW_SIGN_IN);
    }
  }
  // The status line starts below the lower of the two cards: at least 190 below the row, and 26
  // below wherever each card ended.
  ImGui::SetCursorPos(ImVec2(row.x, std::max({row.y + 190, first_end + 26, ImGui::GetCursorPosY() + 26})));
  if (state == 2 && available) {
    ImGui::TextUnformatted(vog_translate("Signed in as"));
    ImGui::SameLine(0, 6);
    char name[128];
    // p is non-null here, because a state of 2 can only come from the provider.
    substitute_emoji_glyphs(p->account_name ? p->account_name(p->user_data) : "", name, sizeof name);
    ImGui::PushStyleColor(ImGuiCol_Text, color(theme.ok));
    draw_fitted_text(name, ImGui::GetContentRegionAvail().x, LauncherCut::Middle);
    ImGui::PopStyleColor();
  } else if (checking) {
    launcher_push_wrap_width(760);
    ImGui::TextUnformatted(vog_translate(waited ? "Still checking your saved sign-in. Online play requires sign-in."
                                                : "Checking your saved sign-in\xe2\x80\xa6"));
    ImGui::PopTextWrapPos();
  } else if (state == 3) {
    const char* err = p->sign_in_error ? p->sign_in_error(p->user_data) : nullptr;
    bool has = err && *err;
    launcher_push_wrap_width(760);
    // The provider's error, when it has one, is appended after a dash.
    ImGui::TextColored(color(theme.warn), "Not signed in%s%s", has ? " \xe2\x80\x94 " : "", has ? err : "");
    ImGui::PopTextWrapPos();
  }
}

bool draw_port_field(const char* id, char* text, size_t size) {
  // ImGui's decimal filter also lets "+-*/." through.
  auto digits_only = [](ImGuiInputTextCallbackData* data) { return data->EventChar < '0' || data->EventChar > '9' ? 1 : 0; };
  return vog_input_text(id, nullptr, text, size, ImGuiInputTextFlags_CallbackCharFilter, digits_only);
}
