// The older picture-unit ROMs draw their verdict on screen; this reads it from the
// nametable (their font's tiles are ASCII codes) on top of the shared ROM runner.
#pragma once
#include <cstdint>
#include <string>

#include "cart/cart.h"
#include "core/exec.h"
#include "core/ppu.h"
#include "support/rom_runner.h"

// The visible part of nametable 0 as text.
inline std::string ppu_rom_screen_text() {
  std::string s;
  for (int row = 0; row < 30; ++row) {
    std::string line;
    for (int col = 0; col < 32; ++col) {
      const uint8_t t = cyc_ppu.ciram[row * 32 + col];
      line += (t >= 0x20 && t < 0x7F) ? static_cast<char>(t) : ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) s += line + "\n";
  }
  return s;
}

struct PpuRomResult {
  bool finished = false;  // a result code was reported, or "PASSED"/"FAILED" showed up
  int status = -1;        // $6000 protocol: the result code (0 = passed)
  std::string text;       // $6004 text, or the screen text
};

// Boots like the shared runner, but gives an NROM image without declared work RAM
// the 8 KB at $6000 that blargg's devcart has and his $6000 protocol writes to.
inline bool ppu_rom_boot(const std::string& path, uint32_t align) {
  std::vector<uint8_t> image = cyc_read_file(path);
  if (image.empty() || !cyc_cart_load_ines(image.data(), image.size())) return false;
  if (cyc_cart.wram_size == 0) cyc_cart.wram_size = 8192;
  if (!cyc_machine_set_region(0)) return false;
  cyc_machine_power_on(align);
  cyc_exec_reset();
  return true;
}

// blargg's $6000 protocol: $80 running, $81 wants a reset (given 10 frames later),
// anything else is the result code; text from $6004.
inline PpuRomResult ppu_rom_run_6000(const std::string& path, int max_frames, uint32_t align = 0) {
  PpuRomResult r;
  if (!ppu_rom_boot(path, align)) return r;
  int reset_at = -1;
  for (int f = 0; f < max_frames; ++f) {
    cyc_exec_run_frame();
    if (reset_at == f) {
      cyc_exec_reset();
      reset_at = -1;
      continue;
    }
    if (!cyc_blargg_signature()) continue;
    const uint8_t status = cyc_peek_byte(0x6000);
    if (status == 0x80) continue;
    if (status == 0x81) {
      if (reset_at < 0) reset_at = f + 10;
      continue;
    }
    r.finished = true;
    r.status = status;
    break;
  }
  r.text = cyc_blargg_text();
  return r;
}

// Runs until the verdict shows (one more frame lets the line finish drawing).
inline PpuRomResult ppu_rom_run_screen(const std::string& path, int max_frames, uint32_t align = 0) {
  PpuRomResult r;
  if (!ppu_rom_boot(path, align)) return r;
  for (int f = 0; f < max_frames; ++f) {
    cyc_exec_run_frame();
    r.text = ppu_rom_screen_text();
    if (r.text.find("PASSED") != std::string::npos || r.text.find("FAILED") != std::string::npos) {
      cyc_exec_run_frame();
      r.text = ppu_rom_screen_text();
      r.finished = true;
      break;
    }
  }
  return r;
}
