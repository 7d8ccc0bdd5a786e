// Native intervals: stretches of CPU cycles that touch only internal RAM and
// compiled program bytes run without the bus bracket; the batch is applied to
// the picture and audio units in one step before anything can observe it.
#pragma once
#include <cstdint>

#include "core/bus.h"

struct CycLastAccess {
  uint16_t addr;
  uint8_t value;
  uint8_t kind;    // 1 read, 2 write, 3 opcode fetch
  uint8_t driven;  // what data_driven would be after it
};

// Not saved; power-on clears it, a save-state load clears enabled and budget.
struct CycNativeInterval {
  uint64_t spans;   // flushes that applied a non-empty batch
  uint64_t cycles;  // CPU cycles applied by those flushes
  uint64_t masked_grants;  // re-arms that granted a batch while the I flag masked a raised IRQ line
  uint8_t* ram;     // internal RAM of the bus record while batching is on
  int32_t budget;   // cycles that may still be batched before the next check
  int32_t batched;  // cycles batched since the last flush
  CycLastAccess last;
  uint8_t enabled;  // batching allowed for the current native run
};

extern CycNativeInterval cyc_native_interval;

void cyc_bus_update_native_interval();
int cyc_bus_native_interval_budget();
void cyc_bus_flush_native_interval();
void cyc_bus_end_native_interval();
bool cyc_bus_rearm_native_interval();
void cyc_bus_catch_up(uint32_t n);
// Power-on: disabled, no budget, counters 0.
void cyc_native_interval_power_on();

// Claims one batched cycle of the open interval (the caller has checked that
// batching is enabled): one budget test per cycle; the re-arm (flush, new
// budget) runs only when the budget is spent. False sends the caller to the
// exact cycle.
[[gnu::always_inline]] inline bool cyc_native_interval_claim() {
  CycNativeInterval& ni = cyc_native_interval;
  if (ni.budget == 0 && !cyc_bus_rearm_native_interval()) return false;
  ni.budget--;
  ni.batched++;
  return true;
}

// A batched internal-RAM store (the caller has claimed its cycle), left as the
// batch's last access.
inline void cyc_native_interval_store(uint16_t address, uint8_t value) {
  CycNativeInterval& ni = cyc_native_interval;
  ni.ram[address & 0x7FF] = value;
  ni.last.addr = address;
  ni.last.value = value;
  ni.last.kind = 2;
}

// CPU cycles since power-on, the open batch included.
inline uint64_t cyc_machine_cycles() {
  return cyc_hw.cycles + static_cast<uint64_t>(cyc_native_interval.batched);
}

// The hot check of every internal-RAM cycle; the flush itself is out of line.
inline void cyc_native_interval_flush_pending() {
  if (cyc_native_interval.batched != 0 || cyc_native_interval.budget != 0) cyc_bus_flush_native_interval();
}
