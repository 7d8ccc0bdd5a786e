// End of a headless run: the execution report, the end-of-run files, the
// battery saves and the exit code. The battery save is written even when an
// optional output failed earlier, so a broken output path never costs the
// player's save; any failed output makes the exit code non-zero.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_access.h"
#include "runtime/files/miss_line.h"
#include "runtime/files/number_text.h"
#include "runtime/files/shown_text.h"
#include "runtime/files/text_lines.h"
#include "runtime/media_output.h"
#include "runtime/media_save.h"
#include "native/program.h"
#include "core/event_ring.h"
#include "runtime/acccoin.h"
#include "runtime/disk_control.h"
#include "runtime/disk_save.h"
#include "runtime/driver_link.h"
#include "core/machine.h"
#include "core/bus.h"
#include "runtime/diagnostic_files.h"
#include "core/ram_views.h"
#include "runtime/headless_run.h"
#include "runtime/png_writer.h"
#include "runtime/host_ops.h"
#include "runtime/state/hook_sites.h"
#include "runtime/state/mod.h"

namespace {

double share(uint64_t part, uint64_t total) {
  return total ? static_cast<double>(part) * 100.0 / static_cast<double>(total) : 0.0;
}

void print_report(const CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  const CycProgramDescriptor& program = cyc_program_descriptor;
  CycDriverExecStats s;
  driver_link_exec_stats(&s);
  const uint64_t cycles = driver_link_cycles();
  // The shares are of this run's cycles: a loaded state brings its machine's
  // count, and the execution counts are this run's own.
  const uint64_t total = cycles - h.first_cycles;
  // A program with no generated code (cyc_interp) interprets everything: no
  // mode, breakdown or seed advice of the native program applies to it.
  const bool has_native = program.bank_count > 0;
  const bool native = has_native && !o.interp_only;
  std::printf("mode=%s frames=%ld cycles=%llu native_cycles=%llu (%.1f%%)%s\n",
              !has_native ? "interp" : native ? "native" : "interp-only",
              static_cast<long>(h.f), static_cast<unsigned long long>(cycles),
              static_cast<unsigned long long>(s.native_cycles), share(s.native_cycles, total),
              o.acccoin && h.acccoin.timed_out ? " TIMEOUT" : "");
  std::printf("native_intervals: cycles=%llu spans=%llu\n", static_cast<unsigned long long>(s.interval_cycles),
              static_cast<unsigned long long>(s.interval_spans));
  std::printf("sprite_output_spans: spans=%llu dots=%llu\n", static_cast<unsigned long long>(s.sprite_spans),
              static_cast<unsigned long long>(s.sprite_dots));
  std::printf("raster_output_tiles: tiles=%llu\n", static_cast<unsigned long long>(s.raster_tiles));
  std::printf("apu_event_spans: spans=%llu cycles=%llu\n", static_cast<unsigned long long>(s.apu_spans),
              static_cast<unsigned long long>(s.apu_cycles));
  std::printf("apu_catch_ups: count=%llu cycles=%llu\n", static_cast<unsigned long long>(s.apu_catch_ups),
              static_cast<unsigned long long>(s.apu_owed_cycles));
  if (total) {
    if (cyc_exec_views_usable() > 0 || s.view_cycles > 0)
      std::printf("  native: ROM %llu (%.1f%%)  RAM views %llu (%.1f%%)\n",
                  static_cast<unsigned long long>(s.native_cycles - s.view_cycles),
                  share(s.native_cycles - s.view_cycles, total), static_cast<unsigned long long>(s.view_cycles),
                  share(s.view_cycles, total));
    if (native && total != s.native_cycles) {
      std::printf(
          "  interpreted: ROM %llu (%.1f%%, add to cycle_seed_file)  RAM %llu (%.1f%%, CPU RAM code no view covers: "
          "--capture-log)",
          static_cast<unsigned long long>(s.interp_rom_cycles), share(s.interp_rom_cycles, total),
          static_cast<unsigned long long>(s.interp_ram_cycles), share(s.interp_ram_cycles, total));
      if (s.interp_cart_ram_cycles) {
        if (h.run->disk)
          std::printf("  PRG RAM %llu (%.1f%%, disk code no view covers: --capture-log)",
                      static_cast<unsigned long long>(s.interp_cart_ram_cycles), share(s.interp_cart_ram_cycles, total));
        else
          std::printf("  $6000+ %llu (%.1f%%, cartridge RAM, or ROM below $8000)",
                      static_cast<unsigned long long>(s.interp_cart_ram_cycles), share(s.interp_cart_ram_cycles, total));
      }
      if (s.interp_io_cycles)
        std::printf("  $2000-$5FFF %llu (%.1f%%)", static_cast<unsigned long long>(s.interp_io_cycles),
                    share(s.interp_io_cycles, total));
      std::printf("\n");
    }
  }
  if (program.ram_view_count)
    std::printf(
        "  ram views: %u compiled (%u usable here), %llu entries, %llu validated, %llu rejected, %llu invalidated by "
        "stores, %llu block exits after code stores, %llu RAM instructions interpreted\n",
        program.ram_view_count, cyc_exec_views_usable(), static_cast<unsigned long long>(s.view_counters[0]),
        static_cast<unsigned long long>(s.view_counters[1]), static_cast<unsigned long long>(s.view_counters[2]),
        static_cast<unsigned long long>(s.view_counters[3]), static_cast<unsigned long long>(s.view_counters[4]),
        static_cast<unsigned long long>(s.ram_instr_total));
  if (program.hook_site_count) {
    CycHookStats total{};
    for (uint32_t site = 0; site < program.hook_site_count; ++site) {
      CycHookStats one{};
      cyc_hook_get_stats(static_cast<int>(site), &one);
      total.fired += one.fired;
      total.handled += one.handled;
      total.mismatched += one.mismatched;
    }
    CycModCallStats calls{};
    cyc_mod_get_call_stats(&calls);
    std::printf(
        "mod hooks: %u sites, %llu callbacks run, %llu handled, %llu content mismatches; isolated calls: %llu in %llu "
        "scopes, %llu cycles, %llu failed\n",
        program.hook_site_count, static_cast<unsigned long long>(total.fired),
        static_cast<unsigned long long>(total.handled), static_cast<unsigned long long>(total.mismatched),
        static_cast<unsigned long long>(calls.calls), static_cast<unsigned long long>(calls.scopes),
        static_cast<unsigned long long>(calls.cycles), static_cast<unsigned long long>(calls.failures));
  }
}

// What the automatic side handling did in this run, and the time its load spans took.
void print_disk_helper_line(const CycHeadlessRun& h) {
  CycFdsHleStatus st{};
  cyc_fds_hle_status(&st);
  auto plural = [](uint32_t n) { return n == 1 ? "" : "s"; };
  // Paced only where the run waited for them: fast load runs its frames
  // unpaced, --realtime or not.
  char paced[48] = " (unpaced)";
  if (h.o->realtime && h.paced_load_frames == h.load_frames) std::snprintf(paced, sizeof paced, " (paced)");
  else if (h.paced_load_frames > 0)
    std::snprintf(paced, sizeof paced, " (%ld of them paced)", static_cast<long>(h.paced_load_frames));
  std::printf("fds hle: %s; %u disk-ID request%s seen, %u auto swap%s, %u disk bump%s, %u load span%s, %ld load frames "
              "(%.2f s at 60 fps) took %.2f s%s; run %.2f s\n",
              cyc_fds_hle_status_text(), st.id_requests, plural(st.id_requests), st.auto_swaps, plural(st.auto_swaps),
              st.disk_bumps, plural(st.disk_bumps), st.load_spans, plural(st.load_spans),
              static_cast<long>(h.load_frames), static_cast<double>(h.load_frames) * cyc_machine_frame_seconds(),
              h.load_time, paced, cyc_monotonic_seconds() - h.start);
}

// The one-shot outputs whose frame the run never reached (a loaded state
// started after it, or AccuracyCoin ended before it): each is reported, and
// the run cannot claim success.
bool report_unwritten(const CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  bool all = true;
  auto check = [&](const char* option, const char* path, int64_t frame) {
    if (!path || frame < 0 || (frame >= h.first_frame && frame < h.f)) return;
    if (h.f > h.first_frame)
      std::fprintf(stderr, "%s %s: frame %lld did not run (this run ran frames %lld..%lld); not written\n", option,
                   path, static_cast<long long>(frame), static_cast<long long>(h.first_frame),
                   static_cast<long long>(h.f - 1));
    else
      std::fprintf(stderr, "%s %s: frame %lld did not run (this run ran no frame); not written\n", option, path,
                   static_cast<long long>(frame));
    all = false;
  };
  check("--trace-out", o.trace_path, o.trace_frame);
  check("--state-out", o.state_dump_path, o.state_dump_frame);
  check("--mem-out", o.mem_dump_path, o.mem_dump_frame);
  for (int k = 0; k < cyc_save_state_count(); ++k)
    check("--save-state", cyc_save_state_entries()[k].path, cyc_save_state_entries()[k].frame);
  return all;
}

// The longest line of a miss log its merge reads.
constexpr size_t kMissLineMost = 127;

// What a merged log's file holds, read as its merge reads it.
struct LogContent {
  bool blank = true;        // nothing but blank lines (or nothing at all)
  bool own = false;         // one of its records, or the first line the program writes in it
  size_t first_unread = 0;  // the first line (from 1) that is none of its records or comments
};

// The first line the program writes in the log, trimmed as a line is read.
bool is_title(std::string_view line, const char* title) {
  const size_t start = line.find_first_not_of(" \t\r"), end = line.find_last_not_of(" \t\r");
  return start != std::string_view::npos && line.substr(start, end - start + 1) == title;
}

// A miss log's lines are read one by one, as its merge reads them.
CycFileStatus read_miss_log(const char* path, LogContent* c, char* reason, size_t reason_size) {
  CycFileStatus status = CYC_FILE_MISSING;
  FILE* f = cyc_file_fopen_read(path, cyc_file_cap(CYC_FILE_IMAGE), &status, reason, reason_size);
  if (!f) return status;
  std::string line;
  size_t number = 0;
  // As long as the merge reads them: a longer line is one it drops.
  for (CycLineVerdict verdict; (verdict = cyc_text_line_read(f, kMissLineMost, &line)) != CYC_LINE_END;) {
    ++number;
    const size_t start = verdict == CYC_LINE_OK ? line.find_first_not_of(" \t\r") : 0;
    if (start == std::string::npos) continue;
    c->blank = false;
    CycMissLine m;
    if (verdict == CYC_LINE_OK && (is_title(line, CYC_MISS_LOG_TITLE) ||
                                   (line[start] != '#' && cyc_miss_line_read(std::string_view(line).substr(start), &m))))
      c->own = true;
    else if (verdict != CYC_LINE_OK || line[start] != '#')
      c->first_unread = c->first_unread ? c->first_unread : number;
  }
  std::fclose(f);
  return CYC_FILE_OK;
}

CycFileStatus read_capture_log(const char* path, LogContent* c, char* reason, size_t reason_size) {
  std::vector<uint8_t> bytes;
  const CycFileStatus status = cyc_file_read(path, cyc_file_cap(CYC_FILE_IMAGE), &bytes, reason, reason_size);
  if (status != CYC_FILE_OK) return status;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t records = 0;
  cyc_capture_log_read(text, false, &c->first_unread, &records);
  c->own = records > 0;
  for (std::string_view line : cyc_capture_log_lines(text)) {
    if (line.find_first_not_of(" \t") != std::string_view::npos) c->blank = false;
    if (is_title(line, CYC_CAPTURE_LOG_TITLE)) c->own = true;
  }
  return CYC_FILE_OK;
}

// Every log the run merges into: the file it names is read, merged with this
// run's and replaced.
const struct MergedLog {
  const char* option;
  const char* CycRunOptions::*path;
  const char* what;
  const char* title;
  CycFileStatus (*read)(const char* path, LogContent* c, char* reason, size_t reason_size);
} kMergedLogs[] = {
    {"--miss-log", &CycRunOptions::miss_log_path, "miss log", CYC_MISS_LOG_TITLE, read_miss_log},
    {"--capture-log", &CycRunOptions::capture_log_path, "capture log", CYC_CAPTURE_LOG_TITLE, read_capture_log},
};

// A file that exists is taken as the log only when it holds nothing (blank
// lines at most) or only lines the program writes in it (its records, its
// comment lines, blank lines), its first line or a record among them. Any
// other line (notes after the log's first line, a script, a ROM) would be
// dropped by the merge, so the file is refused, untouched. Streams and files
// not made yet have nothing to lose.
bool merges_into(const MergedLog& log, const char* path, std::string* why) {
  if (!path || cyc_file_output_kind(path, nullptr, 0) != CYC_OUTPUT_FILE) return true;
  char reason[160] = "";
  LogContent c;
  const CycFileStatus status = log.read(path, &c, reason, sizeof reason);
  if (status == CYC_FILE_MISSING) return true;
  if (status != CYC_FILE_OK) {
    *why = cyc_format("%s %s: cannot be read to merge into (%s)", log.option, path, reason);
    return false;
  }
  if (c.blank || (c.own && !c.first_unread)) return true;
  char where[96] = "it holds only comments; ";
  if (c.first_unread) std::snprintf(where, sizeof where, "line %zu is none of its records or comments; ", c.first_unread);
  *why = cyc_format("%s %s: is not a %s (%sthe run would merge into it and replace it); name a new file",
                    log.option, path, log.what, where);
  return false;
}

}  // namespace

int cyc_merged_log_count() { return static_cast<int>(sizeof kMergedLogs / sizeof kMergedLogs[0]); }

const char* cyc_merged_log_option(int k) { return k >= 0 && k < cyc_merged_log_count() ? kMergedLogs[k].option : nullptr; }

const char* cyc_merged_log_title(int k) { return k >= 0 && k < cyc_merged_log_count() ? kMergedLogs[k].title : nullptr; }

bool cyc_merged_logs_check(const CycRunOptions& o, std::string* why) {
  for (const MergedLog& log : kMergedLogs)
    if (!merges_into(log, o.*log.path, why)) return false;
  return true;
}

void cyc_headless_close_output(CycHeadlessRun& h, FILE** f, const char* path) {
  if (!*f) return;
  char reason[160] = "";
  if (!cyc_file_close_output(*f, reason, sizeof reason)) {
    h.output_failed = true;
    // An empty reason was told when it happened (a reader that left).
    if (path && reason[0]) cyc_headless_output_failed(h, path, reason);
  }
  *f = nullptr;
}

bool cyc_miss_log_merge(const char* path, std::vector<uint32_t>& rom_counts, const std::vector<uint32_t>& ram_counts,
                        const std::vector<uint8_t>& opcodes, const char* program_name, uint32_t bank_count,
                        char* reason, size_t reason_size) {
  // A stream (a FIFO, /dev/null) holds no earlier counts to merge.
  const CycOutputKind kind = cyc_file_output_kind(path, reason, reason_size);
  if (kind == CYC_OUTPUT_REFUSED) return false;
  // A log that exists but cannot be read is never replaced by this run's counts alone.
  CycFileStatus status = CYC_FILE_MISSING;
  FILE* f = kind == CYC_OUTPUT_FILE ? cyc_file_fopen_read(path, cyc_file_cap(CYC_FILE_SCRIPT), &status, reason,
                                                          reason_size)
                                    : nullptr;
  if (!f && status != CYC_FILE_MISSING) return false;
  if (f) {
    std::string line;
    // A line over 127 characters, or one holding a NUL byte, is dropped whole
    // (its tail is never read as a line of its own), as is any line that is
    // none of the log's.
    for (CycLineVerdict verdict; (verdict = cyc_text_line_read(f, kMissLineMost, &line)) != CYC_LINE_END;) {
      CycMissLine m;
      if (verdict != CYC_LINE_OK || line[0] == '#' || !cyc_miss_line_read(line, &m)) continue;
      uint32_t bank = m.bank;
      const uint32_t address = m.address, count = m.count;
      if (m.form == 1) {
        // Older 8 KB-bank form.
        if (bank >= (bank_count + 1) / 2) continue;
        bank = (bank * 2 + ((address >> 12) & 1)) & (bank_count ? bank_count - 1 : 0);
      } else if (m.form == 2) {
        if (address < 0x8000 || address > 0xFFFF) continue;
        bank = cyc_bus_prg_bank_at(static_cast<uint16_t>(address));
      }
      if (address < 0x8000 || address > 0xFFFF || bank >= bank_count) continue;
      const uint32_t key = bank << 15 | (address & 0x7FFF);
      if (key >= rom_counts.size()) continue;
      const uint64_t sum = static_cast<uint64_t>(rom_counts[key]) + (count ? count : 1);
      rom_counts[key] = sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
    }
    std::fclose(f);
  }
  std::string text;
  char buf[256];
  std::snprintf(buf, sizeof buf,
                CYC_MISS_LOG_TITLE "\n"
                "# Written by %s --miss-log (merged across runs).\n",
                program_name ? program_name : "cyc_interp");
  text += buf;
  for (uint32_t key = 0; key < rom_counts.size(); ++key) {
    if (!rom_counts[key]) continue;
    std::snprintf(buf, sizeof buf, "4k:%02X:%04X %u\n", key >> 15, 0x8000 | (key & 0x7FFF), rom_counts[key]);
    text += buf;
  }
  uint32_t ram_addresses = 0;
  for (uint32_t a = 0; a < ram_counts.size(); ++a) ram_addresses += ram_counts[a] ? 1 : 0;
  if (ram_addresses) {
    std::snprintf(buf, sizeof buf,
                  "#\n# %u RAM addresses also started an instruction this run (not seedable).\n"
                  "# 'opcodes' is how many distinct opcode bytes ever began an instruction\n"
                  "# there; 1 means only operands change at that address.\n# address count opcodes\n",
                  ram_addresses);
    text += buf;
    uint32_t single = 0, several = 0;
    for (uint32_t a = 0; a < ram_counts.size(); ++a) {
      if (!ram_counts[a]) continue;
      unsigned distinct = 0;
      for (int b = 0; b < 32; ++b) distinct += static_cast<unsigned>(__builtin_popcount(opcodes[a * 32u + b]));
      (distinct <= 1 ? single : several)++;
      std::snprintf(buf, sizeof buf, "# %04X %u %u\n", a, ram_counts[a], distinct);
      text += buf;
    }
    std::snprintf(buf, sizeof buf, "# %u addresses with one opcode, %u with several\n", single, several);
    text += buf;
  }
  // The log accumulates over runs: replace it whole so a failed write never
  // loses the counts of earlier runs.
  return cyc_file_replace_output(path, text.data(), text.size(), reason, reason_size);
}

int cyc_headless_abort(CycHeadlessRun& h, int code) {
  driver_link_trace_set_file(nullptr);
  driver_link_set_miss_tables(nullptr, nullptr, nullptr);
  cyc_media_frame_log_stop();
  cyc_headless_close_output(h, &h.frame_log, nullptr);
  if (h.wav && !h.wav_stream) cyc_media_write_wav_header(h.wav, h.rate, h.samples);
  cyc_headless_close_output(h, &h.wav, nullptr);
  cyc_headless_close_output(h, &h.hash, nullptr);
  cyc_headless_close_output(h, &h.trace, nullptr);
  // The player's writes are kept even when the run stops early.
  if (h.f > h.first_frame && h.run->disk && !cyc_disk_save_write(CYC_DISK_SAVE_EXIT)) return 2;
  if (h.f > h.first_frame && !cyc_driver_store_battery_saves(*h.run)) return 2;
  return code;
}

int cyc_headless_finish(CycHeadlessRun& h) {
  const CycRunOptions& o = *h.o;
  const CycProgramDescriptor& program = cyc_program_descriptor;
  int code = 0;
  auto fail = [&code](int c) {
    if (code == 0 || c == 2) code = c;
  };

  // Trace off, spam summary, the report. The miss tables stop counting.
  driver_link_trace_set_file(nullptr);
  driver_link_set_miss_tables(nullptr, nullptr, nullptr);
  if (h.spam_on)
    std::printf("spam: %d results, %d passed, %d failed\n", h.spam.results, h.spam.passes,
                h.spam.results - h.spam.passes);
  print_report(h);
  if (o.present_path) {
    CycPresentStats stats{};
    cyc_host().present_get_stats(&stats);
    std::printf("present: width %d (%s), %llu composed, %llu pillarboxed, %llu native\n", cyc_host().present_get_width(),
                cyc_host().present_mode_name(cyc_host().present_get_mode()), static_cast<unsigned long long>(stats.composed),
                static_cast<unsigned long long>(stats.pillarboxed), static_cast<unsigned long long>(stats.native));
  }

  // The disk save at exit, and what the drive did.
  const bool disk_saved = !h.run->disk || cyc_disk_save_write(CYC_DISK_SAVE_EXIT);
  if (h.run->disk) {
    const uint32_t saves = cyc_disk_saves_written();
    const char* path = cyc_disk_save_path();
    char side[24] = "no side";
    if (cyc_fds_inserted_side() >= 0) {
      char name[16];
      std::snprintf(side, sizeof side, "side %s", cyc_disk_side_name(cyc_fds_inserted_side(), name, sizeof name));
    }
    std::printf("fds: %s in the drive at exit, %u disk bytes written, %u disk save%s written%s%s, %llu FDS events "
                "recorded\n",
                side, cyc_fds_bytes_written(), saves, saves == 1 ? "" : "s",
                path ? " to " : " (no --save-file: in memory only)", path ? path : "",
                static_cast<unsigned long long>(cyc_ring_count()));
    print_disk_helper_line(h);
  }

  // Event-ring dump.
  char reason[160] = "";
  if (o.ring_path) {
    FILE* f = cyc_file_fopen_output(o.ring_path, reason, sizeof reason);
    if (!f) {
      cyc_headless_output_failed(h, o.ring_path, reason);
      fail(2);
    } else {
      cyc_ring_dump(f, static_cast<uint32_t>(o.ring_first),
                            o.ring_last < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(o.ring_last));
      cyc_headless_close_output(h, &f, o.ring_path);
    }
  }
  // Frame log.
  cyc_media_frame_log_stop();
  cyc_headless_close_output(h, &h.frame_log, o.frame_log_path);
  // Miss log.
  if (o.miss_log_path) {
    uint32_t this_run = 0;
    for (uint32_t c : h.miss_rom) this_run += c ? 1 : 0;
    const bool written = cyc_miss_log_merge(o.miss_log_path, h.miss_rom, h.miss_ram, h.miss_opcodes,
                                            program.program_name, driver_link_prg_bank_count(), reason, sizeof reason);
    cyc_headless_output_result(h, o.miss_log_path, written, reason,
                               "miss-log: %u ROM addresses started an instruction on the interpreter this run -> %s\n",
                               this_run, o.miss_log_path);
  }
  // Capture log.
  if (o.capture_log_path) {
    const long variants = cyc_write_capture_log(o.capture_log_path, program.program_name, reason, sizeof reason);
    CycDriverExecStats s;
    driver_link_exec_stats(&s);
    cyc_headless_output_result(h, o.capture_log_path, variants >= 0, reason,
                               "capture-log: %llu RAM instructions ran with no view this run; %ld instruction "
                               "variants -> %s\n",
                               static_cast<unsigned long long>(s.ram_instr_total), variants, o.capture_log_path);
  }
  // RAM-view list.
  if (o.view_list_path) {
    FILE* f = cyc_file_fopen_output(o.view_list_path, reason, sizeof reason);
    if (!f) {
      cyc_headless_output_failed(h, o.view_list_path, reason);
      fail(2);
    } else {
      cyc_exec_write_view_list(f);
      cyc_headless_close_output(h, &f, o.view_list_path);
    }
  }
  // WAV header, hash and trace files.
  if (h.wav && !h.wav_stream) cyc_media_write_wav_header(h.wav, h.rate, h.samples);
  cyc_headless_close_output(h, &h.wav, o.wav_path);
  cyc_headless_close_output(h, &h.hash, o.hash_path);
  cyc_headless_close_output(h, &h.trace, o.trace_path);
  // Final pictures.
  if (o.screenshot_path && !cyc_png_write(o.screenshot_path, cyc_machine_render_argb(), 256, 240, reason, sizeof reason))
    cyc_headless_output_failed(h, o.screenshot_path, reason);
  if (o.present_path) {
    const double ms = static_cast<double>(h.f) * 1000.0 / 60.0988;
    if (!cyc_media_write_presentation_png(o.present_path, h.f - 1, static_cast<int64_t>(ms), ms, false))
      h.output_failed = true;
  }
  // Battery saves, whatever happened to the outputs above.
  if (!disk_saved || !cyc_driver_store_battery_saves(*h.run)) return 2;
  if (h.output_failed || !report_unwritten(h)) fail(2);
  // AccuracyCoin verdict.
  if (o.acccoin) {
    const uint8_t* prg = h.run->prg_size ? h.run->image + h.run->prg_offset : nullptr;
    const CycAccCoinResult r = acccoin_report(prg, h.run->prg_size, cyc_machine_view_cpu_ram(), stdout, false);
    // A run the driver gave up on has no verdict, whatever its table shows.
    if (r.failed || r.not_run || r.not_acccoin || h.acccoin.timed_out) fail(1);
  }
  return code;
}
