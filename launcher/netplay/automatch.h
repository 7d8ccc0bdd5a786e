// Automatch (pick a queue, answer the match offer) and the report of a chat
// line to the server's moderation queue.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct LauncherAutomatchQueue;

void join_automatch_queue(LauncherModel* model, const LauncherAutomatchQueue* queue);
void open_automatch_picker();
void draw_automatch_modal(LauncherModel* model, const LauncherTheme& theme);
// The player menu's "Report Message...": fills the report and opens it.
void open_report(const char* message_id, const char* author);
// Send Report: true when the server took it (the status line says so).
bool send_report(LauncherModel* model);
void draw_report_modal(LauncherModel* model, const LauncherTheme& theme);
// The report being written (reason index 0..6, note), for the modal and tests.
struct ReportDraft {
  bool open;
  char message_id[40];
  char author[64];
  int reason;
  char note[512];
  char error[96];
};
ReportDraft& report_draft();
const char* report_reason_code(int index);
