// Test fixtures for the CPU: a flat 32 KB program "cartridge" the test owns, a
// clean machine, and a recording of every bus cycle through the trace observer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "core/apu.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/fast/native_interval.h"
#include "core/opcodes.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/trace.h"
#include "core/hooks.h"
#include "runtime/state/mod.h"

struct CycBusRecord {
  uint16_t address;
  uint8_t value;
  char kind;  // 'R', 'W', '-'
  uint8_t last;
  uint8_t halted = 0;  // a DMA cycle inserted before a CPU cycle
  uint8_t fetch = 0;   // the (halted) CPU cycle is an opcode fetch
  bool operator==(const CycBusRecord&) const = default;
};

// Stand-in for an NROM cartridge: the eight program windows point into `prg`
// (a copy owned by the test), mirrored when the image is 16 KB.
inline void cyc_test_map_prg(uint8_t* prg, uint32_t size) {
  cyc_cart.prg_data = prg;
  cyc_cart.prg_size = size;
  for (uint32_t i = 0; i < 8; i++) cyc_cart.prg_off[i] = (i * 0x1000u) % size;
  cyc_cart.board = 0;
  cyc_cart.m2_tick = 0;
  cyc_cart.is_fds = 0;
}

// Machine with cleared CPU, RAM and clock; the program image is all $EA (NOP).
class CycCpuTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> prg = std::vector<uint8_t>(0x8000, 0xEA);
  static inline std::vector<CycBusRecord>* recording = nullptr;
  std::vector<CycBusRecord> cycles;
  // Input changes made at the end of a recorded cycle (index from 0), so the
  // next cycle's NMI or IRQ sample sees them; -1 = never.
  static inline int nmi_rise_at = -1;
  static inline int irq_rise_at = -1;
  static inline int irq_fall_at = -1;

  static void observe(const CycTraceCycle* c, uint8_t) {
    recording->push_back(CycBusRecord{c->address, c->value, static_cast<char>(c->kind), c->last, c->halted,
                                      cyc_bus_opcode_fetch});
    const int index = static_cast<int>(recording->size()) - 1;
    if (index == nmi_rise_at) cyc_ppu.nmi_enable = cyc_ppu.vblank = 1;
    if (index == irq_rise_at) cyc_cart.irq_out = 1;  // a cartridge IRQ source held until released
    if (index == irq_fall_at) cyc_cart.irq_out = 0;
  }

  void SetUp() override {
    cyc_region = CycRegion{};
    cyc_extra = CycExtraLines{};
    cyc_ppu_power_on();
    cyc_apu_power_on();
    cyc_cart.irq_out = 0;
    cyc_isolated = CycIsolatedCall{};
    cyc_read_hook = nullptr;
    cyc_return_hook = nullptr;
    cyc_mod_set_read_patches(nullptr, 0);
    cyc_exec_flags = CycExecFlags{};
    std::memset(cyc_bus_store_watch, 0, sizeof cyc_bus_store_watch);
    cyc_test_map_prg(prg.data(), static_cast<uint32_t>(prg.size()));
    cyc_bus_power_on(0);
    cyc_cpu = CycCpu{};
    cyc_cpu.s = 0xFD;
    cyc_cpu.i = 1;
    cyc_cpu.pc = 0x8000;
    nmi_rise_at = irq_rise_at = irq_fall_at = -1;
  }
  void TearDown() override {
    cyc_trace_on = 0;
    cyc_trace_observer = nullptr;
    recording = nullptr;
    cyc_bus_store_watch_cb = cyc_bus_default_watch;
    cyc_cart.irq_out = 0;
    cyc_mod_set_read_patches(nullptr, 0);
  }

  // Places bytes at a CPU address ($0000-$07FF RAM or $8000-$FFFF program).
  void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) {
      if (address < 0x2000) cyc_hw.ram[address & 0x7FF] = b;
      else prg[address & 0x7FFF] = b;
      address++;
    }
  }
  void set_vector(uint16_t vector, uint16_t target) { poke(vector, {uint8_t(target), uint8_t(target >> 8)}); }

  void record() {
    cycles.clear();
    recording = &cycles;
    cyc_trace_observer = observe;
    cyc_trace_on = 1;
  }
  // Runs one instruction and returns the cycles it made as text: "R8000" for a
  // read, "W01FD=80" for a write, "-" for an idle cycle, blank separated.
  std::string step() {
    record();
    cyc_cpu_step();
    return text(cycles);
  }
  static std::string text(const std::vector<CycBusRecord>& list) {
    std::string out;
    char buf[16];
    for (const CycBusRecord& r : list) {
      if (r.kind == '-') std::snprintf(buf, sizeof buf, "-");
      else if (r.kind == 'W') std::snprintf(buf, sizeof buf, "W%04X=%02X", r.address, r.value);
      else std::snprintf(buf, sizeof buf, "R%04X", r.address);
      if (!out.empty()) out += ' ';
      out += buf;
    }
    return out;
  }
  uint16_t stacked_word(uint8_t at) { return uint16_t(cyc_hw.ram[0x100 | uint8_t(at + 1)] << 8 | cyc_hw.ram[0x100 | at]); }
};
