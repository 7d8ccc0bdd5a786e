/*
 * Builds a 256-row table, once at static initialization, that sorts each opcode in cyc_opcodes by
 * the kind of work generated code must do for it, and hands rows out by reference. Each row starts
 * from the opcode's mnemonic, mode and length. Its mnemonic is matched by text to a CycGenOp.
 * Control-flow and stack operations then get kinds of their own, and the rest are sorted by
 * addressing mode and then by memory access.
 */
#include "tools/gen_opcodes.h"

#include <cstring>

namespace {

// Mnemonic text paired with its operation; a mnemonic absent from kNames keeps OTHER and stays
// UNSUPPORTED.
struct Name {
  const char* text;
  CycGenOp op;
};
const Name kNames[] = {
    {"ADC", CycGenOp::ADC}, {"AND", CycGenOp::AND}, {"ASL", CycGenOp::ASL}, {"BCC", CycGenOp::BCC},
    {"BCS", CycGenOp::BCS}, {"BEQ", CycGenOp::BEQ}, {"BIT", CycGenOp::BIT}, {"BMI", CycGenOp::BMI},
    {"BNE", CycGenOp::BNE}, {"BPL", CycGenOp::BPL}, {"BRK", CycGenOp::BRK}, {"BVC", CycGenOp::BVC},
    {"BVS", CycGenOp::BVS}, {"CLC", CycGenOp::CLC}, {"CLD", CycGenOp::CLD}, {"CLI", CycGenOp::CLI},
    {"CLV", CycGenOp::CLV}, {"CMP", CycGenOp::CMP}, {"CPX", CycGenOp::CPX}, {"CPY", CycGenOp::CPY},
    {"DEC", CycGenOp::DEC}, {"DEX", CycGenOp::DEX}, {"DEY", CycGenOp::DEY}, {"EOR", CycGenOp::EOR},
    {"INC", CycGenOp::INC}, {"INX", CycGenOp::INX}, {"INY", CycGenOp::INY}, {"JMP", CycGenOp::JMP},
    {"JSR", CycGenOp::JSR}, {"LDA", CycGenOp::LDA}, {"LDX", CycGenOp::LDX}, {"LDY", CycGenOp::LDY},
    {"LSR", CycGenOp::LSR}, {"NOP", CycGenOp::NOP}, {"ORA", CycGenOp::ORA}, {"PHA", CycGenOp::PHA},
    {"PHP", CycGenOp::PHP}, {"PLA", CycGenOp::PLA}, {"PLP", CycGenOp::PLP}, {"ROL", CycGenOp::ROL},
    {"ROR", CycGenOp::ROR}, {"RTI", CycGenOp::RTI}, {"RTS", CycGenOp::RTS}, {"SBC", CycGenOp::SBC},
    {"SEC", CycGenOp::SEC}, {"SED", CycGenOp::SED}, {"SEI", CycGenOp::SEI}, {"STA", CycGenOp::STA},
    {"STX", CycGenOp::STX}, {"STY", CycGenOp::STY}, {"TAX", CycGenOp::TAX}, {"TAY", CycGenOp::TAY},
    {"TSX", CycGenOp::TSX}, {"TXA", CycGenOp::TXA}, {"TXS", CycGenOp::TXS}, {"TYA", CycGenOp::TYA},
    {"SLO", CycGenOp::SLO}, {"RLA", CycGenOp::RLA}, {"SRE", CycGenOp::SRE}, {"RRA", CycGenOp::RRA},
    {"DCP", CycGenOp::DCP}, {"ISC", CycGenOp::ISC}, {"SAX", CycGenOp::SAX}, {"LAX", CycGenOp::LAX},
    {"LAS", CycGenOp::LAS}, {"ANC", CycGenOp::ANC}, {"ALR", CycGenOp::ALR}, {"ARR", CycGenOp::ARR},
    {"XAA", CycGenOp::XAA}, {"LXA", CycGenOp::LXA}, {"AXS", CycGenOp::AXS},
};

// The name loop does not stop at a match, but each text in kNames appears once, so at most one
// entry sets r.op.
CycGenOpInfo derive(uint8_t opcode) {
  const CycOpcodeInfo& m = cyc_opcodes[opcode];
  CycGenOpInfo r{m.mnemonic, CycGenOp::OTHER, m.mode, m.length, CycGenKind::UNSUPPORTED};
  for (const Name& n : kNames)
    if (std::strcmp(n.text, m.mnemonic) == 0) r.op = n.op;
  switch (r.op) {
    case CycGenOp::OTHER: return r;  // JAM and the unstable SH*/TAS stores: interpreter only
    case CycGenOp::BRK: r.kind = CycGenKind::BRK; return r;
    case CycGenOp::JSR: r.kind = CycGenKind::JSR; return r;
    case CycGenOp::RTS: r.kind = CycGenKind::RTS; return r;
    case CycGenOp::RTI: r.kind = CycGenKind::RTI; return r;
    case CycGenOp::JMP:
      // Only the indirect form becomes JMP_IND; absolute JMP keeps op JMP and kind JMP.
      if (m.mode == CYC_MODE_IND) {
        r.op = CycGenOp::JMP_IND;
        r.kind = CycGenKind::JMP_IND;
      } else {
        r.kind = CycGenKind::JMP;
      }
      return r;
    case CycGenOp::PHA: case CycGenOp::PHP: r.kind = CycGenKind::PUSH; return r;
    case CycGenOp::PLA: case CycGenOp::PLP: r.kind = CycGenKind::PULL; return r;
    default: break;
  }
  // Mode is tested before access, so an immediate LDA is READ and ASL on the accumulator is RMW
  // whatever their access field holds; an opcode matching no branch here stays UNSUPPORTED.
  if (m.mode == CYC_MODE_REL) r.kind = CycGenKind::BRANCH;
  else if (m.mode == CYC_MODE_IMM) r.kind = CycGenKind::READ;
  else if (m.mode == CYC_MODE_ACC) r.kind = CycGenKind::RMW;
  else if (m.access == CYC_ACCESS_READ) r.kind = CycGenKind::READ;
  else if (m.access == CYC_ACCESS_WRITE) r.kind = CycGenKind::WRITE;
  else if (m.access == CYC_ACCESS_RMW) r.kind = CycGenKind::RMW;
  else if (m.mode == CYC_MODE_IMP) r.kind = CycGenKind::IMPLIED;
  return r;
}

struct Table {
  CycGenOpInfo rows[256];
  // Every opcode 0 to 255 gets a row, so any uint8_t is a valid index.
  Table() {
    for (int i = 0; i < 256; i++) rows[i] = derive(uint8_t(i));
  }
};
const Table kTable;

}  // namespace

// The returned reference stays valid for the whole run, since kTable lives at namespace scope.
const CycGenOpInfo& cyc_gen_opcode_info(uint8_t opcode) { return kTable.rows[opcode]; }
