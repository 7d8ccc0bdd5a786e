// Files named in command-server requests (screenshot, save_state, load_state,
// ring_dump) live in one output folder beside the executable, so a request can
// never read or overwrite a file elsewhere: relative names only, no "..", and
// no symbolic link followed. Each file is opened once, from an open descriptor
// of that folder, folder by folder, without following a link or waiting on a
// FIFO, and checked on what was opened: a name swapped between the check and
// the write cannot carry the write out of the folder or stall the game.
#pragma once
#include <cstddef>
#include <cstdio>

// The folder beside the executable that request paths are resolved in.
constexpr const char* CYC_QA_OUTPUT_FOLDER = "qa_output";

// A request's file: the folder it lies in, opened inside the output folder,
// and its last name part.
struct CycQaFile {
  int folder = -1;
  const char* leaf = nullptr;  // inside the name it was opened for
};

// Checks a request's file name and opens the folder it lies in (the output
// folder is made when missing); the file must be missing or a regular file
// with no other name that is no input of the run. False with the reason in
// message ("path ...") when refused; close the file with qa_output_close.
bool qa_output_open(const char* name, CycQaFile* file, char* message, size_t message_size);
void qa_output_close(CycQaFile* file);

// The request's file opened to be written in place (created, or emptied once
// it is known to be one to write), as a stream; null with the reason in message.
FILE* qa_output_create(const char* name, char* message, size_t message_size);

// Test support: resolve request paths in another folder (null: beside the executable).
void qa_set_output_folder_for_tests(const char* folder);
