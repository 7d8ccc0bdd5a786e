// Runs a public test ROM on the whole machine (cartridge loader, CPU, bus, picture
// unit) frame by frame and reads its verdict: blargg's $6000 protocol, or the text
// the older ROMs leave in the nametable.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cart/board.h"
#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/zapper.h"
#include "runtime/state/mod_state.h"

struct PpuRomResult {
  bool finished = false;
  int status = -1;   // $6000 protocol: final status byte (0 = passed)
  std::string text;  // $6004 text, or the nametable text of on-screen ROMs
};

inline bool ppu_rom_load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty() || !cyc_cart_load_ines(image.data(), image.size())) return false;
  // blargg's ROMs report through RAM at $6000 (their devcart has it) even when
  // the header of an NROM image declares none.
  if (cyc_cart.wram_size == 0) cyc_cart.wram_size = 8192;
  return true;
}

inline void ppu_rom_power_on(uint32_t align = 0) {
  cyc_region = CycRegion{};
  cyc_isolated = CycIsolatedCall{};
  cyc_exec_flags = CycExecFlags{};
  cyc_run.frame_done = cyc_run.stop = cyc_run.callback_due = 0;
  cyc_run.callback_line = -1;
  std::memset(&cyc_zapper, 0, sizeof cyc_zapper);
  cyc_ppu_power_on();
  cyc_machine_power_on(align);
  cyc_board_power_on();
  cyc_cpu_request_reset();
}

inline void ppu_rom_run_frame() {
  cyc_run.frame_done = 0;
  cyc_run.stop = 0;
  for (uint64_t guard = 0; !cyc_run.frame_done && guard < 200000; ++guard) {
    if (cyc_cpu.reset_entry) cyc_cpu_reset_entry();
    else cyc_cpu_step();
  }
}

inline uint8_t ppu_rom_peek(uint16_t address) {
  uint8_t value = 0;
  cyc_board_read(address, &value);
  return value;
}

// blargg's protocol: $6001-$6003 = DE B0 61 once the test runs, $6000 = $80 while
// running, $81 when it wants a reset, else the result; text from $6004.
inline PpuRomResult ppu_rom_run_6000(const std::string& path, int max_frames, uint32_t align = 0) {
  PpuRomResult r;
  if (!ppu_rom_load(path)) return r;
  ppu_rom_power_on(align);
  int reset_in = -1;
  for (int f = 0; f < max_frames; ++f) {
    ppu_rom_run_frame();
    if (reset_in > 0 && --reset_in == 0) {
      cyc_cpu_request_reset();
      reset_in = -1;
    }
    if (ppu_rom_peek(0x6001) != 0xDE || ppu_rom_peek(0x6002) != 0xB0 || ppu_rom_peek(0x6003) != 0x61) continue;
    const uint8_t status = ppu_rom_peek(0x6000);
    if (status == 0x80) continue;
    if (status == 0x81) {
      if (reset_in < 0) reset_in = 10;
      continue;
    }
    r.finished = true;
    r.status = status;
    for (uint16_t a = 0x6004; a < 0x7000 && ppu_rom_peek(a); ++a) r.text += static_cast<char>(ppu_rom_peek(a));
    break;
  }
  return r;
}

// The visible part of nametable 0 as text (tiles are ASCII codes in these ROMs).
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

// Older ROMs draw their verdict ("PASSED" or "FAILED #n"); run until it shows.
inline PpuRomResult ppu_rom_run_screen(const std::string& path, int max_frames, uint32_t align = 0) {
  PpuRomResult r;
  if (!ppu_rom_load(path)) return r;
  ppu_rom_power_on(align);
  for (int f = 0; f < max_frames; ++f) {
    ppu_rom_run_frame();
    r.text = ppu_rom_screen_text();
    if (r.text.find("PASSED") != std::string::npos || r.text.find("FAILED") != std::string::npos) {
      ppu_rom_run_frame();  // the line may still be being drawn
      r.text = ppu_rom_screen_text();
      r.finished = true;
      break;
    }
  }
  return r;
}
