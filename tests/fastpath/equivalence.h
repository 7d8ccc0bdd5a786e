// Runs one stretch of a ROM twice, fast paths on and forced off, and compares
// the hardware and memory digests and the frame-log record after every frame,
// and the full state and memory dumps and the event ring at the end. Tracing
// stays off: it would turn batching off and hide exactly the paths under test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/background_capture.h"
#include "core/event_ring.h"
#include "core/fast/switch.h"
#include "core/machine.h"
#include "core/fast/native_interval.h"
#include "core/ppu.h"
#include "runtime/driver_link.h"
#include "runtime/media_output.h"
#include "runtime/state/state.h"
#include "support/rom_runner.h"
#include "support/stream_text.h"

// One stretch: frames [first_frame, first_frame + frames) of a ROM booted at
// an alignment. Frames before first_frame are run once with the fast paths on
// and saved as a state, so a long run can be split into stretches that run in
// parallel; each stretch starts both of its runs from that same state.
struct EqStretch {
  std::string rom;
  uint32_t align = 0;
  uint32_t region = 0;  // 0 NTSC, 1 PAL
  int first_frame = 0;
  int frames = 0;
  std::vector<CycPadStep> pads;  // by absolute frame
  bool stop_at_verdict = false;  // end the stretch once a test ROM shows its result
  bool report_ram = true;        // give blargg's NROM singles work RAM at $6000
  // The frame log's record of a frame is taken after it, or where the mid-frame
  // timing point stops the run, at the start of line 240 (--frame-log-at mesen).
  bool frame_log_mid_frame = false;
};

// Digest of the background capture (its stages and picture), which lies outside
// the machine's state but is fed by the same stepping paths.
inline uint64_t eq_capture_digest() {
  uint64_t h = 0xCBF29CE484222325ull;
  const auto mix = [&](const void* data, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001B3ull;
  };
  mix(cyc_bg_capture.stage, sizeof cyc_bg_capture.stage);
  mix(&cyc_bg_capture.complete, 1);
  mix(cyc_bg_capture.picture, sizeof cyc_bg_capture.picture);
  return h;
}

struct EqRun {
  std::vector<uint64_t> hw, mem, capture;
  std::vector<size_t> frame_log;  // digest of each frame's frame-log record
  std::string state, memory, ring;
  uint64_t batched_cycles = 0;  // internal-RAM cycles of native code applied in batches
  uint64_t steady_spans = 0;    // of those batches, the ones run as steady spans
  uint64_t fast_modes = 0;      // times the picture unit's stepping chose a fast mode
};

struct EqResult {
  int frames = 0;  // frames compared
  uint64_t fast_batched_cycles = 0, exact_batched_cycles = 0;
  uint64_t fast_steady_spans = 0, exact_steady_spans = 0;
  uint64_t fast_modes = 0, exact_modes = 0;
};

// A blargg-style result at $6000, or a verdict drawn into nametable 0.
inline bool eq_verdict_shown() {
  if (cyc_blargg_signature()) return cyc_peek_byte(0x6000) < 0x80;
  const std::string screen(reinterpret_cast<const char*>(cyc_ppu.ciram), 960);
  for (const char* word : {"PASSED", "FAILED", "Passed", "Failed"})
    if (screen.find(word) != std::string::npos) return true;
  return false;
}

// Boots the ROM (blargg's NROM singles get the work RAM their $6000 report
// needs) and, for a later stretch, runs up to its first frame and returns the
// state there. Empty when the stretch starts at power-on.
inline std::vector<uint8_t> eq_start_state(const EqStretch& s) {
  if (s.first_frame == 0) return {};
  const uint8_t saved = cyc_fast_paths_off;
  cyc_fast_paths_off = 0;
  std::vector<uint8_t> out;
  if (cyc_rom_boot(s.rom, s.align, s.region, s.report_ram)) {
    cyc_run_frames(s.first_frame, s.pads);
    uint8_t* data = nullptr;
    size_t length = 0;
    char msg[256] = {};
    if (state_write(&data, &length, msg, sizeof msg)) out.assign(data, data + length);
    else ADD_FAILURE() << s.rom << ": saving the state at frame " << s.first_frame << " failed: " << msg;
    std::free(data);
  }
  cyc_fast_paths_off = saved;
  return out;
}

// frames < 0: run s.frames, or fewer when stop_at_verdict ends it early.
inline EqRun eq_run(const EqStretch& s, const std::vector<uint8_t>& start, bool exact, int frames) {
  const uint8_t saved = cyc_fast_paths_off;
  cyc_fast_paths_off = exact ? 1 : 0;
  EqRun r;
  EXPECT_TRUE(cyc_rom_boot(s.rom, s.align, s.region, s.report_ram)) << s.rom;
  if (!start.empty()) {
    char msg[256] = {};
    EXPECT_TRUE(cyc_state_read(start.data(), start.size(), msg, sizeof msg)) << s.rom << ": " << msg;
  }
  cyc_background_capture_enable(true);  // as in the programs' runs
  if (s.frame_log_mid_frame) driver_link_set_mid_frame_callback(cyc_media_frame_log_callback, 240);
  // One record a frame, written over the last one.
  char* record = nullptr;
  size_t length = 0;
  FILE* log = open_memstream(&record, &length);
  const int limit = frames < 0 ? s.frames : frames;
  for (int f = s.first_frame; f < s.first_frame + limit; f++) {
    cyc_pad_set(0, cyc_pad_script_at(s.pads, f));
    std::rewind(log);
    cyc_media_frame_log_setup(log, f, f);
    cyc_media_frame_log_set_frame(f);
    cyc_exec_run_frame();
    if (!s.frame_log_mid_frame) cyc_media_write_frame_log(log, f);
    const long written = std::ftell(log);
    std::fflush(log);
    r.frame_log.push_back(std::hash<std::string_view>{}(std::string_view(record, size_t(written))));
    r.hw.push_back(cyc_machine_hash_hw());
    r.mem.push_back(cyc_machine_hash_memory());
    r.capture.push_back(eq_capture_digest());
    if (frames < 0 && s.stop_at_verdict && eq_verdict_shown()) break;
  }
  r.batched_cycles = cyc_native_interval.cycles;
  r.steady_spans = cyc_ppu_sprite_output_spans[0];
  r.fast_modes = cyc_ppu_fast_mode_entries;
  r.state = cyc_stream_text(cyc_machine_dump_state);
  r.memory = cyc_stream_text(cyc_machine_dump_memory);
  r.ring = cyc_stream_text([](FILE* f) { cyc_ring_dump(f, 0, 0xFFFFFFFFu); });
  cyc_media_frame_log_stop();
  std::fclose(log);
  std::free(record);
  cyc_background_capture_enable(false);
  cyc_fast_paths_off = saved;
  return r;
}

// Where two dumps first differ: the line number, its key and a short window of
// both lines from a little before the first differing column.
inline std::string eq_first_difference(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  for (int line = 1;; line++) {
    const bool more_a = bool(std::getline(ia, la)), more_b = bool(std::getline(ib, lb));
    if (!more_a && !more_b) return "";
    if (!more_a) la = "<end>";
    if (!more_b) lb = "<end>";
    if (more_a && more_b && la == lb) continue;
    size_t col = 0;
    while (col < la.size() && col < lb.size() && la[col] == lb[col]) col++;
    const size_t from = col > 24 ? col - 24 : 0;
    const std::string key = la.substr(0, la.find(' '));
    return "line " + std::to_string(line) + " (" + key + ") from column " + std::to_string(from) + ": fast \"" +
           la.substr(from, 72) + "\", exact \"" + lb.substr(from, 72) + "\"";
  }
}

// Runs the stretch both ways and compares. The fast run goes first and fixes
// the length (it may stop at the ROM's verdict).
inline EqResult eq_expect_same(const EqStretch& s) {
  EqResult result;
  const std::vector<uint8_t> start = eq_start_state(s);
  if (s.first_frame > 0 && start.empty()) return result;
  const EqRun fast = eq_run(s, start, false, -1);
  const EqRun exact = eq_run(s, start, true, int(fast.hw.size()));
  const std::string where =
      s.rom + " (alignment " + std::to_string(s.align) + (s.region ? ", PAL" : "") + ")";
  EXPECT_EQ(fast.hw.size(), exact.hw.size()) << where;
  for (size_t i = 0; i < fast.hw.size() && i < exact.hw.size(); i++) {
    const int frame = s.first_frame + int(i);
    if (fast.hw[i] != exact.hw[i] || fast.mem[i] != exact.mem[i] || fast.capture[i] != exact.capture[i]) {
      ADD_FAILURE() << where << ": "
                    << (fast.hw[i] != exact.hw[i]     ? "hardware"
                        : fast.mem[i] != exact.mem[i] ? "memory"
                                                      : "background capture")
                    << " digest differs after frame " << frame;
      break;
    }
  }
  for (size_t i = 0; i < fast.frame_log.size() && i < exact.frame_log.size(); i++) {
    if (fast.frame_log[i] != exact.frame_log[i]) {
      ADD_FAILURE() << where << ": the frame-log record of frame " << s.first_frame + int(i) << " differs"
                    << (s.frame_log_mid_frame ? " (mid-frame timing point)" : "");
      break;
    }
  }
  // Compared whole but reported by their first differing line: they are long.
  EXPECT_TRUE(fast.state == exact.state) << where << ": state dumps differ at the end, "
                                         << eq_first_difference(fast.state, exact.state);
  EXPECT_TRUE(fast.memory == exact.memory) << where << ": memory dumps differ at the end, "
                                           << eq_first_difference(fast.memory, exact.memory);
  EXPECT_TRUE(fast.ring == exact.ring) << where << ": event ring dumps differ at the end, "
                                       << eq_first_difference(fast.ring, exact.ring);
  result.frames = int(fast.hw.size());
  result.fast_batched_cycles = fast.batched_cycles;
  result.exact_batched_cycles = exact.batched_cycles;
  result.fast_steady_spans = fast.steady_spans;
  result.exact_steady_spans = exact.steady_spans;
  result.fast_modes = fast.fast_modes;
  result.exact_modes = exact.fast_modes;
  return result;
}

// How much a fast run must have batched: nothing (boards with per-cycle work,
// PAL), whatever it found (a ROM whose lines may never allow a batch), or
// batches including steady spans on rendered lines.
enum class EqBatching { None, Any, Required };

// A comparison proves something only if the fast run took the fast paths and
// the exact run did not. The picture unit's fast stepping modes engage in every
// run; batching (of native code and of interpreted RAM and ROM cycles) and its
// steady spans only where the board and region allow it.
inline void eq_expect_fast_paths_taken(const EqResult& r, EqBatching batching, const std::string& where) {
  EXPECT_GT(r.fast_modes, 0u) << where << ": the picture unit never chose a fast stepping mode";
  EXPECT_EQ(r.exact_modes, 0u) << where << ": a fast stepping mode ran with the fast paths forced off";
  EXPECT_EQ(r.exact_batched_cycles, 0u) << where << ": cycles were batched with the fast paths forced off";
  EXPECT_EQ(r.exact_steady_spans, 0u) << where;
  if (batching == EqBatching::Required) {
    EXPECT_GT(r.fast_batched_cycles, 0u) << where << ": no RAM or ROM cycle was batched";
    EXPECT_GT(r.fast_steady_spans, 0u) << where << ": no batch on a rendered line ran as a steady span";
  } else if (batching == EqBatching::None) {
    EXPECT_EQ(r.fast_batched_cycles, 0u) << where << ": batched cycles where the board or region forbids them";
    EXPECT_EQ(r.fast_steady_spans, 0u) << where;
  }
}
