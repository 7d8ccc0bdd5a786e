// Shared ROM test runner: loads an iNES image, powers the machine on, resets it
// and runs frames, reading blargg's $6000 result protocol or AccuracyCoin's
// result table from memory without side effects.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cart/ines_loader.h"
#include "core/exec.h"
#include "core/machine.h"

inline std::vector<uint8_t> cyc_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads the image, selects the region, powers on with the alignment and
// requests the CPU reset (the next frame starts with the reset entry).
// report_ram: blargg's ROMs report at $6000 from carts whose iNES header
// declares no work RAM; the in-memory copy then declares 8 KB (iNES 1 only).
inline bool cyc_rom_boot(const std::string& path, uint32_t align = 0, uint32_t region = 0, bool report_ram = false) {
  std::vector<uint8_t> image = cyc_read_file(path);
  if (report_ram && image.size() > 16 && (image[7] & 0x0C) != 0x08 && image[8] == 0) image[8] = 1;
  if (image.empty() || !cyc_cart_load_ines(image.data(), image.size())) return false;
  if (!cyc_machine_set_region(region)) return false;
  cyc_machine_power_on(align);
  cyc_exec_reset();
  return true;
}

// Button bytes for port 0 by frame: from `frame` on, `buttons` is held.
struct CycPadStep {
  int frame;
  uint8_t buttons;
};

inline uint8_t cyc_pad_script_at(const std::vector<CycPadStep>& script, int frame) {
  uint8_t b = 0;
  for (const CycPadStep& s : script)
    if (s.frame <= frame) b = s.buttons;
  return b;
}

inline void cyc_run_frames(int frames, const std::vector<CycPadStep>& script = {}, int first_frame = 0) {
  for (int f = 0; f < frames; f++) {
    cyc_pad_set(0, cyc_pad_script_at(script, first_frame + f));
    cyc_exec_run_frame();
  }
}

inline uint8_t cyc_peek_byte(uint16_t address) {
  uint8_t b = 0;
  cyc_machine_peek(address, &b);
  return b;
}

// blargg's protocol: signature $DE $B0 $61 at $6001-$6003, status at $6000
// ($80 running, $81 reset wanted, else the result code), text from $6004.
struct CycBlarggResult {
  bool loaded = false;
  bool finished = false;  // a result code was reported
  int status = -1;        // the result code (0 = passed), -1 when none
  int frames = 0;         // frames run
  std::string text;
};

inline bool cyc_blargg_signature() {
  return cyc_peek_byte(0x6001) == 0xDE && cyc_peek_byte(0x6002) == 0xB0 && cyc_peek_byte(0x6003) == 0x61;
}

inline std::string cyc_blargg_text() {
  std::string text;
  for (uint32_t a = 0x6004; a < 0x8000; a++) {
    uint8_t c = cyc_peek_byte(uint16_t(a));
    if (!c) break;
    text.push_back(char(c));
  }
  return text;
}

// Runs until a result is reported or max_frames have run. A reset wanted ($81)
// is given after reset_delay frames (the readmes ask for at least 100 ms).
inline CycBlarggResult cyc_run_blargg(const std::string& path, int max_frames, uint32_t align = 0,
                                      int reset_delay = 10) {
  CycBlarggResult r;
  r.loaded = cyc_rom_boot(path, align, 0, true);
  if (!r.loaded) return r;
  int reset_at = -1;
  bool seen_reset_request = false;
  for (int f = 0; f < max_frames; f++) {
    cyc_exec_run_frame();
    r.frames = f + 1;
    if (reset_at == f) {
      cyc_exec_reset();
      reset_at = -1;
      continue;
    }
    if (!cyc_blargg_signature()) continue;
    uint8_t status = cyc_peek_byte(0x6000);
    if (status == 0x80) {
      seen_reset_request = false;
      continue;
    }
    if (status == 0x81) {
      if (!seen_reset_request && reset_at < 0) reset_at = f + reset_delay;
      seen_reset_request = true;
      continue;
    }
    r.finished = true;
    r.status = status;
    r.text = cyc_blargg_text();
    return r;
  }
  r.text = cyc_blargg_text();
  return r;
}

// AccuracyCoin: press Start from the menu, wait for the run of all tests to
// finish, then classify every test's result byte from the ROM's own tables.
struct CycAccCoinResult {
  bool loaded = false;
  bool finished = false;
  int frames = 0;
  int passed = 0, failed = 0, skipped = 0, not_run = 0, total = 0;
  std::vector<std::string> failures;  // "name $ADDR=VV"
};

// Menu up: $EC above 9; a run of all tests in progress: $35 == 1.
inline CycAccCoinResult cyc_run_acccoin(const std::string& path, int max_frames = 12000, uint32_t align = 0,
                                        uint32_t region = 0) {
  CycAccCoinResult r;
  std::vector<uint8_t> image = cyc_read_file(path);
  r.loaded = cyc_rom_boot(path, align, region);
  if (!r.loaded || image.size() < 16) return r;
  const uint8_t* ram = cyc_machine_view_cpu_ram();
  int phase = 0, in_phase = 0, settle = 0;
  for (int f = 0; f < max_frames && phase < 5; f++) {
    in_phase++;
    uint8_t pad = 0;
    int next = phase;
    switch (phase) {
      case 0:
        if (ram[0xEC] > 9 && in_phase > 30) next = 1;
        if (ram[0xEC] <= 9 && in_phase > 3600) next = 5;
        break;
      case 1:
        pad = 0x10;  // Start
        if (in_phase > 3) next = 2;
        break;
      case 2:
        if (ram[0x35] == 1) next = 3;
        else if (in_phase > 120) next = 1;
        break;
      case 3:
        if (ram[0x35] == 0 && ram[0xEC] > 9) {
          if (++settle >= 60) next = 4;
        } else {
          settle = 0;
        }
        if (next == 3 && in_phase > 72000) next = 4;
        break;
      case 4:
        if (in_phase > 120) {
          r.finished = true;
          next = 5;
        }
        break;
    }
    if (next != phase) {
      phase = next;
      in_phase = 0;
    }
    cyc_pad_set(0, pad);
    cyc_exec_run_frame();
    r.frames = f + 1;
  }
  // The page and test tables in PRG ROM (offset = (A - $8000) & (PRG size - 1)).
  uint32_t prg_size = uint32_t(image[4]) * 16384;
  uint32_t prg_offset = (image[6] & 4) ? 528 : 16;
  if (prg_size == 0 || image.size() < prg_offset + prg_size) return r;
  auto rd = [&](uint32_t a) { return image[prg_offset + ((a - 0x8000) & (prg_size - 1))]; };
  uint32_t first = rd(0x8100) | rd(0x8101) << 8;
  uint32_t pages = first >= 0x8102 ? (first - 0x8100) / 2 : 0;
  for (uint32_t p = 0; p < pages; p++) {
    uint32_t a = rd(0x8100 + 2 * p) | rd(0x8101 + 2 * p) << 8;
    while (rd(a) != 0xFF) a++;
    a++;
    while (rd(a) != 0xFF) {
      std::string name;
      while (rd(a) != 0xFF) {
        uint8_t c = rd(a++);
        if (name.size() < 95) name.push_back(c >= 32 && c <= 126 ? char(c) : '?');
      }
      a++;
      uint32_t addr = rd(a) | rd(a + 1) << 8;
      a += 4;
      if ((addr >> 8) == 0x03) continue;
      uint8_t v = ram[addr & 0x7FF];
      r.total++;
      if (v == 0xFF) {
        r.skipped++;
      } else if (v & 1) {
        r.passed++;
      } else if (v & 2) {
        r.failed++;
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s $%03X=%02X", name.c_str(), addr, v);
        r.failures.push_back(buf);
      } else {
        r.not_run++;
      }
    }
  }
  return r;
}
