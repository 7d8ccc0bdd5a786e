// The RAM adapter as the CPU sees it: timer IRQ, disk registers $4020-$4033,
// 32 KB of RAM at $6000-$DFFF, and the drive head moving over the inserted
// side's track one byte slot (150 CPU cycles) at a time.
#include <cstring>

#include "cart/cart.h"
#include "cart/fds.h"
#include "core/event_ring.h"
#include "cart/board_wram_watch.h"
#include "cart/boards/bank_ops.h"
#include "core/bus.h"

namespace {

// Behaviour switches for one emulation profile. byte_cycles is the delay reloaded after each byte
// slot, and spinup_cycles is the delay after a rewind. Because the slot that handles a byte also
// counts, a reload of 149 gives the 150-step slot. The uint8_t members are flags tested by the
// status read, the head step and crc_fold.
struct CycFdsProfile {
  uint32_t byte_cycles;
  uint32_t spinup_cycles;
  uint8_t end_irq;
  uint8_t status_bus_mask;
  uint8_t status_mirroring;
  uint8_t status_end;
  uint8_t standard_crc;
  uint8_t battery_bit;
};

// Indexed by cyc_fds_disk().profile. profile() and the spin-up lookup fall back to row 0 for any
// value above 2.
constexpr CycFdsProfile fds_profile_table[3] = {
    {149, 50000, 0, 0x2C, 0, 0, 0, 0},  // mesen
    {149, 50000, 1, 0x24, 1, 0, 1, 0},  // mesen2
    {149, 50000, 1, 0x24, 1, 1, 1, 1},  // hardware
};

const CycFdsProfile& profile() {
  const uint32_t p = cyc_fds_disk().profile;
  return fds_profile_table[p > 2 ? 0 : p];
}

// Bit 0 of bits clears the timer IRQ and bit 1 clears the disk IRQ. The event carries only the
// flags that were actually pending, so acknowledging an idle line records nothing.
void ack(uint16_t address, uint8_t bits) {
  CycFdsDrive& d = cyc_fds_drive();
  uint8_t pending = 0;
  if ((bits & 1) && d.timer_irq) pending |= 1;
  if ((bits & 2) && d.disk_irq) pending |= 2;
  if (bits & 1) d.timer_irq = 0;
  if (bits & 2) d.disk_irq = 0;
  if (pending) cyc_ring_record(CYC_EV_FDS_ACK, address, pending);
}

// Records only on the rising edge. Raising an already pending disk IRQ leaves no second event.
void raise_disk_irq() {
  CycFdsDrive& d = cyc_fds_drive();
  if (!d.disk_irq) cyc_ring_record(CYC_EV_FDS_IRQ, 0, 2);
  d.disk_irq = 1;
}

// Under standard_crc the whole byte is XORed into the low bits, then shifted out LSB first with
// the reflected polynomial 0x8408. The other form shifts each data bit into bit 15 after the step.
// That delays the data by 16 bits, which is why the write path folds two zero bytes before
// emitting the CRC under those profiles.
void crc_fold(CycFdsDrive& d, uint8_t byte) {
  const uint32_t p = cyc_fds_disk().profile;
  if (p <= 2 && fds_profile_table[p].standard_crc) {
    uint16_t crc = static_cast<uint16_t>(d.crc ^ byte);
    for (int i = 0; i < 8; i++) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    d.crc = crc;
    return;
  }
  // Bit-serial with the data entering at the top.
  uint16_t crc = d.crc;
  for (int i = 0; i < 8; i++) {
    crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    // Data bit i, LSB first, enters at the top after the register has shifted.
    if ((byte >> i) & 1) crc ^= 0x8000;
  }
  d.crc = crc;
}

}  // namespace

// Drive state sits at the start of cyc_cart.fds_block with the sound state right after it. The
// static_assert keeps the two exactly filling the block, so clearing or hashing the block covers
// both.
CycFdsDrive& cyc_fds_drive() { return *reinterpret_cast<CycFdsDrive*>(cyc_cart.fds_block); }
CycFdsSound& cyc_fds_sound() {
  return *reinterpret_cast<CycFdsSound*>(cyc_cart.fds_block + sizeof(CycFdsDrive));
}
static_assert(sizeof(CycFdsDrive) + sizeof(CycFdsSound) == sizeof(CycCart::fds_block), "disk block is 220 bytes");

// PRG slot i (4 KB each) for $8000-$DFFF maps to RAM offset 0x2000 + 0x1000*i. For example, slot 5
// ($D000) maps to offset 0x7000, the last 4 KB of the 32 KB.
void cyc_fds_power_on() {
  // $8000-$DFFF is adapter RAM (after its first 8 KB at $6000), $E000 the BIOS.
  for (int i = 0; i < 6; i++) cyc_cart.prg_off[i] = CYC_PRG_WRAM | uint32_t(0x2000 + 0x1000 * i);
  cyc_set_prg4(6, 0);
  cyc_set_prg4(7, cyc_prg_mask() & 1);
  cyc_chr_identity();
  // An open write run is closed before the memset wipes the drive state that tracks it.
  cyc_fds_close_write_run();
  std::memset(cyc_cart.fds_block, 0, sizeof cyc_cart.fds_block);
  CycFdsDrive& d = cyc_fds_drive();
  // After the clear, both register groups start enabled, as if $4023 had been written with bits 0
  // and 1 set.
  d.disk_io_enabled = 1;
  d.sound_io_enabled = 1;
  fds_audio_set_profile(cyc_fds_disk().profile);
  fds_audio_reset();
  // Mirroring 1 is what $4025 selects when bit 3 is clear.
  cyc_cart.mirroring = 1;
  const int32_t side = cyc_fds_inserted_side();
  // No inserted side is recorded as 255.
  cyc_ring_record(CYC_EV_FDS_SIDE, 1, side < 0 ? 255u : static_cast<uint32_t>(side));
  cyc_fds_hle_power_on();
}

void cyc_fds_write(uint16_t address, uint8_t value) {
  CycFdsDrive& d = cyc_fds_drive();
  // $6000-$DFFF is adapter RAM. Writes at $E000 and above hit the BIOS and are dropped.
  if (address >= 0x6000) {
    if (address >= 0xE000) return;
    const uint32_t offset = address - 0x6000u;
    // The store-watch table is indexed 0x800 above the RAM offset, so $6000 maps to watch index
    // 0x800. The callback fires only when the stored byte actually changes.
    const uint32_t index = address - 0x5800u;
    if (cyc_board_wram_watch_armed && cyc_bus_store_watch[index] && cyc_cart.wram[offset] != value) cyc_bus_store_watch_cb(index, value);
    cyc_cart.wram[offset] = value;
    return;
  }
  // The event is recorded before the enable checks, so writes that are then ignored still show in
  // the ring.
  if (address < 0x4020 || address > 0x4092) return;
  cyc_ring_record(CYC_EV_FDS_WRITE, address, value);
  // With disk I/O off, only the data, control and external-output registers are locked. The timer
  // and $4023 stay writable.
  if (!d.disk_io_enabled && address >= 0x4024 && address <= 0x4026) return;
  if (!d.sound_io_enabled && address > 0x403F) return;
  switch (address) {
    case 0x4020: d.timer_reload = static_cast<uint16_t>((d.timer_reload & 0xFF00) | value); break;
    case 0x4021: d.timer_reload = static_cast<uint16_t>((d.timer_reload & 0x00FF) | value << 8); break;
    // Bit 0 selects repeat. Bit 1 starts the timer from the reload value, but only while disk I/O
    // is enabled. Any other write stops it and clears a pending timer IRQ.
    case 0x4022:
      d.timer_repeat = value & 1;
      if ((value & 2) && d.disk_io_enabled) {
        d.timer_enabled = 1;
        d.timer_counter = d.timer_reload;
      } else {
        d.timer_enabled = 0;
        ack(address, 1);
      }
      break;
    case 0x4023:
      d.disk_io_enabled = value & 1;
      d.sound_io_enabled = (value >> 1) & 1;
      // Disabling disk I/O also stops the timer and clears both IRQ flags.
      if (!(value & 1)) {
        d.timer_enabled = 0;
        ack(address, 3);
      }
      break;
    // Supplying the next write byte clears the transfer flag and the disk IRQ.
    case 0x4024:
      cyc_fds_hle_note_io();
      d.write_data = value;
      d.transfer_flag = 0;
      ack(address, 2);
      break;
    case 0x4025: {
      const uint8_t old_motor = d.motor_on;
      d.control = value;
      d.motor_on = value & 1;
      d.transfer_reset = (value >> 1) & 1;
      d.read_mode = (value >> 2) & 1;
      // Bit 3 set selects mirroring 0, bit 3 clear selects mirroring 1.
      cyc_cart.mirroring = (value & 8) ? 0 : 1;
      d.crc_control = (value >> 4) & 1;
      d.rw_start = (value >> 6) & 1;
      d.transfer_irq_enabled = (value >> 7) & 1;
      ack(address, 2);
      if (old_motor != d.motor_on) cyc_ring_record(CYC_EV_FDS_MOTOR, 0, d.motor_on);
      break;
    }
    case 0x4026: d.ext_out = value; break;
    default:
      // $4027-$403F have no handler and are ignored.
      if (address >= 0x4040) fds_audio_write(address, value);
      break;
  }
}

// Returns false when the adapter does not drive the bus, leaving *value untouched. On entry *value
// is the bus value, and undriven bits of a register are taken from it.
bool cyc_fds_read(uint16_t address, uint8_t* value) {
  CycFdsDrive& d = cyc_fds_drive();
  if (address >= 0x6000 && address <= 0xDFFF) {
    *value = cyc_cart.wram[address - 0x6000u];
    return true;
  }
  if (address > 0x4092 || address < 0x4030) return false;
  if (address >= 0x4040) {
    if (!d.sound_io_enabled) return false;
    const bool driven = fds_audio_read(address, value);
    if (driven) cyc_ring_record(CYC_EV_FDS_READ, address, *value);
    return driven;
  }
  // $4034-$403F, and every disk register while disk I/O is off, leave the bus undriven.
  if (address > 0x4033 || !d.disk_io_enabled) return false;
  const CycFdsProfile& p = profile();
  const CycFdsDisk& disk = cyc_fds_disk();
  uint8_t v = *value;
  switch (address) {
    case 0x4030: {
      // Bit 0 is the timer IRQ and bit 1 the transfer flag. The mask decides which bus bits
      // survive: 0x2C keeps bits 2, 3 and 5, while 0x24 drops bit 3, which those profiles drive
      // from mirroring instead.
      v = static_cast<uint8_t>((v & p.status_bus_mask) | d.timer_irq | d.transfer_flag << 1);
      if (p.status_mirroring && cyc_cart.mirroring == 0) v |= 0x08;
      // The CRC-error bit is shown when the disk requests checking, under profile 2, or under
      // profile 1 with a qd_layout image.
      const bool report_crc = disk.crc_check || disk.profile == 2 || (disk.profile == 1 && disk.qd_layout);
      if (report_crc && d.bad_crc) v |= 0x10;
      if (p.status_end && d.at_end) v |= 0x40;
      // A status read clears the transfer flag and both IRQs.
      d.transfer_flag = 0;
      ack(address, 3);
      break;
    }
    case 0x4031:
      cyc_fds_hle_note_io();
      v = d.read_data;
      d.transfer_flag = 0;
      ack(address, 2);
      break;
    // The top five bits come from the bus. With no disk all three low bits are set. Otherwise bit
    // 1 is set until the head is scanning, bit 2 means write-protected, and bit 0 stays clear.
    case 0x4032:
      cyc_fds_hle_note_status_read();
      v &= 0xF8;
      if (disk.inserted_side < 0) {
        v |= 0x07;
      } else {
        if (!d.scanning) v |= 0x02;
        if (disk.write_protect) v |= 0x04;
      }
      break;
    default:  // $4033
      v = d.ext_out;
      // Under battery_bit, bit 7 reads 1 while the transfer-reset control bit is clear.
      if (p.battery_bit) v = static_cast<uint8_t>((v & 0x7F) | (d.transfer_reset ? 0 : 0x80));
      break;
  }
  *value = v;
  cyc_ring_record(CYC_EV_FDS_READ, address, v);
  return true;
}

bool cyc_fds_irq_line() {
  const CycFdsDrive& d = cyc_fds_drive();
  return d.timer_irq || d.disk_irq;
}

// The timer counts down to zero and fires on the following step, so a reload of N fires every N+1
// steps. For example, reload 2 goes 2, 1, 0, then fires.
void cyc_fds_drive_step() {
  CycFdsDrive& d = cyc_fds_drive();
  if (d.timer_enabled) {
    if (d.timer_counter != 0) {
      --d.timer_counter;
    } else {
      if (!d.timer_irq) cyc_ring_record(CYC_EV_FDS_IRQ, 0, 1);
      d.timer_irq = 1;
      d.timer_counter = d.timer_reload;
      if (!d.timer_repeat) d.timer_enabled = 0;
    }
  }
  // Audio advances on every step, whatever the disk state.
  fds_audio_step();

  const CycFdsDisk& disk = cyc_fds_disk();
  // With no disk or the motor off, the head is parked (end_of_head) so that the next motor start
  // rewinds the track.
  if (disk.inserted_side < 0 || !d.motor_on) {
    cyc_fds_close_write_run();
    d.end_of_head = 1;
    d.scanning = 0;
    return;
  }
  // Transfer reset holds an idle head in place, rewind included. Once scanning has started it no
  // longer stops the head.
  if (d.transfer_reset && !d.scanning) return;
  const CycFdsProfile& p = profile();
  if (d.end_of_head) {
    cyc_fds_close_write_run();
    // After a rewind the first byte slot waits for the spin-up delay. Profile values above 2 use
    // row 0, as profile() does.
    d.delay = disk.profile > 2 ? fds_profile_table[0].spinup_cycles : p.spinup_cycles;
    d.at_end = 0;
    d.position = 0;
    d.end_of_head = 0;
    d.gap_ended = 0;
    cyc_ring_record(CYC_EV_FDS_REWIND, 0, d.delay);
    cyc_fds_hle_note_motor_start();
    return;
  }
  if (d.delay != 0) {
    --d.delay;
    return;
  }
  // The first slot after spin-up marks the drive ready. From then on $4032 reports the head as
  // scanning.
  if (!d.scanning) {
    cyc_ring_record(CYC_EV_FDS_READY, 0, d.position);
    cyc_fds_hle_note_ready();
    d.scanning = 1;
  }
  // Scan activity is reported to the HLE helper only while transfer reset is clear.
  if (!d.transfer_reset) cyc_fds_hle_note_scan();

  const CycFdsSide& side = disk.sides[disk.inserted_side];
  uint16_t flags = 0;
  uint8_t byte = 0;
  if (d.read_mode) {
    cyc_fds_close_write_run();
    // Positions past the track end read as zero.
    byte = d.position < side.track_length ? side.track[d.position] : 0;
    // Each slot is folded into the CRC unless the previous slot already had CRC control set. The
    // slot where control rises is therefore still folded, and then checked below.
    if (!d.prev_crc_control) crc_fold(d, byte);
    // Without rw_start, gap detection and the CRC restart, so a block is framed by the next
    // rw_start.
    if (!d.rw_start) {
      d.gap_ended = 0;
      d.crc = 0;
      if (p.standard_crc) d.bad_crc = 0;
    } else if (!d.gap_ended && byte != 0) {
      d.gap_ended = 1;
      d.transfer_flag = 1;
      d.read_data = byte;
      flags = 0x06;
    } else if (d.gap_ended) {
      d.transfer_flag = 1;
      d.read_data = byte;
      flags = 0x04;
      if (d.transfer_irq_enabled) {
        raise_disk_irq();
        flags |= 0x08;
      }
    }
    // The CRC verdict is latched once, on the rising edge of CRC control: a nonzero remainder
    // means bad.
    if (!d.prev_crc_control && d.crc_control) {
      d.bad_crc = d.crc != 0;
      cyc_ring_record(CYC_EV_FDS_CRC, d.bad_crc, d.crc);
    }
  } else {
    // Flag bit 0 marks a write slot. Bit 2 means a byte was handed over, and bit 3 means an IRQ
    // was raised.
    flags = 0x01;
    // In the data phase each slot asks for the next byte. It writes write_data under rw_start and
    // zero gap bytes otherwise.
    if (!d.crc_control) {
      d.transfer_flag = 1;
      flags |= 0x04;
      if (d.transfer_irq_enabled) {
        raise_disk_irq();
        flags |= 0x08;
      }
      byte = d.rw_start ? d.write_data : 0;
      if (d.rw_start) crc_fold(d, byte);
      else if (p.standard_crc) d.crc = 0;
      else crc_fold(d, 0);
    } else if (p.standard_crc && !d.rw_start) {
      byte = 0;
      d.crc = 0;
    } else {
      if (!p.standard_crc && !d.prev_crc_control) {
        crc_fold(d, 0);
        crc_fold(d, 0);
      }
      byte = static_cast<uint8_t>(d.crc & 0xFF);
      d.crc = static_cast<uint16_t>(d.crc >> 8);
    }
    // With write_at 1 each byte lands two slots behind the head, so the first two slots store
    // nothing.
    if (disk.write_at == 1) {
      if (d.position >= 2) cyc_fds_store_write_byte(d.position - 2, byte, &flags);
    } else {
      cyc_fds_store_write_byte(d.position, byte, &flags);
    }
    d.gap_ended = 0;
    if (p.standard_crc) d.bad_crc = 0;
  }
  if (d.crc_control) flags |= 0x10;
  // The event packs the byte into the top 8 bits and the head position into the low 24.
  cyc_ring_record(CYC_EV_FDS_BYTE, flags, uint32_t(byte) << 24 | (d.position & 0xFFFFFF));
  // Updated only after this slot's CRC fold and edge tests, which compare against the previous
  // slot.
  d.prev_crc_control = d.crc_control;
  ++d.position;
  if (d.position < side.track_length) {
    d.delay = p.byte_cycles;
    return;
  }
  // At the track end the motor stops. The next step then parks the head, so a later motor start
  // rewinds to position 0.
  cyc_fds_close_write_run();
  d.motor_on = 0;
  d.at_end = 1;
  cyc_ring_record(CYC_EV_FDS_END, 0, side.track_length);
  cyc_ring_record(CYC_EV_FDS_MOTOR, 1, 0);
  // The end-of-track disk IRQ exists only in profiles with end_irq, and only when transfer IRQs
  // are enabled.
  if (p.end_irq && d.transfer_irq_enabled) raise_disk_irq();
}

uint64_t cyc_fds_drive_hash(uint64_t h) {
  for (size_t i = 0; i < sizeof cyc_cart.fds_block; i++) h = h * 131 + cyc_cart.fds_block[i];
  const CycFdsDisk& disk = cyc_fds_disk();
  // Adding 1 makes "no side" (-1) hash as 0, distinct from side 0.
  h = h * 131 + static_cast<uint64_t>(static_cast<int64_t>(disk.inserted_side) + 1);
  h = h * 131 + disk.profile;
  h = h * 131 + disk.write_at;
  return cyc_fds_hle_hash(h);
}

// Writes one "key value" line per field, with hex fields unprefixed.
void cyc_fds_dump_drive(FILE* out) {
  const CycFdsDrive& d = cyc_fds_drive();
  const CycFdsDisk& disk = cyc_fds_disk();
  std::fprintf(out, "fds.side %d\nfds.profile %d\n", disk.inserted_side, static_cast<int>(disk.profile));
  std::fprintf(out, "fds.irq_reload %04X\nfds.irq_counter %04X\nfds.irq_enabled %u\nfds.irq_repeat %u\n",
               d.timer_reload, d.timer_counter, d.timer_enabled, d.timer_repeat);
  std::fprintf(out, "fds.disk_regs %u\nfds.sound_regs %u\nfds.write_data %02X\nfds.ctrl %02X\nfds.ext_out %02X\n",
               d.disk_io_enabled, d.sound_io_enabled, d.write_data, d.control, d.ext_out);
  std::fprintf(out, "fds.timer_irq %u\nfds.disk_irq %u\nfds.transfer %u\nfds.read_data %02X\nfds.bad_crc %u\n",
               d.timer_irq, d.disk_irq, d.transfer_flag, d.read_data, d.bad_crc);
  std::fprintf(out, "fds.end_of_head %u\nfds.gap_ended %u\nfds.scanning %u\nfds.prev_crc_control %u\nfds.at_end %u\n",
               d.end_of_head, d.gap_ended, d.scanning, d.prev_crc_control, d.at_end);
  std::fprintf(out, "fds.crc %04X\nfds.delay %u\nfds.position %u\nfds.disk_writes %u\n", d.crc, d.delay, d.position,
               disk.bytes_written);
}
