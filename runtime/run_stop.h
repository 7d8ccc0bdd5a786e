// Ending a run from outside its frame loops: a signal, or an output whose
// reader went away. A request only records itself (it is safe to make in a
// signal handler); the headless loop and the window loop look at it once a
// frame and end the way quitting does, so the disk and battery saves are
// written and the outputs closed before the process exits.
#pragma once

#include <cstddef>
#include <cstdint>

// Asks the run to end at the next frame and exit with exit_code (0..255).
// The first request's code is kept; later ones change nothing. Safe to call
// from a signal handler and from any thread.
void cyc_run_request_stop(int exit_code);
// True once a stop was requested in this run.
bool cyc_run_stop_requested();
// The first signal that asked the run to stop, or 0, and its name ("SIGINT").
int cyc_run_stop_signal();
const char* cyc_run_stop_signal_name();
// What else ended a window session (a lost display: its reason), for the
// line its end says once the saves are written. Main thread.
void cyc_run_stop_set_cause(const char* cause);
// The first signal's name, else that cause; null when neither ended it.
const char* cyc_run_stop_cause();
// The exit code of a run that ended with code: the requested code when a
// stop was requested with a non-zero one, else code.
int cyc_run_stop_exit_code(int code);
// Forgets the request and the files below (each run in a process starts
// without them).
void cyc_run_stop_reset();

// The files the end of the run writes (its saves), for what the signals say:
// a window's first signal says the session is ending, and the same signal
// again (see cyc_run_stop_on_signals), which ends the run at once, names
// those still unwritten.
// what names one ("the save PATH"); save: one of the game's saves (false:
// another output of the run, its last picture, which the first signal's line
// does not call a save); the handle it returns (-1 when the table is full)
// marks it written or unwritten again. Main thread.
int cyc_run_exit_write_add(const char* what, bool pending, bool save);
void cyc_run_exit_write_pending(int handle, bool pending);
// Those still to be written, as "; not written: WHAT, WHAT" (cut to size;
// empty when none), and their count. Safe in a handler and on any thread.
int cyc_run_exit_writes_unwritten(char* out, size_t size);

// The end of a window run, which must come however the process ends: the
// window's own files and the saves. The run sets it while its window is open;
// it runs once, from the run's own end or, when a library ends the process
// during the session (Xlib with a lost display it cannot go on with), from
// exit(). finish takes the session's exit code and returns the run's.
void cyc_run_set_finish(int (*finish)(int code));
// Runs the finish that is set, once, and returns its code; code when none is.
int cyc_run_finish(int code);

// A window session (its launcher and start-up included) that a stop signal
// asked to end, and that has not ended kCycHeldEndMs later, is held by
// something that may never return: a display that stopped answering, a
// driver call, a slow disk for another file. A thread of its own then runs
// held_end, which writes the saves from what the session kept of its last
// whole frame and says so, and ends the process with the code it returns.
// Null (the default, and after cyc_run_stop_reset) arms nothing.
constexpr int kCycHeldEndMs = 5000;
void cyc_run_set_held_end(int (*held_end)());
// One thread ends the program and says how: the main thread's own end, or
// the held end. The main thread takes the end before it writes what the held
// end would write (the launcher's close, the session's saves) and as the
// process ends (diag_exit): once it has, the held end writes nothing, and
// ends the process only kCycHeldEndMs after cyc_run_end_written if it has not
// ended by then. When the held end has it already, take never returns (the
// held end ends the process). Any thread but the held end's.
void cyc_run_end_take();
// The main thread goes on after all (the launcher handed a game over): the
// held end may take the end again.
void cyc_run_end_give_back();
// The main thread's writes are done and it ends with code.
void cyc_run_end_written(int code);

// SIGINT, SIGTERM, SIGHUP, SIGQUIT (Ctrl+Backslash in a terminal), SIGUSR1,
// SIGUSR2 and SIGALRM (whose default action would end the process and lose
// the saves) end a run the way quitting does; other signals keep their
// default action. The window and its launcher take them as their close
// button (the session ends normally, 0), saying at once that they close; a
// headless run stopped by one did not run what it was asked to and exits
// 128 + the signal's number, as a shell reports a run the signal ended.
enum CycRunStopSignals {
  CYC_STOP_HEADLESS,
  CYC_STOP_WINDOW,
  CYC_STOP_LAUNCHER,
};
// Installs the handlers, but for signals the process was started ignoring
// (nohup keeps ignoring SIGHUP); installed already, it only says whose they
// are now. The same signal again a second or more after the first, while
// that request is pending, takes its default action, so a run stuck in a
// write can still be ended from the keyboard; it first says which of the
// run's files were not written. Within that second it is the same request
// delivered twice (a wrapper handing on what its sender also sent).
void cyc_run_stop_on_signals(CycRunStopSignals which);
// Puts back the actions the handlers replaced.
void cyc_run_stop_restore_signals();
// The clock the handlers time a repetition by (monotonic nanoseconds; null:
// the system's). Tests only; it must be safe to call in a handler.
void cyc_run_stop_set_clock_for_tests(int64_t (*now_ns)());

// A write to a pipe or FIFO whose reader has left fails with EPIPE instead of
// ending the process with SIGPIPE (which would lose the saves): the run's
// outputs notice it and request a stop. The signal is caught, not ignored, so
// the programs the run starts still get its default action.
void cyc_run_catch_broken_pipes();
