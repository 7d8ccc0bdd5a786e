// What the settings module asks the program for, in the ThreadSanitizer
// program of the settings writer: a program with no game module of its own.
#include "frontend/game_hooks.h"
#include "native/program.h"

CycGameHooks* cyc_game_hooks() { return nullptr; }
const CycProgramDescriptor cyc_program_descriptor{};
