// The programs' lines on standard output and error (progress, warnings,
// reports, what a signal handler says) never hold them: a reader that does
// not take them (a pager left on its first page, a stalled log collector)
// has what it leaves dropped and counted, and the game plays on.
//
// A terminal that stops the writers of background jobs (`stty tostop`)
// takes the lines of a game started in the background as of one in the
// foreground: SIGTTOU is ignored, and never stops the game.
//
// A descriptor that goes to a regular file or to a device that never waits
// (/dev/null) is written as before. A pipe, FIFO, socket or terminal is
// written through a description of its own that never waits (the one the
// shell and the other processes share keeps its flags). What it does not
// take now waits in memory, up to a bound, and a thread writes it as the
// reader takes it; past the bound whole lines are dropped, and once the
// reader takes lines again their count is said in their place:
//   "[output] N lines dropped here: nobody was reading them"
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Makes stdout and stderr write through the line writer, and ignores
// SIGTTOU. First thing in main, once descriptors 0-2 are open; at exit what still waits goes out for
// as long as its reader keeps taking it (see cyc_lines_settle).
// argc, argv: the command line, whose files no line written before the run
// knows its inputs lands in, and whose names no line breaks. A file of the
// saves folder beside the program (where the run's default save is found
// only once the cartridge is read) takes no line of the run.
void cyc_lines_install(int argc = 0, char** argv = nullptr);
// The run's table knows every input of the run (its own routes then keep
// the lines off them); false: a new run in this process, not known yet.
void cyc_lines_inputs_known(bool known);
// A name the run holds (a file it was given or makes): a line feed in it is
// written out where a line shows the name, never splitting the line.
void cyc_lines_name(const char* name);
// Lines to a descriptor, the way stdout's go (a warning's copy for the
// terminal whose stderr went into the session log).
void cyc_lines_write(int fd, const char* text, size_t length);
// A stream over fd, a regular file the program keeps its own lines in (the
// session log), written as the lines on stdout are: what cannot be printed
// written out. Closing it closes fd. Null when it cannot be made.
FILE* cyc_lines_fdopen_file(int fd);
// The same from a signal handler: no lock, no allocation; what the
// destination does not take now is dropped and counted.
void cyc_lines_write_from_handler(int fd, const char* text, size_t length);
// Keeps the lines off descriptor 1 (out) or 2 (err), for a run that has one
// of its own files there (--hash-out /dev/stdout | head, 2>> game.sav): they
// go to the other one, or with both kept off where cyc_lines_keep_elsewhere
// says (the session log), else nowhere. false, false: back to both.
void cyc_lines_keep_off(bool out, bool err);
void cyc_lines_keep_elsewhere(int fd);
// The descriptor lines meant for fd go to now, or -1 for none.
int cyc_lines_destination(int fd);
// While on, what the program writes on stderr is kept too (its last 8 KB, in
// whole lines): the words a refused window start shows in its box, for a
// player who started it where stderr goes nowhere. Turning it on or off
// forgets what was kept.
void cyc_lines_recall(bool on);
std::string cyc_lines_recalled();
// Lines dropped so far, every destination together.
uint64_t cyc_lines_dropped();
// Waits while lines still waiting go out: stdout and stderr are flushed, and
// a destination whose reader takes nothing for kCycLinesPatienceMs is given
// up (its lines dropped and counted) and not waited for again.
void cyc_lines_settle();
// The run's stdout (fd 1) or stderr (fd 2), as they were at install: the
// errno of the first write of a line there that failed (a full disk, a
// terminal that hung up; not a pipe's reader that left), or 0.
int cyc_lines_run_stream_failure(int fd);
// The close of the file fd writes to, checked without closing fd (a
// duplicate is closed: a file system reports a write it could not finish at
// any close); a failure counts as a failed write of the run stream there.
void cyc_lines_check_close(int fd);
// Starts a detached thread running body(nullptr) with every signal blocked in
// it (the stop signals are the main thread's); false when it could not start.
bool cyc_start_thread_without_signals(void* (*body)(void*));
constexpr int kCycLinesPatienceMs = 1000;
// The same for a thread that ends the process while another may hold
// stdout's or stderr's lock (the held end): what the channels hold goes out
// for at most ms, without flushing the streams; what still waits then is
// dropped. Returns the lines dropped by it.
uint64_t cyc_lines_settle_within(int ms);
