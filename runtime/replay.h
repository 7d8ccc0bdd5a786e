// Replay recording: every frame's input and a hash of the machine after it,
// cut into CYCREPLAY 2 segments that each start from a save-state checkpoint,
// so any segment can be replayed on its own. All file work goes through the
// replay writer thread; the window loop calls these on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>

// Remembers the settings file whose copy becomes each segment's ".config.ini"
// (null or empty: config.ini beside the executable).
void cyc_replay_set_config_path(const char* path);
// Starts recording for the session; false when recording is off or impossible.
bool cyc_replay_start(const char* name);
// The recorder's environment (BRASSLYRE_REPLAY_HISTORY_MIB and _SEGMENT_FRAMES):
// one line for each value that is set but not one whole number in its range,
// which the recorder ignores (its default stays). Said before a window session starts.
void cyc_replay_report_environment();
// The policy word of the coming frame (the game module's view-mode answer).
void cyc_replay_set_policy(uint32_t word);
// Before a frame: pads before the game module's input hook, the four raw input
// bytes, and the pads as latched into the ports.
void cyc_replay_before_frame(const uint8_t pads[2], const uint8_t raw[4], const uint8_t latched[2]);
// After the frame: the H line.
void cyc_replay_after_frame();
// Ends recording: closes the segment, drains and joins the writer, prints the statistics.
void cyc_replay_stop();
void cyc_replay_pause(const char* reason);
bool cyc_replay_is_recording();
// For the held end, on its own thread while the main thread may be held:
// the replay's writer finishes what was queued and closes its segment, at
// most ms. 0: no replay was recorded; 1: finished, its last whole frame in
// *frame; 2: not finished within ms (*frame is the last whole frame queued).
int cyc_replay_cut(int ms, uint32_t* frame);
const char* cyc_replay_segment_path();
void cyc_replay_notify();

// What the window tells the recorder about the presentation and the session
// (a change of any of them begins a new segment with "settings changed").
void cyc_replay_set_video(int32_t width_mode, int32_t presented_width, int32_t drawable_w, int32_t drawable_h);
void cyc_replay_set_settings_generation(uint32_t runtime_generation, uint32_t disk_helper_generation);
// The game module's view-mode answer, when the module has a view-mode function.
void cyc_replay_set_view_mode(bool present, int32_t mode);
// The recorded game options, one "name" or "name value" per line.
void cyc_replay_set_options_text(const char* lines);
// The four expansion-port input words of the coming frame.
void cyc_replay_set_expansion_words(const uint32_t words[4]);
// Disk programs: the effective disk-helper settings shown in the header.
void cyc_replay_set_disk_helpers(bool fds, bool auto_swap, bool fast_load);

// Test support: the clock that spaces segments begun for a change (null:
// the monotonic clock).
void cyc_replay_set_clock_for_tests(int64_t (*clock_ns)());

// Line records written while a segment is open (disk drive and cheat engine).
void cyc_replay_disk_event(bool insert, uint32_t side);
void cyc_replay_cheat_write(uint16_t address, uint8_t value);
