// In-memory machine snapshot for isolated mod calls: a direct copy of the
// machine records (no container, no checks), refilled at the start of every
// isolated scope and written back at its end. The lean form skips the unused
// part of the 128 KB work-RAM array.
#pragma once
#include <cstdint>

#include "cart/cart.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "core/ppu.h"
#include "core/zapper.h"

struct CycSnapshot {
  CycCpu cpu;
  CycHw hw;
  CycExtraLines extra_lines;
  CycZapper zapper;
  CycRegion region;
  CycCart* cart;
  uint8_t* chr_ram;
  uint8_t* apu;
  uint8_t* fds_store;
  uint8_t* fds_hle;
  uint8_t* vrc7_core;
  uint8_t* view_states;
  uint64_t chr_ram_size;
  uint64_t apu_size;
  uint64_t fds_store_size;
  uint64_t fds_hle_size;
  uint64_t vrc7_core_size;
  uint64_t view_states_size;
  uint64_t wram_saved;  // 131072: whole record copied; else work-RAM bytes copied
  CycPpu ppu;
  uint64_t view_counters[7];
  uint8_t view_invalidated;
  uint8_t stop, callback_due, frame_done;
  int32_t dma_stall;
};

CycSnapshot* cyc_snapshot_alloc();
void cyc_snapshot_free(CycSnapshot* snapshot);
void machine_checkpoint_capture(CycSnapshot* snapshot, bool lean);
void cyc_snapshot_capture(CycSnapshot* snapshot);
void cyc_snapshot_capture_lean(CycSnapshot* snapshot);
void cyc_snapshot_restore(const CycSnapshot* snapshot);
uint8_t* cyc_snapshot_cpu_ram(CycSnapshot* snapshot);
uint8_t* cyc_snapshot_wram(CycSnapshot* snapshot, uint64_t* length);
