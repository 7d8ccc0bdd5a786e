// The window's run loop: one pass handles input, runs at most one machine
// frame, moves its sound to the device, presents and waits for the next frame.
#pragma once
#include <cstdint>
#include <string>

struct CycInputSnapshot;

struct CycWinLoop;
// The run's result lines (its benchmark line when uncapped, its counters), as
// they stand now.
std::string cyc_win_result_lines(const CycWinLoop& loop);

struct CycWinLoop {
  // Shortcut states of the previous pass (for edges), the player's own input
  // apart from the command server's: a client's hold is no press of the
  // player's, and the player's press is one whatever a client holds.
  uint8_t last_player_shortcut[7];
  uint8_t last_client_shortcut[7];
  bool ui_was_active;
  bool input_suppressed;  // game input held back after the UI closed, until all is released
  uint64_t frequency;     // performance-counter ticks per second
  uint64_t period;        // ticks per machine frame
  uint64_t deadline;      // when the next frame is due
  uint64_t last_present;
  uint64_t pass_count;
  uint64_t produced_samples, queued_samples;
  uint64_t start_ticks;
  int64_t start_frame;
  uint8_t keys[512];  // the snapshot's key states
  // Keys pressed since the last snapshot, the player's and the command
  // server's: a tap released within one pass still reads as pressed once.
  uint8_t key_latch[512];
  uint8_t client_key_latch[512];
  // VSync is off, or back on, for a client's fast-forward alone: its switch
  // is that client's window change.
  bool vsync_by_client;
};

void cyc_win_loop_begin(CycWinLoop* loop);
void cyc_win_loop_pass(CycWinLoop* loop);
// Fills the snapshot from SDL's keyboard, the command server's key holds and
// the open controllers; a key pressed since the previous pass reads as pressed
// (the pass clears those latches); an Enter that was part of Alt+Enter reads
// as released.
void cyc_win_snapshot_input(CycWinLoop* loop, CycInputSnapshot* snapshot);
// The name of the n-th screenshot ("cyc_shot_%04d.png") that does not exist
// yet in folder (null: the current folder).
void cyc_win_next_shot_name(int32_t* shot_count, char* out, int size, const char* folder = nullptr);
// --present-out: the window's last picture to the file itself, as a headless
// run writes its last one (numbered pictures come with --present-every).
void cyc_win_write_last_picture();
