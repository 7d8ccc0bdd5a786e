// The one 6502 opcode metadata table: mnemonic, addressing mode, length, base
// cycle count and whether the opcode is official. The tracer, the code
// generator and the tests read it; the interpreter's switch is the behaviour.
#pragma once
#include <cstdint>

enum CycAddrMode : uint8_t {
  CYC_MODE_IMP,  // implied (no operand)
  CYC_MODE_ACC,  // accumulator
  CYC_MODE_IMM,  // #$nn
  CYC_MODE_ZP,   // $nn
  CYC_MODE_ZPX,  // $nn,X
  CYC_MODE_ZPY,  // $nn,Y
  CYC_MODE_ABS,  // $nnnn
  CYC_MODE_ABX,  // $nnnn,X
  CYC_MODE_ABY,  // $nnnn,Y
  CYC_MODE_IND,  // ($nnnn), JMP only
  CYC_MODE_IZX,  // ($nn,X)
  CYC_MODE_IZY,  // ($nn),Y
  CYC_MODE_REL,  // branch offset
};

// How an opcode touches its operand address; decides the cycle shape.
enum CycOpAccess : uint8_t {
  CYC_ACCESS_NONE,   // implied, immediate, stack and control
  CYC_ACCESS_READ,   // last cycle reads; indexed modes pay the dummy read only on a page crossing
  CYC_ACCESS_WRITE,  // last cycle writes; indexed modes always pay the un-carried read
  CYC_ACCESS_RMW,    // read, write back the old value, write the new value
};

struct CycOpcodeInfo {
  char mnemonic[4];   // three letters, NUL-terminated
  CycAddrMode mode;
  uint8_t length;     // instruction bytes, opcode included
  uint8_t cycles;     // base cycles, fetch included; reads add 1 on a page crossing, branches 1 or 2 when taken
  uint8_t official;   // 1 for the 151 documented opcodes
  CycOpAccess access;
};

extern const CycOpcodeInfo cyc_opcodes[256];

// Operand bytes that follow the opcode in a mode (0, 1 or 2).
uint8_t cyc_opcode_operand_bytes(CycAddrMode mode);
// True for the twelve opcodes that halt the CPU.
bool cyc_opcode_is_jam(uint8_t opcode);
