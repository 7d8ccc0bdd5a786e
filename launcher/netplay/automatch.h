// Automatch (pick a queue, answer the match offer) and the report of a chat
// line to the server's moderation queue.
#pragma once

#include "launcher/netplay/lobby_messages.h"

struct LauncherModel;
struct LauncherTheme;
struct LauncherAutomatchQueue;

void join_automatch_queue(LauncherModel* model, const LauncherAutomatchQueue* queue);
void open_automatch_picker();
void draw_automatch_modal(LauncherModel* model, const LauncherTheme& theme);
// True while a match offer waits for an answer.
bool automatch_offer_live(const LauncherModel* model);
// True when a wanted netplay modal may open now. ImGui keeps one modal per
// level, so opening a second closes the first: wanted modals queue behind the
// one that is up, and all of them behind a live match offer, whose modal
// would otherwise close and let the offer lapse.
bool netplay_modal_may_open(const LauncherModel* model);
// The player menu's "Report Message...": fills the report and opens it.
void open_report(const char* message_id, const char* author);
// Send Report: true when the server took it (the status line says so).
bool send_report(LauncherModel* model);
void draw_report_modal(LauncherModel* model, const LauncherTheme& theme);
// The report being written (in the netplay UI state), for the modal and tests.
ReportDraft& report_draft();
const char* report_reason_code(int index);
