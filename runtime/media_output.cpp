// Frame log, WAV header and presentation screenshots.
#include "runtime/media_output.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cart/fds.h"
#include "core/machine.h"
#include "runtime/disk_control.h"
#include "runtime/driver_link.h"
#include "runtime/files/run_files.h"
#include "runtime/hud_font.h"
#include "runtime/png_writer.h"
#include "runtime/host_ops.h"

namespace {

struct CycFrameLogTarget {
  FILE* file;
  int64_t first, last;
  int64_t frame;
};
CycFrameLogTarget g_frame_log = {nullptr, 0, -1, 0};

std::vector<uint32_t> g_present_pixels;  // kept for the whole run, grown as needed

void put32(FILE* f, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void put16(FILE* f, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

}  // namespace

void cyc_media_write_frame_log_file_header(FILE* f) {
  std::fwrite("CYCFRAME", 1, 8, f);
  put32(f, 2);
}

void cyc_media_write_frame_log(FILE* f, int64_t frame) {
  uint64_t ciram_size = 0, wram_size = 0, chr_size = 0;
  const uint8_t* ciram = cyc_machine_view_ciram(&ciram_size);
  const uint8_t* wram = cyc_machine_view_wram(&wram_size);
  const uint8_t* chr = cyc_machine_view_chr_ram(&chr_size);
  if (!wram) wram_size = 0;
  if (!chr) chr_size = 0;
  const uint64_t cycles = driver_link_cycles();
  // A disk program's records end with its sound unit's registers.
  uint8_t sound[171];
  const uint32_t sound_size = cyc_fds_is_active() ? static_cast<uint32_t>(cyc_fds_audio_export(sound)) : 0;
  uint8_t head[36];
  const uint32_t words[] = {static_cast<uint32_t>(frame), static_cast<uint32_t>(cycles),
                            static_cast<uint32_t>(cycles >> 32), 2048, static_cast<uint32_t>(ciram_size),
                            static_cast<uint32_t>(wram_size), static_cast<uint32_t>(chr_size), 122880, sound_size};
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < 4; ++k) head[i * 4 + k] = static_cast<uint8_t>(words[i] >> (8 * k));
  std::fwrite(head, 1, sizeof head, f);
  std::fwrite(cyc_machine_view_palette(), 1, 32, f);
  std::fwrite(cyc_machine_view_oam(), 1, 256, f);
  std::fwrite(cyc_machine_view_cpu_ram(), 1, 2048, f);
  if (ciram && ciram_size) std::fwrite(ciram, 1, ciram_size, f);
  if (wram_size) std::fwrite(wram, 1, wram_size, f);
  if (chr_size) std::fwrite(chr, 1, chr_size, f);
  const uint16_t* picture = cyc_machine_view_picture();
  // Little-endian words in one write: a write per pixel cost more than the frame.
  static uint8_t bytes[256 * 240 * 2];
  for (int i = 0; i < 256 * 240; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(picture[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(picture[i] >> 8);
  }
  std::fwrite(bytes, 1, sizeof bytes, f);
  if (sound_size) std::fwrite(sound, 1, sound_size, f);
}

void cyc_media_frame_log_setup(FILE* f, int64_t first, int64_t last) {
  g_frame_log.file = f;
  g_frame_log.first = first;
  g_frame_log.last = last;
}

void cyc_media_frame_log_set_frame(int64_t frame) { g_frame_log.frame = frame; }

void cyc_media_frame_log_stop() {
  driver_link_set_mid_frame_callback(nullptr, 0);
  g_frame_log = {nullptr, 0, -1, 0};
}

void cyc_media_frame_log_callback() {
  const int64_t f = g_frame_log.frame;
  if (g_frame_log.file && f >= g_frame_log.first && (g_frame_log.last < 0 || f <= g_frame_log.last))
    cyc_media_write_frame_log(g_frame_log.file, f);
}

void cyc_media_write_wav_header(FILE* f, int rate, int64_t samples) {
  // The RIFF sizes are 32 bits: a recording longer than that (about 13 hours)
  // keeps the largest sizes that still fit instead of wrapping to a short file.
  constexpr uint64_t kMaxData = (0xFFFFFFFFull - 36) & ~1ull;
  const uint64_t bytes = samples > 0 ? static_cast<uint64_t>(samples) * 2 : 0;
  const uint32_t data = static_cast<uint32_t>(bytes > kMaxData ? kMaxData : bytes);
  std::fseek(f, 0, SEEK_SET);
  std::fwrite("RIFF", 1, 4, f);
  put32(f, 36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16);
  put16(f, 1);
  put16(f, 1);
  put32(f, static_cast<uint32_t>(rate));
  put32(f, static_cast<uint32_t>(rate) * 2);
  put16(f, 2);
  put16(f, 16);
  std::fwrite("data", 1, 4, f);
  put32(f, data);
  std::fseek(f, 0, SEEK_END);
}

std::string cyc_media_numbered_name(const char* path, int64_t number) {
  // The run's table checks the same names.
  return cyc_run_files_numbered_name(path, number);
}

bool cyc_media_write_presentation_png(const char* path, int64_t frame, int64_t time_ms, double time_exact,
                                      bool numbered) {
  // The game module's picture when it composes one, else the runtime's.
  int32_t width = 0, height = 0;
  const uint32_t* pixels = cyc_host().game_compose(&width, &height);
  if (!pixels) pixels = cyc_host().present_compose(&width, &height);
  if (!pixels || width < 1 || width > 8192 || height < 1 || height > 8192) {
    pixels = cyc_machine_render_argb();
    width = 256;
    height = 240;
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  try {
    if (g_present_pixels.size() < count) g_present_pixels.resize(count);
  } catch (...) {
    std::fprintf(stderr, "cannot allocate presentation screenshot\n");
    return false;
  }
  std::memcpy(g_present_pixels.data(), pixels, count * sizeof(uint32_t));
  // The drive's status box, as the window shows it after a disk action.
  CycDiskStatus disk;
  if (cyc_fds_is_active() && cyc_disk_status_now(static_cast<uint64_t>(time_ms), &disk)) {
    char title[64], body[256];
    cyc_disk_status_osd_text(disk, "DISK", title, sizeof title, body, sizeof body);
    cyc_hud_draw_box(g_present_pixels.data(), width, height, title, body);
  }
  const std::string name = numbered ? cyc_media_numbered_name(path, frame) : std::string(path);
  // Each numbered name is checked against the run's inputs as it is written.
  char reason[160] = "";
  if (!cyc_png_write(name.c_str(), g_present_pixels.data(), width, height, reason, sizeof reason)) {
    std::fprintf(stderr, "cannot write %s: %s\n", cyc_run_files_output_name(name.c_str()).c_str(), reason);
    return false;
  }
  return true;
}
