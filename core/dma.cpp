// OAM and DMC DMA. Both engines halt the CPU only on a read cycle and follow
// the 2A03's get/put parity: reads on get cycles, OAM writes on put cycles,
// with halt and alignment cycles in between. Resulting costs: an OAM DMA takes
// 513 cycles from a put cycle, 514 from a get cycle; a lone DMC fetch 3 or 4;
// a DMC fetch inside an OAM DMA adds 2.
#include "core/dma.h"

#include "core/apu.h"
#include "core/bus.h"
#include "core/machine.h"
#include "core/trace.h"

namespace {

// Parity of the DMA cycle: what this cycle's audio tick will see. While extra
// scanlines run the audio unit is not ticked, so the cycle counter decides.
inline uint8_t dma_put() { return cyc_extra.active ? static_cast<uint8_t>(cyc_hw.cycles & 1) : cyc_apu.put; }

// Halt and alignment cycles repeat the halted CPU's read.
void dummy_read() {
  if (cyc_trace_on) cyc_trace_mark_halt(1);
  cyc_bus_read_decode(cyc_hw.cpu_addr);
}

}  // namespace

bool apu_oam_dma_active() { return cyc_apu.oam_dma != 0; }

void apu_dma_cycle() {
  CycApu& a = cyc_apu;
  const uint8_t put = dma_put();
  if (cyc_trace_on) cyc_trace_mark_halt(0);
  if (a.oam_dma) {
    if (a.oam_dma_first) {
      a.oam_dma_first = 0;
      if (!put) a.oam_dma_halt = 1;
    }
    if (put) {
      if (a.oam_dma_halt || !a.oam_dma_aligned) {
        dummy_read();
      } else {
        cyc_bus_write_no_cycle(0x2004, a.oam_dma_value);
        if (++a.oam_dma_index == 0) {
          a.oam_dma = 0;
          a.oam_dma_aligned = 0;
        }
      }
    } else {
      // A DMC fetch takes the get cycle of an OAM read once its halt is paid.
      if (a.dmc_dma && !a.dmc_dma_halt) {
        apu_dmc_fetch();
      } else if (a.oam_dma_halt) {
        dummy_read();
      } else {
        a.oam_dma_value = cyc_bus_read_decode(static_cast<uint16_t>(a.oam_dma_page << 8 | a.oam_dma_index));
        a.oam_dma_aligned = 1;
      }
      a.dmc_dma_halt = 0;
      a.oam_dma_halt = 0;
    }
    return;
  }
  if (put) {
    dummy_read();
  } else {
    if (!a.dmc_dma_halt) apu_dmc_fetch();
    else dummy_read();
    a.dmc_dma_halt = 0;
    a.oam_dma_halt = 0;
  }
}

void apu_dma_end_cycle() {
  CycApu& a = cyc_apu;
  if (a.dmc_dma && a.implicit_abort) a.implicit_abort = 0;
}

void apu_dmc_fetch() {
  CycApu& a = cyc_apu;
  a.dmc_buffer = cyc_bus_read_decode(a.dmc_addr);
  a.dmc_have_buffer = 1;
  a.dmc_addr = a.dmc_addr == 0xFFFF ? 0x8000 : static_cast<uint16_t>(a.dmc_addr + 1);
  if (a.dmc_bytes) a.dmc_bytes--;
  if (a.dmc_bytes == 0) {
    if (a.dmc_loop) {
      a.dmc_addr = a.dmc_sample_addr;
      a.dmc_bytes = a.dmc_sample_len;
    } else {
      a.dmc_playing = 0;
      if (a.dmc_irq_enable) a.dmc_irq = 1;
    }
  }
  a.dmc_dma = 0;
  a.oam_dma_aligned = 0;  // an interrupted OAM DMA realigns before its next write
  a.dmc_dma_cooldown = 2;
}
