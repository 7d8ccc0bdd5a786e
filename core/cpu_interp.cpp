// The instruction interpreter: one switch over the opcode byte, 256 cases in
// hex order. A few access-shape helpers own the cycle order of each addressing
// mode (dummy reads, un-carried addresses, the read-modify-write double write);
// the operations are small functions on the value read.
#include "core/bus.h"
#include "core/cpu.h"
#include "core/cpu_alu.h"
#include "core/opcodes.h"
#include "core/run_control.h"
#include "core/fast/status_wait.h"
#include "core/trace.h"
#include "core/hooks.h"

namespace {

CycCpu& c = cyc_cpu;

enum Mode { ZP, ZPX, ZPY, ABS, ABX, ABY, IZX, IZY };

constexpr uint8_t LAST = CYC_POLL | CYC_POLL_LAST;  // last cycle: poll, end of instruction

// R(a), R!(a), W(a, v) and W!(a, v) of the cycle tables.
inline uint8_t rd(uint16_t a) { return cyc_cpu_read_poll(a, 0); }
inline uint8_t rd_last(uint16_t a) { return cyc_cpu_read_poll(a, LAST); }
inline void wr(uint16_t a, uint8_t v) { cyc_cpu_write_poll(a, v, 0); }
inline void wr_last(uint16_t a, uint8_t v) { cyc_cpu_write_poll(a, v, LAST); }

inline uint16_t word(uint8_t lo, uint8_t hi) { return static_cast<uint16_t>(hi << 8 | lo); }
inline uint16_t stack(uint8_t s) { return static_cast<uint16_t>(0x100 | s); }
inline uint16_t uncarried(uint16_t base, uint16_t target) {
  return static_cast<uint16_t>((base & 0xFF00) | (target & 0xFF));
}

// Every cycle of mode M before the final access of the instruction at o; returns
// the final address. Reads pay the un-carried dummy read only on a page crossing;
// stores and read-modify-writes (Always) pay it every time.
template <Mode M, bool Always>
inline uint16_t operand_address(uint16_t o) {
  if constexpr (M == ZP) {
    return rd(static_cast<uint16_t>(o + 1));
  } else if constexpr (M == ZPX || M == ZPY) {
    uint8_t zp = rd(static_cast<uint16_t>(o + 1));
    rd(zp);  // the CPU reads the unindexed address while it adds
    return static_cast<uint8_t>(zp + (M == ZPX ? c.x : c.y));
  } else if constexpr (M == ABS) {
    uint8_t lo = rd(static_cast<uint16_t>(o + 1));
    return word(lo, rd(static_cast<uint16_t>(o + 2)));
  } else if constexpr (M == ABX || M == ABY) {
    uint8_t lo = rd(static_cast<uint16_t>(o + 1));
    uint16_t base = word(lo, rd(static_cast<uint16_t>(o + 2)));
    uint16_t target = static_cast<uint16_t>(base + (M == ABX ? c.x : c.y));
    if (Always || ((base ^ target) & 0xFF00)) rd(uncarried(base, target));
    return target;
  } else if constexpr (M == IZX) {
    uint8_t zp = rd(static_cast<uint16_t>(o + 1));
    rd(zp);
    uint8_t ptr = static_cast<uint8_t>(zp + c.x);
    uint8_t lo = rd(ptr);
    return word(lo, rd(static_cast<uint8_t>(ptr + 1)));
  } else {  // IZY
    uint8_t zp = rd(static_cast<uint16_t>(o + 1));
    uint8_t lo = rd(zp);
    uint16_t base = word(lo, rd(static_cast<uint8_t>(zp + 1)));
    uint16_t target = static_cast<uint16_t>(base + c.y);
    if (Always || ((base ^ target) & 0xFF00)) rd(uncarried(base, target));
    return target;
  }
}

// Data-reading instructions: last cycle reads; a mod's read hook may replace
// values read from internal RAM.
template <Mode M>
inline uint8_t load(uint16_t o) {
  uint16_t a = operand_address<M, false>(o);
  uint8_t v = rd_last(a);
  if (cyc_read_hook && a <= 0x1FFF) [[unlikely]]
    v = cyc_cpu_call_read_hook(o, a, v);
  return v;
}

inline uint8_t immediate(uint16_t o) { return rd_last(static_cast<uint16_t>(o + 1)); }

template <Mode M>
inline void store(uint16_t o, uint8_t v) {
  wr_last(operand_address<M, true>(o), v);
}

// Read-modify-write: the old value is written back before the new one (two
// writes the device sees, e.g. INC $2007).
template <Mode M, class Op>
inline void modify(uint16_t o, Op op) {
  uint16_t a = operand_address<M, true>(o);
  uint8_t old = rd(a);
  wr(a, old);
  wr_last(a, op(old));
}

// SHA, SHX, SHY, TAS: the value is ANDed with (high byte of base + 1), or with
// $FF when DMA halted the un-carried read; a page crossing replaces the
// address's high byte with high_src & target's high byte.
template <Mode M>
inline void store_high_and(uint16_t o, uint8_t value_src, uint8_t high_src) {
  uint16_t base;
  uint8_t index;
  if constexpr (M == IZY) {
    uint8_t zp = rd(static_cast<uint16_t>(o + 1));
    uint8_t lo = rd(zp);
    base = word(lo, rd(static_cast<uint8_t>(zp + 1)));
    index = c.y;
  } else {
    uint8_t lo = rd(static_cast<uint16_t>(o + 1));
    base = word(lo, rd(static_cast<uint16_t>(o + 2)));
    index = M == ABX ? c.x : c.y;
  }
  uint16_t target = static_cast<uint16_t>(base + index);
  rd(uncarried(base, target));
  uint8_t m = cyc_run.dma_stall != 0 ? 0xFF : static_cast<uint8_t>((base >> 8) + 1);
  uint16_t a = target;
  if ((base ^ target) & 0xFF00) a = static_cast<uint16_t>((high_src & (target >> 8)) << 8 | (target & 0xFF));
  wr_last(a, static_cast<uint8_t>(value_src & m));
}

// Branches poll on their operand cycle; a page-crossing one polls again on its
// last cycle, raise-only, so it cannot cancel an IRQ the first poll found.
inline void branch(uint16_t o, bool taken) {
  uint16_t next = static_cast<uint16_t>(o + 2);
  if (!taken) {
    rd_last(static_cast<uint16_t>(o + 1));
    c.pc = next;
    return;
  }
  int8_t offset = static_cast<int8_t>(cyc_cpu_read_poll(static_cast<uint16_t>(o + 1), CYC_POLL));
  uint16_t target = static_cast<uint16_t>(next + offset);
  cyc_status_wait_note_branch(static_cast<uint8_t>(offset), target);
  if (((next ^ target) & 0xFF00) == 0) {
    cyc_cpu_read_poll(next, CYC_POLL_LAST);
  } else {
    rd(next);
    cyc_cpu_read_poll(uncarried(next, target), CYC_POLL_RAISE | CYC_POLL_LAST);
  }
  c.pc = target;
}

// ---- operations on the value read -------------------------------------------

inline uint8_t zn(uint8_t r) { return cyc_alu_zn(c, r); }
inline void ora(uint8_t m) { c.a = zn(c.a | m); }
inline void anda(uint8_t m) { c.a = zn(c.a & m); }
inline void eor(uint8_t m) { c.a = zn(c.a ^ m); }
inline void adc(uint8_t m) { cyc_alu_adc(c, m); }
inline void sbc(uint8_t m) { cyc_alu_sbc(c, m); }
inline void compare(uint8_t reg, uint8_t m) { cyc_alu_compare(c, reg, m); }
inline void bit(uint8_t m) {
  c.z = (c.a & m) == 0;
  c.v = (m >> 6) & 1;
  c.n = m >> 7;
}
inline uint8_t asl(uint8_t m) { return cyc_alu_asl(c, m); }
inline uint8_t lsr(uint8_t m) { return cyc_alu_lsr(c, m); }
inline uint8_t rol(uint8_t m) { return cyc_alu_rol(c, m); }
inline uint8_t ror(uint8_t m) { return cyc_alu_ror(c, m); }
inline uint8_t inc(uint8_t m) { return zn(static_cast<uint8_t>(m + 1)); }
inline uint8_t dec(uint8_t m) { return zn(static_cast<uint8_t>(m - 1)); }
inline uint8_t slo(uint8_t m) {
  uint8_t r = asl(m);
  ora(r);
  return r;
}
inline uint8_t rla(uint8_t m) {
  uint8_t r = rol(m);
  anda(r);
  return r;
}
inline uint8_t sre(uint8_t m) {
  uint8_t r = lsr(m);
  eor(r);
  return r;
}
inline uint8_t rra(uint8_t m) {
  uint8_t r = ror(m);
  adc(r);
  return r;
}
inline uint8_t dcp(uint8_t m) {
  uint8_t r = static_cast<uint8_t>(m - 1);
  compare(c.a, r);
  return r;
}
inline uint8_t isc(uint8_t m) {
  uint8_t r = static_cast<uint8_t>(m + 1);
  sbc(r);
  return r;
}
inline void lax(uint8_t m) { c.a = c.x = zn(m); }
inline void las(uint8_t m) { c.a = c.x = c.s = zn(m & c.s); }
inline void anc(uint8_t m) {
  anda(m);
  c.c = c.n;
}
inline void alr(uint8_t m) {
  uint8_t t = c.a & m;
  c.c = t & 1;
  c.a = zn(t >> 1);
}
inline void arr(uint8_t m) {
  uint8_t r = static_cast<uint8_t>((c.a & m) >> 1 | c.c << 7);
  c.a = zn(r);
  c.c = (r >> 6) & 1;
  c.v = ((r >> 6) ^ (r >> 5)) & 1;
}
// XAA and LXA: the unstable "magic constant" is taken as $FF.
inline void xaa(uint8_t m) { c.a = zn(c.x & m); }
inline void lxa(uint8_t m) { c.a = c.x = zn(m); }
inline void axs(uint8_t m) {
  uint8_t t = c.a & c.x;
  c.c = t >= m;
  c.x = zn(static_cast<uint8_t>(t - m));
}
inline void set_p(uint8_t p) { cyc_cpu_unpack_status(c, p); }

// Implied and accumulator instructions: one dummy read of the next byte, polling.
inline void implied(uint16_t o) { rd_last(static_cast<uint16_t>(o + 1)); }

}  // namespace

void cyc_cpu_step() {
  const uint16_t o = c.pc;
  // A status wait loop's passes run as one batch; its read runs exactly below.
  if (o == cyc_status_wait.candidate && !(c.nmi_pending | c.irq_pending | c.reset_pending)) [[unlikely]]
    cyc_status_wait_skip(o);
  const uint8_t op = cyc_cpu_fetch(o);
  if (c.nmi_pending | c.irq_pending | c.reset_pending) {
    cyc_cpu_interrupt(0);  // the fetched opcode is dropped
    return;
  }
  // Cases that only `break` continue at o + length; jumps, branches, calls,
  // returns, BRK and JAM set pc themselves and `return`.
  switch (op) {
    case 0x00: cyc_cpu_interrupt(1); return;                                   // BRK
    case 0x01: ora(load<IZX>(o)); break;                                       // ORA (zp,X)
    case 0x02: cyc_cpu_jam(); return;                                          // JAM
    case 0x03: modify<IZX>(o, slo); break;                                     // SLO (zp,X)
    case 0x04: load<ZP>(o); break;                                             // NOP zp
    case 0x05: ora(load<ZP>(o)); break;                                        // ORA zp
    case 0x06: modify<ZP>(o, asl); break;                                      // ASL zp
    case 0x07: modify<ZP>(o, slo); break;                                      // SLO zp
    case 0x08:                                                                 // PHP
      rd(static_cast<uint16_t>(o + 1));
      wr_last(stack(c.s), cyc_cpu_status(1));
      c.s--;
      break;
    case 0x09: ora(immediate(o)); break;                                       // ORA #
    case 0x0A: implied(o); c.a = asl(c.a); break;                              // ASL A
    case 0x0B: anc(immediate(o)); break;                                       // ANC #
    case 0x0C: load<ABS>(o); break;                                            // NOP abs
    case 0x0D: ora(load<ABS>(o)); break;                                       // ORA abs
    case 0x0E: modify<ABS>(o, asl); break;                                     // ASL abs
    case 0x0F: modify<ABS>(o, slo); break;                                     // SLO abs
    case 0x10: branch(o, !c.n); return;                                        // BPL
    case 0x11: ora(load<IZY>(o)); break;                                       // ORA (zp),Y
    case 0x12: cyc_cpu_jam(); return;                                          // JAM
    case 0x13: modify<IZY>(o, slo); break;                                     // SLO (zp),Y
    case 0x14: load<ZPX>(o); break;                                            // NOP zp,X
    case 0x15: ora(load<ZPX>(o)); break;                                       // ORA zp,X
    case 0x16: modify<ZPX>(o, asl); break;                                     // ASL zp,X
    case 0x17: modify<ZPX>(o, slo); break;                                     // SLO zp,X
    case 0x18: implied(o); c.c = 0; break;                                     // CLC
    case 0x19: ora(load<ABY>(o)); break;                                       // ORA abs,Y
    case 0x1A: implied(o); break;                                              // NOP
    case 0x1B: modify<ABY>(o, slo); break;                                     // SLO abs,Y
    case 0x1C: load<ABX>(o); break;                                            // NOP abs,X
    case 0x1D: ora(load<ABX>(o)); break;                                       // ORA abs,X
    case 0x1E: modify<ABX>(o, asl); break;                                     // ASL abs,X
    case 0x1F: modify<ABX>(o, slo); break;                                     // SLO abs,X
    case 0x20: {                                                               // JSR
      uint8_t lo = rd(static_cast<uint16_t>(o + 1));
      rd(stack(c.s));
      uint16_t ret = static_cast<uint16_t>(o + 2);
      wr(stack(c.s), static_cast<uint8_t>(ret >> 8));
      wr(stack(static_cast<uint8_t>(c.s - 1)), static_cast<uint8_t>(ret));
      uint8_t hi = rd_last(ret);
      c.s = static_cast<uint8_t>(c.s - 2);
      c.pc = word(lo, hi);
      return;
    }
    case 0x21: anda(load<IZX>(o)); break;                                      // AND (zp,X)
    case 0x22: cyc_cpu_jam(); return;                                          // JAM
    case 0x23: modify<IZX>(o, rla); break;                                     // RLA (zp,X)
    case 0x24: bit(load<ZP>(o)); break;                                        // BIT zp
    case 0x25: anda(load<ZP>(o)); break;                                       // AND zp
    case 0x26: modify<ZP>(o, rol); break;                                      // ROL zp
    case 0x27: modify<ZP>(o, rla); break;                                      // RLA zp
    case 0x28: {                                                               // PLP
      rd(static_cast<uint16_t>(o + 1));
      rd(stack(c.s));
      c.s++;
      uint8_t p = rd_last(stack(c.s));
      set_p(p);  // after the poll: the poll saw the old i
      break;
    }
    case 0x29: anda(immediate(o)); break;                                      // AND #
    case 0x2A: implied(o); c.a = rol(c.a); break;                              // ROL A
    case 0x2B: anc(immediate(o)); break;                                       // ANC #
    case 0x2C: bit(load<ABS>(o)); break;                                       // BIT abs
    case 0x2D: anda(load<ABS>(o)); break;                                      // AND abs
    case 0x2E: modify<ABS>(o, rol); break;                                     // ROL abs
    case 0x2F: modify<ABS>(o, rla); break;                                     // RLA abs
    case 0x30: branch(o, c.n); return;                                         // BMI
    case 0x31: anda(load<IZY>(o)); break;                                      // AND (zp),Y
    case 0x32: cyc_cpu_jam(); return;                                          // JAM
    case 0x33: modify<IZY>(o, rla); break;                                     // RLA (zp),Y
    case 0x34: load<ZPX>(o); break;                                            // NOP zp,X
    case 0x35: anda(load<ZPX>(o)); break;                                      // AND zp,X
    case 0x36: modify<ZPX>(o, rol); break;                                     // ROL zp,X
    case 0x37: modify<ZPX>(o, rla); break;                                     // RLA zp,X
    case 0x38: implied(o); c.c = 1; break;                                     // SEC
    case 0x39: anda(load<ABY>(o)); break;                                      // AND abs,Y
    case 0x3A: implied(o); break;                                              // NOP
    case 0x3B: modify<ABY>(o, rla); break;                                     // RLA abs,Y
    case 0x3C: load<ABX>(o); break;                                            // NOP abs,X
    case 0x3D: anda(load<ABX>(o)); break;                                      // AND abs,X
    case 0x3E: modify<ABX>(o, rol); break;                                     // ROL abs,X
    case 0x3F: modify<ABX>(o, rla); break;                                     // RLA abs,X
    case 0x40: {                                                               // RTI
      rd(static_cast<uint16_t>(o + 1));
      rd(stack(c.s));
      set_p(rd(stack(static_cast<uint8_t>(c.s + 1))));  // applied at once: the last poll sees the new i
      uint8_t lo = rd(stack(static_cast<uint8_t>(c.s + 2)));
      uint8_t hi = rd_last(stack(static_cast<uint8_t>(c.s + 3)));
      c.s = static_cast<uint8_t>(c.s + 3);
      c.pc = word(lo, hi);
      return;
    }
    case 0x41: eor(load<IZX>(o)); break;                                       // EOR (zp,X)
    case 0x42: cyc_cpu_jam(); return;                                          // JAM
    case 0x43: modify<IZX>(o, sre); break;                                     // SRE (zp,X)
    case 0x44: load<ZP>(o); break;                                             // NOP zp
    case 0x45: eor(load<ZP>(o)); break;                                        // EOR zp
    case 0x46: modify<ZP>(o, lsr); break;                                      // LSR zp
    case 0x47: modify<ZP>(o, sre); break;                                      // SRE zp
    case 0x48:                                                                 // PHA
      rd(static_cast<uint16_t>(o + 1));
      wr_last(stack(c.s), c.a);
      c.s--;
      break;
    case 0x49: eor(immediate(o)); break;                                       // EOR #
    case 0x4A: implied(o); c.a = lsr(c.a); break;                              // LSR A
    case 0x4B: alr(immediate(o)); break;                                       // ALR #
    case 0x4C: {                                                               // JMP abs
      uint8_t lo = rd(static_cast<uint16_t>(o + 1));
      c.pc = word(lo, rd_last(static_cast<uint16_t>(o + 2)));
      cyc_status_wait_note_jump(o, c.pc);
      return;
    }
    case 0x4D: eor(load<ABS>(o)); break;                                       // EOR abs
    case 0x4E: modify<ABS>(o, lsr); break;                                     // LSR abs
    case 0x4F: modify<ABS>(o, sre); break;                                     // SRE abs
    case 0x50: branch(o, !c.v); return;                                        // BVC
    case 0x51: eor(load<IZY>(o)); break;                                       // EOR (zp),Y
    case 0x52: cyc_cpu_jam(); return;                                          // JAM
    case 0x53: modify<IZY>(o, sre); break;                                     // SRE (zp),Y
    case 0x54: load<ZPX>(o); break;                                            // NOP zp,X
    case 0x55: eor(load<ZPX>(o)); break;                                       // EOR zp,X
    case 0x56: modify<ZPX>(o, lsr); break;                                     // LSR zp,X
    case 0x57: modify<ZPX>(o, sre); break;                                     // SRE zp,X
    case 0x58: implied(o); cyc_cpu_clear_i(c); break;                          // CLI (polled with the old i)
    case 0x59: eor(load<ABY>(o)); break;                                       // EOR abs,Y
    case 0x5A: implied(o); break;                                              // NOP
    case 0x5B: modify<ABY>(o, sre); break;                                     // SRE abs,Y
    case 0x5C: load<ABX>(o); break;                                            // NOP abs,X
    case 0x5D: eor(load<ABX>(o)); break;                                       // EOR abs,X
    case 0x5E: modify<ABX>(o, lsr); break;                                     // LSR abs,X
    case 0x5F: modify<ABX>(o, sre); break;                                     // SRE abs,X
    case 0x60: {                                                               // RTS
      rd(static_cast<uint16_t>(o + 1));
      rd(stack(c.s));
      uint8_t lo = rd(stack(static_cast<uint8_t>(c.s + 1)));
      uint8_t hi = rd(stack(static_cast<uint8_t>(c.s + 2)));
      uint16_t ret = word(lo, hi);
      rd_last(ret);
      c.s = static_cast<uint8_t>(c.s + 2);
      c.pc = static_cast<uint16_t>(ret + 1);
      if (cyc_return_hook) [[unlikely]]
        cyc_return_hook();
      return;
    }
    case 0x61: adc(load<IZX>(o)); break;                                       // ADC (zp,X)
    case 0x62: cyc_cpu_jam(); return;                                          // JAM
    case 0x63: modify<IZX>(o, rra); break;                                     // RRA (zp,X)
    case 0x64: load<ZP>(o); break;                                             // NOP zp
    case 0x65: adc(load<ZP>(o)); break;                                        // ADC zp
    case 0x66: modify<ZP>(o, ror); break;                                      // ROR zp
    case 0x67: modify<ZP>(o, rra); break;                                      // RRA zp
    case 0x68: {                                                               // PLA
      rd(static_cast<uint16_t>(o + 1));
      rd(stack(c.s));
      c.s++;
      c.a = zn(rd_last(stack(c.s)));
      break;
    }
    case 0x69: adc(immediate(o)); break;                                       // ADC #
    case 0x6A: implied(o); c.a = ror(c.a); break;                              // ROR A
    case 0x6B: arr(immediate(o)); break;                                       // ARR #
    case 0x6C: {                                                               // JMP (abs)
      uint8_t lo = rd(static_cast<uint16_t>(o + 1));
      uint16_t ptr = word(lo, rd(static_cast<uint16_t>(o + 2)));
      uint8_t tlo = rd(ptr);
      // The pointer's high byte is not carried: JMP ($02FF) reads $02FF and $0200.
      uint8_t thi = rd_last(static_cast<uint16_t>((ptr & 0xFF00) | ((ptr + 1) & 0xFF)));
      c.pc = word(tlo, thi);
      return;
    }
    case 0x6D: adc(load<ABS>(o)); break;                                       // ADC abs
    case 0x6E: modify<ABS>(o, ror); break;                                     // ROR abs
    case 0x6F: modify<ABS>(o, rra); break;                                     // RRA abs
    case 0x70: branch(o, c.v); return;                                         // BVS
    case 0x71: adc(load<IZY>(o)); break;                                       // ADC (zp),Y
    case 0x72: cyc_cpu_jam(); return;                                          // JAM
    case 0x73: modify<IZY>(o, rra); break;                                     // RRA (zp),Y
    case 0x74: load<ZPX>(o); break;                                            // NOP zp,X
    case 0x75: adc(load<ZPX>(o)); break;                                       // ADC zp,X
    case 0x76: modify<ZPX>(o, ror); break;                                     // ROR zp,X
    case 0x77: modify<ZPX>(o, rra); break;                                     // RRA zp,X
    case 0x78: implied(o); c.i = 1; break;                                     // SEI (polled with the old i)
    case 0x79: adc(load<ABY>(o)); break;                                       // ADC abs,Y
    case 0x7A: implied(o); break;                                              // NOP
    case 0x7B: modify<ABY>(o, rra); break;                                     // RRA abs,Y
    case 0x7C: load<ABX>(o); break;                                            // NOP abs,X
    case 0x7D: adc(load<ABX>(o)); break;                                       // ADC abs,X
    case 0x7E: modify<ABX>(o, ror); break;                                     // ROR abs,X
    case 0x7F: modify<ABX>(o, rra); break;                                     // RRA abs,X
    case 0x80: immediate(o); break;                                            // NOP #
    case 0x81: store<IZX>(o, c.a); break;                                      // STA (zp,X)
    case 0x82: immediate(o); break;                                            // NOP #
    case 0x83: store<IZX>(o, c.a & c.x); break;                                // SAX (zp,X)
    case 0x84: store<ZP>(o, c.y); break;                                       // STY zp
    case 0x85: store<ZP>(o, c.a); break;                                       // STA zp
    case 0x86: store<ZP>(o, c.x); break;                                       // STX zp
    case 0x87: store<ZP>(o, c.a & c.x); break;                                 // SAX zp
    case 0x88: implied(o); c.y = zn(static_cast<uint8_t>(c.y - 1)); break;     // DEY
    case 0x89: immediate(o); break;                                            // NOP #
    case 0x8A: implied(o); c.a = zn(c.x); break;                               // TXA
    case 0x8B: xaa(immediate(o)); break;                                       // XAA #
    case 0x8C: store<ABS>(o, c.y); break;                                      // STY abs
    case 0x8D: store<ABS>(o, c.a); break;                                      // STA abs
    case 0x8E: store<ABS>(o, c.x); break;                                      // STX abs
    case 0x8F: store<ABS>(o, c.a & c.x); break;                                // SAX abs
    case 0x90: branch(o, !c.c); return;                                        // BCC
    case 0x91: store<IZY>(o, c.a); break;                                      // STA (zp),Y
    case 0x92: cyc_cpu_jam(); return;                                          // JAM
    case 0x93: store_high_and<IZY>(o, c.a & (c.x | 0xF5), c.x); break;         // SHA (zp),Y
    case 0x94: store<ZPX>(o, c.y); break;                                      // STY zp,X
    case 0x95: store<ZPX>(o, c.a); break;                                      // STA zp,X
    case 0x96: store<ZPY>(o, c.x); break;                                      // STX zp,Y
    case 0x97: store<ZPY>(o, c.a & c.x); break;                                // SAX zp,Y
    case 0x98: implied(o); c.a = zn(c.y); break;                               // TYA
    case 0x99: store<ABY>(o, c.a); break;                                      // STA abs,Y
    case 0x9A: implied(o); c.s = c.x; break;                                   // TXS
    case 0x9B:                                                                 // TAS abs,Y
      c.s = c.a & c.x;
      store_high_and<ABY>(o, c.a & (c.x | 0xF5), c.x);
      break;
    case 0x9C: store_high_and<ABX>(o, c.y, c.y); break;                        // SHY abs,X
    case 0x9D: store<ABX>(o, c.a); break;                                      // STA abs,X
    case 0x9E: store_high_and<ABY>(o, c.x, c.x); break;                        // SHX abs,Y
    case 0x9F: store_high_and<ABY>(o, c.a & (c.x | 0xF5), c.x); break;         // SHA abs,Y
    case 0xA0: c.y = zn(immediate(o)); break;                                  // LDY #
    case 0xA1: c.a = zn(load<IZX>(o)); break;                                  // LDA (zp,X)
    case 0xA2: c.x = zn(immediate(o)); break;                                  // LDX #
    case 0xA3: lax(load<IZX>(o)); break;                                       // LAX (zp,X)
    case 0xA4: c.y = zn(load<ZP>(o)); break;                                   // LDY zp
    case 0xA5: c.a = zn(load<ZP>(o)); break;                                   // LDA zp
    case 0xA6: c.x = zn(load<ZP>(o)); break;                                   // LDX zp
    case 0xA7: lax(load<ZP>(o)); break;                                        // LAX zp
    case 0xA8: implied(o); c.y = zn(c.a); break;                               // TAY
    case 0xA9: c.a = zn(immediate(o)); break;                                  // LDA #
    case 0xAA: implied(o); c.x = zn(c.a); break;                               // TAX
    case 0xAB: lxa(immediate(o)); break;                                       // LXA #
    case 0xAC: c.y = zn(load<ABS>(o)); break;                                  // LDY abs
    case 0xAD: c.a = zn(load<ABS>(o)); break;                                  // LDA abs
    case 0xAE: c.x = zn(load<ABS>(o)); break;                                  // LDX abs
    case 0xAF: lax(load<ABS>(o)); break;                                       // LAX abs
    case 0xB0: branch(o, c.c); return;                                         // BCS
    case 0xB1: c.a = zn(load<IZY>(o)); break;                                  // LDA (zp),Y
    case 0xB2: cyc_cpu_jam(); return;                                          // JAM
    case 0xB3: lax(load<IZY>(o)); break;                                       // LAX (zp),Y
    case 0xB4: c.y = zn(load<ZPX>(o)); break;                                  // LDY zp,X
    case 0xB5: c.a = zn(load<ZPX>(o)); break;                                  // LDA zp,X
    case 0xB6: c.x = zn(load<ZPY>(o)); break;                                  // LDX zp,Y
    case 0xB7: lax(load<ZPY>(o)); break;                                       // LAX zp,Y
    case 0xB8: implied(o); c.v = 0; break;                                     // CLV
    case 0xB9: c.a = zn(load<ABY>(o)); break;                                  // LDA abs,Y
    case 0xBA: implied(o); c.x = zn(c.s); break;                               // TSX
    case 0xBB: las(load<ABY>(o)); break;                                       // LAS abs,Y
    case 0xBC: c.y = zn(load<ABX>(o)); break;                                  // LDY abs,X
    case 0xBD: c.a = zn(load<ABX>(o)); break;                                  // LDA abs,X
    case 0xBE: c.x = zn(load<ABY>(o)); break;                                  // LDX abs,Y
    case 0xBF: lax(load<ABY>(o)); break;                                       // LAX abs,Y
    case 0xC0: compare(c.y, immediate(o)); break;                              // CPY #
    case 0xC1: compare(c.a, load<IZX>(o)); break;                              // CMP (zp,X)
    case 0xC2: immediate(o); break;                                            // NOP #
    case 0xC3: modify<IZX>(o, dcp); break;                                     // DCP (zp,X)
    case 0xC4: compare(c.y, load<ZP>(o)); break;                               // CPY zp
    case 0xC5: compare(c.a, load<ZP>(o)); break;                               // CMP zp
    case 0xC6: modify<ZP>(o, dec); break;                                      // DEC zp
    case 0xC7: modify<ZP>(o, dcp); break;                                      // DCP zp
    case 0xC8: implied(o); c.y = zn(static_cast<uint8_t>(c.y + 1)); break;     // INY
    case 0xC9: compare(c.a, immediate(o)); break;                              // CMP #
    case 0xCA: implied(o); c.x = zn(static_cast<uint8_t>(c.x - 1)); break;     // DEX
    case 0xCB: axs(immediate(o)); break;                                       // AXS #
    case 0xCC: compare(c.y, load<ABS>(o)); break;                              // CPY abs
    case 0xCD: compare(c.a, load<ABS>(o)); break;                              // CMP abs
    case 0xCE: modify<ABS>(o, dec); break;                                     // DEC abs
    case 0xCF: modify<ABS>(o, dcp); break;                                     // DCP abs
    case 0xD0: branch(o, !c.z); return;                                        // BNE
    case 0xD1: compare(c.a, load<IZY>(o)); break;                              // CMP (zp),Y
    case 0xD2: cyc_cpu_jam(); return;                                          // JAM
    case 0xD3: modify<IZY>(o, dcp); break;                                     // DCP (zp),Y
    case 0xD4: load<ZPX>(o); break;                                            // NOP zp,X
    case 0xD5: compare(c.a, load<ZPX>(o)); break;                              // CMP zp,X
    case 0xD6: modify<ZPX>(o, dec); break;                                     // DEC zp,X
    case 0xD7: modify<ZPX>(o, dcp); break;                                     // DCP zp,X
    case 0xD8: implied(o); c.d = 0; break;                                     // CLD
    case 0xD9: compare(c.a, load<ABY>(o)); break;                              // CMP abs,Y
    case 0xDA: implied(o); break;                                              // NOP
    case 0xDB: modify<ABY>(o, dcp); break;                                     // DCP abs,Y
    case 0xDC: load<ABX>(o); break;                                            // NOP abs,X
    case 0xDD: compare(c.a, load<ABX>(o)); break;                              // CMP abs,X
    case 0xDE: modify<ABX>(o, dec); break;                                     // DEC abs,X
    case 0xDF: modify<ABX>(o, dcp); break;                                     // DCP abs,X
    case 0xE0: compare(c.x, immediate(o)); break;                              // CPX #
    case 0xE1: sbc(load<IZX>(o)); break;                                       // SBC (zp,X)
    case 0xE2: immediate(o); break;                                            // NOP #
    case 0xE3: modify<IZX>(o, isc); break;                                     // ISC (zp,X)
    case 0xE4: compare(c.x, load<ZP>(o)); break;                               // CPX zp
    case 0xE5: sbc(load<ZP>(o)); break;                                        // SBC zp
    case 0xE6: modify<ZP>(o, inc); break;                                      // INC zp
    case 0xE7: modify<ZP>(o, isc); break;                                      // ISC zp
    case 0xE8: implied(o); c.x = zn(static_cast<uint8_t>(c.x + 1)); break;     // INX
    case 0xE9: sbc(immediate(o)); break;                                       // SBC #
    case 0xEA: implied(o); break;                                              // NOP
    case 0xEB: sbc(immediate(o)); break;                                       // SBC # (unofficial copy)
    case 0xEC: compare(c.x, load<ABS>(o)); break;                              // CPX abs
    case 0xED: sbc(load<ABS>(o)); break;                                       // SBC abs
    case 0xEE: modify<ABS>(o, inc); break;                                     // INC abs
    case 0xEF: modify<ABS>(o, isc); break;                                     // ISC abs
    case 0xF0: branch(o, c.z); return;                                         // BEQ
    case 0xF1: sbc(load<IZY>(o)); break;                                       // SBC (zp),Y
    case 0xF2: cyc_cpu_jam(); return;                                          // JAM
    case 0xF3: modify<IZY>(o, isc); break;                                     // ISC (zp),Y
    case 0xF4: load<ZPX>(o); break;                                            // NOP zp,X
    case 0xF5: sbc(load<ZPX>(o)); break;                                       // SBC zp,X
    case 0xF6: modify<ZPX>(o, inc); break;                                     // INC zp,X
    case 0xF7: modify<ZPX>(o, isc); break;                                     // ISC zp,X
    case 0xF8: implied(o); c.d = 1; break;                                     // SED
    case 0xF9: sbc(load<ABY>(o)); break;                                       // SBC abs,Y
    case 0xFA: implied(o); break;                                              // NOP
    case 0xFB: modify<ABY>(o, isc); break;                                     // ISC abs,Y
    case 0xFC: load<ABX>(o); break;                                            // NOP abs,X
    case 0xFD: sbc(load<ABX>(o)); break;                                       // SBC abs,X
    case 0xFE: modify<ABX>(o, inc); break;                                     // INC abs,X
    case 0xFF: modify<ABX>(o, isc); break;                                     // ISC abs,X
  }
  c.pc = static_cast<uint16_t>(o + cyc_opcodes[op].length);
}
