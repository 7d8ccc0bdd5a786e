// Bus cycle and master clock.
//
// Who drives whom: the CPU (interpreter, interrupt sequence or native code)
// brackets every cycle with cyc_bus_begin_cycle / cyc_bus_end_cycle; the bracket
// is the only place that advances the other chips. Tick 0 of a cycle runs in the
// end of the cycle before it; ticks 1.. run in the begin, before the access.
//
//   NTSC, 12 ticks a cycle, picture position p = (align + t) & 3
//     t0  board M2 tick (if wanted), picture step, audio cycle (unless extra lines)
//     t4  NMI sample, picture step
//     t7  IRQ sample, picture step
//     t11 picture step, disk drive tick (disk system)
//     other: picture step             p = 0 first dot half, p = 2 second half
//   PAL, 16 ticks a cycle, q = (phase + t) mod 5, phase + 1 after every begin
//     t0  M2 tick, first half if q = 0, audio cycle, second half if q = 2
//     t6  NMI sample, picture step;  t9 IRQ sample, picture step
//     t15 picture step, disk drive tick
//
// CPU address map decoded here:
//   $0000-$1FFF internal RAM (2 KB mirrored)   $2000-$3FFF picture unit registers
//   $4000-$4017 audio and I/O registers         $4018-$401F unused (open bus)
//   $4020-$7FFF board (work RAM, expansion)    $8000-$FFFF eight 4 KB program windows
#include "core/bus.h"
#include "core/bus_clock.h"

#include <cstring>
#include <utility>

#include "cart/board.h"
#include "cart/cart.h"
#include "core/apu.h"
#include "core/cpu.h"
#include "core/fast/switch.h"
#include "core/machine.h"
#include "core/fast/native_interval.h"
#include "core/ppu.h"
#include "core/run_control.h"
#include "core/trace.h"
#include "core/zapper.h"
#include "core/hooks.h"

CycHw cyc_hw;
uint8_t cyc_bus_store_watch[0x8800];
CycStoreWatch cyc_bus_store_watch_cb = cyc_bus_default_watch;
uint8_t cyc_bus_opcode_fetch;

void cyc_bus_default_watch(uint32_t, uint8_t) {}

// ---- master ticks ------------------------------------------------------------

// The work of every tick as data, one row per alignment (NTSC) or PAL phase;
// derived, not saved. run_work acts on the bits in the order of the tick tables.

struct TickSchedules {
  uint8_t ntsc[4][12];
  uint8_t pal[5][16];
};

static constexpr TickSchedules build_schedules() {
  TickSchedules s{};
  for (uint32_t align = 0; align < 4; align++) {
    for (uint32_t t = 0; t < 12; t++) {
      uint32_t p = (align + t) & 3;
      uint8_t w = p == 0 ? CYC_TICK_FIRST_HALF : p == 2 ? CYC_TICK_SECOND_HALF : 0;
      if (t == 0) w |= CYC_TICK_M2 | CYC_TICK_APU;
      if (t == 4) w |= CYC_TICK_NMI;
      if (t == 7) w |= CYC_TICK_IRQ;
      if (t == 11) w |= CYC_TICK_DRIVE;
      s.ntsc[align][t] = w;
    }
  }
  for (uint32_t phase = 0; phase < 5; phase++) {
    for (uint32_t t = 0; t < 16; t++) {
      uint32_t q = (phase + t) % 5;
      uint8_t w = q == 0 ? CYC_TICK_FIRST_HALF : 0;
      if (q == 2) w |= t == 0 ? CYC_TICK_SECOND_HALF_LATE : CYC_TICK_SECOND_HALF;
      if (t == 0) w |= CYC_TICK_M2 | CYC_TICK_APU;
      if (t == 6) w |= CYC_TICK_NMI;
      if (t == 9) w |= CYC_TICK_IRQ;
      if (t == 15) w |= CYC_TICK_DRIVE;
      s.pal[phase][t] = w;
    }
  }
  return s;
}

static constexpr TickSchedules schedules = build_schedules();

uint8_t cyc_bus_tick_work(int pal, uint32_t position, uint32_t t) {
  if (pal) return t < 16 ? schedules.pal[position % 5][t] : 0;
  return t < 12 ? schedules.ntsc[position & 3][t] : 0;
}

static inline void nmi_sample() { cyc_cpu_nmi_input(cyc_ppu_nmi_output()); }

static inline void run_work(uint8_t w) {
  if ((w & CYC_TICK_M2) && cyc_cart.m2_tick) cyc_board_m2_tick();
  if (w & CYC_TICK_NMI) nmi_sample();
  if (w & CYC_TICK_IRQ) apu_update_irq_line();
  if (w & CYC_TICK_FIRST_HALF) ppu_step_dot();
  if (w & CYC_TICK_SECOND_HALF) ppu_finish_dot();
  if ((w & CYC_TICK_APU) && !cyc_extra.active) apu_cycle();
  if (w & CYC_TICK_SECOND_HALF_LATE) ppu_finish_dot();
  if ((w & CYC_TICK_DRIVE) && cyc_cart.is_fds) cyc_board_drive_tick();
}

static inline void ntsc_tick(uint32_t t) { run_work(schedules.ntsc[cyc_hw.align & 3][t]); }

// NTSC tick 0, run by every cycle's end: the alignment picks one of four
// constant work sets, so no table lookup or bit test is left at run time.
static inline void ntsc_tick0() {
  switch (cyc_hw.align & 3) {
    case 0: run_work(schedules.ntsc[0][0]); break;
    case 1: run_work(schedules.ntsc[1][0]); break;
    case 2: run_work(schedules.ntsc[2][0]); break;
    default: run_work(schedules.ntsc[3][0]); break;
  }
}
static inline void pal_tick(uint32_t t) { run_work(schedules.pal[cyc_region.phase % 5][t]); }

// The common case, NTSC ticks 1..11 of one alignment, unrolled at compile time
// from the same schedule: straight-line calls instead of eleven table lookups.
template <uint32_t Align, uint32_t First, uint32_t... T>
static inline void ntsc_ticks_unrolled(std::integer_sequence<uint32_t, T...>) {
  (run_work(schedules.ntsc[Align][T + First]), ...);
}
template <uint32_t Align>
[[gnu::noinline]] static void ntsc_ticks_1_to_11() {
  ntsc_ticks_unrolled<Align, 1>(std::make_integer_sequence<uint32_t, 11>{});
}
// Ticks 0..6 of the next cycle, run inside a picture-unit register access.
template <uint32_t Align>
[[gnu::noinline]] static void ntsc_ticks_0_to_6() {
  ntsc_ticks_unrolled<Align, 0>(std::make_integer_sequence<uint32_t, 7>{});
}

static inline uint32_t ticks_per_cycle() { return cyc_region.pal ? 16u : 12u; }

static inline void run_tick(uint32_t t) {
  if (cyc_region.pal)
    pal_tick(t);
  else
    ntsc_tick(t);
}

// Ticks `tick`..last when the cycle does not start at tick 1 (a picture-unit
// register access ran some ahead) or the machine is PAL.
[[gnu::noinline]] static void run_rest_of_cycle_general() {
  if (!cyc_region.pal) {
    for (uint32_t t = cyc_hw.tick; t < 12; t++) ntsc_tick(t);
  } else {
    for (uint32_t t = cyc_hw.tick; t < 16; t++) pal_tick(t);
    cyc_region.phase = static_cast<uint8_t>((cyc_region.phase + 1) % 5);
  }
}

// Ticks `tick`..last of the open cycle (step 4 of the begin); leaves tick at 0.
// The tick-by-tick paths are out of line so that this stays small enough to
// inline into every cycle.
static inline void run_rest_of_cycle() {
  if (cyc_hw.tick == 1 && !cyc_region.pal) [[likely]] {
    // Steady rendering: the picture unit runs ticks 1..11 (with both samples) in one call.
    if (ppu_run_cpu_cycle_fast(cyc_hw.align)) {
      if (cyc_cart.is_fds) [[unlikely]] cyc_board_drive_tick();
    } else {
      switch (cyc_hw.align & 3) {
        case 0: ntsc_ticks_1_to_11<0>(); break;
        case 1: ntsc_ticks_1_to_11<1>(); break;
        case 2: ntsc_ticks_1_to_11<2>(); break;
        default: ntsc_ticks_1_to_11<3>(); break;
      }
    }
  } else {
    run_rest_of_cycle_general();
  }
  cyc_hw.tick = 0;
}

// ---- the bracket -------------------------------------------------------------

// Whether the OAM DMA's next cycle opens a stretch that oam_dma_batch may run:
// a get cycle reading from internal RAM after at least one store, no DMC
// fetch that could cut in, in vertical blank (every store lands) on NTSC.
// While the halted CPU's address lies in $4000-$401F, every DMA read of
// $xx15-$xx17 also reaches the audio status and the controller ports, which
// the batch does not model.
static bool oam_dma_batch_possible() {
  const CycApu& a = cyc_apu;
  if (!a.oam_dma || a.oam_dma_first || !a.oam_dma_aligned || a.oam_dma_halt || a.oam_dma_index == 0 || a.put) return false;
  if ((cyc_hw.cpu_addr & 0xFFE0) == 0x4000) return false;
  if (cyc_hw.tick != 0 || cyc_region.pal || cyc_trace_on || cyc_isolated.active || cyc_extra.scanlines || cyc_extra.active)
    return false;
  if (a.oam_dma_page >= 0x20 || a.dmc_dma || a.dmc_bytes || a.implicit_abort || a.implicit_abort_armed ||
      a.dmc_start_delay || a.dmc_enable_delay)
    return false;
  const uint32_t cycles = 2u * (256u - a.oam_dma_index) - 1u;
  return cycles >= 8 && cyc_ppu_vblank_dots_left() >= 3u * cycles + 12u;
}

// Runs an OAM DMA's reads and stores from the one just read (tick 0 of its
// cycle done) up to the last store as a batch, as the native-interval batching
// runs CPU cycles: only OAM, the buses and the open-bus latch see them, and
// the latch's decay clock only counts the dots while it holds a non-zero byte.
// Leaves the last store and the ticks before it to the exact cycles.
static void oam_dma_batch() {
  CycApu& a = cyc_apu;
  CycHw& hw = cyc_hw;
  CycPpu& p = cyc_ppu;
  const uint32_t first = a.oam_dma_index;  // read in the cycle just entered
  const uint32_t whole = 2u * (256u - first) - 2u;  // through tick 0 of the cycle reading the last byte
  // The batch leaves the lines as they are: the budget the native batching
  // would grant here, the unit's own DMA aside.
  a.oam_dma = 0;
  const int budget = cyc_bus_native_interval_budget();
  a.oam_dma = 1;
  if (budget < static_cast<int>(whole) + 1) return;
  const uint8_t* src = &hw.ram[(a.oam_dma_page << 8) & 0x7FF];
  // Dots the latch holds each byte: the one stored before, the first 11 ticks
  // of this cycle; the stored ones, two cycles each, the last of them through
  // tick 0 of the batch's last cycle.
  const uint32_t a0 = (hw.align & 3) == 0;
  uint64_t held = (p.io_bus != 0) * (3u - a0);
  for (uint32_t i = first; i < 254; ++i) held += (src[i] != 0) * 6u;
  held += (src[254] != 0) * (3u + a0);
  p.io_bus = 0;  // the clock runs in closed form
  cyc_ppu_run_cycles(whole, hw.align);  // moves the clock on by whole
  apu_run_cycles(whole);
  cyc_cpu_nmi_input(cyc_ppu_nmi_output());
  apu_update_irq_line();
  cyc_run.dma_stall += static_cast<int32_t>(whole);
  for (uint32_t i = first; i < 255; ++i) {
    p.oam[p.oam_addr] = (p.oam_addr & 3) == 2 ? (src[i] & 0xE3) : src[i];
    p.oam_addr = static_cast<uint8_t>(p.oam_addr + 1);
  }
  p.io_bus = src[254];
  p.io_decay_clock += held;
  a.oam_dma_index = 255;
  a.oam_dma_value = src[255];
  hw.data_bus = hw.internal_bus = src[255];
  hw.data_driven = 1;
}

// The DMA unit's halt cycles ahead of the CPU's access, while it asks for them.
// Each is a whole cycle of its own. Rare, so kept out of the bracket's hot path.
[[gnu::noinline]] static void dma_halt_cycles() {
  do {
    const bool batch = !cyc_fast_paths_off && oam_dma_batch_possible();
    apu_dma_cycle();
    apu_dma_end_cycle();
    if (cyc_trace_on) cyc_trace_end_cycle(0, cyc_hw.data_bus);
    cyc_hw.cycles++;
    // A DMA access to a picture-unit register has already run the first ticks
    // of the next cycle; continue from there, as the end of a CPU cycle does.
    if (cyc_hw.tick < ticks_per_cycle()) {
      run_tick(cyc_hw.tick);
      cyc_hw.tick++;
    }
    cyc_run.dma_stall++;
    if (batch && cyc_hw.tick == 1) oam_dma_batch();
    run_rest_of_cycle();
  } while (apu_dma_pending());
}

// The bracket's two halves, expanded in place into the whole read, fetch and
// write cycles below so that an exact cycle is one call.
[[gnu::always_inline]] static inline void begin_cycle(uint16_t address, int kind) {
  cyc_native_interval_flush_pending();
  cyc_hw.cpu_addr = address;
  cyc_run.dma_stall = 0;
  cyc_hw.cpu_reading = static_cast<uint8_t>(kind & 1);  // kinds 1 (read) and 3 (fetch)
  cyc_bus_opcode_fetch = kind == CYC_BUS_FETCH ? 1 : 0;
  if (cyc_isolated.active) [[unlikely]] {
    // A mod's isolated call: the clock stands still, only the budget counts.
    if (++cyc_isolated.cycles > cyc_isolated.cycle_budget) cyc_run.stop = 1;
    return;
  }
  run_rest_of_cycle();
  // DMA halts the CPU on a read cycle (PAL: only on an opcode fetch); nothing
  // to ask while neither DMA is armed.
  if ((cyc_apu.oam_dma | cyc_apu.dmc_dma) != 0) [[unlikely]] {
    if ((!cyc_region.pal || cyc_bus_opcode_fetch) && apu_dma_pending()) dma_halt_cycles();
  }
}

[[gnu::always_inline]] static inline void end_cycle(int last) {
  if (cyc_isolated.active) [[unlikely]]
    return;
  if (cyc_apu.dmc_dma) [[unlikely]] apu_dma_end_cycle();  // it acts only on an armed DMC DMA
  if (cyc_trace_on) [[unlikely]] cyc_trace_end_cycle(static_cast<uint8_t>(last), cyc_hw.data_bus);
  cyc_hw.cycles++;
  if (cyc_hw.tick == 0 && !cyc_region.pal) [[likely]] {
    ntsc_tick0();
    cyc_hw.tick = 1;
  } else if (cyc_hw.tick < ticks_per_cycle()) {
    run_tick(cyc_hw.tick);
    cyc_hw.tick++;
  }
}

void cyc_bus_begin_cycle(uint16_t address, int kind) { begin_cycle(address, kind); }
void cyc_bus_advance_clock(uint32_t n) { cyc_hw.cycles += n; }
void cyc_bus_end_cycle(int last) { end_cycle(last); }

void cyc_bus_finish_open_cycle() {
  run_rest_of_cycle_general();
  cyc_hw.cycles++;  // tick 0 runs after the cycle count moves on, as in the end
  run_tick(0);
  cyc_hw.tick = 1;
}

void cyc_bus_advance_ticks(int n) {
  if (cyc_isolated.active) return;
  if (n == 7 && cyc_hw.tick == 0 && !cyc_region.pal) [[likely]] {  // reads of $2002, $2004, $2007; $2007 writes
    switch (cyc_hw.align & 3) {
      case 0: ntsc_ticks_0_to_6<0>(); break;
      case 1: ntsc_ticks_0_to_6<1>(); break;
      case 2: ntsc_ticks_0_to_6<2>(); break;
      default: ntsc_ticks_0_to_6<3>(); break;
    }
    cyc_hw.tick = 7;
    return;
  }
  if (cyc_region.pal && n == 7) n = 8;  // the same point of the cycle on the longer PAL clock
  uint32_t count = ticks_per_cycle();
  for (int k = 0; k < n && cyc_hw.tick < count; k++) {
    run_tick(cyc_hw.tick);
    cyc_hw.tick++;
  }
}

// ---- read decode ---------------------------------------------------------------

// ROM read patches of a mod; `slot` is the program window word of the address.
static uint8_t apply_read_patches(uint16_t address, uint32_t slot, uint8_t value) {
  uint32_t count = cyc_mod_patch_count();
  const bool rom_slot = (slot & (CYC_PRG_OPEN_BUS | CYC_PRG_WRAM)) == 0;
  const uint32_t rom_offset = slot + (address & 0xFFFu);
  for (uint32_t k = 0; k < count; k++) {
    const CycReadPatch& p = cyc_mod_patches[k];
    if (!p.by_rom_offset) {
      if (p.address == address) return p.replacement;
    } else if (rom_slot && rom_offset < cyc_cart.prg_size && rom_offset == p.rom_offset && value == p.compare) {
      return p.replacement;
    }
  }
  return value;
}

// Only MMC5 (its bank and PCM logic) and the disk system (its loader watch)
// listen to program reads; every other board skips the call.
static inline bool board_snoops_prg_reads() {
  return cyc_cart.board == CYC_BOARD_MMC5 || cyc_cart.board == CYC_BOARD_DISK;
}

// The live byte of a program window; sets data_driven unless the window is open bus.
static inline uint8_t prg_window_read(uint16_t address, uint32_t slot) {
  const uint32_t offset = slot | (address & 0xFFFu);
  // A ROM window inside the image: every opcode and operand fetch of ROM code.
  if ((slot & (CYC_PRG_OPEN_BUS | CYC_PRG_WRAM)) == 0 && offset < cyc_cart.prg_size) [[likely]] {
    cyc_hw.data_driven = 1;
    return cyc_cart.prg_data[offset];
  }
  if (slot & CYC_PRG_OPEN_BUS) return cyc_hw.data_bus;
  if (slot & CYC_PRG_WRAM) {
    cyc_hw.data_driven = 1;
    return cyc_cart.wram[offset & 0x1FFFFu];
  }
  // A window past the image (no cartridge, or a broken mapping) reads as open bus.
  cyc_hw.data_driven = 0;
  return cyc_hw.data_bus;
}

static inline uint8_t finish_read(uint16_t address) {
  cyc_hw.internal_bus = cyc_hw.data_bus;
  if (cyc_trace_on) cyc_trace_latch_access(address, cyc_hw.data_bus, false);
  return cyc_hw.data_bus;
}

static inline uint8_t read_decode(uint16_t address) {
  CycHw& hw = cyc_hw;
  hw.data_driven = 0;
  if (address >= 0x8000) {
    const uint32_t slot = cyc_cart.prg_off[(address >> 12) & 7];
    uint8_t value = prg_window_read(address, slot);
    hw.data_bus = value;
    if (board_snoops_prg_reads()) [[unlikely]] cyc_board_prg_read_snoop(address, value);
    if (cyc_mod_patches && cyc_mod_patch_count()) [[unlikely]]
      value = apply_read_patches(address, slot, value);
    hw.data_bus = value;
  } else if (address < 0x2000) {
    hw.data_bus = hw.ram[address & 0x7FF];
    hw.data_driven = 1;
  } else if (address < 0x4000) {
    hw.data_bus = ppu_read_register(address);
    hw.data_driven = 1;
    return finish_read(address);  // the picture unit's registers never reach the I/O block
  } else if (address >= 0x4020) {
    uint8_t value = hw.data_bus;
    if (cyc_board_read(address, &value)) {
      hw.data_bus = value;
      hw.data_driven = 1;
    }
  }
  // The I/O block answers by the CPU's own cycle address: a DMA read made while
  // the CPU is halted on $4015-$4017 reaches the register its low bits name.
  if ((hw.cpu_addr & 0xFFE0) == 0x4000) [[unlikely]] {
    switch (address & 0x1F) {
      case 0x15: {  // $4015 status: drives the CPU's internal bus only
        uint8_t value = apu_read_status();
        if (cyc_trace_on) cyc_trace_latch_access(address, value, false);
        return value;
      }
      case 0x16:  // $4016 / $4017 controller ports: low bits from the port, the rest open bus
      case 0x17: {
        int port = (address & 0x1F) - 0x16;
        uint8_t bits = apu_pad_read(port);
        if (cyc_zapper.port == port + 1) {
          bits = static_cast<uint8_t>((cyc_zapper.ppu_dots >= cyc_zapper.light_until ? 0x08 : 0) |
                                      (cyc_zapper.trigger ? 0x10 : 0));
        }
        uint8_t value = static_cast<uint8_t>((hw.data_bus & 0xE0) | bits);
        if (apu_oam_dma_active() && hw.data_driven) {
          // The DMA's memory byte wins the bus; the CPU's internal bus keeps its value.
          if (cyc_trace_on) cyc_trace_latch_access(address, hw.data_bus, false);
          return hw.data_bus;
        }
        hw.data_bus = value;
        break;
      }
      default:
        break;
    }
  }
  return finish_read(address);
}

uint8_t cyc_bus_read_decode(uint16_t address) { return read_decode(address); }
uint8_t cyc_bus_read(uint16_t address) { return read_decode(address); }

uint8_t cyc_bus_read_program_byte(uint16_t address, uint8_t compiled_value) {
  uint8_t value = compiled_value;
  uint32_t slot = cyc_cart.prg_off[(address >> 12) & 7];
  if (cyc_exec_flags.prg_live) [[unlikely]]
    value = prg_window_read(address, slot);
  if (board_snoops_prg_reads()) [[unlikely]] cyc_board_prg_read_snoop(address, value);
  if (cyc_mod_patches && cyc_mod_patch_count()) [[unlikely]]
    value = apply_read_patches(address, slot, value);
  cyc_hw.data_driven = 1;
  cyc_hw.internal_bus = cyc_hw.data_bus = value;
  if (cyc_trace_on) cyc_trace_latch_access(address, value, false);
  return value;
}

uint8_t cyc_bus_latch_program_byte(uint16_t address, uint8_t value) {
  cyc_hw.data_driven = 1;
  cyc_hw.internal_bus = cyc_hw.data_bus = value;
  if (cyc_trace_on) cyc_trace_latch_access(address, value, false);
  return value;
}

// ---- write decode --------------------------------------------------------------

void cyc_bus_write_no_cycle(uint16_t address, uint8_t value) {
  CycHw& hw = cyc_hw;
  if (cyc_trace_on) cyc_trace_latch_access(address, value, true);
  if (cyc_cart.board == CYC_BOARD_MMC5) [[unlikely]] {
    // MMC5 listens to the whole bus; above $401F it is the only device.
    cyc_board_write(address, value);
    if (address >= 0x4020) {
      hw.data_bus = hw.internal_bus = value;
      return;
    }
  }
  if (address < 0x2000) {
    uint32_t index = address & 0x7FF;
    if (cyc_bus_store_watch[index] && hw.ram[index] != value) [[unlikely]]
      cyc_bus_store_watch_cb(index, value);  // sees the old byte still in place
    hw.ram[index] = value;
  } else if (address < 0x4000) {
    ppu_write_register(address, value);
  } else if (address < 0x4018) {
    apu_write_register(address, value);
  } else if (address >= 0x4020) {
    if (cyc_cart.board != CYC_BOARD_MMC5) cyc_board_write(address, value);
  }
  hw.data_bus = hw.internal_bus = value;
}

void cyc_bus_write(uint16_t address, uint8_t value) {
  if (cyc_isolated.active && address > 0x1FFF) [[unlikely]] {
    bool work_ram = address >= 0x6000 && address <= 0x7FFF;
    bool disk_ram = cyc_cart.board == CYC_BOARD_DISK && address >= 0x6000 && address <= 0xDFFF;
    if (!work_ram && !disk_ram) cyc_isolated.device_stores++;
  }
  cyc_bus_write_no_cycle(address, value);
}

// ---- whole cycles ------------------------------------------------------------

// The CPU's exact cycles: bracket, poll (between the cycle's samples and its
// access) and access in one call.
uint8_t cyc_bus_read_cycle(uint16_t address, uint8_t flags) {
  begin_cycle(address, CYC_BUS_READ);
  if (flags & (CYC_POLL | CYC_POLL_RAISE)) cyc_cpu_poll(flags);
  const uint8_t value = read_decode(address);
  end_cycle((flags >> 2) & 1);
  return value;
}

uint8_t cyc_bus_fetch_cycle(uint16_t address) {
  begin_cycle(address, CYC_BUS_FETCH);
  if (cyc_trace_on) [[unlikely]] {
    const CycCpu& c = cyc_cpu;
    cyc_trace_instruction(address, c.a, c.x, c.y, c.s, cyc_cpu_status(0) & 0xCF);
  }
  const uint8_t value = read_decode(address);
  end_cycle(0);
  return value;
}

void cyc_bus_write_cycle(uint16_t address, uint8_t value, uint8_t flags) {
  begin_cycle(address, CYC_BUS_WRITE);
  if (flags & CYC_POLL) cyc_cpu_poll(CYC_POLL);
  cyc_bus_write(address, value);
  end_cycle((flags >> 2) & 1);
}

// ---- queries and power-on ----------------------------------------------------

bool cyc_bus_irq_line() { return cyc_hw.irq_line != 0; }
uint32_t cyc_bus_prg_bank_at(uint16_t address) { return cyc_cart.prg_off[(address >> 12) & 7] >> 12; }
uint32_t cyc_bus_prg_bank8_at(uint16_t address) { return cyc_cart.prg_off[(address >> 12) & 7] >> 13; }

void cyc_bus_power_on(uint32_t align) {
  std::memset(&cyc_hw, 0, sizeof cyc_hw);
  cyc_hw.align = static_cast<uint8_t>(align & 3);
  cyc_bus_opcode_fetch = 0;
  cyc_run.stop = 0;
  cyc_run.dma_stall = 0;
  cyc_native_interval_power_on();
  // A partial tick 0: the clock starts just after the first tick's M2 edge.
  uint32_t position = cyc_region.pal ? cyc_region.phase % 5 : cyc_hw.align;
  if (position == 2) ppu_finish_dot();
  if (!cyc_extra.active) apu_tick();
  cyc_hw.tick = 1;
}
