// The generator's view of the shared opcode metadata table (core/opcodes.h):
// the operation and the cycle shape of each opcode, derived from its
// mnemonic, mode and access kind.
#pragma once
#include <cstdint>

#include "core/opcodes.h"

enum class CycGenOp : uint8_t {
  ADC, AND, ASL, BCC, BCS, BEQ, BIT, BMI, BNE, BPL, BRK, BVC, BVS, CLC, CLD, CLI, CLV, CMP, CPX, CPY,
  DEC, DEX, DEY, EOR, INC, INX, INY, JMP, JMP_IND, JSR, LDA, LDX, LDY, LSR, NOP, ORA, PHA, PHP, PLA, PLP,
  ROL, ROR, RTI, RTS, SBC, SEC, SED, SEI, STA, STX, STY, TAX, TAY, TSX, TXA, TXS, TYA,
  SLO, RLA, SRE, RRA, DCP, ISC, SAX, LAX, LAS, ANC, ALR, ARR, XAA, LXA, AXS, OTHER,
};

using CycGenMode = CycAddrMode;

enum class CycGenKind : uint8_t {
  READ, WRITE, RMW, IMPLIED, PUSH, PULL, BRANCH, JSR, RTS, RTI, JMP, JMP_IND, BRK, UNSUPPORTED,
};

struct CycGenOpInfo {
  const char* mnemonic;
  CycGenOp op;
  CycGenMode mode;
  uint8_t length;
  CycGenKind kind;
};

const CycGenOpInfo& cyc_gen_opcode_info(uint8_t opcode);
