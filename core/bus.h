// Bus cycle and master clock: every CPU cycle of the machine passes through here.
#pragma once
#include <cstddef>
#include <cstdint>

// Saved raw as the "HW  " section (2072 bytes, little-endian).
struct CycHw {
  uint8_t tick;   // next master tick to run in the current CPU cycle
  uint8_t align;  // CPU/picture-unit clock alignment 0..3
  uint8_t reserved0[6];
  uint64_t cycles;  // CPU cycles since power-on (DMA halts included)
  uint16_t cpu_addr;
  uint8_t cpu_reading;   // 1 for a read or opcode fetch
  uint8_t data_bus;      // external data bus (open-bus value)
  uint8_t internal_bus;  // CPU-internal data bus
  uint8_t data_driven;   // last read was driven by a device
  uint8_t irq_line;      // IRQ input at the last sample
  uint8_t ram[2048];
  uint8_t reserved1;
};
static_assert(sizeof(CycHw) == 2072, "HW section is 2072 bytes");
static_assert(offsetof(CycHw, cycles) == 8 && offsetof(CycHw, cpu_addr) == 16 && offsetof(CycHw, irq_line) == 22 &&
              offsetof(CycHw, ram) == 23 && offsetof(CycHw, reserved1) == 2071, "HW section layout");

extern CycHw cyc_hw;

enum CycBusKind { CYC_BUS_IDLE = 0, CYC_BUS_READ = 1, CYC_BUS_WRITE = 2, CYC_BUS_FETCH = 3 };

void cyc_bus_begin_cycle(uint16_t address, int kind);
// Whole exact cycles of the CPU: begin, the poll the flags ask for (CYC_POLL,
// CYC_POLL_RAISE; CYC_POLL_LAST marks the instruction's last cycle), access, end.
// The fetch traces the instruction when tracing is on.
uint8_t cyc_bus_read_cycle(uint16_t address, uint8_t flags);
uint8_t cyc_bus_fetch_cycle(uint16_t address);
void cyc_bus_write_cycle(uint16_t address, uint8_t value, uint8_t flags);
uint8_t cyc_bus_read(uint16_t address);
void cyc_bus_write(uint16_t address, uint8_t value);
void cyc_bus_end_cycle(int last);
uint8_t cyc_bus_read_program_byte(uint16_t address, uint8_t compiled_value);
bool cyc_bus_irq_line();
uint32_t cyc_bus_prg_bank_at(uint16_t address);
uint32_t cyc_bus_prg_bank8_at(uint16_t address);
uint8_t cyc_bus_read_decode(uint16_t address);
void cyc_bus_write_no_cycle(uint16_t address, uint8_t value);
void cyc_bus_advance_ticks(int n);
// Ticks `tick`..last of the open cycle, then its end (cycle count, tick 0 of
// the next), as the bracket would run them around an access; leaves tick at 1.
void cyc_bus_finish_open_cycle();
uint8_t cyc_bus_latch_program_byte(uint16_t address, uint8_t value);
void cyc_bus_default_watch(uint32_t index, uint8_t value);

// The tick schedule as data: the work bits of tick t for an NTSC alignment or
// a PAL phase (bit 0 M2, 1 NMI sample, 2 IRQ sample, 3 first dot half, 4 second
// half, 5 audio cycle, 6 second half after the audio cycle, 7 disk drive).
uint8_t cyc_bus_tick_work(int pal, uint32_t position, uint32_t t);
enum : uint8_t {
  CYC_TICK_M2 = 1, CYC_TICK_NMI = 2, CYC_TICK_IRQ = 4, CYC_TICK_FIRST_HALF = 8, CYC_TICK_SECOND_HALF = 16,
  CYC_TICK_APU = 32, CYC_TICK_SECOND_HALF_LATE = 64, CYC_TICK_DRIVE = 128,
};

// Power-on part of the clock: clears the record, sets alignment and runs the
// partial tick 0 (called by the machine's power-on).
void cyc_bus_power_on(uint32_t align);

// The alignment a run starts at unless told otherwise: the one at which every
// public timing test passes together, as on the consoles they were verified on.
constexpr uint32_t CYC_ALIGN_DEFAULT = 1;

// Store watch: 0x8800 flags (0..0x7FF internal RAM, 0x800.. for $6000-$DFFF).
using CycStoreWatch = void (*)(uint32_t index, uint8_t value);
extern uint8_t cyc_bus_store_watch[0x8800];
extern CycStoreWatch cyc_bus_store_watch_cb;

// Opcode-fetch flag of the current cycle (not saved): 1 when its kind is 3.
extern uint8_t cyc_bus_opcode_fetch;
