// Board dispatch: power-on, CPU register writes and reads, the cycle tick, the
// IRQ line and the picture-side hooks. Each entry point is one switch on the
// board number; the families live in cart/boards/.
#include "cart/board.h"

#include <cmath>
#include <cstring>

#include "cart/board_foresight.h"
#include "cart/board_wram_watch.h"
#include "cart/boards/bank_ops.h"
#include "cart/boards/families.h"
#include "cart/cart.h"
#include "cart/expaudio.h"
#include "cart/fds.h"
#include "core/bus.h"

// When nonzero, cyc_common_wram_write reports changed work-RAM bytes to the bus store-watch
// callback.
uint8_t cyc_board_wram_watch_armed;

// Sunsoft 5B level table, derived once per process from constants (not machine state).
double cyc_5b_volume[32];

namespace {

// Lists the boards with work on every CPU cycle. cyc_board_power_on stores the result in
// c.m2_tick, which gates cyc_board_m2_tick. The two VRC2/VRC4 board pairs qualify under every
// submapper except 3.
bool board_needs_m2_tick(uint16_t board, uint8_t submapper) {
  switch (board) {
    case CYC_BOARD_MMC5: case CYC_BOARD_BANDAI_FCG: case CYC_BOARD_SS88006: case CYC_BOARD_NAMCO163: case CYC_BOARD_VRC4AC: case CYC_BOARD_VRC6A: case CYC_BOARD_VRC6B: case CYC_BOARD_NTDEC2722: case CYC_BOARD_TAITO_TC0690: case CYC_BOARD_RAMBO1:
    case CYC_BOARD_IREM_H3001: case CYC_BOARD_SUNSOFT3: case CYC_BOARD_FME7: case CYC_BOARD_VRC3: case CYC_BOARD_VRC7: case CYC_BOARD_BANDAI_JUMP2: case CYC_BOARD_DATACH: case CYC_BOARD_TENGEN800037: case CYC_BOARD_BANDAI_X24C01:
      return true;
    case CYC_BOARD_VRC2B_VRC4EF: case CYC_BOARD_VRC2C_VRC4BD:
      return submapper != 3;
    default:
      return false;
  }
}

// Returns both EEPROM lines to idle high (scl and sda 1). It clears the protocol state, page
// buffer and busy deadline, so no transfer survives a power-on.
void reset_eeprom_bus(CycEeprom& e) {
  e.scl = 1;
  e.sda = 1;
  e.sda_low = e.state = e.next_state = e.bit_count = e.shift = e.address = 0;
  std::memset(e.page_buf, 0, sizeof e.page_buf);
  e.page_mask = e.page_base = e.ack_phase = 0;
  std::memset(e.reserved, 0, sizeof e.reserved);
  e.busy_until = 0;
}

// Board-specific power-on state (registers already cleared): each family
// sets its own.
void board_power_on_state() {
  // Every board not listed falls to cyc_discrete_power_on. The Bandai, Taito, RAMBO and SS88006
  // cases only sync banks, recomputing their windows from registers that cyc_board_power_on has
  // just cleared.
  switch (cyc_cart.board) {
    case CYC_BOARD_DISK: cyc_fds_power_on(); break;
    case CYC_BOARD_MMC1: case CYC_BOARD_MMC1A: cyc_mmc1_power_on(); break;
    case CYC_BOARD_MMC3: case CYC_BOARD_TXSROM: case CYC_BOARD_TQROM: case CYC_BOARD_NAMCO118_A16:
    case CYC_BOARD_NAMCO118_CIRAM: case CYC_BOARD_DXROM: case CYC_BOARD_NAMCO118_1S:
      cyc_mmc3_power_on();
      break;
    case CYC_BOARD_MMC2: case CYC_BOARD_MMC4: cyc_mmc24_power_on(); break;
    case CYC_BOARD_NAMCO163: case CYC_BOARD_NAMCO175: cyc_namco_power_on(); break;
    case CYC_BOARD_BANDAI_FCG: case CYC_BOARD_BANDAI_JUMP2: case CYC_BOARD_DATACH: case CYC_BOARD_BANDAI_X24C01:
      cyc_bandai_sync();
      break;
    case CYC_BOARD_TAITO_TC0190: case CYC_BOARD_TAITO_TC0690: cyc_taito_tc_sync(); break;
    case CYC_BOARD_RAMBO1: case CYC_BOARD_TENGEN800037: cyc_rambo_sync(); break;
    case CYC_BOARD_SUNSOFT3: case CYC_BOARD_SUNSOFT4: case CYC_BOARD_FME7: cyc_sunsoft_power_on(); break;
    case CYC_BOARD_TAITO_X1005: case CYC_BOARD_TAITO_X1017: case CYC_BOARD_TAITO_X1005_CHR:
    case CYC_BOARD_TAITO_X1017_NES2:
      cyc_taito_x1_sync();
      break;
    case CYC_BOARD_MMC5: cyc_mmc5_power_on(); break;
    case CYC_BOARD_SS88006: cyc_ss88006_sync(); break;
    case CYC_BOARD_VRC4AC: case CYC_BOARD_VRC2A: case CYC_BOARD_VRC2B_VRC4EF: case CYC_BOARD_VRC2C_VRC4BD:
    case CYC_BOARD_VRC6A: case CYC_BOARD_VRC6B: case CYC_BOARD_VRC7: case CYC_BOARD_VRC3: case CYC_BOARD_VRC1:
      cyc_vrc_power_on();
      break;
    case CYC_BOARD_IREM_G101: case CYC_BOARD_IREM_H3001: cyc_irem_power_on(); break;
    default: cyc_discrete_power_on(); break;
  }
}

}  // namespace

// Work RAM at $6000-$7FFF through the window flags (offset reduced modulo the size).
void cyc_common_wram_write(uint16_t address, uint8_t value) {
  CycCart& c = cyc_cart;
  if (!c.wram_enabled || !c.wram_writable || c.wram_size == 0) return;
  // Reduces the offset modulo the RAM size. For example, with base 0 and 2048 bytes, $6805 gives
  // $0805 % 2048 = 5, so 2 KiB repeats four times across the 8 KiB window.
  uint32_t offset = ((address & 0x1FFFu) + c.wram_base) % c.wram_size;
  // The watch covers only offsets below $8000, at watch index $800 plus the offset. The callback
  // fires only when the stored byte actually changes, and before the new value is written.
  if (cyc_board_wram_watch_armed && offset < 0x8000 && cyc_bus_store_watch[0x800 + offset] &&
      c.wram[offset] != value)
    cyc_bus_store_watch_cb(0x800 + offset, value);
  c.wram[offset] = value;
}

// Returns false when the window is closed or unreadable, leaving the caller's open-bus byte in
// *value untouched.
bool cyc_common_wram_read(uint16_t address, uint8_t* value) {
  const CycCart& c = cyc_cart;
  if (!c.wram_enabled || !c.wram_readable || c.wram_size == 0) return false;
  *value = c.wram[((address & 0x1FFFu) + c.wram_base) % c.wram_size];
  return true;
}

void cyc_board_power_on() {
  CycCart& c = cyc_cart;
  // Clears the board register block inside cyc_cart, given by offset and size, before any family
  // sets its own state.
  std::memset(reinterpret_cast<uint8_t*>(&c) + CYC_CART_REGS_OFFSET, 0, CYC_CART_REGS_SIZE);
  // ExRAM is cleared only on carts with neither a battery nor PRG NVRAM. Otherwise its contents
  // are kept across power-on.
  if (!c.header.battery && c.header.prg_nvram_size == 0) std::memset(c.exram, 0, sizeof c.exram);
  // Every pattern slot starts writable exactly when CHR is RAM.
  std::memset(c.chr_writable, c.chr_is_ram, sizeof c.chr_writable);
  c.chr_ciram_mask = 0;
  std::memset(c.prg_off, 0, sizeof c.prg_off);
  std::memset(c.chr_off, 0, sizeof c.chr_off);

  const CycBoardInfo* row = cyc_board_info(c.board);
  c.watch_ppu_bus = row ? row->watches_ppu_bus : 0;
  c.m2_tick = board_needs_m2_tick(c.board, c.header.submapper) ? 1 : 0;
  c.wram_base = 0;
  c.mirroring = c.header.vertical ? 1 : 0;

  // When the header gives a PRG ROM size, the RAM window opens exactly when wram_size is nonzero.
  // Otherwise the board table decides and the size becomes 8 KiB or 0; BNROM opens RAM only with
  // more than 8 CHR banks.
  if (c.header.prg_rom_size != 0) {
    c.wram_enabled = c.wram_readable = c.wram_writable = c.wram_size != 0;
  } else {
    uint8_t flag = row ? row->wram_default : 0;
    if (c.board == CYC_BOARD_BNROM) flag = c.chr_banks > 8;
    c.wram_enabled = c.wram_readable = c.wram_writable = flag;
    c.wram_size = flag ? 8192 : 0;
  }
  // With PRG NVRAM, only the first prg_ram_size bytes are zeroed, clamped to the buffer size.
  // Without it, the whole buffer is cleared.
  if (c.header.prg_nvram_size != 0) {
    std::memset(c.wram, 0, c.header.prg_ram_size < sizeof c.wram ? c.header.prg_ram_size : sizeof c.wram);
  } else {
    std::memset(c.wram, 0, sizeof c.wram);
  }
  // These three Bandai boards start with the $6000 window closed, whatever the steps above
  // decided.
  if (c.board == CYC_BOARD_BANDAI_FCG || c.board == CYC_BOARD_DATACH || c.board == CYC_BOARD_BANDAI_X24C01) c.wram_enabled = c.wram_readable = c.wram_writable = 0;

  reset_eeprom_bus(c.eeprom[0]);
  reset_eeprom_bus(c.eeprom[1]);
  std::memset(c.barcode_bits, 0, sizeof c.barcode_bits);
  c.barcode_count = c.barcode_module_cycles = 0;
  c.barcode_start = 0;

  c.s5b_lfsr = 1;
  // A zero in entry 31 marks the table as not yet built, so it is filled once per process. Entries
  // 0 and 1 stay zero. For example, i = 31 gives 1.0 and i = 29 gives 10^-0.15, about 0.708.
  if (cyc_5b_volume[31] == 0.0)
    for (int i = 2; i < 32; i++) cyc_5b_volume[i] = std::pow(10.0, (i - 31) * 1.5 / 20.0);
  c.is_fds = c.board == CYC_BOARD_DISK;
  cyc_vrc7_core_create(1);

  // Family state is applied last, on top of the common defaults set above.
  board_power_on_state();
  // Nothing loaded: no window may lead the bus into a missing buffer.
  if (!c.prg_data)
    for (uint32_t& w : c.prg_off) w = CYC_PRG_OPEN_BUS;
}

// Boards in the first switch take every address themselves and return. Note that Namco 163 sends
// all writes below $8000 to its low handler, including $4020-$5FFF.
void cyc_board_write(uint16_t address, uint8_t value) {
  CycCart& c = cyc_cart;
  switch (c.board) {
    case CYC_BOARD_DISK:
      cyc_fds_write(address, value);
      return;
    case CYC_BOARD_MMC5:
      cyc_mmc5_write(address, value);
      return;
    case CYC_BOARD_NTDEC2722:
      if (address >= 0x8000) cyc_discrete_ntdec_write(address, value);
      return;
    case CYC_BOARD_FME7:
      if (address >= 0x8000) cyc_sunsoft_write(address, value);
      else if (address >= 0x6000) cyc_common_wram_write(address, value);
      return;
    case CYC_BOARD_NAMCO163: case CYC_BOARD_NAMCO175:
      if (address >= 0x8000) cyc_namco_write(address, value);
      else if (c.board == CYC_BOARD_NAMCO163) cyc_namco_write_low(address, value);
      else if (address >= 0x6000) cyc_common_wram_write(address, value);
      return;
    case CYC_BOARD_BANDAI_FCG: case CYC_BOARD_BANDAI_JUMP2: case CYC_BOARD_DATACH: case CYC_BOARD_BANDAI_X24C01:
      cyc_bandai_write(address, value);
      return;
    case CYC_BOARD_TAITO_X1005: case CYC_BOARD_TAITO_X1017: case CYC_BOARD_TAITO_X1005_CHR: case CYC_BOARD_TAITO_X1017_NES2:
      cyc_taito_x1_write(address, value);
      return;
    default:
      break;
  }
  if (address < 0x8000) {
    // Selects VRC boards by the numeric range of the board constants, minus VRC6A. This depends on
    // the order of those constants.
    if (address >= 0x6000 && c.board >= CYC_BOARD_VRC4AC && c.board <= CYC_BOARD_VRC2C_VRC4BD && c.board != CYC_BOARD_VRC6A) {
      cyc_vrc_wram_write(address, value, cyc_common_wram_write);
      return;
    }
    // The discrete handler gets the first chance at low writes; only if it declines does
    // $6000-$7FFF go to work RAM.
    if (cyc_discrete_write_low(address, value)) return;
    if (address >= 0x6000) cyc_common_wram_write(address, value);
    return;
  }
  switch (c.board) {
    case CYC_BOARD_UXROM: case CYC_BOARD_CNROM: case CYC_BOARD_AXROM:
      // On submapper 2 the written value first passes through cyc_bus_conflict, which combines the
      // CPU byte with the ROM byte at that address.
      if (c.header.submapper == 2) value = cyc_bus_conflict(address, value);
      cyc_discrete_write(address, value);
      break;
    case CYC_BOARD_MMC1: case CYC_BOARD_MMC1A:
      cyc_mmc1_write(address, value);
      break;
    case CYC_BOARD_MMC3: case CYC_BOARD_TXSROM: case CYC_BOARD_TQROM: case CYC_BOARD_NAMCO118_A16: case CYC_BOARD_NAMCO118_CIRAM: case CYC_BOARD_NAMCO118_1S: case CYC_BOARD_DXROM:
      cyc_mmc3_write(address, value);
      break;
    case CYC_BOARD_MMC2: case CYC_BOARD_MMC4:
      cyc_mmc24_write(address, value);
      break;
    case CYC_BOARD_VRC4AC: case CYC_BOARD_VRC2A: case CYC_BOARD_VRC2B_VRC4EF: case CYC_BOARD_VRC6A: case CYC_BOARD_VRC2C_VRC4BD: case CYC_BOARD_VRC6B: case CYC_BOARD_VRC3: case CYC_BOARD_VRC1: case CYC_BOARD_VRC7:
      cyc_vrc_write(address, value);
      break;
    case CYC_BOARD_SS88006:
      cyc_ss88006_write(address, value);
      break;
    case CYC_BOARD_IREM_G101: case CYC_BOARD_IREM_H3001:
      cyc_irem_write(address, value);
      break;
    case CYC_BOARD_SUNSOFT3: case CYC_BOARD_SUNSOFT4:
      cyc_sunsoft_write(address, value);
      break;
    case CYC_BOARD_RAMBO1: case CYC_BOARD_TENGEN800037:
      cyc_rambo_write(address, value);
      break;
    case CYC_BOARD_TAITO_TC0190: case CYC_BOARD_TAITO_TC0690:
      cyc_taito_tc_write(address, value);
      break;
    default:
      cyc_discrete_write(address, value);
      break;
  }
}

// MMC5 and the disk system answer every address. Namco 163 alone answers below $6000. Every other
// board leaves $4020-$5FFF to open bus.
bool cyc_board_read(uint16_t address, uint8_t* value) {
  const CycCart& c = cyc_cart;
  if (c.board == CYC_BOARD_MMC5) return cyc_mmc5_read(address, value);
  if (c.board == CYC_BOARD_DISK) return cyc_fds_read(address, value);
  if (c.board == CYC_BOARD_NAMCO163 && address < 0x6000) return cyc_namco_read(address, value);
  if (address < 0x6000) return false;
  switch (c.board) {
    case CYC_BOARD_BANDAI_FCG: case CYC_BOARD_BANDAI_JUMP2: case CYC_BOARD_DATACH: case CYC_BOARD_BANDAI_X24C01:
      return cyc_bandai_read(address, value);
    case CYC_BOARD_TAITO_X1005: case CYC_BOARD_TAITO_X1017: case CYC_BOARD_TAITO_X1005_CHR: case CYC_BOARD_TAITO_X1017_NES2:
      return cyc_taito_x1_read(address, value);
    case CYC_BOARD_FME7:
      // Bit 6 of the first FME-7 PRG register maps RAM, rather than ROM, into $6000-$7FFF.
      if (c.fme7_prg[0] & 0x40) return cyc_common_wram_read(address, value);
      return cyc_fme7_rom_read(address, value);
    case CYC_BOARD_NTDEC2722: {
      if (!c.prg_data) return false;
      *value = c.prg_data[cyc_prg8_byte_offset(cyc_prg_mask() & 0xC, address)];
      return true;
    }
    case CYC_BOARD_VRC4AC: case CYC_BOARD_VRC2A: case CYC_BOARD_VRC2B_VRC4EF: case CYC_BOARD_VRC2C_VRC4BD:
      return cyc_vrc_wram_read(address, value, cyc_common_wram_read);
    default:
      return cyc_common_wram_read(address, value);
  }
}

// Only the MMC5 and the disk system act on this; every other board returns at once.
void cyc_board_prg_read_snoop(uint16_t address, uint8_t value) {
  if (cyc_cart.board == CYC_BOARD_MMC5) [[unlikely]] {
    cyc_mmc5_prg_read_snoop(address);
    cyc_expaudio_mmc5_pcm_read(address, value);
  } else if (cyc_cart.board == CYC_BOARD_DISK) [[unlikely]] {
    cyc_fds_hle_watch_read(address);
  }
}

// Reached only while c.m2_tick is set; all per-cycle board counters run through
// cyc_counter_m2_tick.
void cyc_board_m2_tick() { cyc_counter_m2_tick(); }

void cyc_board_drive_tick() {
  if (cyc_cart.board == CYC_BOARD_DISK) cyc_fds_drive_step();
}

// The disk system and MMC5 derive the line from their own state; every other board reports its
// latched irq_out.
bool cyc_board_irq_line() {
  switch (cyc_cart.board) {
    case CYC_BOARD_DISK: return cyc_fds_irq_line();
    case CYC_BOARD_MMC5: return cyc_mmc5_irq_line();
    default: return cyc_cart.irq_out != 0;
  }
}

// True only when all of these hold: submapper 0, 8 KiB of open work RAM matching the header's RAM
// plus NVRAM, at most 8 KiB of CHR RAM, and at most 256 KiB of PRG.
bool cyc_board_mmc1_fixed_wram() {
  const CycCart& c = cyc_cart;
  return c.board == CYC_BOARD_MMC1 && c.header.submapper == 0 && c.wram_enabled && c.wram_size == 8192 &&
         c.header.prg_ram_size + c.header.prg_nvram_size == 8192 && c.chr_is_ram && c.chr_size <= 8192 &&
         c.prg_size <= 262144;
}

// Adds the current register state to the static check. It is false if bit 4 is set in chr0, in
// prg, or in chr1 while ctrl bit 4 is set. It is also false when the window is unreadable or
// offset.
bool cyc_board_mmc1_fixed_wram_now() {
  const CycCart& c = cyc_cart;
  if (!cyc_board_mmc1_fixed_wram() || !c.wram_readable || c.wram_base != 0) return false;
  if (c.chr0 & 0x10) return false;
  if ((c.ctrl & 0x10) && (c.chr1 & 0x10)) return false;
  return !(c.prg & 0x10);
}

bool cyc_board_has_expansion_audio() {
  switch (cyc_cart.board) {
    case CYC_BOARD_NAMCO163: case CYC_BOARD_DISK: case CYC_BOARD_VRC6A: case CYC_BOARD_VRC6B: case CYC_BOARD_VRC7: return true;
    default: return false;
  }
}

// Boards with watch_ppu_bus set but no case here do nothing on the watch.
void cyc_board_ppu_bus_watch(uint16_t address) {
  switch (cyc_cart.board) {
    case CYC_BOARD_MMC3: case CYC_BOARD_TXSROM: case CYC_BOARD_TQROM: cyc_mmc3_a12_watch(address); break;
    case CYC_BOARD_MMC1: case CYC_BOARD_MMC1A: cyc_mmc1_a12_watch(address); break;
    case CYC_BOARD_OEKA_KIDS: cyc_discrete_oeka_watch(address); break;
    case CYC_BOARD_TAITO_TC0690: case CYC_BOARD_RAMBO1: case CYC_BOARD_TENGEN800037: cyc_counter_a12_watch(address); break;
    case CYC_BOARD_BANDAI_JUMP2: case CYC_BOARD_DATACH: cyc_bandai_ppu_watch(address); break;
    default: break;
  }
}

// The budget is returned unchanged unless the board watches the picture bus and counts A12, in
// which case cyc_mmc3_batch_room may shorten it. A zero budget stays zero.
uint64_t cyc_board_batch_room(uint64_t budget) {
  if (budget == 0 || !cyc_cart.watch_ppu_bus) return budget;
  if (cyc_board_counts_a12(cyc_cart.board)) return cyc_mmc3_batch_room(budget);
  return budget;
}

void cyc_board_note_ppudata_read() {
  CycCart& c = cyc_cart;
  // Only CNROM protection counts $2007 reads, and the count stops at 255 so it cannot wrap back
  // below the enable threshold.
  if (c.board == CYC_BOARD_CNROM_PROTECT && c.ppudata_reads != 255) c.ppudata_reads++;
}

uint8_t cyc_board_chr_read(uint16_t address) {
  CycCart& c = cyc_cart;
  switch (c.board) {
    case CYC_BOARD_CNROM_PROTECT: {
      // Copy-protection diodes: CHR answers only in the enabled state.
      uint8_t s = c.header.submapper;
      // Submapper 0 enables CHR after more than two $2007 reads. Submappers 4-7 need the low two
      // latch bits to equal s - 4; for example, submapper 6 needs latch & 3 == 2. Any other
      // submapper stays disabled. While disabled, a read returns the low address byte with bit 0
      // set.
      bool enabled = (s == 0) ? c.ppudata_reads > 2 : (s >= 4 && s <= 7 && (c.latch & 3) == s - 4);
      if (!enabled) return (uint8_t)(address | 1);
      break;
    }
    case CYC_BOARD_SUNSOFT2R:
      // With ctrl 0 the board returns the low address byte instead of CHR data.
      if (c.ctrl == 0) return (uint8_t)address;
      break;
    case CYC_BOARD_MMC5:
      return cyc_mmc5_chr_read(address);
    default:
      break;
  }
  if (!c.chr_data) return 0;
  uint8_t value = c.chr_data[cyc_cart_chr_slot_offset(address)];
  // MMC2/MMC4 remember only the first pattern address since the last latch check;
  // cyc_board_chr_latch_update consumes it.
  if ((c.board == CYC_BOARD_MMC2 || c.board == CYC_BOARD_MMC4) && !c.pattern_pending) {
    c.pattern_addr = address;
    c.pattern_pending = 1;
  }
  return value;
}

void cyc_board_chr_latch_update(uint8_t rd) {
  // Acts only while the read strobe is low.
  if (rd) return;
  if (cyc_cart.board == CYC_BOARD_MMC5) cyc_cart.mmc5.fetch_seen = 0;  // the next read strobe is tracked again
  else if (cyc_cart.pattern_pending) cyc_mmc24_latch_check();
}

uint16_t cyc_board_nametable_map(uint16_t address) {
  const CycCart& c = cyc_cart;
  // q is the 1 KiB nametable quadrant, 0-3, from address bits 10-11.
  uint32_t q = (address >> 10) & 3;
  switch (c.board) {
    case CYC_BOARD_TXSROM: {
      // s is the 1 KiB slot 0-7, XORed with 4 when bank_select bit 7 is set. Slots 0-3 use
      // registers 0/1 (two slots each), slots 4-7 use registers 2-5. For example, $2400 gives slot
      // 1, register 0; inverted, it gives slot 5, register 3. Bit 7 of that register picks the
      // CIRAM page.
      uint32_t s = ((c.bank_select & 0x80) ? 4u : 0u) ^ ((address >> 10) & 7);
      uint8_t r = (s < 4) ? c.reg[s >> 1] : c.reg[2 + (s & 3)];
      return (r & 0x80) ? 0x400 : 0;
    }
    case CYC_BOARD_TENGEN800037:
      return c.rambo_chr_a17[q] ? 0x400 : 0;
    case CYC_BOARD_NAMCO118_CIRAM:
      // Address bit 11 selects register 0 or 1; bit 5 of that register picks the page.
      return ((c.reg[(address & 0x800) ? 1 : 0] >> 5) & 1) ? 0x400 : 0;
    case CYC_BOARD_TAITO_X1005_CHR:
      return ((c.reg[(address & 0x800) ? 1 : 0] >> 7) & 1) ? 0x400 : 0;
    case CYC_BOARD_NAMCO163:
      return (c.n163_nt[q] & 1) ? 0x400 : 0;
    case CYC_BOARD_VRC6A: case CYC_BOARD_VRC6B:
      return (cyc_board_vrc6_nametable_bank(q) & 1) ? 0x400 : 0;
    default:
      return cyc_cart_mirrored_page(address);
  }
}

namespace {

// Nametable bank served from CHR ROM by the board, or -1 when CIRAM answers.
int32_t board_nametable_bank(uint16_t address) {
  const CycCart& c = cyc_cart;
  const uint32_t q = (address >> 10) & 3;
  switch (c.board) {
    case CYC_BOARD_SUNSOFT4: {
      // Sunsoft-4 with $E000 bit 4: nametables come from CHR ROM banks $C000/$D000.
      if (!(c.ctrl & 0x10)) return -1;
      bool second;
      if (c.header.four_screen) {
        second = q != 0;
      } else {
        switch (c.mirroring) {
          case CYC_BOARD_MMC1: second = (address >> 10) & 1; break;
          case CYC_BOARD_NROM: second = (address >> 11) & 1; break;
          case CYC_BOARD_UXROM: second = false; break;
          default: second = true; break;
        }
      }
      // Register 4 or 5 holds the CHR ROM bank for the chosen nametable.
      return c.reg[second ? 5 : 4];
    }
    case CYC_BOARD_NAMCO163:
      // Namco 163: register values below $E0 select a CHR ROM bank.
      return c.n163_nt[q] < 0xE0 ? c.n163_nt[q] : -1;
    default:
      return -1;
  }
}

}  // namespace

// Returns 1 when the board owns the access. With rd 0 nothing is read, so callers can ask about
// ownership alone; MMC5 always owns it.
uint8_t cyc_board_nametable_read(uint16_t address, uint8_t rd, uint8_t* value) {
  switch (cyc_cart.board) {
    case CYC_BOARD_MMC5:
      cyc_mmc5_nametable_read(address, rd, value);
      return 1;
    case CYC_BOARD_VRC6A: case CYC_BOARD_VRC6B:
      return cyc_vrc6_nametable_read(address, rd, value) ? 1 : 0;
    default:
      break;
  }
  const int32_t bank = board_nametable_bank(address);
  if (bank < 0) return 0;
  const CycCart& c = cyc_cart;
  // Banks are 1 KiB and masked by cyc_chr_mask(). For example, bank 3 at $2C10 reads CHR byte 3 x
  // 1024 + $010.
  if (rd && c.chr_data) *value = c.chr_data[((uint32_t)bank & cyc_chr_mask()) * 1024 + (address & 0x3FF)];
  return 1;
}

uint8_t cyc_board_nametable_write(uint16_t address, uint8_t value) {
  switch (cyc_cart.board) {
    case CYC_BOARD_MMC5:
      cyc_mmc5_nametable_write(address, value);
      return 1;
    case CYC_BOARD_VRC6A: case CYC_BOARD_VRC6B:
      return cyc_vrc6_nametable_write(address, value) ? 1 : 0;
    default:
      break;
  }
  // Nametables in CHR ROM take no writes; the board drops them.
  return board_nametable_bank(address) >= 0 ? 1 : 0;
}

// Only the MMC5 computes its own CHR offset; every other board uses the plain slot offset.
uint32_t cyc_board_mmc5_chr_address(uint16_t address) {
  return cyc_cart.board == CYC_BOARD_MMC5 ? cyc_mmc5_chr_offset(address) : cyc_cart_chr_slot_offset(address);
}
