// Translation of compiled (bank, page) pairs into window functions. Each
// instruction start is compiled on its own from its own bytes, with the cycle
// list of the interpreter: the same accesses, the same dummy reads and the
// same poll flags, so a native run and an interpreted run are identical.
#include "tools/native_gen.h"

#include <cstdio>
#include <stdexcept>

#include "runtime/files/miss_line.h"
#include "tools/gen_opcodes.h"

namespace {

using Op = CycGenOp;

std::string hex4(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", v & 0xFFFFu);
  return b;
}
std::string hex2(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%02X", v & 0xFFu);
  return b;
}

struct Ctx {
  const CycGenInput& in;
  uint32_t bank_count;
  uint32_t bank, page;
  uint16_t base;  // CPU address of page offset 0
  // ROM byte at a page offset of this unit (offsets >= $1000 come from bank + 1).
  int rom(uint32_t offset) const {
    const uint64_t o = uint64_t(bank) * 4096 + offset;
    return o < in.prg.size() ? in.prg[o] : -1;
  }
  bool next_page_fixed_to_next_bank() const {
    if (page == 7) return false;  // $FFFF + 1 wraps to internal RAM
    auto it = in.fixed.find(page + 1);
    return it != in.fixed.end() && it->second == bank + 1;
  }
};

// Whether the start at this offset can be compiled, with its bytes.
bool decode_start(const Ctx& cx, uint32_t off, CycGenStart* st) {
  const int op = cx.rom(off);
  if (op < 0 || !cyc_gen_opcode_supported(uint8_t(op))) return false;
  const int len = cyc_gen_opcode_length(uint8_t(op));
  if (off + len > 0x1000) {
    // Spilling instructions are compiled with bank b + 1's bytes; one running
    // past $FFFF would need the bank at $8000 instead: leave it to the interpreter.
    if (cx.page == 7 || cx.bank + 1 >= cx.bank_count) return false;
  }
  st->offset = uint16_t(off);
  st->length = uint8_t(len);
  for (int k = 0; k < 3; k++) st->bytes[k] = 0;
  for (int k = 0; k < len; k++) {
    const int b = cx.rom(off + k);
    if (b < 0) return false;
    st->bytes[k] = uint8_t(b);
  }
  st->spills = off + len > 0x1000;
  return true;
}

// Control-flow successors of a start that lie in the same CPU page.
void successors(const Ctx& cx, const CycGenStart& st, std::vector<uint32_t>* out) {
  const CycGenOpInfo& oi = cyc_gen_opcode_info(st.bytes[0]);
  const uint32_t addr = cx.base + st.offset;
  const uint32_t next = addr + st.length;
  auto add = [&](uint32_t a) {
    if (a >= cx.base && a < uint32_t(cx.base) + 0x1000) out->push_back(a - cx.base);
  };
  switch (oi.op) {
    case Op::RTS: case Op::RTI: case Op::JMP_IND: case Op::BRK: return;
    case Op::JMP: add(st.bytes[1] | st.bytes[2] << 8); return;
    case Op::JSR: add(st.bytes[1] | st.bytes[2] << 8); add(next); return;
    default: break;
  }
  if (oi.mode == CYC_MODE_REL) add((next + int8_t(st.bytes[1])) & 0xFFFF);
  add(next);
}

class Emitter {
 public:
  Emitter(const Ctx& cx, CycGenUnit& unit, const std::map<uint16_t, CycGenStart>& starts)
      : cx_(cx), unit_(unit), starts_(starts) {}

  void window(int k) {
    const uint32_t lo = k * 0x400, hi = lo + 0x400;
    s_ += "static void " + fn_name(k) + "() {\n";
    s_ += "  CycCpu& c = cyc_cpu;\n";
    s_ += "  switch (c.pc) {\n";
    for (auto& [off, st] : starts_)
      if (off >= lo && off < hi) s_ += "    case " + hex4(cx_.base + off) + ": goto " + label(off) + ";\n";
    s_ += "    default: return;\n  }\n";
    for (auto& [off, st] : starts_)
      if (off >= lo && off < hi) instruction(k, st);
    s_ += "}\n\n";
  }

  std::string fn_name(int k) const {
    char b[64];
    std::snprintf(b, sizeof b, "window_b%02X_p%u_%d", cx_.bank, cx_.page, k);
    return b;
  }
  std::string& text() { return s_; }

 private:
  const Ctx& cx_;
  CycGenUnit& unit_;
  const std::map<uint16_t, CycGenStart>& starts_;
  std::string s_;
  uint32_t p_ = 0;   // CPU address of the instruction being emitted
  const CycGenStart* st_ = nullptr;

  static std::string label(uint32_t off) {
    char b[16];
    std::snprintf(b, sizeof b, "L%03X", off);
    return b;
  }
  void line(const std::string& t) { s_ += "  " + t + "\n"; }

  // A program-byte read. The compiled constant is valid only for bytes this
  // bank provides: its own page, a spilled operand (guarded by the page-span
  // check), or a next page that the board always fills with bank b + 1.
  // Anything else (a dummy read past the page end into a switchable page) is
  // read live like the interpreter does.
  std::string prog(uint32_t addr, int flags) {
    addr &= 0xFFFF;
    const uint32_t page_end = uint32_t(cx_.base) + 0x1000;
    const bool own_page = addr >= cx_.base && addr < page_end;
    const bool next_page = cx_.page != 7 && addr >= page_end && addr < page_end + 0x1000;
    const uint32_t off = addr - cx_.base;
    if (own_page || (next_page && (st_->spills || cx_.next_page_fixed_to_next_bank()))) {
      const int v = cx_.rom(off);
      if (v >= 0)
        return "cyc_native_read_program_byte(" + hex4(addr) + ", " + hex2(v) + ", " + std::to_string(flags) + ")";
    }
    return "cyc_native_read(" + hex4(addr) + ", " + std::to_string(flags) + ")";
  }
  static std::string rd(const std::string& addr, int flags) {
    return "cyc_native_read(" + addr + ", " + std::to_string(flags) + ")";
  }
  static std::string wr(const std::string& addr, const std::string& v, int flags) {
    return "cyc_native_write(" + addr + ", " + v + ", " + std::to_string(flags) + ");";
  }

  // Continue at a target: inside the window directly, otherwise through the dispatcher.
  void go(uint32_t target) {
    target &= 0xFFFF;
    const uint32_t lo = uint32_t(cx_.base) + ((p_ - cx_.base) & 0xC00);
    const bool in_window = target >= lo && target < lo + 0x400;
    if (in_window) {
      auto it = starts_.find(uint16_t(target - cx_.base));
      if (it != starts_.end() && !it->second.spills) {
        line("goto " + label(target - cx_.base) + ";");
        return;
      }
    }
    line("c.pc = " + hex4(target) + "; return;");
  }
  void exit_to(uint32_t target) { line("c.pc = " + hex4(target & 0xFFFF) + "; return;"); }

  static std::string zn(const std::string& v) { return "c.z = (" + v + ") == 0; c.n = (" + v + ") >> 7;"; }

  // The operation of a read instruction on the value m.
  std::string read_op(Op op) {
    switch (op) {
      case Op::ORA: return "c.a |= m; " + zn("c.a");
      case Op::AND: return "c.a &= m; " + zn("c.a");
      case Op::EOR: return "c.a ^= m; " + zn("c.a");
      case Op::ADC: return "cyc_native_adc(m);";
      case Op::SBC: return "cyc_native_sbc(m);";
      case Op::CMP: return "c.c = c.a >= m; c.z = c.a == m; c.n = uint8_t(c.a - m) >> 7;";
      case Op::CPX: return "c.c = c.x >= m; c.z = c.x == m; c.n = uint8_t(c.x - m) >> 7;";
      case Op::CPY: return "c.c = c.y >= m; c.z = c.y == m; c.n = uint8_t(c.y - m) >> 7;";
      case Op::BIT: return "c.z = (c.a & m) == 0; c.v = (m >> 6) & 1; c.n = m >> 7;";
      case Op::LDA: return "c.a = m; " + zn("m");
      case Op::LDX: return "c.x = m; " + zn("m");
      case Op::LDY: return "c.y = m; " + zn("m");
      case Op::LAX: return "c.a = c.x = m; " + zn("m");
      case Op::LAS: return "c.a = c.x = c.s = uint8_t(m & c.s); " + zn("c.a");
      case Op::NOP: return "(void)m;";
      case Op::ANC: return "c.a &= m; " + zn("c.a") + " c.c = c.n;";
      case Op::ALR: return "{ uint8_t t = c.a & m; c.c = t & 1; c.a = t >> 1; c.z = c.a == 0; c.n = 0; }";
      case Op::ARR:
        return "{ uint8_t r = uint8_t(((c.a & m) >> 1) | (c.c << 7)); c.a = r; c.c = (r >> 6) & 1; "
               "c.v = ((r >> 6) ^ (r >> 5)) & 1; " + zn("r") + " }";
      case Op::XAA: return "c.a = c.x & m; " + zn("c.a");
      case Op::LXA: return "c.a = c.x = m; " + zn("m");
      case Op::AXS:
        return "{ uint8_t t = c.a & c.x; c.c = t >= m; c.x = uint8_t(t - m); " + zn("c.x") + " }";
      default: throw std::logic_error("not a read operation");
    }
  }
  // Read-modify-write: new value nv from old value m, with its flags (applied after the last write).
  std::string rmw_value(Op op) {
    switch (op) {
      case Op::ASL: case Op::SLO: return "uint8_t nv = uint8_t(m << 1);";
      case Op::LSR: case Op::SRE: return "uint8_t nv = m >> 1;";
      case Op::ROL: case Op::RLA: return "uint8_t nv = uint8_t((m << 1) | c.c);";
      case Op::ROR: case Op::RRA: return "uint8_t nv = uint8_t((m >> 1) | (c.c << 7));";
      case Op::INC: case Op::ISC: return "uint8_t nv = uint8_t(m + 1);";
      case Op::DEC: case Op::DCP: return "uint8_t nv = uint8_t(m - 1);";
      default: throw std::logic_error("not an RMW operation");
    }
  }
  std::string rmw_flags(Op op) {
    switch (op) {
      case Op::ASL: return "c.c = m >> 7; " + zn("nv");
      case Op::LSR: return "c.c = m & 1; " + zn("nv");
      case Op::ROL: return "c.c = m >> 7; " + zn("nv");
      case Op::ROR: return "c.c = m & 1; " + zn("nv");
      case Op::INC: case Op::DEC: return zn("nv");
      case Op::SLO: return "c.c = m >> 7; c.a |= nv; " + zn("c.a");
      case Op::RLA: return "c.c = m >> 7; c.a &= nv; " + zn("c.a");
      case Op::SRE: return "c.c = m & 1; c.a ^= nv; " + zn("c.a");
      case Op::RRA: return "c.c = m & 1; cyc_native_adc(nv);";
      case Op::DCP: return "c.c = c.a >= nv; c.z = c.a == nv; c.n = uint8_t(c.a - nv) >> 7;";
      case Op::ISC: return "cyc_native_sbc(nv);";
      default: throw std::logic_error("not an RMW operation");
    }
  }

  // Read-hook test for an effective address: 0 never, 1 always, 2 at run time.
  static int hook_rule_abs(uint32_t base, bool indexed) {
    if (!indexed) return base <= 0x1FFF ? 1 : 0;
    const uint32_t last = base + 0xFF;
    if (last <= 0x1FFF) return 1;
    if (base > 0x1FFF && last <= 0xFFFF) return 0;
    return 2;
  }
  void hook(int rule, const std::string& addr) {
    if (rule == 0) return;
    const std::string call = "m = cyc_native_call_read_hook(" + hex4(p_) + ", " + addr + ", m);";
    if (rule == 1)
      line("if (cyc_read_hook) " + call);
    else
      line("if (cyc_read_hook && " + addr + " <= 0x1FFF) " + call);
  }

  // Store exit: a write that may switch banks ends the window call.
  // rule: 0 never, 1 always, 2 bit 15 of the run-time address.
  void store_exit(int rule, const std::string& addr, bool constant) {
    const uint32_t next = p_ + st_->length;
    if (rule == 1) {
      if (constant) unit_.constant_high_stores++;
      exit_to(next);
    } else if (rule == 2) {
      unit_.exit_tests++;
      line("if (" + addr + " & 0x8000) { c.pc = " + hex4(next) + "; return; }");
    }
  }
  static int exit_rule_abs(uint32_t base, bool indexed) {
    if (!indexed) return base >= 0x8000 ? 1 : 0;
    const uint32_t last = base + 0xFF;
    if (base >= 0x8000 && last <= 0xFFFF) return 1;
    if (last < 0x8000) return 0;
    return 2;
  }

  // Effective-address cycles shared by read, write and RMW instructions.
  // Emits the cycles before the final access; sets *addr to the C++ expression
  // (a local named ad, or a constant), *hook_rule and *exit_rule.
  void address(CycGenMode mode, bool write_like, std::string* addr, int* hook_rule, int* exit_rule, bool* constant) {
    const uint8_t b1 = st_->bytes[1], b2 = st_->bytes[2];
    const uint32_t base = b1 | b2 << 8;
    *constant = false;
    switch (mode) {
      case CYC_MODE_ZP:
        line(prog(p_ + 1, 0) + ";");
        *addr = hex4(b1); *hook_rule = 1; *exit_rule = 0; *constant = true;
        return;
      case CYC_MODE_ZPX: case CYC_MODE_ZPY: {
        const char* i = mode == CYC_MODE_ZPX ? "c.x" : "c.y";
        line(prog(p_ + 1, 0) + ";");
        line(rd(hex4(b1), 0) + ";");
        line(std::string("const uint16_t ad = uint8_t(") + hex2(b1) + " + " + i + ");");
        *addr = "ad"; *hook_rule = 1; *exit_rule = 0;
        return;
      }
      case CYC_MODE_ABS:
        line(prog(p_ + 1, 0) + ";");
        line(prog(p_ + 2, 0) + ";");
        *addr = hex4(base); *hook_rule = hook_rule_abs(base, false); *exit_rule = exit_rule_abs(base, false);
        *constant = true;
        return;
      case CYC_MODE_ABX: case CYC_MODE_ABY: {
        const char* i = mode == CYC_MODE_ABX ? "c.x" : "c.y";
        line(prog(p_ + 1, 0) + ";");
        line(prog(p_ + 2, 0) + ";");
        line(std::string("const uint16_t ad = uint16_t(") + hex4(base) + " + " + i + ");");
        const std::string uncarried = "uint16_t(" + hex4(base & 0xFF00) + " | (ad & 0xFF))";
        if (write_like)
          line(rd(uncarried, 0) + ";");
        else if ((base & 0xFF) != 0)  // a base at a page start never crosses
          line(std::string("if (") + i + " > " + hex2(0xFF - (base & 0xFF)) + ") " + rd(uncarried, 0) + ";");
        *addr = "ad"; *hook_rule = hook_rule_abs(base, true); *exit_rule = exit_rule_abs(base, true);
        return;
      }
      case CYC_MODE_IZX:
        line(prog(p_ + 1, 0) + ";");
        line(rd(hex4(b1), 0) + ";");
        line("const uint8_t lo = " + rd("uint8_t(" + hex2(b1) + " + c.x)", 0) + ";");
        line("const uint8_t hi = " + rd("uint8_t(" + hex2(b1) + " + c.x + 1)", 0) + ";");
        line("const uint16_t ad = uint16_t(lo | hi << 8);");
        *addr = "ad"; *hook_rule = 2; *exit_rule = 2;
        return;
      case CYC_MODE_IZY:
        line(prog(p_ + 1, 0) + ";");
        line("const uint8_t lo = " + rd(hex4(b1), 0) + ";");
        line("const uint8_t hi = " + rd(hex4((b1 + 1) & 0xFF), 0) + ";");
        line("const uint16_t ad = uint16_t((lo | hi << 8) + c.y);");
        if (write_like)
          line(rd("uint16_t((hi << 8) | (ad & 0xFF))", 0) + ";");
        else
          line("if (lo + c.y > 0xFF) " + rd("uint16_t((hi << 8) | (ad & 0xFF))", 0) + ";");
        *addr = "ad"; *hook_rule = 2; *exit_rule = 2;
        return;
      default: throw std::logic_error("not a memory mode");
    }
  }

  // At a taken branch back to the start of a tight loop whose passes touch
  // only the registers, program bytes and internal RAM it reads: the passes the
  // open batch holds run at once (a branch to itself; DEX/DEY/INX/INY then BNE;
  // a load or BIT of internal RAM then the branch). The pass just run is the
  // first, so the registers already hold what every pass leaves, except a
  // counter, which moves in closed form, and a poll entered at its branch from
  // elsewhere, whose passes set what the load sets.
  void loop_skip(Op op, uint32_t target, uint32_t next) {
    auto it = starts_.find(uint16_t(target - cx_.base));
    if (target < cx_.base || target >= uint32_t(cx_.base) + 0x1000 || it == starts_.end() || it->second.spills) return;
    const uint32_t length = p_ + 2 - target;
    const uint32_t cross = ((next ^ target) & 0xFF00) ? 1 : 0;
    const CycGenStart& head = it->second;
    const CycGenOpInfo& hi = cyc_gen_opcode_info(head.bytes[0]);
    if (length == 2) {
      line("  cyc_native_loop_passes(" + std::to_string(3 + cross) + ", ~0u);");
      unit_.loop_skips++;
      return;
    }
    if (length == 3 && op == Op::BNE && head.length == 1 &&
        (hi.op == Op::DEX || hi.op == Op::DEY || hi.op == Op::INX || hi.op == Op::INY)) {
      const std::string r = (hi.op == Op::DEX || hi.op == Op::INX) ? "c.x" : "c.y";
      const bool up = hi.op == Op::INX || hi.op == Op::INY;
      const std::string cyc = std::to_string(5 + cross);
      const std::string room = up ? "0xFFu - " + r : "uint8_t(" + r + " - 1)";
      line("  if (const uint32_t k = cyc_native_loop_passes(" + cyc + ", " + room + ")) { " + r + " = uint8_t(" + r +
           (up ? " + k); " : " - k); ") + "c.n = " + r + " >> 7; }");
      unit_.loop_skips++;
      return;
    }
    const bool zp = hi.mode == CYC_MODE_ZP, abs = hi.mode == CYC_MODE_ABS;
    if (!((zp && length == 4) || (abs && length == 5)) || head.length != length - 2) return;
    if (hi.op != Op::LDA && hi.op != Op::LDX && hi.op != Op::LDY && hi.op != Op::BIT) return;
    const uint32_t addr = head.bytes[1] | (abs ? head.bytes[2] << 8 : 0);
    if (addr > 0x1FFF) return;
    const bool bit = hi.op == Op::BIT;
    std::string cond;
    switch (op) {
      case Op::BPL: cond = "!(m >> 7)"; break;
      case Op::BMI: cond = "(m >> 7)"; break;
      case Op::BVC: cond = bit ? "!((m >> 6) & 1)" : "!c.v"; break;
      case Op::BVS: cond = bit ? "((m >> 6) & 1)" : "c.v"; break;
      case Op::BCC: cond = "!c.c"; break;
      case Op::BCS: cond = "c.c"; break;
      case Op::BNE: cond = bit ? "(c.a & m) != 0" : "m != 0"; break;
      case Op::BEQ: cond = bit ? "(c.a & m) == 0" : "m == 0"; break;
      default: return;
    }
    std::string apply;
    if (bit) apply = "c.z = (c.a & m) == 0; c.v = (m >> 6) & 1; c.n = m >> 7;";
    else apply = std::string(hi.op == Op::LDA ? "c.a" : hi.op == Op::LDX ? "c.x" : "c.y") + " = m; " + zn("m");
    line("  if (cyc_native_interval.enabled && !cyc_read_hook) {");
    line("    const uint8_t m = cyc_native_interval.ram[" + hex4(addr & 0x7FF) + "];");
    line("    if ((" + cond + ") && cyc_native_loop_passes(" + std::to_string(head.length + 1 + 3 + cross) +
         ", ~0u)) { " + apply + " }");
    line("  }");
    unit_.loop_skips++;
  }

  void instruction(int k, const CycGenStart& st) {
    st_ = &st;
    p_ = cx_.base + st.offset;
    const uint8_t opc = st.bytes[0];
    const CycGenOpInfo& oi = cyc_gen_opcode_info(opc);
    const uint32_t next = (p_ + st.length) & 0xFFFF;
    s_ += label(st.offset) + ":  // " + oi.mnemonic + "\n";
    s_ += " {\n";
    line("c.pc = " + hex4(p_) + ";");
    line("if (cyc_run.stop) return;");
    line("if (cyc_native_fetch_opcode(" + hex4(p_) + ", " + hex2(opc) + ")) { cyc_cpu_interrupt(0); return; }");
    switch (oi.kind) {
      case CycGenKind::READ: {
        if (oi.mode == CYC_MODE_IMM) {
          line("uint8_t m = " + prog(p_ + 1, 5) + ";");
          line(read_op(oi.op));
        } else {
          std::string ad; int hr, er; bool cst;
          address(oi.mode, false, &ad, &hr, &er, &cst);
          line("uint8_t m = " + rd(ad, 5) + ";");
          hook(hr, ad);
          line(read_op(oi.op));
        }
        go(next);
        break;
      }
      case CycGenKind::WRITE: {
        std::string ad; int hr, er; bool cst;
        address(oi.mode, true, &ad, &hr, &er, &cst);
        std::string v;
        switch (oi.op) {
          case Op::STA: v = "c.a"; break;
          case Op::STX: v = "c.x"; break;
          case Op::STY: v = "c.y"; break;
          case Op::SAX: v = "uint8_t(c.a & c.x)"; break;
          default: throw std::logic_error("store");
        }
        line(wr(ad, v, 5));
        store_exit(er, ad, cst);
        if (er != 1) go(next);
        break;
      }
      case CycGenKind::RMW: {
        if (oi.mode == CYC_MODE_ACC) {
          line(prog(p_ + 1, 5) + ";");
          line("uint8_t m = c.a;");
          line(rmw_value(oi.op));
          line("c.a = nv;");
          line(rmw_flags(oi.op));
          go(next);
          break;
        }
        std::string ad; int hr, er; bool cst;
        address(oi.mode, true, &ad, &hr, &er, &cst);
        line("uint8_t m = " + rd(ad, 0) + ";");
        line(wr(ad, "m", 0));
        line(rmw_value(oi.op));
        line(wr(ad, "nv", 5));
        line(rmw_flags(oi.op));
        store_exit(er, ad, cst);
        if (er != 1) go(next);
        break;
      }
      case CycGenKind::IMPLIED: {
        line(prog(p_ + 1, 5) + ";");
        switch (oi.op) {
          case Op::NOP: break;
          case Op::CLC: line("c.c = 0;"); break;
          case Op::SEC: line("c.c = 1;"); break;
          case Op::CLI: line("cyc_cpu_clear_i(c);"); break;
          case Op::SEI: line("c.i = 1;"); break;
          case Op::CLV: line("c.v = 0;"); break;
          case Op::CLD: line("c.d = 0;"); break;
          case Op::SED: line("c.d = 1;"); break;
          case Op::INX: line("c.x++; " + zn("c.x")); break;
          case Op::INY: line("c.y++; " + zn("c.y")); break;
          case Op::DEX: line("c.x--; " + zn("c.x")); break;
          case Op::DEY: line("c.y--; " + zn("c.y")); break;
          case Op::TAX: line("c.x = c.a; " + zn("c.x")); break;
          case Op::TAY: line("c.y = c.a; " + zn("c.y")); break;
          case Op::TXA: line("c.a = c.x; " + zn("c.a")); break;
          case Op::TYA: line("c.a = c.y; " + zn("c.a")); break;
          case Op::TSX: line("c.x = c.s; " + zn("c.x")); break;
          case Op::TXS: line("c.s = c.x;"); break;
          default: throw std::logic_error("implied");
        }
        go(next);
        break;
      }
      case CycGenKind::PUSH: {
        line(prog(p_ + 1, 0) + ";");
        const std::string v = oi.op == Op::PHA ? "c.a" : "cyc_native_pack_status(1)";
        line(wr("uint16_t(0x0100 | c.s)", v, 5));
        line("c.s--;");
        go(next);
        break;
      }
      case CycGenKind::PULL: {
        line(prog(p_ + 1, 0) + ";");
        line(rd("uint16_t(0x0100 | c.s)", 0) + ";");
        line("c.s++;");
        line("const uint8_t m = " + rd("uint16_t(0x0100 | c.s)", 5) + ";");
        if (oi.op == Op::PLA)
          line("c.a = m; " + zn("m"));
        else
          line("cyc_cpu_unpack_status(c, m);");
        go(next);
        break;
      }
      case CycGenKind::BRANCH: {
        std::string cond;
        switch (oi.op) {
          case Op::BPL: cond = "!c.n"; break;
          case Op::BMI: cond = "c.n"; break;
          case Op::BVC: cond = "!c.v"; break;
          case Op::BVS: cond = "c.v"; break;
          case Op::BCC: cond = "!c.c"; break;
          case Op::BCS: cond = "c.c"; break;
          case Op::BNE: cond = "!c.z"; break;
          case Op::BEQ: cond = "c.z"; break;
          default: throw std::logic_error("branch");
        }
        const uint32_t target = (next + int8_t(st.bytes[1])) & 0xFFFF;
        line("if (" + cond + ") {");
        line("  " + prog(p_ + 1, 1) + ";");
        if ((target & 0xFF00) == (next & 0xFF00)) {
          line("  " + prog(next, 4) + ";");
        } else {
          line("  " + prog(next, 0) + ";");
          line("  " + prog((next & 0xFF00) | (target & 0xFF), 6) + ";");
        }
        loop_skip(oi.op, target, next);
        s_ += "  ";
        go(target);
        line("}");
        line(prog(p_ + 1, 5) + ";");
        go(next);
        break;
      }
      case CycGenKind::JSR: {
        const uint32_t target = st.bytes[1] | st.bytes[2] << 8;
        const uint32_t ret = (p_ + 2) & 0xFFFF;
        line(prog(p_ + 1, 0) + ";");
        line(rd("uint16_t(0x0100 | c.s)", 0) + ";");
        line(wr("uint16_t(0x0100 | c.s)", hex2(ret >> 8), 0));
        line(wr("uint16_t(0x0100 | uint8_t(c.s - 1))", hex2(ret), 0));
        line(prog(p_ + 2, 5) + ";");
        line("c.s -= 2;");
        go(target);
        break;
      }
      case CycGenKind::RTS:
        line(prog(p_ + 1, 0) + ";");
        line(rd("uint16_t(0x0100 | c.s)", 0) + ";");
        line("const uint8_t lo = " + rd("uint16_t(0x0100 | uint8_t(c.s + 1))", 0) + ";");
        line("const uint8_t hi = " + rd("uint16_t(0x0100 | uint8_t(c.s + 2))", 0) + ";");
        line(rd("uint16_t(lo | hi << 8)", 5) + ";");
        line("c.s += 2;");
        line("c.pc = uint16_t((lo | hi << 8) + 1);");
        line("if (cyc_return_hook) cyc_return_hook();");
        line("return;");
        break;
      case CycGenKind::RTI:
        unit_.rti_count++;
        line(prog(p_ + 1, 0) + ";");
        line(rd("uint16_t(0x0100 | c.s)", 0) + ";");
        line("const uint8_t m = " + rd("uint16_t(0x0100 | uint8_t(c.s + 1))", 0) + ";");
        line("cyc_cpu_unpack_status(c, m);");
        line("const uint8_t lo = " + rd("uint16_t(0x0100 | uint8_t(c.s + 2))", 0) + ";");
        line("const uint8_t hi = " + rd("uint16_t(0x0100 | uint8_t(c.s + 3))", 5) + ";");
        line("c.s += 3;");
        line("c.pc = uint16_t(lo | hi << 8);");
        line("return;");
        break;
      case CycGenKind::JMP:
        line(prog(p_ + 1, 0) + ";");
        line(prog(p_ + 2, 5) + ";");
        go(st.bytes[1] | st.bytes[2] << 8);
        break;
      case CycGenKind::JMP_IND: {
        const uint32_t ptr = st.bytes[1] | st.bytes[2] << 8;
        line(prog(p_ + 1, 0) + ";");
        line(prog(p_ + 2, 0) + ";");
        line("const uint8_t lo = " + rd(hex4(ptr), 0) + ";");
        line("const uint8_t hi = " + rd(hex4((ptr & 0xFF00) | ((ptr + 1) & 0xFF)), 5) + ";");
        line("c.pc = uint16_t(lo | hi << 8);");
        line("return;");
        break;
      }
      case CycGenKind::BRK:
        line("cyc_cpu_interrupt(1);");
        line("return;");
        break;
      default:
        throw std::logic_error("unsupported opcode reached the emitter");
    }
    s_ += " }\n";
    (void)k;
  }
};

}  // namespace

uint64_t CycGenOutput::start_count() const {
  uint64_t n = 0;
  for (auto& u : units) n += u.starts.size();
  return n;
}
uint64_t CycGenOutput::baked_count() const {
  uint64_t n = 0;
  for (uint8_t b : baked_bits) n += __builtin_popcount(b);
  return n;
}
int CycGenOutput::window_count() const {
  int n = 0;
  for (auto& u : units) n += u.windows;
  return n;
}

bool cyc_gen_opcode_supported(uint8_t opcode) {
  const CycGenKind k = cyc_gen_opcode_info(opcode).kind;
  return k != CycGenKind::UNSUPPORTED;
}
int cyc_gen_opcode_length(uint8_t opcode) { return cyc_gen_opcode_info(opcode).length; }

std::string cyc_gen_unit_file(uint32_t bank, uint32_t page) {
  char b[64];
  std::snprintf(b, sizeof b, "native_unit_b%02X_p%u.cpp", bank, page);
  return b;
}

bool cyc_gen_parse_seed_line(const std::string& line, uint32_t* bank, uint16_t* address) {
  // The miss log's own reader; only its 4 KB form names a bank the generator can use.
  std::string_view text(line);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  CycMissLine m;
  if (!cyc_miss_line_read(text, &m) || m.form != 0 || m.address > 0xFFFF) return false;
  *bank = m.bank;
  *address = uint16_t(m.address);
  return true;
}

CycGenOutput cyc_gen_translate(const CycGenInput& in) {
  CycGenOutput out;
  if (in.prg.empty() || in.prg.size() % 4096 != 0) throw std::runtime_error("PRG ROM size is not a multiple of 4 KB");
  out.bank_count = uint32_t(in.prg.size() / 4096);
  out.baked_bits.assign(out.bank_count * 512, 0);

  // Seeds by pair; vectors come from the bank fixed at page 7.
  std::vector<std::pair<uint32_t, uint16_t>> seeds = in.seeds;
  if (in.seed_vectors) {
    auto it = in.fixed.find(7);
    if (it != in.fixed.end() && it->second < out.bank_count) {
      const uint64_t o = uint64_t(it->second) * 4096;
      // A vector's target belongs to the bank the board fixes at its page;
      // targets in switchable pages need seeds of their own.
      for (uint32_t v : {0xFFAu, 0xFFCu, 0xFFEu}) {
        const uint16_t target = uint16_t(in.prg[o + v] | in.prg[o + v + 1] << 8);
        auto fx = in.fixed.find((target >> 12) & 7);
        if (target >= 0x8000 && fx != in.fixed.end()) seeds.push_back({fx->second, target});
      }
    }
  }

  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (const CycGenPair& pr : in.pairs) {
    if (pr.bank >= out.bank_count) throw std::runtime_error("compiled bank " + std::to_string(pr.bank) + " is beyond the ROM");
    if (pr.page > 7) throw std::runtime_error("CPU page must be 0..7");
    if (!seen.insert({pr.bank, pr.page}).second) throw std::runtime_error("pair listed twice");
    auto fx = in.fixed.find(pr.page);
    if (fx != in.fixed.end() && fx->second != pr.bank)
      out.warnings.push_back("bank " + std::to_string(pr.bank) + " is compiled for page " + std::to_string(pr.page) +
                             ", which the board always fills with bank " + std::to_string(fx->second));

    Ctx cx{in, out.bank_count, pr.bank, pr.page, uint16_t(0x8000 + pr.page * 0x1000)};
    CycGenUnit unit;
    unit.bank = pr.bank;
    unit.page = pr.page;
    // Closure of the seeds under control flow within the page.
    std::vector<uint32_t> work;
    for (auto& [b, a] : seeds)
      if (b == pr.bank && a >= cx.base && a < uint32_t(cx.base) + 0x1000) work.push_back(a - cx.base);
    std::set<uint32_t> refused;
    while (!work.empty()) {
      const uint32_t off = work.back();
      work.pop_back();
      if (unit.starts.count(uint16_t(off)) || refused.count(off)) continue;
      CycGenStart st;
      if (!decode_start(cx, off, &st)) {
        refused.insert(off);
        continue;
      }
      unit.starts[uint16_t(off)] = st;
      out.opcodes_used.insert(st.bytes[0]);
      std::vector<uint32_t> next;
      successors(cx, st, &next);
      for (uint32_t n : next) work.push_back(n);
    }
    if (unit.starts.empty()) continue;

    for (auto& [off, st] : unit.starts) {
      unit.window_present[off >> 10] = true;
      for (int k = 0; k < st.length; k++) {
        const uint32_t o = pr.bank * 4096 + off + k;
        out.baked_bits[o >> 3] |= uint8_t(1u << (o & 7));
      }
      if (st.spills) {
        CycGenSpan sp{};
        sp.bank = pr.bank;
        sp.page = pr.page;
        sp.offset = off;
        sp.bytes_in_next_page = uint8_t(off + st.length - 0x1000);
        sp.next_page_switchable = cx.next_page_fixed_to_next_bank() ? 0 : 1;
        for (int k = 0; k < sp.bytes_in_next_page; k++) sp.expected[k] = st.bytes[st.length - sp.bytes_in_next_page + k];
        out.spans.push_back(sp);
      }
    }

    Emitter em(cx, unit, unit.starts);
    std::string& s = em.text();
    char hdr[256];
    std::snprintf(hdr, sizeof hdr,
                  "// Generated by cyc_native_gen from PRG bank %u compiled at $%04X; do not edit.\n",
                  pr.bank, cx.base);
    s += hdr;
    s += "#include \"native/unit_helpers.h\"\n\nnamespace {\n\n";
    for (int k = 0; k < 4; k++)
      if (unit.window_present[k]) {
        em.window(k);
        unit.windows++;
      }
    s += "}  // namespace\n\n";
    char name[64];
    std::snprintf(name, sizeof name, "b%02X_p%u", pr.bank, pr.page);
    s += std::string("extern const CycWindowFn cyc_native_windows_") + name + "[4];\n";
    s += std::string("const CycWindowFn cyc_native_windows_") + name + "[4] = {";
    for (int k = 0; k < 4; k++) s += std::string(k ? ", " : "") + (unit.window_present[k] ? em.fn_name(k) : "nullptr");
    s += "};\n";
    s += std::string("extern const uint8_t cyc_native_entries_") + name + "[512];\n";
    s += std::string("const uint8_t cyc_native_entries_") + name + "[512] = {";
    uint8_t bitmap[512] = {};
    for (auto& [off, st] : unit.starts) bitmap[off >> 3] |= uint8_t(1u << (off & 7));
    for (int i = 0; i < 512; i++) {
      if (i % 16 == 0) s += "\n  ";
      char b[8];
      std::snprintf(b, sizeof b, "%u,", bitmap[i]);
      s += b;
    }
    s += "\n};\n";
    unit.source = std::move(s);
    out.units.push_back(std::move(unit));
  }
  return out;
}

std::string cyc_gen_tables_source(const CycGenOutput& out) {
  std::string s = "// Generated by cyc_native_gen: dispatch tables; do not edit.\n#include \"native/program.h\"\n\n";
  for (auto& u : out.units) {
    char name[64];
    std::snprintf(name, sizeof name, "b%02X_p%u", u.bank, u.page);
    s += std::string("extern const CycWindowFn cyc_native_windows_") + name + "[4];\n";
    s += std::string("extern const uint8_t cyc_native_entries_") + name + "[512];\n";
  }
  const uint32_t n = out.bank_count * 8;
  s += "\nconst CycNativeBank cyc_native_banks[" + std::to_string(n ? n : 1) + "] = {\n";
  std::map<uint32_t, const CycGenUnit*> by_index;
  for (auto& u : out.units) by_index[u.bank * 8 + u.page] = &u;
  for (uint32_t i = 0; i < n; i++) {
    auto it = by_index.find(i);
    if (it == by_index.end()) {
      s += "  {nullptr, nullptr},\n";
    } else {
      char name[64];
      std::snprintf(name, sizeof name, "b%02X_p%u", it->second->bank, it->second->page);
      s += std::string("  {cyc_native_entries_") + name + ", cyc_native_windows_" + name + "},\n";
    }
  }
  if (!n) s += "  {nullptr, nullptr},\n";
  s += "};\n\n";
  s += "const CycPageSpan cyc_native_page_spans[" + std::to_string(n ? n * 2 : 1) + "] = {\n";
  std::map<uint32_t, const CycGenSpan*> spans;
  for (auto& sp : out.spans) spans[(sp.bank * 8 + sp.page) * 2 + (sp.offset - 0xFFE)] = &sp;
  for (uint32_t idx = 0; idx < n * 2; idx++) {
    auto it = spans.find(idx);
    if (it == spans.end()) {
      s += "  {0, 0, 0, {0, 0}},\n";
      continue;
    }
    const CycGenSpan* sp = it->second;
    char b[160];
    std::snprintf(b, sizeof b, "  {%u, %u, %u, {%u, %u}},\n", (sp->bank + 1) * 4096, sp->bytes_in_next_page,
                  sp->next_page_switchable, sp->expected[0], sp->expected[1]);
    s += b;
  }
  if (!n) s += "  {0, 0, 0, {0, 0}},\n";
  s += "};\n\n";
  s += "const uint8_t cyc_native_baked_bits[" + std::to_string(out.baked_bits.empty() ? 1 : out.baked_bits.size()) + "] = {";
  for (size_t i = 0; i < out.baked_bits.size(); i++) {
    if (i % 32 == 0) s += "\n  ";
    s += std::to_string(out.baked_bits[i]) + ",";
  }
  if (out.baked_bits.empty()) s += "0";
  s += "\n};\n";
  return s;
}

std::vector<std::string> cyc_gen_check_invariants(const CycGenInput& in, const CycGenOutput& out) {
  std::vector<std::string> bad;
  auto where = [](const CycGenUnit& u, uint32_t off) {
    char b[64];
    std::snprintf(b, sizeof b, "bank %u page %u offset $%03X", u.bank, u.page, off);
    return std::string(b);
  };
  std::set<uint32_t> span_keys;
  for (auto& sp : out.spans) {
    if (sp.offset < 0xFFE || sp.bytes_in_next_page < 1 || sp.bytes_in_next_page > 2)
      bad.push_back("malformed page-span record");
    span_keys.insert((sp.bank * 8 + sp.page) * 2 + (sp.offset - 0xFFE));
  }
  std::vector<uint8_t> baked(out.bank_count * 512, 0);
  for (auto& u : out.units) {
    for (auto& [off, st] : u.starts) {
      // Every start has a window, and a case in it.
      if (!u.window_present[off >> 10]) bad.push_back(where(u, off) + ": start without a window");
      char cs[32];
      std::snprintf(cs, sizeof cs, "case 0x%04X: goto", 0x8000 + u.page * 0x1000 + off);
      if (u.source.find(cs) == std::string::npos) bad.push_back(where(u, off) + ": start without a case");
      // Every spilling instruction has its page-span record.
      if (off + st.length > 0x1000 && !span_keys.count((u.bank * 8 + u.page) * 2 + (off - 0xFFE)))
        bad.push_back(where(u, off) + ": spilling instruction without a page-span record");
      // Compiled bytes are the ROM's bytes.
      for (int k = 0; k < st.length; k++) {
        const uint64_t o = uint64_t(u.bank) * 4096 + off + k;
        if (o >= in.prg.size() || in.prg[o] != st.bytes[k]) bad.push_back(where(u, off) + ": compiled byte differs from ROM");
        baked[o >> 3] |= uint8_t(1u << (o & 7));
      }
    }
    for (int k = 0; k < 4; k++) {
      bool any = false;
      for (auto& [off, st] : u.starts) any |= (off >> 10) == uint32_t(k);
      if (any != u.window_present[k]) bad.push_back(where(u, k * 0x400) + ": window present without starts");
    }
  }
  if (baked != out.baked_bits) bad.push_back("baked-byte bits differ from the compiled instructions");
  return bad;
}
