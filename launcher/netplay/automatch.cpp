/*
 * Runs two netplay modals that reach the server only through the LauncherNetplayProvider's
 * optional function pointers, each checked before it is called. Automatch lists the provider's
 * queues in a picker, joins the chosen one, then follows the provider's automatch state: in state
 * 2 it shows a match-found modal with Accept and Decline, and in state 3 a waiting line. Reporting
 * goes in three steps: open_report fills the ReportDraft kept in netplay_ui(), draw_report_modal
 * edits its reason and note, and send_report hands the message id, reason code and note to the
 * provider. The draw functions are called every frame. A modal opens only when its flag
 * (automatch_picker_open, report.open) is set and netplay_modal_may_open allows it, so a modal
 * that cannot open yet waits with its flag still set.
 */
#include "launcher/netplay/automatch.h"

#include <cstring>

#include "ui/imgui_compat.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/netplay/lobby_messages.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/toolkit/launcher_theme.h"
#include "launcher/toolkit/launcher_widgets.h"
#include "launcher/toolkit/launcher_text_field.h"

namespace {
ImVec4 color(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
// These two tables are parallel. For each index, the code is the text sent to the server and the
// label is what the combo shows after translation.
const char* const kReasonCodes[7] = {"harassment", "hate_speech", "threats", "sexual_content",
                                     "spam",       "cheating_claim", "other"};
const char* const kReasonLabels[7] = {"Harassment", "Hate speech",   "Threats",       "Sexual content",
                                      "Spam",       "Cheating claim", "Something else"};
}  // namespace

ReportDraft& report_draft() { return netplay_ui().report; }

// An out-of-range index falls back to 0 ("harassment"), so a stale or bad reason can never read
// past the table.
const char* report_reason_code(int index) { return kReasonCodes[index >= 0 && index < 7 ? index : 0]; }

// A null queue is replaced by a zeroed one. A nonzero return puts the provider's error text, or a
// generic line when that text is empty, into netplay_status. Success clears the status.
void join_automatch_queue(LauncherModel* model, const LauncherAutomatchQueue* queue) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p || !p->join_queue) return;
  LauncherAutomatchQueue fallback{};
  if (p->join_queue(p->user_data, queue ? queue : &fallback) != 0) {
    const char* why = p->automatch_error ? p->automatch_error(p->user_data) : nullptr;
    vog_str_copy(model->netplay_status, sizeof model->netplay_status,
                 why && *why ? why : "Could not join the automatch queue.");
  } else {
    model->netplay_status[0] = 0;
  }
}

bool automatch_offer_live(const LauncherModel* model) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  const int state = p && p->automatch_state ? p->automatch_state(p->user_data) : 0;
  // These are the two states for which draw_automatch_modal keeps the match-found modal up.
  return state == 2 || state == 3;
}

bool netplay_modal_may_open(const LauncherModel* model) {
  // With an empty id and AnyPopupId, this asks whether any popup at all is open.
  return !automatch_offer_live(model) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
}

void open_automatch_picker() { netplay_ui().automatch_picker_open = true; }

void draw_automatch_modal(LauncherModel* model, const LauncherTheme& theme) {
  const LauncherNetplayProvider* p = netplay_provider(model);
  if (!p) return;
  void* ud = p->user_data;
  // The picker opens only when it is wanted, not already open, and no other modal or live offer is
  // up. Otherwise the flag stays set and a later frame opens it.
  if (netplay_ui().automatch_picker_open && !ImGui::IsPopupOpen("Automatch") && netplay_modal_may_open(model))
    ImGui::OpenPopup("Automatch");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal("Automatch", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    launcher_push_wrap_width(420);
    ImGui::TextUnformatted(vog_translate("Pick a queue. The server owns these settings for the whole match -- both "
                                         "players agreed to them by queueing here, so neither side can change them "
                                         "once a pair is found."));
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    int count = p->queue_count ? p->queue_count(ud) : 0;
    bool close = false;
    for (int i = 0; i < count && p->get_queue; ++i) {
      LauncherAutomatchQueue q;
      std::memset(&q, 0, sizeof q);
      // A queue the provider cannot fill is skipped. Its index still numbers the ImGui ID below.
      if (!p->get_queue(ud, i, &q, 0)) continue;
      // The provider's fixed-size strings are terminated here, so a field without a NUL cannot run
      // past its array when drawn.
      q.id[sizeof q.id - 1] = q.title[sizeof q.title - 1] = 0;
      q.description[sizeof q.description - 1] = q.release[sizeof q.release - 1] = 0;
      ImGui::PushID(i);
      // An untitled queue is labelled by its id. Joining also closes the picker this frame.
      if (launcher_button(q.title[0] ? q.title : q.id, ImVec2(280, 34))) {
        join_automatch_queue(model, &q);
        close = true;
      }
      if (q.description[0]) ImGui::TextWrapped("%s", q.description);
      if (q.release[0]) ImGui::Text(vog_translate("Release %s"), q.release);
      ImGui::Separator();
      ImGui::PopID();
    }
    if (count <= 0) ImGui::TextColored(color(theme.warn), "%s", vog_translate("This server has no automatch queues."));
    // Closing clears automatch_picker_open. Without that, the gate above would reopen the picker
    // on the next frame.
    if (launcher_button(vog_translate("Cancel"), ImVec2(120, 0)) || back_out_requested(true)) close = true;
    if (close) {
      netplay_ui().automatch_picker_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  // This part runs every frame whether or not the picker was shown, so an offer appears even when
  // no picker was opened.
  int state = p->automatch_state ? p->automatch_state(ud) : 0;
  if (state != 2 && state != 3) {
    // Clearing match_found lets the next offer open the modal again. BeginPopupModal must succeed
    // before CloseCurrentPopup can act on that popup.
    netplay_ui().match_found = false;
    // An offer that ended while its modal was up takes the modal with it.
    if (ImGui::IsPopupOpen("Match found") &&
        ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    return;
  }
  // The modal is reopened when the flag is unset, or when something else closed it while the offer
  // is still live.
  if (!netplay_ui().match_found || !ImGui::IsPopupOpen("Match found")) {
    netplay_ui().match_found = true;
    ImGui::OpenPopup("Match found");
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // Nothing more is drawn on a frame where the modal is not shown.
  if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  LauncherMatchOpponent o;
  std::memset(&o, 0, sizeof o);
  // The opponent is zeroed first, so a failed get_opponent leaves empty strings. have chooses
  // between the detailed and the plain layout.
  bool have = p->get_opponent && p->get_opponent(ud, &o);
  o.name[sizeof o.name - 1] = o.handle[sizeof o.handle - 1] = o.queue[sizeof o.queue - 1] = 0;
  o.country[sizeof o.country - 1] = 0;
  if (have) {
    draw_country_flag(theme, o.country);
    char name[128];
    substitute_emoji_glyphs(o.name[0] ? o.name : vog_translate("Opponent"), name, sizeof name);
    ImGui::TextUnformatted(name);
    if (o.handle[0]) ImGui::Text("@%s", o.handle);
    ImGui::Separator();
    if (o.queue[0]) ImGui::Text(vog_translate("Queue: %s"), o.queue);
    // A negative latency is shown as unknown instead of as a number.
    if (o.latency_ms < 0) ImGui::TextUnformatted(vog_translate("Estimated latency: unknown"));
    else ImGui::Text(vog_translate("Estimated latency: ~%d ms"), o.latency_ms);
    ImGui::Separator();
    if (state == 2)
      ImGui::TextColored(color(o.decline_seconds > 5 ? theme.text : theme.warn), vog_translate("Auto-declines in %ds"),
                         o.decline_seconds);
  } else {
    ImGui::TextUnformatted(vog_translate("An opponent is ready."));
    ImGui::Separator();
  }
  if (state == 2) {
    // answer_match gets 1 for accept and 0 for decline. The modal is not closed here; it goes away
    // once the state leaves 2 or 3.
    if (launcher_button(vog_translate("Accept"), ImVec2(140, 34)) && p->answer_match) p->answer_match(ud, 1);
    ImGui::SameLine();
    if (launcher_button(vog_translate("Decline"), ImVec2(140, 34)) && p->answer_match) p->answer_match(ud, 0);
    ImGui::TextUnformatted(vog_translate("Declining or letting this lapse puts you on a short queue cooldown."));
  } else {
    ImGui::TextColored(color(theme.accent_text), vog_translate("Waiting for %s to accept..."),
                       have && o.name[0] ? o.name : vog_translate("the other player"));
    ImGui::TextUnformatted(vog_translate("If they decline you go back to the front of the queue, not the back."));
  }
  ImGui::EndPopup();
}

// Note, error and reason are reset on every open, so an earlier draft never carries over. An empty
// or null author is shown as "Player".
void open_report(const char* message_id, const char* author) {
  ReportDraft& r = report_draft();
  vog_str_copy(r.message_id, sizeof r.message_id, message_id);
  vog_str_copy(r.author, sizeof r.author, author && *author ? author : "Player");
  r.note[0] = r.error[0] = 0;
  r.reason = 0;
  r.open = true;
}

bool send_report(LauncherModel* model) {
  ReportDraft& r = report_draft();
  const LauncherNetplayProvider* p = netplay_provider(model);
  // Without a provider, a report hook or a message id, this returns false without setting an
  // error.
  if (!p || !p->report_message || !r.message_id[0]) return false;
  const char* ids[1] = {r.message_id};
  // Only one message id is sent. On a nonzero return the error is stored in the draft and the
  // modal stays open to show it.
  if (p->report_message(p->user_data, ids, 1, report_reason_code(r.reason), r.note) != 0) {
    vog_str_copy(r.error, sizeof r.error, "Could not send the report. Are you still connected?");
    return false;
  }
  // Clearing open stops the gate from reopening the modal. The popup itself is closed by
  // draw_report_modal when this returns true.
  r.open = false;
  vog_str_copy(model->netplay_status, sizeof model->netplay_status, "Report sent to the moderation queue.");
  return true;
}

void draw_report_modal(LauncherModel* model, const LauncherTheme& theme) {
  ReportDraft& r = report_draft();
  const char* id = "Report Message";
  // This uses the same gate as the picker, so a report waits behind any open modal or live offer.
  if (r.open && !ImGui::IsPopupOpen(id) && netplay_modal_may_open(model)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(vog_translate("Reporting a message from"));
  ImGui::SameLine();
  char author[128];
  substitute_emoji_glyphs(r.author, author, sizeof author);
  ImGui::TextUnformatted(author);
  // The reason is clamped before it indexes kReasonLabels, because the draft is shared state and
  // may hold any value.
  if (r.reason < 0 || r.reason > 6) r.reason = 0;
  ImGui::TextUnformatted(vog_translate("Reason"));
  launcher_item_width(260);
  if (launcher_begin_combo("##report_reason", vog_translate(kReasonLabels[r.reason]))) {
    for (int i = 0; i < 7; ++i)
      if (ImGui::Selectable(vog_translate(kReasonLabels[i]), i == r.reason)) r.reason = i;
    ImGui::EndCombo();
  }
  ImGui::TextUnformatted(vog_translate("Anything to add (optional)"));
  launcher_item_width(460);
  vog_input_text("##report_note", vog_translate("What happened, in a sentence"), r.note, sizeof r.note);
  launcher_push_wrap_width(460);
  ImGui::TextUnformatted(vog_translate("The server already has the message and records its own copy, along with a "
                                       "little of the conversation around it. Nothing is sent from here except the "
                                       "reason and your note."));
  ImGui::PopTextWrapPos();
  // The error is stored untranslated and translated when drawn.
  if (r.error[0]) ImGui::TextColored(color(theme.warn), "%s", vog_translate(r.error));
  bool close = false;
  if (launcher_button(vog_translate("Cancel"), ImVec2(120, 0)) || back_out_requested(true)) {
    r.open = false;
    close = true;
  }
  ImGui::SameLine();
  const LauncherNetplayProvider* p = netplay_provider(model);
  // Send is disabled under the same conditions that make send_report return false early.
  ImGui::BeginDisabled(!p || !p->report_message || !r.message_id[0]);
  // The popup closes only on a successful send. A failed send keeps it open with the error line.
  if (launcher_button(vog_translate("Send Report"), ImVec2(150, 0)) && send_report(model)) close = true;
  ImGui::EndDisabled();
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
