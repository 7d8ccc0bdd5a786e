// Cartridge digest and "cart." state-dump lines. Replays and hash lines compare
// these between runs: the set of fields, their order and widths are fixed.
#include <cinttypes>

#include "cart/cart.h"
#include "cart/expaudio.h"
#include "cart/fm_synth.h"
#include "cart/fds.h"
#include "core/digest.h"

namespace {

// Order-sensitive fold of values into one 64-bit word, used for the board fields before they join
// the machine digest.
struct Fold {
  uint64_t l = 0;
  // Multiplies by 131 and adds, wrapping modulo 2^64: starting from 0, adding 2 then 3 gives 2 and
  // then 2*131+3 = 265.
  void add(uint64_t v) { l = l * 131 + v; }
  // A negative value goes in as its two's complement, so -1 adds 2^64-1, which is the same as
  // subtracting 1 after the wrap.
  void add_signed(int64_t v) { l = l * 131 + (uint64_t)v; }
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // One step per byte in memory order, so padding and reserved bytes inside a block are folded
    // too.
    for (size_t i = 0; i < n; i++) add(b[i]);
  }
};

// Boards whose vrc_chr, 16-bit IRQ fields and write_cycle enter the digest.
bool has_wide_irq_group(uint16_t board) {
  switch (board) {
    case 16: case 21: case 22: case 23: case 24: case 25: case 26: case 40: case 65: case 67: case 73:
    case 80: case 82: case 85: case 153: case 157: case 159: case 207: case 552:
      return true;
    default:
      return false;
  }
}

}  // namespace

uint64_t cyc_cart_state_hash(uint64_t h) {
  const CycCart& c = cyc_cart;
  Fold f;
  // Shared fields come first in a fixed order for every board and board-specific groups follow, so
  // adding or reordering anything changes every digest.
  for (uint32_t v : c.prg_off) f.add(v);
  for (uint32_t v : c.chr_off) f.add(v);
  for (uint8_t v : {c.mirroring, c.wram_readable, c.wram_writable, c.shift, c.shift_count, c.ctrl, c.chr0,
                    c.chr1, c.prg, c.bank_select})
    f.add(v);
  for (uint8_t v : c.reg) f.add(v);
  for (uint8_t v : {c.mirror_reg, c.ram_protect, c.irq_latch, c.irq_counter, c.irq_reload, c.irq_enable,
                    c.irq_out, c.a12, c.latch})
    f.add(v);
  // Only MMC2, MMC4 and board 96 fold the pending pattern-read state.
  if (c.board == 9 || c.board == 10 || c.board == 96) {
    f.add(c.pattern_pending);
    f.add(c.pattern_addr);
  }
  if (has_wide_irq_group(c.board)) {
    for (uint16_t v : c.vrc_chr) f.add(v);
    f.add(c.irq_latch16);
    f.add(c.irq_counter16);
    f.add_signed(c.irq_prescaler);
    f.add(c.irq_mode);
    f.add(c.write_cycle);
  }
  if (c.board == 24 || c.board == 26) {
    for (int ch = 0; ch < 3; ch++) {
      f.bytes(c.vrc6_regs[ch], 3);
      f.add(c.vrc6_timer[ch]);
      f.add(c.vrc6_step[ch]);
    }
    f.add(c.vrc6_control);
    f.add(c.vrc6_accumulator);
  }
  switch (c.board) {
    // The whole 112-byte MMC5 block, reserved bytes included.
    case 5: f.bytes(&c.mmc5, sizeof c.mmc5); break;
    // The disk drive hash takes the running value and returns the next one, instead of being
    // folded in as a value.
    case 20: f.l = cyc_fds_drive_hash(f.l); break;
    case 85:
      f.add(c.vrc7_address);
      f.add(c.vrc7_phase);
      f.add((uint16_t)c.vrc7_output);
      f.bytes(c.vrc7_reg, sizeof c.vrc7_reg);
      // When no FM core is returned, only the register shadow and the phase fields above count.
      if (const CycFm* fm = cyc_vrc7_core()) {
        f.add(fm->pm_phase);
        f.add_signed(fm->am_phase);
        f.add(fm->eg_counter);
        f.add(fm->noise);
        for (int i = 0; i < 12; i++) {  // the slots of channels 0-5
          const CycFmSlot& s = fm->slot[i];
          f.add(s.pg_phase);
          f.add(s.eg_out);
          f.add(s.eg_state);
          f.add_signed(s.output[0]);
          f.add_signed(s.output[1]);
          f.add(s.key_flag);
          f.add(s.update_requests);
        }
      }
      break;
    case 19: case 210:
      // 26 bytes span the Namco block from n163_chr through n163_output.
      f.bytes(c.n163_chr, 26);
      f.add(c.chr_ciram_mask);
      break;
    // 27 of the 28 block bytes: rambo_reg through rambo_chr_a17, leaving rambo_reserved out.
    case 64: case 158: f.bytes(c.rambo_reg, 27); break;
    // 20 bytes, the whole SS88006 block.
    case 18: f.bytes(c.ss88006_prg, 20); break;
    case 69:
      // The FME-7 block's 18 bytes, then the 36-byte 5B sound block.
      f.bytes(&c.fme7_command, 18);
      f.bytes(c.s5b_reg, 36);
      break;
    default: break;
  }
  if (c.board == 16 || c.board == 153 || c.board == 157 || c.board == 159) {
    // Both EEPROM records, 576 bytes including busy_until.
    f.bytes(c.eeprom, sizeof c.eeprom);
    // 208 bytes run past the 192 barcode modules into barcode_count, barcode_module_cycles and
    // barcode_start (192 + 4 + 4 + 8).
    if (c.board == 157) f.bytes(c.barcode_bits, 208);
  }
  // The fold joins the caller's running digest only here, as one value.
  return cyc_hash_combine(h, f.l);
}

// Chip sections come first for boards that have them, then the lines printed for every board;
// values are hex unless printed with %u or %d.
void cyc_cart_dump_state(FILE* out) {
  const CycCart& c = cyc_cart;
  if (c.board == 20) {
    cyc_fds_dump_drive(out);
    cyc_fds_audio_dump(out);
  }
  if (c.board == 69) {
    std::fprintf(out,
                 "cart.fme7.command %X\ncart.fme7.prg %02X %02X %02X %02X\ncart.fme7.mirror %u\n"
                 "cart.fme7.irq_ctrl %02X\ncart.fme7.counter %04X\n",
                 c.fme7_command, c.fme7_prg[0], c.fme7_prg[1], c.fme7_prg[2], c.fme7_prg[3], c.fme7_mirror,
                 c.fme7_irq_ctrl, c.fme7_counter);
    for (unsigned i = 0; i < 8; i++) std::fprintf(out, "cart.fme7.chr[%u] %02X\n", i, c.fme7_chr[i]);
    std::fprintf(out, "cart.5b.address %02X\ncart.5b.env %u up=%u hold=%u count=%u\ncart.5b.lfsr %05X\n",
                 c.s5b_address, c.s5b_env, c.s5b_up, c.s5b_hold, c.s5b_count, c.s5b_lfsr);
    for (unsigned i = 0; i < 16; i++) std::fprintf(out, "cart.5b.reg%X %02X\n", i, c.s5b_reg[i]);
  }
  if (c.board == 85) {
    std::fprintf(out, "cart.vrc7.address %02X\ncart.vrc7.phase %llu\ncart.vrc7.output %d\n", c.vrc7_address,
                 (unsigned long long)c.vrc7_phase, c.vrc7_output);
    for (unsigned i = 0; i < 64; i++) std::fprintf(out, "cart.vrc7.reg%02X %02X\n", i, c.vrc7_reg[i]);
  }
  if (c.board == 24 || c.board == 26) {
    std::fprintf(out, "cart.vrc6.control %u\ncart.vrc6.accumulator %u\n", c.vrc6_control, c.vrc6_accumulator);
    for (unsigned ch = 0; ch < 3; ch++)
      std::fprintf(out, "cart.vrc6.ch%u %02X %02X %02X timer=%u step=%u\n", ch, c.vrc6_regs[ch][0],
                   c.vrc6_regs[ch][1], c.vrc6_regs[ch][2], c.vrc6_timer[ch], c.vrc6_step[ch]);
  }
  switch (c.board) {
    // Compared with has_wide_irq_group, this list adds 85 and leaves out 80, 82, 207 and 552.
    case 16: case 21: case 22: case 23: case 24: case 25: case 26: case 40: case 65: case 67: case 73: case 85:
    case 153: case 157: case 159:
      for (unsigned i = 0; i < 8; i++) std::fprintf(out, "cart.vrc_chr[%u] %03X\n", i, c.vrc_chr[i]);
      std::fprintf(out, "cart.irq_latch16 %04X\ncart.irq_counter16 %04X\ncart.irq_prescaler %d\ncart.irq_mode %u\n",
                   c.irq_latch16, c.irq_counter16, c.irq_prescaler, c.irq_mode);
      break;
    default:
      break;
  }
  if (c.board == 9 || c.board == 10)
    std::fprintf(out, "cart.pattern_pending %u\ncart.pattern_addr %04X\n", c.pattern_pending, c.pattern_addr);
  // %06X is a minimum width: a ROM offset of 0x1F000 prints as 01F000, while an entry with bit 31
  // set prints all eight digits.
  for (int i = 0; i < 8; i++) std::fprintf(out, "cart.prg_off[%d] %06X\n", i, c.prg_off[i]);
  for (int i = 0; i < 8; i++) std::fprintf(out, "cart.chr_off[%d] %06X\n", i, c.chr_off[i]);
  std::fprintf(out, "cart.mirroring %02X\ncart.wram_readable %02X\ncart.wram_writable %02X\n", c.mirroring,
               c.wram_readable, c.wram_writable);
  std::fprintf(out, "cart.shift %02X\ncart.shift_count %02X\ncart.ctrl %02X\ncart.chr0 %02X\ncart.chr1 %02X\ncart.prg %02X\n",
               c.shift, c.shift_count, c.ctrl, c.chr0, c.chr1, c.prg);
  std::fprintf(out, "cart.bank_select %02X\n", c.bank_select);
  for (int i = 0; i < 8; i++) std::fprintf(out, "cart.reg[%d] %02X\n", i, c.reg[i]);
  std::fprintf(out,
               "cart.mirror_reg %02X\ncart.ram_protect %02X\ncart.irq_latch %02X\ncart.irq_counter %02X\n"
               "cart.irq_reload %02X\ncart.irq_enable %02X\ncart.irq_out %02X\ncart.a12 %02X\ncart.latch %02X\n",
               c.mirror_reg, c.ram_protect, c.irq_latch, c.irq_counter, c.irq_reload, c.irq_enable, c.irq_out,
               c.a12, c.latch);
}
