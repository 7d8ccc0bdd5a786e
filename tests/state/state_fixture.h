// A small machine for the state services' tests: an iNES image built in memory
// (with a program placed where the test wants it), loaded and powered on, and a
// copy of every record a load or an isolated call may touch.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/zapper.h"
#include "runtime/state/machine_link.h"
#include "runtime/state/state.h"

struct StateImage {
  std::vector<uint8_t> bytes;
  // PRG in 16 KB units, CHR in 8 KB units (0: 8 KB of CHR RAM).
  StateImage(uint16_t mapper, uint32_t prg16, uint32_t chr8, uint8_t flags6 = 0) {
    bytes.assign(16, 0);
    std::memcpy(bytes.data(), "NES\x1A", 4);
    bytes[4] = static_cast<uint8_t>(prg16);
    bytes[5] = static_cast<uint8_t>(chr8);
    bytes[6] = static_cast<uint8_t>((flags6 & 0x0F) | ((mapper & 0x0F) << 4));
    bytes[7] = static_cast<uint8_t>(mapper & 0xF0);
    bytes.resize(16 + prg16 * 16384 + chr8 * 8192, 0xEA);
  }
  // Places bytes at a CPU address of the last 32 KB (or 16 KB, mirrored) of PRG.
  void put(uint16_t address, std::initializer_list<uint8_t> code) {
    size_t prg = static_cast<size_t>(bytes[4]) * 16384;
    size_t base = 16 + prg - (prg >= 32768 ? 32768 : 16384);
    size_t at = base + ((address - 0x8000) & (prg >= 32768 ? 0x7FFF : 0x3FFF));
    for (uint8_t b : code) bytes[at++] = b;
  }
  void vectors(uint16_t reset) {
    put(0xFFFA, {static_cast<uint8_t>(reset), static_cast<uint8_t>(reset >> 8), static_cast<uint8_t>(reset),
                 static_cast<uint8_t>(reset >> 8), static_cast<uint8_t>(reset), static_cast<uint8_t>(reset >> 8)});
  }
  bool load() const {
    if (!cyc_cart_load_ines(bytes.data(), bytes.size())) return false;
    cyc_region = CycRegion{};
    cyc_zapper = CycZapper{};
    cyc_zapper.x = cyc_zapper.y = -1;
    cyc_machine_power_on(0);
    cyc_ppu_power_on();
    cyc_cpu = CycCpu{};
    cyc_cpu.s = 0xFD;
    cyc_cpu.i = 1;
    cyc_run.stop = cyc_run.frame_done = cyc_run.callback_due = 0;
    return true;
  }
};

// Everything a refused load or an isolated scope must leave as it was.
struct MachineCopy {
  CycCpu cpu;
  CycHw hw;
  CycExtraLines extra;
  CycRegion region;
  CycZapper zapper;
  std::unique_ptr<CycCart> cart = std::make_unique<CycCart>();
  std::vector<uint8_t> chr;
  CycPpu ppu;
  std::vector<uint16_t> picture;
  uint32_t frame;
  uint32_t loads;

  static MachineCopy take() {
    MachineCopy m;
    m.cpu = cyc_cpu;
    m.hw = cyc_hw;
    m.extra = cyc_extra;
    m.region = cyc_region;
    m.zapper = cyc_zapper;
    std::memcpy(m.cart.get(), &cyc_cart, sizeof(CycCart));
    uint64_t chr_len = uint64_t(cyc_cart.chr_banks) * 1024 + cyc_cart.chr_ram_size;
    if (cyc_cart.chr_data) m.chr.assign(cyc_cart.chr_data, cyc_cart.chr_data + chr_len);
    m.ppu = cyc_ppu;
    m.picture.assign(cyc_ppu_picture, cyc_ppu_picture + CYC_PPU_PIXELS);
    m.frame = state_link_frame();
    m.loads = cyc_state_load_count;
    return m;
  }
  // Names the first record that differs, or "" when all match.
  std::string diff(const MachineCopy& o) const {
    if (std::memcmp(&cpu, &o.cpu, sizeof cpu)) return "cpu";
    if (std::memcmp(&hw, &o.hw, sizeof hw)) return "hw";
    if (std::memcmp(&extra, &o.extra, sizeof extra)) return "extra lines";
    if (std::memcmp(&region, &o.region, sizeof region)) return "region";
    if (std::memcmp(&zapper, &o.zapper, sizeof zapper)) return "zapper";
    if (std::memcmp(cart.get(), o.cart.get(), sizeof(CycCart))) return "cart";
    if (chr != o.chr) return "chr";
    if (std::memcmp(&ppu, &o.ppu, sizeof ppu)) return "ppu";
    if (picture != o.picture) return "picture";
    if (frame != o.frame) return "frame";
    if (loads != o.loads) return "load count";
    return "";
  }
};
