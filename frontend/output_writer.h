// The window's output writer: one thread that encodes and writes every
// screenshot (the player's F12 and the command server's) and every ring dump,
// so the frames never wait for a file. Jobs are queued on the main thread and
// handed over one at a time at a present, in the order they were queued; each
// is reported back there: a command-server request answered to the
// connection that asked (serial from qa_defer_reply), a shortcut's screenshot
// told on stdout (or stderr) and in the window's status line.
#pragma once
#include <cstdint>
#include <string>

struct CycRingCopy;

enum : int32_t {
  // Pictures of clients' screenshot presses that may wait for the writer; a
  // press past them is refused at once (about 3.3 MB each for the largest
  // picture, 936 x 876).
  CYC_WIN_PRESSED_SHOTS_WAITING = 4,
};

// A request's screenshot of the window's output ("ui" layer), read back at
// the next present.
void cyc_win_queue_ui_shot(int32_t id, uint32_t serial, const char* name);
// A request's screenshot of the picture ("picture" layer), copied now. False
// when the copy cannot be made (nothing queued).
bool cyc_win_queue_picture_shot(int32_t id, uint32_t serial, const char* name, const uint32_t* pixels, int32_t width,
                                int32_t height);
// A request's ring dump: the copy is taken over (freed by the writer).
void cyc_win_queue_ring_dump(int32_t id, uint32_t serial, const char* name, CycRingCopy* ring);

// The screenshot shortcut: the picture, copied now, as the next free
// "cyc_shot_NNNN.png", whole or not at all under that name (a temporary
// beside it, then the name), never over a file. The player's own press writes
// it in the folder the program started from, ahead of every client's job; a
// press that the command server made (a held key, button or action) writes it
// in the qa_output folder within its bounds, or is refused: a client never
// writes elsewhere. A client's press is refused at once, uncopied, while
// CYC_WIN_PRESSED_SHOTS_WAITING of them wait or the folder is full (said on
// screen, and on stderr at most every few seconds). False when the copy
// cannot be made (nothing queued).
bool cyc_win_queue_shortcut_shot(const uint32_t* pixels, int32_t width, int32_t height, bool by_client);

// The command server gave up the oldest reply it awaits for this connection
// ("no answer in time"): that request's job makes nothing more, and its file
// does not appear afterwards.
void cyc_win_give_up_reply(uint32_t serial);

// At a present, after everything is drawn: reports the job the writer
// finished, and hands it the next one (a ui screenshot with the output read
// back now), or a recount of the qa_output folder when one is due.
void cyc_win_serve_shots();
// At shutdown: writes and reports every queued job (a ui screenshot drawn
// again, or refused when it cannot be drawn), then stops the writer.
void cyc_win_finish_ui_shots(bool can_draw = true);
// A screenshot's success payload: the path as the request gave it and the size.
std::string cyc_win_shot_payload(const char* name, int32_t width, int32_t height);

// Why a screenshot could not be written in folder: "cannot write NAME
// (REASON) in FOLDER".
std::string cyc_win_shot_failure(const char* name, const char* reason, const char* folder);

// Test support: the folder the player's screenshots go to (null: the current
// folder, as at the start), and a writer that waits before every job until
// released (BRASSLYRE_WRITER_TEST_STALL_MS does the same for a whole run: the
// writer waits that many milliseconds before each job).
void cyc_win_set_shot_folder_for_tests(const char* folder);
void cyc_win_hold_writer_for_tests(bool hold);
