// Game-file identification: the chosen file's header is skipped, its body
// digested and compared with the host's expected digests and known dumps, and a
// verdict with its message is stored in the model (model->file).
#pragma once
#include <cstddef>

#include "launcher/model/launcher_model.h"

// Largest file identification reads into memory; a bigger file is unreadable.
constexpr size_t kLauncherIdentifyMaxBytes = (size_t)128 << 20;

void vog_file_identify(LauncherModel* model, const char* path);
// The one-line verdict; snprintf semantics.
int vog_file_status_line(const LauncherModel* model, char* buffer, size_t size);
// The multi-line report; its length, 0 for no buffer.
size_t vog_file_report(const LauncherModel* model, char* buffer, size_t size);
// What the game needs ("Required:" text) into a 640-byte buffer.
void vog_file_required_text(const LauncherModel* model, char out[640]);
const char* vog_file_path(const LauncherModel* model);
// What the pages call the game file: the host's noun, else "ROM".
const char* vog_file_noun(const LauncherModel* model);
const char* vog_file_launch_path(const LauncherModel* model);
bool vog_file_is_verified(const LauncherModel* model);
// False when the host's own start-up check (game_check) refused the file, or
// could not be asked (an archive, an unreadable file): PLAY would fail.
bool vog_file_program_accepts(const LauncherModel* model);
bool vog_file_expects_identity(const LauncherModel* model);
// The host declares an expected digest of any kind.
bool vog_file_host_expects_digest(const LauncherModel* model);
// A file outside any launcher run (a remembered game) against the host's
// identity: verified where the host expects a digest or a known dump, else any
// readable game file.
bool vog_file_acceptable(const LauncherDescriptor* host, const char* path);
// The first supported known dump, or null.
const LauncherKnownDump* vog_file_first_supported_dump(const LauncherModel* model);
