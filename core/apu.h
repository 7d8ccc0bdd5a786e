// 2A03 audio unit: five channels, frame counter, $4000-$4017, the status
// register, and (inside the same record) the controller ports and DMA unit.
//
// Who drives whom: the bus calls apu_cycle once per CPU cycle (master tick 0),
// apu_update_irq_line at the IRQ sample, apu_write_register / apu_read_status /
// apu_pad_read from its decoder and the apu_dma_* functions from its halt loop.
// The sound-producing parts run only while the audio output is on; everything
// the CPU can observe is stepped either way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cart/board.h"
#include "cart/cart.h"
#include "core/bus.h"
#include "core/dma.h"
#include "core/pads.h"

// One length counter (pulse 1, pulse 2, triangle, noise).
struct CycApuLength {
  uint8_t count;
  uint8_t halt;          // follows the channel's halt bit one tick late
  uint8_t reload;        // a length load is pending
  uint8_t reload_value;
  uint8_t enabled;       // $4015 bit
};
static_assert(sizeof(CycApuLength) == 5, "length record is 5 bytes");

struct CycApuPulse {
  uint16_t period;  // 11-bit timer period
  uint16_t timer;
  uint8_t step;     // duty step 0..7
  uint8_t env_start;
  uint8_t env_divider;
  uint8_t env_decay;  // 0..15
  uint8_t sweep_divider;
  uint8_t sweep_reload;
};
static_assert(sizeof(CycApuPulse) == 10, "pulse record is 10 bytes");

struct CycApuTriangle {
  uint16_t period;
  uint16_t timer;
  uint8_t step;     // 0..31
  uint8_t linear;
  uint8_t linear_reload;
  uint8_t output;   // 0..15
};
static_assert(sizeof(CycApuTriangle) == 8, "triangle record is 8 bytes");

struct CycApuNoise {
  uint16_t period;  // in CPU cycles, from the noise table
  uint16_t timer;
  uint16_t shift;   // 15-bit shift register
  uint8_t env_start;
  uint8_t env_divider;
  uint8_t env_decay;
  uint8_t pad;      // last byte of the record, zero
};
static_assert(sizeof(CycApuNoise) == 10, "noise record is 10 bytes");

// Saved raw as the "APU " section (132 bytes, little-endian). The first 94
// bytes hold the named fields that the digest and the "apu." dump cover.
struct CycApu {
  uint8_t put;              // 1 on a put cycle, 0 on a get cycle
  uint8_t five_step;        // $4017 bit 7
  uint8_t irq_inhibit;      // $4017 bit 6
  int8_t reset_delay;       // ticks until the frame counter restarts; -1 none
  uint16_t counter;         // frame counter in CPU cycles
  uint8_t quarter;          // quarter-frame clock pending
  uint8_t half;             // half-frame clock pending
  uint8_t frame_irq;        // $4015 bit 6
  uint8_t frame_irq_clear;  // a $4015 read asked to clear frame_irq
  uint8_t frame_irq_out;    // frame counter's share of the IRQ line
  CycApuLength len[4];      // pulse 1, pulse 2, triangle, noise
  uint8_t reg[16];          // last values written to $4000-$400F
  uint8_t dmc_irq_enable;
  uint8_t dmc_loop;
  uint8_t dmc_irq;          // $4015 bit 7
  uint16_t dmc_rate;
  uint16_t dmc_timer;       // counts down by 2 on get cycles
  uint8_t dmc_level;        // 0..127
  uint8_t pad55;
  uint16_t dmc_sample_addr;
  uint16_t dmc_sample_len;
  uint16_t dmc_bytes;
  uint16_t dmc_addr;
  uint8_t dmc_buffer;
  uint8_t dmc_bits;         // 8..1
  uint8_t dmc_silent;       // memory reader idle for lack of bytes
  uint8_t dmc_have_buffer;
  uint8_t dmc_shifter;
  uint8_t dmc_out_silent;
  uint8_t dmc_playing;
  uint8_t dmc_enable;       // $4015 bit 4 as last written
  uint8_t dmc_enable_delay;
  uint8_t dmc_start_delay;
  // DMA unit (core/dma.cpp).
  uint8_t dmc_dma_cooldown;
  uint8_t implicit_abort;
  uint8_t implicit_abort_armed;
  uint8_t dmc_dma;
  uint8_t dmc_dma_halt;
  uint8_t oam_dma;
  uint8_t oam_dma_first;
  uint8_t oam_dma_halt;
  uint8_t oam_dma_aligned;
  uint8_t oam_dma_page;
  uint8_t oam_dma_index;
  uint8_t oam_dma_value;
  CycPads pads;             // controller ports (core/pads.cpp)
  // Channel units: not named, not digested; stepped only while output is on.
  CycApuPulse pulse[2];
  CycApuTriangle tri;
  CycApuNoise noise;
};
static_assert(sizeof(CycApu) == 132, "APU section is 132 bytes");
static_assert(offsetof(CycApu, counter) == 4 && offsetof(CycApu, frame_irq_out) == 10 && offsetof(CycApu, len) == 11 &&
                  offsetof(CycApu, reg) == 31 && offsetof(CycApu, dmc_irq_enable) == 47 &&
                  offsetof(CycApu, dmc_rate) == 50 && offsetof(CycApu, dmc_level) == 54 &&
                  offsetof(CycApu, dmc_sample_addr) == 56 && offsetof(CycApu, dmc_addr) == 62 &&
                  offsetof(CycApu, dmc_buffer) == 64 && offsetof(CycApu, dmc_start_delay) == 73 &&
                  offsetof(CycApu, dmc_dma_cooldown) == 74 && offsetof(CycApu, oam_dma_value) == 85 &&
                  offsetof(CycApu, pads) == 86 && offsetof(CycApu, pulse) == 94 && offsetof(CycApu, tri) == 114 &&
                  offsetof(CycApu, noise) == 122,
              "APU section layout");

extern CycApu cyc_apu;

// Not saved: mix bookkeeping, mute mask and bulk-advance counters.
struct CycApuMix {
  uint8_t dirty;           // channel outputs changed: mix again
  uint8_t last_dmc_level;  // DMC level of the last mix
  uint8_t mute_mask;       // bit 0 pulse 1 .. bit 4 DMC
  double cache;            // last mixed value
  uint64_t event_spans;    // apu_event_spans counters (bulk advance)
  uint64_t event_span_cycles;
};
extern CycApuMix cyc_apu_mix;

// Lazy stepping (not saved; power-on and every sync clear it). The bus hands
// the unit its CPU cycles through apu_cycle; while nothing the rest of the
// machine can see without asking the unit would change (the IRQ flags and the
// DMA requests), the cycles are only counted and caught up in one go at the
// next sync: an access to $4000-$4017, the predicted frame-counter interrupt
// or DMC timer event, a save, digest or dump, and the frame end.
struct CycApuLazy {
  uint32_t lag;   // CPU cycles owed to the unit
  uint32_t room;  // further cycles that may still be owed
  uint64_t syncs;       // catch-ups that ran owed cycles
  uint64_t lag_cycles;  // cycles those catch-ups ran
  uint64_t quiet_spans;       // sound-off spans of the bulk advance
  uint64_t quiet_span_cycles;
};
extern CycApuLazy cyc_apu_lazy;

// Bus seams.
void apu_tick();
void apu_run_cycles(uint32_t n);
// n batched CPU cycles: owed while they fit the room (as apu_cycle owes one),
// otherwise run with the owed ones now.
void apu_owe_cycles(uint32_t n);
// One CPU cycle of the unit as the bus clocks it: owed when there is room,
// otherwise caught up and run exactly.
void apu_cycle_exact();
inline void apu_cycle() {
  CycApuLazy& z = cyc_apu_lazy;
  if (z.room) {
    z.room--;
    z.lag++;
    return;
  }
  apu_cycle_exact();
}
// Runs the owed cycles: the record is then exact.
void apu_sync_slow();
inline void apu_sync() {
  if (cyc_apu_lazy.lag | cyc_apu_lazy.room) apu_sync_slow();
}
bool apu_is_quiet();
// CPU cycles from here in which the unit can neither raise its interrupt nor
// ask for a DMA (UINT32_MAX: none can ever come without a register access).
// `masked` (the CPU's I flag set): the interrupt flags may be up already, as
// long as they hold still.
uint32_t apu_quiet_cycles(bool masked);
uint8_t apu_read_status();
void apu_write_register(uint16_t address, uint8_t value);
void apu_channel_outputs(uint8_t out[5]);

// Machine seams.
void cyc_apu_power_on();
void* cyc_apu_state_block(uint64_t* size);
uint64_t cyc_apu_hash(uint64_t h);
void cyc_apu_dump_state(FILE* f);
void cyc_apu_set_mute_mask(uint8_t mask);

// Checks a candidate "APU " record before it replaces the live one: refuses
// values no running machine can hold where they would index tables or stall
// a unit (levels, steps, envelopes, counters). Returns false with a reason.
bool cyc_apu_state_check(const void* data, uint64_t size, char* err, size_t err_size);

// Accessors for tests and tools.
bool cyc_apu_irq_pending();
uint16_t cyc_apu_noise_shift();
void cyc_apu_set_dmc_timer(uint16_t timer);
void cyc_apu_set_noise_timer(uint16_t shift, uint16_t timer);
struct CycApuDmcStatus {
  uint16_t dmc_addr, dmc_bytes, dmc_timer;
  uint8_t dmc_buffer, dmc_have_buffer, dmc_shifter, dmc_bits, dmc_out_silent, dmc_playing, dmc_enable, dmc_dma;
};
void cyc_apu_dmc_status(CycApuDmcStatus* out);

// The two per-cycle questions of the bus, inline because they are asked on
// every CPU cycle and are almost always answered at the first test.

// The IRQ sample (master tick 7 NTSC, 9 PAL): the line takes the frame and DMC
// interrupts and the board's; a frame interrupt raised between samples then
// reaches the line at the following sample.
inline void apu_update_irq_line() {
  CycApu& a = cyc_apu;
  cyc_hw.irq_line = (a.frame_irq_out || a.dmc_irq || cyc_cart_irq_line()) ? 1 : 0;
  if (a.frame_irq && !a.irq_inhibit) a.frame_irq_out = 1;
}

// Does a DMA take the current CPU cycle (only read cycles can be halted)?
inline bool apu_dma_pending() {
  const CycApu& a = cyc_apu;
  if (!(a.oam_dma | a.dmc_dma) || !cyc_hw.cpu_reading) return false;
  return a.oam_dma || a.dmc_playing || a.implicit_abort;
}
