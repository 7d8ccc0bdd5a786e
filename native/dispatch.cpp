// Native dispatcher: decides from the board's live mapping whether the
// instruction at PC has compiled code, and calls window functions until control
// leaves compiled code. Negative answers just leave the instruction to the
// interpreter; nothing here reports errors or keeps state.
#include "native/native.h"

#include "cart/board.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/run_control.h"
#include "core/hooks.h"

const CycNativeBank* cyc_native_find_bank(uint16_t pc, uint32_t* offset) {
  // Work-RAM and open-bus slots give bank numbers of 2^18 and above.
  const uint32_t bank = cyc_bus_prg_bank_at(pc);
  if (bank >= cyc_program_descriptor.bank_count) return nullptr;
  *offset = pc & 0xFFFu;
  const uint32_t page = (pc >> 12) & 7u;
  if (*offset >= 0xFFEu) {
    // An instruction spilling into the next CPU page is compiled with bank b + 1's
    // bytes; where the board can map something else there, check it now.
    const CycPageSpan& span = cyc_native_page_spans[(bank * 8 + page) * 2 + (*offset - 0xFFEu)];
    if (span.bytes_in_next_page && span.next_page_switchable &&
        cyc_bus_prg_bank_at(uint16_t(pc + 0x1000)) != bank + 1)
      return nullptr;
  }
  const CycNativeBank* record = &cyc_native_banks[bank * 8 + page];
  return record->entry_bitmap ? record : nullptr;
}

static inline bool entry_bit(const CycNativeBank* record, uint32_t offset) {
  return (record->entry_bitmap[offset >> 3] >> (offset & 7)) & 1;
}

bool cyc_native_has_entry(uint16_t pc) {
  // The empty program (cyc_interp) answers before any mapping query.
  if (cyc_program_descriptor.bank_count == 0) return false;
  if (!cyc_board_addr_is_rom(pc)) return false;
  if (!cyc_board_outer_bank_consistent()) return false;
  uint32_t offset = 0;
  const CycNativeBank* record = cyc_native_find_bank(pc, &offset);
  return record && entry_bit(record, offset);
}

void cyc_native_run() {
  if (cyc_run.stop) return;
  for (;;) {
    if (cyc_break_request) return;
    if (cyc_cpu.jammed) return;
    const uint16_t pc = cyc_cpu.pc;
    if (!cyc_board_addr_is_rom(pc) || !cyc_board_outer_bank_consistent()) return;
    uint32_t offset = 0;
    const CycNativeBank* record = cyc_native_find_bank(pc, &offset);
    if (!record || !entry_bit(record, offset)) return;
    const CycWindowFn window = record->windows[offset >> 10];
    if (!window) return;
    // The window returns at an exit with pc at the next instruction; a bank
    // switch always ends a window call, so the mapping is re-read before the next.
    window();
    if (cyc_run.stop) return;
  }
}

bool cyc_native_is_baked_byte(uint32_t o) {
  if (o >= cyc_program_descriptor.bank_count * 4096u) return false;
  return (cyc_native_baked_bits[o >> 3] >> (o & 7)) & 1;
}
