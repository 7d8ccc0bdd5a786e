// Files named in command-server requests (screenshot, save_state, load_state,
// ring_dump) live in one output folder beside the executable, so a request can
// never read or overwrite a file elsewhere: relative names only, no "..", and
// no symbolic link that leads out of the folder.
#pragma once
#include <cstddef>

// The folder beside the executable that request paths are resolved in.
constexpr const char* CYC_QA_OUTPUT_FOLDER = "qa_output";

// Resolves a request's file name inside the output folder (made when missing)
// into out; false with the reason in message when it is refused.
bool qa_output_path(const char* name, char* out, size_t size, char* message, size_t message_size);

// Test support: resolve request paths in another folder (null: beside the executable).
void qa_set_output_folder_for_tests(const char* folder);
