// The first-run setup wizard and the job progress modal of hosts that prepare
// their game on the user's machine (build tools, BIOS, disc image, a
// background job). Both draw nothing for a host without build features and
// without a running job.
#pragma once

#include <functional>
#include <string>

struct LauncherModel;
struct LauncherTheme;

void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_setup_progress_modal(LauncherModel* model, const LauncherTheme& theme);
void request_disc_slot_picker(LauncherModel* model, int slot, const char* title, const char* const* patterns,
                              int count, const char* filter_label, bool in_wizard);

// ASCII-only comparisons: 'A'..'Z' fold to lower case, other bytes compare as
// they are. An empty needle matches any non-empty haystack.
bool ascii_iequals(const char* a, const char* b);
bool ascii_icontains(const char* haystack, const char* needle);
// The wizard's console kind from the console name: 1 PlayStation, 2 Game Boy
// Advance, 3 Super Nintendo, 0 anything else.
int wizard_console_kind(const char* console_name);
// The job status as the progress modal shows it: the whole text when it fits,
// else the longest prefix ending on a UTF-8 character boundary that fits with
// "…" appended.
std::string fit_status_text(const std::string& text, const std::function<bool(const std::string&)>& fits);
