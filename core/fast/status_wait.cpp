// Status wait loops run as batches. A pass is the read (4 cycles) and the taken
// branch back (3, or 4 when the branch crosses a page). A read of $2002 samples
// the flags, clears the write toggle and the vertical-blank flag, and drives
// bits 5-7 of the register port's open bus (restarting their decay); the exact
// read after the batch does all of that again, so a batched pass differs from an
// exact one only where the flags or the port's open bus could tell:
//   - the vertical-blank flag must read clear at every batched read (it is clear
//     now, and the batch stops before the dot that raises it);
//   - the decay clock of the open bus counts dots only while some bit is driven,
//     so the port must be driven (or not) along the batch as the exact reads
//     would leave it: no decay deadline inside the batch, and either bits 0-4
//     still driven, or bits 5-7 equal to flags that cannot change (set flags
//     stay set until the pre-render line clears them; clear flags stay clear
//     where no sprite can be found on a line the batch evaluates).
// The branch polls and the read's poll are batched cycles' polls: the batch
// budget already guarantees they would find nothing.
#include "core/fast/status_wait.h"

#include <algorithm>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/cpu_alu.h"
#include "core/hooks.h"
#include "core/fast/native_interval.h"
#include "core/ppu.h"
#include "core/ppu_step.h"
#include "core/ram_views.h"
#include "core/run_control.h"
#include "native/native.h"
#include "native/program.h"

CycStatusWait cyc_status_wait;

namespace {

constexpr int32_t kLineDots = 341;
constexpr int32_t kFrameDots = 262 * kLineDots;
// Dots kept between the batch's last dot and any edge it must not reach: the
// odd frame's skipped dot, the half-dot the position stands on, and the first
// dots of the exact read after the batch.
constexpr int32_t kMargin = 16;

bool hooked(uint16_t a) { return (cyc_hook_bitmap[a >> 3] >> (a & 7)) & 1; }

// Takes n cycles of passes out of the grant as one batch, its last access
// the one the exact step after it repeats.
void take_batch(int32_t n, const CycLastAccess& last) {
  CycNativeInterval& ni = cyc_native_interval;
  ni.budget -= n;
  ni.batched += n;
  ni.last = last;
}

// Dots from the current position to (line, dot) ahead, within one frame.
int32_t dots_to(int32_t now, int32_t line, int32_t dot) {
  const int32_t at = line * kLineDots + dot;
  return at > now ? at - now : at + kFrameDots - now;
}

// Range tests that pass on `line` among the OAM bytes at offsets start,
// start + step, ...
uint32_t in_range(const CycPpu& p, int32_t line, uint32_t step) {
  const uint32_t height = p.sprite16 ? 16 : 8;
  uint32_t n = 0;
  for (uint32_t i = 0; i < 256; i += step) n += static_cast<uint32_t>(line - p.oam[i]) < height;
  return n;
}

// With both flags clear: dots from now (at most `want`) through which no
// visible line's sprite evaluation can find sprite 0 or a ninth sprite. Sprite
// 0 is the entry tested first; with rendering steady the OAM address rests at 0
// from each line's sprite fetches, so that is entry 0, and range tests stay on
// the entries' Y bytes until eight are found, which the overflow flag needs
// first. Anything less settled counts every byte of OAM as a possible find.
int32_t clear_flags_room(const CycPpu& p, int32_t now, int32_t want) {
  if (p.s0hit | p.s0hit_pending1 | p.s0hit_pending2 | p.overflow | p.cur_has_s0 | p.next_has_s0) return 0;
  if (ppu_idle_possible(p)) return want;  // rendering off with nothing pending: no evaluation at all
  const bool steady = (p.show_bg | p.show_spr) && p.eval_bg == p.show_bg && p.eval_spr == p.show_spr &&
                      p.instant_bg == p.show_bg && p.instant_spr == p.show_spr &&
                      !(p.w2001_delay | p.w2001_oam_delay | p.oamc_disabled | p.oamc_disabled_now | p.oamc_pending);
  const uint32_t height = p.sprite16 ? 16 : 8;
  const int32_t line0 = p.scanline, dot0 = p.dot;
  for (int32_t k = 0;; k++) {
    const int32_t line = (line0 + k) % 262;
    const int32_t start = k * kLineDots - dot0;  // dots to this line's dot 0
    if (start > want) return want;
    if (line > 239 || (k == 0 && dot0 > 256)) continue;  // no evaluation, or this line's is over
    bool risk;
    if (!steady) {
      risk = in_range(p, line, 1) != 0;
    } else if (k == 0 && dot0 >= 65) {  // under way: entries found lie at distinct addresses
      risk = p.oam2_full || in_range(p, line, 1) >= 8;
    } else {
      // The address the line's evaluation starts from: this line's or the next
      // one's once the fetches that clear it are behind.
      const uint8_t first = (k == 0 || (k == 1 && dot0 > 320)) ? p.oam_addr : 0;
      risk = in_range(p, line, first == 0 ? 4 : 1) >= 8 || static_cast<uint32_t>(line - p.oam[first]) < height;
    }
    // The first range test comes at dot 66: stop before dot 65 of such a line.
    if (risk) return std::min(start + 65, want) - kMargin;
  }
}

// The condition of branch opcode `op` on the flags.
bool branch_taken(uint8_t op, const CycCpu& c) {
  uint8_t flag = 0;
  switch (op >> 6) {
    case 0: flag = c.n; break;
    case 1: flag = c.v; break;
    case 2: flag = c.c; break;
    default: flag = c.z; break;
  }
  return ((op >> 5) & 1) == flag;
}

bool is_branch(uint8_t op) { return (op & 0x1F) == 0x10; }

// Register-only instructions a loop body may hold: implied and immediate
// ones that change nothing but A, X, Y and the flags (D aside, I never), two
// cycles each, their only other access a read of the next program byte. The
// instruction's length, 0 for any other opcode.
uint32_t register_op_length(uint8_t op) {
  switch (op) {
    case 0xEA: case 0xE8: case 0xC8: case 0xCA: case 0x88: case 0xAA: case 0x8A: case 0xA8: case 0x98:
    case 0x18: case 0x38: case 0xB8: case 0xD8: case 0xF8: case 0x0A: case 0x4A: case 0x2A: case 0x6A:
      return 1;
    case 0xA9: case 0xA2: case 0xA0: case 0x69: case 0xE9: case 0xC9: case 0xE0: case 0xC0: case 0x29: case 0x09:
    case 0x49:
      return 2;
    default:
      return 0;
  }
}

// One of those instructions on the registers r, as the interpreter runs it
// (m: the immediate operand).
void register_op(uint8_t op, uint8_t m, CycCpu& r) {
  switch (op) {
    case 0xE8: r.x = cyc_alu_zn(r, static_cast<uint8_t>(r.x + 1)); break;
    case 0xC8: r.y = cyc_alu_zn(r, static_cast<uint8_t>(r.y + 1)); break;
    case 0xCA: r.x = cyc_alu_zn(r, static_cast<uint8_t>(r.x - 1)); break;
    case 0x88: r.y = cyc_alu_zn(r, static_cast<uint8_t>(r.y - 1)); break;
    case 0xAA: r.x = cyc_alu_zn(r, r.a); break;
    case 0x8A: r.a = cyc_alu_zn(r, r.x); break;
    case 0xA8: r.y = cyc_alu_zn(r, r.a); break;
    case 0x98: r.a = cyc_alu_zn(r, r.y); break;
    case 0x18: r.c = 0; break;
    case 0x38: r.c = 1; break;
    case 0xB8: r.v = 0; break;
    case 0xD8: r.d = 0; break;
    case 0xF8: r.d = 1; break;
    case 0x0A: r.a = cyc_alu_asl(r, r.a); break;
    case 0x4A: r.a = cyc_alu_lsr(r, r.a); break;
    case 0x2A: r.a = cyc_alu_rol(r, r.a); break;
    case 0x6A: r.a = cyc_alu_ror(r, r.a); break;
    case 0xA9: r.a = cyc_alu_zn(r, m); break;
    case 0xA2: r.x = cyc_alu_zn(r, m); break;
    case 0xA0: r.y = cyc_alu_zn(r, m); break;
    case 0x69: cyc_alu_adc(r, m); break;
    case 0xE9: cyc_alu_sbc(r, m); break;
    case 0xC9: cyc_alu_compare(r, r.a, m); break;
    case 0xE0: cyc_alu_compare(r, r.x, m); break;
    case 0xC0: cyc_alu_compare(r, r.y, m); break;
    case 0x29: r.a = cyc_alu_zn(r, r.a & m); break;
    case 0x09: r.a = cyc_alu_zn(r, r.a | m); break;
    case 0x49: r.a = cyc_alu_zn(r, r.a ^ m); break;
    default: break;  // NOP
  }
}

// A loop body of register-only instructions at pc closed by a branch back to
// pc, within 16 bytes, decoded once for the passes.
struct RegisterLoop {
  uint32_t length;     // bytes, the branch included
  uint32_t count;      // instructions before the branch
  uint8_t op[14], m[14], at[14];  // opcode, immediate operand, offset from pc
  uint8_t branch;      // the branch's opcode
  uint8_t after;       // the byte after the branch
};

// Decodes the loop at pc; false when the code there is no such loop.
bool register_loop(uint16_t pc, RegisterLoop& l) {
  uint32_t i = 0;
  l.count = 0;
  for (;;) {
    if (i + 2 > 16) return false;
    uint8_t op, m = 0;
    if (!cyc_cpu_batchable_read(static_cast<uint16_t>(pc + i), &op)) return false;
    if (is_branch(op)) {
      if (i == 0 || !cyc_cpu_batchable_read(static_cast<uint16_t>(pc + i + 1), &m)) return false;
      if (static_cast<uint8_t>(m + i + 2) != 0) return false;  // not back to pc
      if (!cyc_cpu_batchable_read(static_cast<uint16_t>(pc + i + 2), &l.after)) return false;
      l.branch = op;
      l.length = i + 2;
      return true;
    }
    const uint32_t n = register_op_length(op);
    if (n == 0) return false;
    if (n == 2 && !cyc_cpu_batchable_read(static_cast<uint16_t>(pc + i + 1), &m)) return false;
    l.op[l.count] = op;
    l.m[l.count] = m;
    l.at[l.count] = static_cast<uint8_t>(i);
    l.count++;
    i += n;
  }
}

// Tight loops whose passes touch nothing but the CPU's registers, internal RAM
// it only reads and program bytes: a pass changes nothing a later pass or the
// rest of the machine could see, beyond the registers it sets the same way
// each time (or counts in closed form, or works out pass by pass). Shapes, at pc:
//   Bxx *                        (a branch to itself)
//   JMP *                        (a jump to itself)
//   DEX/DEY/INX/INY ; BNE back   (a delay loop)
//   LDA/LDX/LDY/BIT zp|abs ; Bxx back, reading internal RAM (a flag poll)
//   register-only instructions ; Bxx back (a delay loop that counts in A,
//   or any such body of up to 14 bytes), run pass by pass on a copy of the
//   registers while the branch goes back
// Within a batch nothing else writes internal RAM, so the value polled holds.
// Passes run as one batch of cycles as long as the grant and the caller's
// horizon allow; the loop's first instruction then runs in the same step.
bool tight_loop_skip(uint16_t pc, const uint8_t* code, uint64_t horizon) {
  CycCpu& c = cyc_cpu;
  CycNativeInterval& ni = cyc_native_interval;
  uint32_t length = 0, body = 0;  // bytes of the loop, cycles before the branch
  uint8_t kind = 0;               // 0 self branch, 1 count, 2 poll, 3 self jump, 4 register body
  uint16_t addr = 0;
  RegisterLoop loop;
  loop.count = 0;  // read only after a decode set them; set here so no path can read them unset
  loop.branch = 0;
  const uint8_t op = code[0];
  if (is_branch(op) && code[1] == 0xFE) {
    length = 2;
  } else if (op == 0x4C && (code[1] | code[2] << 8) == pc) {
    length = 3, kind = 3;
  } else if ((op == 0xCA || op == 0x88 || op == 0xE8 || op == 0xC8) && code[1] == 0xD0 && code[2] == 0xFD) {
    length = 3, body = 2, kind = 1;
  } else if ((op == 0xA5 || op == 0xA6 || op == 0xA4 || op == 0x24) && is_branch(code[2]) && code[3] == 0xFC) {
    length = 4, body = 3, kind = 2, addr = code[1];
  } else if ((op == 0xAD || op == 0xAE || op == 0xAC || op == 0x2C) && is_branch(code[3]) && code[4] == 0xFB &&
             (code[1] | code[2] << 8) <= 0x1FFF) {
    length = 5, body = 4, kind = 2, addr = static_cast<uint16_t>(code[1] | code[2] << 8);
  } else if (register_loop(pc, loop)) {
    length = loop.length, body = 2 * loop.count, kind = 4;
  } else {
    return false;
  }
  const uint16_t branch = static_cast<uint16_t>(kind == 3 ? pc : pc + length - 2);
  const uint16_t next = static_cast<uint16_t>(pc + length);
  const bool crosses = kind != 3 && ((next ^ pc) & 0xFF00) != 0;
  const uint32_t cycles = kind == 3 ? 3 : body + (crosses ? 4 : 3);
  // The pass's last cycle: the taken branch reads the byte after it (or the
  // un-carried address), the jump its high byte.
  CycLastAccess last{next, 0, CYC_BUS_READ, 1};
  if (crosses) last.addr = static_cast<uint16_t>((next & 0xFF00) | (pc & 0xFF));
  if (kind == 3) last.addr = static_cast<uint16_t>(pc + 2);
  if (!cyc_cpu_batchable_read(last.addr, &last.value)) return true;
  // A hook site at any of the loop's instructions must see every pass; native
  // code or a view at any but the first would run it instead of the interpreter.
  const auto entered = [&](uint16_t at) {
    if (cyc_hooks_armed && hooked(at)) return true;
    if (!cyc_native_enabled || at == pc) return false;
    if (!cyc_exec_flags.native_off && cyc_program_descriptor.bank_count != 0 && cyc_native_has_entry(at)) return true;
    return cyc_exec_views_declared && cyc_exec_view_lookup(at) >= 0;
  };
  if (kind == 4) {
    for (uint32_t k = 0; k < loop.count; k++)
      if (entered(static_cast<uint16_t>(pc + loop.at[k]))) return true;
    if (entered(branch)) return true;
  } else if (entered(pc) || entered(branch)) {
    return true;
  }
  if (kind == 2 && cyc_read_hook) return true;  // a mod's read hook sees every read of internal RAM
  // What one pass leaves behind, and whether the branch then goes back.
  uint8_t* reg = nullptr;
  uint32_t room = ~0u;  // passes the loop itself allows
  CycCpu after = c;
  if (kind == 1) {
    reg = (op == 0xCA || op == 0xE8) ? &after.x : &after.y;
    const bool up = op == 0xE8 || op == 0xC8;
    room = up ? 0xFFu - *reg : static_cast<uint8_t>(*reg - 1);
  } else if (kind == 2) {
    const uint8_t m = ni.ram[addr & 0x7FF];
    if (op == 0x24 || op == 0x2C) {
      after.z = (after.a & m) == 0;
      after.v = (m >> 6) & 1;
    } else {
      (op == 0xA5 || op == 0xAD ? after.a : op == 0xA6 || op == 0xAE ? after.x : after.y) = m;
      after.z = m == 0;
    }
    after.n = m >> 7;
    if (!branch_taken(code[length - 2], after)) return true;
  } else if (kind == 0 && !branch_taken(op, c)) {
    return true;
  }
  if (room == 0) return true;
  if (ni.budget < static_cast<int32_t>(cycles) && !cyc_bus_rearm_native_interval()) return true;
  int64_t span = ni.budget;
  const uint64_t machine = cyc_machine_cycles();
  if (horizon <= machine + cycles) return true;
  if (horizon - 1 - machine < static_cast<uint64_t>(span)) span = static_cast<int64_t>(horizon - 1 - machine);
  // A jump polls on its last cycle, which a branch never does: its passes
  // stop a cycle short of the grant, whose last cycle may already meet a
  // rising line, as a jump run cycle by cycle under the grant would.
  if (kind == 3) span--;
  uint32_t passes = static_cast<uint32_t>(span / cycles);
  if (passes > room) passes = room;
  if (kind == 4) {
    // Pass by pass while the branch goes back; the pass that falls through
    // runs exactly.
    uint32_t taken = 0;
    while (taken < passes) {
      CycCpu r = after;
      for (uint32_t k = 0; k < loop.count; k++) register_op(loop.op[k], loop.m[k], r);
      if (!branch_taken(loop.branch, r)) break;
      after = r;
      ++taken;
    }
    passes = taken;
  }
  if (passes == 0) return true;
  if (kind == 1) {
    *reg = static_cast<uint8_t>(op == 0xE8 || op == 0xC8 ? *reg + passes : *reg - passes);
    after.z = 0;
    after.n = *reg >> 7;
  }
  c.a = after.a, c.x = after.x, c.y = after.y;
  c.c = after.c, c.z = after.z, c.n = after.n, c.v = after.v, c.d = after.d;
  take_batch(static_cast<int32_t>(passes * cycles), last);
  cyc_status_wait.loop_skips++;
  cyc_status_wait.loop_passes += passes;
  return true;
}

}  // namespace

void cyc_status_wait_skip(uint16_t pc) {
  CycNativeInterval& ni = cyc_native_interval;
  const uint64_t horizon = cyc_run.spin_horizon;
  if (horizon == 0 || !ni.enabled || pc < 0x8000) return;
  if (cyc_rom_instr_counts || cyc_ram_instr_counts) return;  // the miss log counts every instruction
  // The loop: a read of a $2002 mirror, BPL back to it; every byte of a pass
  // from ROM the batch may read.
  uint8_t code[6];
  for (uint16_t i = 0; i < 6; i++)
    if (!cyc_cpu_batchable_read(static_cast<uint16_t>(pc + i), &code[i])) return;
  const uint8_t op = code[0];
  const uint16_t reg = static_cast<uint16_t>(code[1] | code[2] << 8);
  if ((op != 0xAD && op != 0x2C && op != 0xAE && op != 0xAC) || reg < 0x2000 || reg > 0x3FFF || (reg & 7) != 2 ||
      code[3] != 0x10 || code[4] != 0xFB) {
    if (!tight_loop_skip(pc, code, horizon)) {
      // Some other loop: not asked again until a branch names it, nor by
      // its own branch while no other loop is refused.
      cyc_status_wait.candidate = 0;
      cyc_status_wait.refused = pc;
    }
    return;
  }
  const uint16_t next = static_cast<uint16_t>(pc + 5);
  const bool crosses = ((next ^ pc) & 0xFF00) != 0;
  CycLastAccess last{next, code[5], CYC_BUS_READ, 1};
  if (crosses) {
    last.addr = static_cast<uint16_t>((next & 0xFF00) | (pc & 0xFF));
    if (!cyc_cpu_batchable_read(last.addr, &last.value)) return;
  }
  // A hook site at the read or the branch must see every pass; native code or
  // a view at the branch would run it instead of the interpreter.
  if (cyc_hooks_armed && (hooked(pc) || hooked(static_cast<uint16_t>(pc + 3)))) return;
  if (cyc_native_enabled) {
    const uint16_t branch = static_cast<uint16_t>(pc + 3);
    if (!cyc_exec_flags.native_off && cyc_program_descriptor.bank_count != 0 && cyc_native_has_entry(branch)) return;
    if (cyc_exec_views_declared && cyc_exec_view_lookup(branch) >= 0) return;
  }
  // Bring the machine in step and take a grant (it refuses while anything is pending).
  if (!cyc_bus_rearm_native_interval() || cyc_hw.tick != 1 || cyc_region.pal) return;
  const CycPpu& p = cyc_ppu;
  if (p.vblank || p.addr_latch || p.read2002) return;

  const uint32_t c = crosses ? 8 : 7;
  const int32_t now = p.scanline * kLineDots + p.dot;
  // Dots the batch may cover: the grant, the caller's horizon (the boundary
  // after the last batched pass stays below it), the vertical-blank edge.
  int64_t cycles = ni.budget;
  const uint64_t machine = cyc_machine_cycles();
  if (horizon <= machine + c) return;
  if (horizon - 1 - machine < static_cast<uint64_t>(cycles)) cycles = static_cast<int64_t>(horizon - 1 - machine);
  int32_t room = static_cast<int32_t>(std::min<int64_t>(cycles * 3, kFrameDots));
  room = std::min(room, dots_to(now, 241, 1) - kMargin);
  const uint8_t flags = static_cast<uint8_t>(p.s0hit_late << 6 | p.overflow_late << 5);
  if (p.io_bus != 0) {
    if (p.io_decay_next != ~0ull) {
      const uint64_t until = p.io_decay_next - p.io_decay_clock;
      if (until < static_cast<uint64_t>(room) + kMargin) room = static_cast<int32_t>(until) - kMargin;
    }
    if ((p.io_bus & 0x1F) == 0) {
      // Bits 5-7 alone keep the port driven: the reads must keep finding a set flag.
      if (flags == 0) return;
      room = std::min(room, dots_to(now, ppu_prerender_line(), 1) - kMargin);
    }
  } else {
    if (flags != 0) return;
    room = clear_flags_room(p, now, room);
  }
  if (room < static_cast<int32_t>(3 * c)) return;
  const uint32_t passes = static_cast<uint32_t>(room) / (3 * c);
  take_batch(static_cast<int32_t>(passes * c), last);
  cyc_status_wait.skips++;
  cyc_status_wait.passes += passes;
}

uint32_t cyc_status_wait_register_op_length(uint8_t op) { return register_op_length(op); }
void cyc_status_wait_register_op(uint8_t op, uint8_t m, CycCpu& r) { register_op(op, m, r); }
