// Cartridge record: the loaded program and character data, the decoded bank
// windows the CPU bus and the picture unit read through, the work RAM and the
// registers of every supported board. Save states copy the record raw as the
// "CART" section, so its byte layout is a file format (pinned below).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// Program window entry flags (prg_off): bit 30 open bus (tested first), bit 31 work RAM
// with the RAM offset in the low 17 bits; neither set: a program ROM byte offset.
enum : uint32_t { CYC_PRG_OPEN_BUS = 1u << 30, CYC_PRG_WRAM = 1u << 31 };

// Parsed iNES / NES 2.0 header (48 bytes, copied into the record).
struct CycRomHeader {
  uint32_t prg_rom_size;
  uint32_t chr_rom_size;   // 0: the board uses CHR-RAM
  uint32_t prg_ram_size;   // volatile PRG-RAM
  uint32_t prg_nvram_size; // battery-backed PRG-RAM or EEPROM
  uint32_t chr_ram_size;
  uint32_t chr_nvram_size;
  uint16_t mapper;
  uint8_t submapper;
  uint8_t nes2;         // 1 = NES 2.0 header
  uint8_t four_screen;  // flags 6 bit 3
  uint8_t vertical;     // flags 6 bit 0 (1 = vertical mirroring)
  uint8_t battery;      // flags 6 bit 1
  uint8_t trainer;      // flags 6 bit 2
  uint8_t timing;       // NES 2.0 byte 12 & 3
  uint8_t console_type; // flags 7 & 3
  uint8_t reserved0[6];
  uint32_t prg_offset;  // file offset of the PRG data: 16, or 528 behind a trainer
  uint8_t reserved1[4];
};
static_assert(sizeof(CycRomHeader) == 48, "ROM header record is 48 bytes");
static_assert(offsetof(CycRomHeader, mapper) == 24 && offsetof(CycRomHeader, submapper) == 26 &&
                  offsetof(CycRomHeader, console_type) == 33 && offsetof(CycRomHeader, prg_offset) == 40,
              "ROM header layout");

// Serial I2C EEPROM of the Bandai boards (288 bytes, part of "CART").
struct CycEeprom {
  uint8_t data[256];
  uint16_t size;       // 256 (24C02), 128 (X24C01) or 0 (no chip)
  uint8_t scl;         // clock level at the previous step
  uint8_t sda;         // data level at the previous step
  uint8_t sda_low;     // the chip pulls the data line low
  uint8_t state;       // 0 idle, 1 control, 2 word address, 3 write, 4 ack, 5 read, 6 master ack
  uint8_t next_state;
  uint8_t bit_count;
  uint8_t shift;
  uint8_t address;
  uint8_t page_buf[4];
  uint8_t page_mask;
  uint8_t page_base;
  uint8_t ack_phase;
  uint8_t reserved[7];
  uint64_t busy_until; // CPU cycle at which the internal write cycle ends (0 = idle)
};
static_assert(sizeof(CycEeprom) == 288, "EEPROM record is 288 bytes");
static_assert(offsetof(CycEeprom, size) == 256 && offsetof(CycEeprom, page_buf) == 266 &&
                  offsetof(CycEeprom, ack_phase) == 272 && offsetof(CycEeprom, busy_until) == 280,
              "EEPROM record layout");

// MMC5 pulse channel of the expansion sound (12 bytes).
struct CycMmc5Pulse {
  uint8_t control;     // $5000/$5004
  uint8_t reserved0;
  uint8_t timer_low;   // $5002/$5006
  uint8_t timer_high;  // $5003/$5007 (bits 0-2)
  uint8_t length;      // length counter
  uint8_t seq;
  uint8_t env_volume;
  uint8_t env_divider;
  uint8_t env_start;
  uint8_t reserved1;
  uint16_t timer;
};
static_assert(sizeof(CycMmc5Pulse) == 12, "MMC5 pulse record is 12 bytes");

// MMC5 block (112 bytes): the CPU-side registers, the picture side's fetch
// tracker and the sound fields, in the byte order of the "CART" section.
struct CycMmc5 {
  uint8_t mmc5_ram_bank;        // $5113
  uint8_t mmc5_prg[4];          // $5114-$5117 (bit 7: ROM)
  uint8_t reserved0;
  uint16_t chr_regs[12];        // $5120-$512B in 1 KB units as stored
  uint8_t mmc5_prg_mode;        // $5100 & 3
  uint8_t chr_mode;             // $5101 & 3
  uint8_t mmc5_ram_protect[2];  // $5102 & 3, $5103 & 3
  uint8_t exram_mode;           // $5104 & 3
  uint8_t nt_mapping;           // $5105: two bits per quadrant
  uint8_t fill_tile;            // $5106
  uint8_t fill_attr;            // $5107 & 3
  uint8_t chr_upper;            // $5130 & 3
  uint8_t chr_last_set;         // the last CHR register written was $5128-$512B
  uint8_t ppuctrl;              // last CPU write to $2000
  uint8_t ppumask;              // last CPU write to $2001
  uint8_t split_ctrl;           // $5200
  uint8_t split_scroll;         // $5201
  uint8_t split_bank;           // $5202
  uint8_t y;                    // vertical position inside the split area
  uint8_t split_tile;           // ExRAM byte at nt
  uint8_t split;                // the current tile lies in the split region
  uint8_t mul_a;                // $5205
  uint8_t mul_b;                // $5206
  uint8_t irq_compare;          // $5203
  uint8_t scanline_irq_enable;  // $5204 bit 7
  uint8_t scanline_irq_pending;
  uint8_t frame;                // in-frame flag
  uint8_t line;                 // line counter within the frame
  uint8_t fetch_seen;           // the current read strobe has been tracked
  uint8_t mmc5_idle_ticks;      // M2 ticks without a picture-unit read
  uint8_t repeats;              // consecutive reads of one nametable address
  uint8_t fetch;                // reads counted within the line
  uint8_t ext_attr;             // ExRAM byte of the tile being fetched
  uint8_t fetch_active;         // the read is a background fetch of a rendered line
  uint8_t reserved1;
  uint16_t last_read_addr;      // $FFFF after a reset
  uint16_t nt;                  // ExRAM index of the current split tile
  uint8_t io_dir;               // $5207
  uint8_t io_out;               // $5208
  uint8_t mmc5_timer_running;
  uint8_t mmc5_timer_irq;
  uint16_t mmc5_timer;          // $5209 low, $520A high
  uint64_t mmc5_timer_cycle;    // the stamped cycle the timer skips
  CycMmc5Pulse pulse[2];
  uint16_t frame_divider;
  uint8_t pulse_enable;         // $5015 & 3
  uint8_t pcm_mode;             // $5010
  uint8_t pcm_irq;
  uint8_t pcm_out;
  uint8_t reserved2[2];
};
static_assert(sizeof(CycMmc5) == 112, "MMC5 block is 112 bytes");
static_assert(offsetof(CycMmc5, chr_regs) == 0x06 && offsetof(CycMmc5, mmc5_prg_mode) == 0x1E &&
                  offsetof(CycMmc5, ppuctrl) == 0x28 && offsetof(CycMmc5, split_tile) == 0x2E &&
                  offsetof(CycMmc5, mul_a) == 0x30 && offsetof(CycMmc5, line) == 0x36 &&
                  offsetof(CycMmc5, last_read_addr) == 0x3E && offsetof(CycMmc5, nt) == 0x40 &&
                  offsetof(CycMmc5, io_dir) == 0x42 && offsetof(CycMmc5, mmc5_timer) == 0x46 &&
                  offsetof(CycMmc5, mmc5_timer_cycle) == 0x48 && offsetof(CycMmc5, pulse) == 0x50 &&
                  offsetof(CycMmc5, frame_divider) == 0x68 && offsetof(CycMmc5, pcm_out) == 0x6D,
              "MMC5 block layout");

struct CycCart {
  uint8_t* prg_data;     // program buffer (power-of-two long, zero padded); written as 0 in states
  uint32_t prg_size;     // program ROM bytes of the image
  uint32_t prg_banks;    // program buffer length / 4096
  uint8_t* chr_data;     // character buffer; written as 0 in states
  uint32_t chr_size;     // CHR ROM bytes, or CHR-RAM bytes on a board with CHR-RAM only
  uint32_t chr_banks;    // CHR ROM part length / 1024 (power of two)
  uint8_t chr_is_ram;    // 1 when the image has no CHR ROM
  uint8_t reserved0[3];
  uint32_t chr_ram_offset;  // appended CHR-RAM (boards 77, 119) inside chr_data
  uint32_t chr_ram_size;    // CHR-RAM bytes (0 = none)
  uint8_t chr_writable[8];  // per pattern window: 1 when it maps RAM
  uint8_t chr_ciram_mask;   // bit i: pattern window i maps nametable RAM (Namco 163)
  uint8_t reserved1[3];
  uint32_t prg_off[8];      // CPU windows $8000-$FFFF (4 KB each), encoded as above
  uint32_t chr_off[8];      // pattern windows $0000-$1FFF (1 KB each), offsets into chr_data
  CycRomHeader header;
  CycEeprom eeprom[2];
  uint8_t barcode_bits[192];  // Datach barcode modules, 0 or 1
  uint32_t barcode_count;
  uint32_t barcode_module_cycles;  // CPU cycles per module; 0 = no barcode
  uint64_t barcode_start;
  uint8_t exram[1024];      // MMC5 expansion RAM or Namco 163 internal RAM
  uint32_t wram_size;       // work RAM bytes in use (0 = none)
  uint32_t wram_base;       // offset added inside the $6000 work RAM window
  uint16_t board;           // iNES mapper number; 20 = disk system
  uint8_t mirroring;        // 0 horizontal, 1 vertical, 2 one-screen page 0, 3 one-screen page 1
  uint8_t watch_ppu_bus;    // the picture unit reports its address bus to the board
  uint8_t m2_tick;          // the board needs its per-CPU-cycle tick
  uint8_t is_fds;           // board 20
  uint8_t wram[0x20000];    // work RAM: volatile part, then battery-backed part
  uint8_t wram_enabled;
  uint8_t wram_readable;
  uint8_t wram_writable;
  uint8_t reserved2[7];

  // Board register area (648 bytes), cleared at every board power-on.
  uint8_t shift;            // MMC1 serial shift register
  uint8_t shift_count;
  uint8_t ctrl;
  uint8_t chr0;
  uint8_t chr1;
  uint8_t prg;
  uint8_t reserved3[2];
  uint64_t write_cycle;     // CPU cycle stamped by a register write
  uint8_t bank_select;
  uint8_t reg[8];
  uint8_t mirror_reg;
  uint8_t ram_protect;
  uint8_t irq_latch;
  uint8_t irq_counter;
  uint8_t irq_reload;
  uint8_t irq_enable;
  uint8_t irq_out;          // the board's IRQ output (cyc_board_irq_line reads it)
  uint8_t a12;              // last PPU A12 level seen by the bus watch
  uint8_t reserved4[7];
  uint64_t a12_low_cycle;   // CPU cycle at which A12 last fell
  uint8_t latch;
  uint8_t ppudata_reads;    // board 185: $2007 reads, saturating at 255
  uint8_t pattern_pending;  // MMC2/MMC4: a pattern read waits for the latch test
  uint8_t reserved5;
  uint16_t pattern_addr;
  uint16_t vrc_chr[8];
  uint16_t irq_latch16;
  uint16_t irq_counter16;
  int16_t irq_prescaler;
  uint8_t irq_mode;
  uint8_t reserved6[3];
  CycMmc5 mmc5;             // MMC5 CPU and picture side, MMC5 sound
  uint8_t fds_block[220];   // disk drive and disk sound
  // VRC6 sound block (20 bytes).
  uint8_t vrc6_regs[3][3];  // per channel: $x000-$x002
  uint8_t vrc6_control;     // $9003 AND 7
  uint8_t vrc6_step[3];
  uint8_t vrc6_accumulator;
  uint16_t vrc6_timer[3];
  // Namco 163 / 175 / 340 block (26 bytes).
  uint8_t n163_chr[8];
  uint8_t n163_nt[4];
  uint8_t n163_prg0;
  uint8_t n163_prg1;
  uint8_t n163_prg2;
  uint8_t n163_protect;
  uint8_t n175_ram;
  uint8_t n163_addr;
  uint8_t n163_auto_inc;
  uint8_t n163_tick;
  uint8_t n163_channel;
  uint8_t n163_reserved;
  uint16_t n163_irq_counter;
  int16_t n163_output;
  // Jaleco SS88006 block (20 bytes).
  uint8_t ss88006_prg[3];
  uint8_t ss88006_chr[8];
  uint8_t ss88006_ram;
  uint8_t ss88006_irq_reload[4];
  uint8_t ss88006_irq_ctrl;
  uint8_t ss88006_mirror;
  uint16_t ss88006_irq_counter;
  // RAMBO-1 block (28 bytes).
  uint8_t rambo_reg[16];
  uint8_t irq_cycle_mode;
  uint8_t irq_cycle_prescaler;
  uint8_t irq_delay;
  uint8_t rambo_chr_a17[8];
  uint8_t rambo_reserved;
  // FME-7 block (18 bytes).
  uint8_t fme7_command;
  uint8_t fme7_chr[8];
  uint8_t fme7_prg[4];
  uint8_t fme7_mirror;
  uint8_t fme7_irq_ctrl;
  uint8_t fme7_reserved;
  uint16_t fme7_counter;
  // Sunsoft 5B sound block (36 bytes).
  uint8_t s5b_reg[16];
  uint8_t s5b_address;
  uint8_t s5b_prescaler;
  uint8_t s5b_noise_phase;
  uint8_t s5b_noise_count;
  uint8_t s5b_tone_out;
  uint8_t s5b_env;
  uint8_t s5b_up;
  uint8_t s5b_hold;
  uint16_t s5b_tone_count[3];
  uint16_t s5b_count;
  uint32_t s5b_lfsr;
  // VRC7 sound block (88 bytes).
  uint8_t vrc7_reg[64];     // shadow of the FM registers
  uint8_t vrc7_address;
  uint8_t vrc7_reserved0[7];
  uint64_t vrc7_phase;      // fixed-point FM clock accumulator
  int16_t vrc7_output;
  uint8_t vrc7_reserved1[6];
};

static_assert(sizeof(CycCart) == 133720, "CART section is 133,720 bytes");
static_assert(offsetof(CycCart, prg_size) == 0x08 && offsetof(CycCart, chr_data) == 0x10 &&
                  offsetof(CycCart, chr_is_ram) == 0x20 && offsetof(CycCart, chr_ram_offset) == 0x24 &&
                  offsetof(CycCart, chr_writable) == 0x2C && offsetof(CycCart, chr_ciram_mask) == 0x34 &&
                  offsetof(CycCart, prg_off) == 0x38 && offsetof(CycCart, chr_off) == 0x58 &&
                  offsetof(CycCart, header) == 0x78 && offsetof(CycCart, eeprom) == 0xA8 &&
                  offsetof(CycCart, barcode_bits) == 0x2E8 && offsetof(CycCart, barcode_count) == 0x3A8 &&
                  offsetof(CycCart, barcode_start) == 0x3B0 && offsetof(CycCart, exram) == 0x3B8,
              "CART layout: banks, header, EEPROMs");
static_assert(offsetof(CycCart, wram_size) == 0x7B8 && offsetof(CycCart, board) == 0x7C0 &&
                  offsetof(CycCart, mirroring) == 0x7C2 && offsetof(CycCart, watch_ppu_bus) == 0x7C3 &&
                  offsetof(CycCart, m2_tick) == 0x7C4 && offsetof(CycCart, is_fds) == 0x7C5 &&
                  offsetof(CycCart, wram) == 0x7C6 && offsetof(CycCart, wram_enabled) == 0x207C6 &&
                  offsetof(CycCart, wram_writable) == 0x207C8 && offsetof(CycCart, shift) == 0x207D0,
              "CART layout: work RAM");
static_assert(offsetof(CycCart, prg) == 0x207D5 && offsetof(CycCart, write_cycle) == 0x207D8 &&
                  offsetof(CycCart, bank_select) == 0x207E0 && offsetof(CycCart, reg) == 0x207E1 &&
                  offsetof(CycCart, mirror_reg) == 0x207E9 && offsetof(CycCart, irq_latch) == 0x207EB &&
                  offsetof(CycCart, irq_out) == 0x207EF && offsetof(CycCart, a12) == 0x207F0 &&
                  offsetof(CycCart, a12_low_cycle) == 0x207F8 && offsetof(CycCart, latch) == 0x20800 &&
                  offsetof(CycCart, pattern_addr) == 0x20804 && offsetof(CycCart, vrc_chr) == 0x20806 &&
                  offsetof(CycCart, irq_latch16) == 0x20816 && offsetof(CycCart, irq_prescaler) == 0x2081A &&
                  offsetof(CycCart, irq_mode) == 0x2081C,
              "CART layout: generic board registers");
static_assert(offsetof(CycCart, mmc5) == 0x20820 && offsetof(CycCart, fds_block) == 0x20890 &&
                  offsetof(CycCart, vrc6_regs) == 0x2096C && offsetof(CycCart, vrc6_timer) == 0x2097A && offsetof(CycCart, n163_chr) == 0x20980 &&
                  offsetof(CycCart, n163_nt) == 0x20988 && offsetof(CycCart, n163_irq_counter) == 0x20996 &&
                  offsetof(CycCart, ss88006_prg) == 0x2099A && offsetof(CycCart, ss88006_irq_counter) == 0x209AC &&
                  offsetof(CycCart, rambo_reg) == 0x209AE && offsetof(CycCart, irq_delay) == 0x209C0 &&
                  offsetof(CycCart, rambo_chr_a17) == 0x209C1 && offsetof(CycCart, fme7_command) == 0x209CA &&
                  offsetof(CycCart, fme7_counter) == 0x209DA && offsetof(CycCart, s5b_reg) == 0x209DC &&
                  offsetof(CycCart, s5b_lfsr) == 0x209FC &&
                  offsetof(CycCart, vrc7_reg) == 0x20A00 &&
                  offsetof(CycCart, vrc7_phase) == 0x20A48 && offsetof(CycCart, vrc7_output) == 0x20A50,
              "CART layout: chip blocks");

// Start and length of the board register area that power-on clears.
constexpr size_t CYC_CART_REGS_OFFSET = 0x207D0;
constexpr size_t CYC_CART_REGS_SIZE = 648;
static_assert(CYC_CART_REGS_OFFSET + CYC_CART_REGS_SIZE == sizeof(CycCart), "register area ends the record");

extern CycCart cyc_cart;

// CIRAM page of a nametable address under the cartridge's own mirroring.
inline uint16_t cyc_cart_mirrored_page(uint16_t address) {
  switch (cyc_cart.mirroring) {
    case 0: return (address >> 1) & 0x400;  // horizontal
    case 1: return address & 0x400;         // vertical
    case 2: return 0;                       // one-screen lower
    default: return 0x400;                  // one-screen upper
  }
}

// Byte offset into the character buffer of a pattern address through the eight
// 1 KB slots; CHR RAM smaller than the window repeats.
inline uint32_t cyc_cart_chr_slot_offset(uint16_t address) {
  uint32_t offset = cyc_cart.chr_off[(address >> 10) & 7] | (address & 0x3FF);
  if (cyc_cart.chr_is_ram && cyc_cart.chr_size) offset %= cyc_cart.chr_size;
  return offset;
}

// Length of the live character buffer: the power-of-two ROM part and any RAM
// appended after it.
inline uint64_t cyc_cart_chr_buffer_length() {
  const uint64_t rom = uint64_t(cyc_cart.chr_banks) * 1024;
  const uint64_t ram_end = uint64_t(cyc_cart.chr_ram_offset) + cyc_cart.chr_ram_size;
  return rom > ram_end ? rom : ram_end;
}

// Board numbers. A board's number is its iNES mapper number; the disk system,
// which has none, is board 20. The names follow the board table's rows.
enum : uint16_t {
  CYC_BOARD_NROM = 0,
  CYC_BOARD_MMC1 = 1,
  CYC_BOARD_UXROM = 2,
  CYC_BOARD_CNROM = 3,
  CYC_BOARD_MMC3 = 4,
  CYC_BOARD_MMC5 = 5,
  CYC_BOARD_AXROM = 7,
  CYC_BOARD_MMC2 = 9,
  CYC_BOARD_MMC4 = 10,
  CYC_BOARD_COLOR_DREAMS = 11,
  CYC_BOARD_CPROM = 13,
  CYC_BOARD_BANDAI_FCG = 16,
  CYC_BOARD_SS88006 = 18,
  CYC_BOARD_NAMCO163 = 19,
  CYC_BOARD_DISK = 20,
  CYC_BOARD_VRC4AC = 21,
  CYC_BOARD_VRC2A = 22,
  CYC_BOARD_VRC2B_VRC4EF = 23,
  CYC_BOARD_VRC6A = 24,
  CYC_BOARD_VRC2C_VRC4BD = 25,
  CYC_BOARD_VRC6B = 26,
  CYC_BOARD_NSF = 31,
  CYC_BOARD_IREM_G101 = 32,
  CYC_BOARD_TAITO_TC0190 = 33,
  CYC_BOARD_BNROM = 34,
  CYC_BOARD_NTDEC2722 = 40,
  CYC_BOARD_CALTRON = 41,
  CYC_BOARD_TAITO_TC0690 = 48,
  CYC_BOARD_RAMBO1 = 64,
  CYC_BOARD_IREM_H3001 = 65,
  CYC_BOARD_GXROM = 66,
  CYC_BOARD_SUNSOFT3 = 67,
  CYC_BOARD_SUNSOFT4 = 68,
  CYC_BOARD_FME7 = 69,
  CYC_BOARD_BANDAI_74161 = 70,
  CYC_BOARD_CAMERICA = 71,
  CYC_BOARD_JALECO_JF17 = 72,
  CYC_BOARD_VRC3 = 73,
  CYC_BOARD_VRC1 = 75,
  CYC_BOARD_NAMCO109 = 76,
  CYC_BOARD_IREM_LROG017 = 77,
  CYC_BOARD_IREM_74HC161 = 78,
  CYC_BOARD_NINA003 = 79,
  CYC_BOARD_TAITO_X1005 = 80,
  CYC_BOARD_TAITO_X1017 = 82,
  CYC_BOARD_VRC7 = 85,
  CYC_BOARD_JALECO_JF13 = 86,
  CYC_BOARD_J87 = 87,
  CYC_BOARD_NAMCO118_A16 = 88,
  CYC_BOARD_SUNSOFT2 = 89,
  CYC_BOARD_JALECO_JF19 = 92,
  CYC_BOARD_SUNSOFT2R = 93,
  CYC_BOARD_UN1ROM = 94,
  CYC_BOARD_NAMCO118_CIRAM = 95,
  CYC_BOARD_OEKA_KIDS = 96,
  CYC_BOARD_IREM_TAMS1 = 97,
  CYC_BOARD_JALECO_JF10 = 101,
  CYC_BOARD_HES = 113,
  CYC_BOARD_TXSROM = 118,
  CYC_BOARD_TQROM = 119,
  CYC_BOARD_JALECO_JF11 = 140,
  CYC_BOARD_COLOR_DREAMS_DR = 144,
  CYC_BOARD_SACHEN3015 = 146,
  CYC_BOARD_SACHEN_SA008 = 148,
  CYC_BOARD_BANDAI_74161_1S = 152,
  CYC_BOARD_BANDAI_JUMP2 = 153,
  CYC_BOARD_NAMCO118_1S = 154,
  CYC_BOARD_MMC1A = 155,
  CYC_BOARD_DATACH = 157,
  CYC_BOARD_TENGEN800037 = 158,
  CYC_BOARD_BANDAI_X24C01 = 159,
  CYC_BOARD_CRAZY_CLIMBER = 180,
  CYC_BOARD_SUNSOFT1 = 184,
  CYC_BOARD_CNROM_PROTECT = 185,
  CYC_BOARD_DXROM = 206,
  CYC_BOARD_TAITO_X1005_CHR = 207,
  CYC_BOARD_NAMCO175 = 210,
  CYC_BOARD_ACTIVE_ENT = 228,
  CYC_BOARD_QUATTRO = 232,
  CYC_BOARD_TAITO_X1017_NES2 = 552,
};

// One row of the board table.
struct CycBoardInfo {
  int32_t mapper;
  int32_t reserved;
  const char* name;
  uint8_t watches_ppu_bus;
  uint8_t wram_default;  // power-on work RAM flags when the record holds no header
  uint8_t reserved1[6];
};
static_assert(sizeof(CycBoardInfo) == 24, "board table row is 24 bytes");

constexpr int CYC_BOARD_COUNT = 80;
extern const CycBoardInfo board_table[CYC_BOARD_COUNT];

// First row with this mapper number, or null.
const CycBoardInfo* cyc_board_info(int32_t mapper);
int32_t cyc_board_supported(int32_t mapper);
const char* cyc_board_name(int32_t mapper);  // "unsupported" when no row has it
bool cyc_board_addr_is_rom(uint16_t address);
bool cyc_board_outer_bank_consistent();
// cyc_board_addr_is_rom, inline for the execution step's per-instruction questions.
inline bool cyc_cart_addr_is_rom(uint16_t address) {
  return address >= 0x8000 && (cyc_cart.prg_off[(address >> 12) & 7] & (CYC_PRG_WRAM | CYC_PRG_OPEN_BUS)) == 0;
}
// cyc_board_irq_line, inline for the bus's IRQ sample of every cycle: only MMC5
// and the disk system work their line out; every other board keeps it in irq_out.
bool cyc_board_irq_line();
inline bool cyc_cart_irq_line() {
  const uint16_t b = cyc_cart.board;
  if (b == CYC_BOARD_MMC5 || b == CYC_BOARD_DISK) [[unlikely]] return cyc_board_irq_line();
  return cyc_cart.irq_out != 0;
}

// Cartridge digest (folded into the machine's hardware digest) and "cart." dump lines.
uint64_t cyc_cart_state_hash(uint64_t h);
void cyc_cart_dump_state(FILE* out);

// Frees the previous program and character buffers, clears the whole record
// and points it at the new buffers (the record owns them from here on).
void cyc_cart_replace_buffers(std::unique_ptr<uint8_t[]> prg, std::unique_ptr<uint8_t[]> chr);
