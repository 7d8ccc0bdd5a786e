// Bus-access sequences of single instructions: every cycle's address, kind and
// written value, as the 6502 puts them on the bus (dummy reads, un-carried
// addresses, double writes, stack and vector cycles).
#include <gtest/gtest.h>

#include "cpu_fixture.h"

namespace {

// One row of kCases: the bytes are poked from pc, setup runs after the fixture reset, the text of
// the recorded cycles must equal expect, and then check runs its extra assertions.
struct SequenceCase {
  const char* name;
  uint16_t pc;
  std::vector<uint8_t> program;
  void (*setup)();
  const char* expect;
  void (*check)();
};

// No-op used as setup or check for rows that need none.
void none() {}
// Internal RAM by CPU address, masked to its 2 KB, so ram(0x1FD) is the stack byte
// cyc_hw.ram[0x1FD].
uint8_t& ram(uint16_t a) { return cyc_hw.ram[a & 0x7FF]; }

// Each expect string is the fixture's text form: R and the address for a read, W address=value for
// a write, one entry per bus cycle in order.
const SequenceCase kCases[] = {
    // Indexed reads pay the un-carried read only on a page crossing.
    {"LDA abs,X crossing reads the un-carried address", 0x8000, {0xBD, 0xFF, 0x10}, [] { cyc_cpu.x = 1; },
     "R8000 R8001 R8002 R1000 R1100", none},
    {"LDA abs,X within the page", 0x8000, {0xBD, 0x00, 0x10}, [] { cyc_cpu.x = 1; }, "R8000 R8001 R8002 R1001",
     none},
    {"LDA (zp),Y crossing", 0x8000, {0xB1, 0xF0}, [] { ram(0xF0) = 0xFF; ram(0xF1) = 0x02; cyc_cpu.y = 1; },
     "R8000 R8001 R00F0 R00F1 R0200 R0300", none},
    {"LDA (zp),Y within the page", 0x8000, {0xB1, 0xF0}, [] { ram(0xF0) = 0xFF; ram(0xF1) = 0x02; },
     "R8000 R8001 R00F0 R00F1 R02FF", none},
    {"LDA (zp,X) pointer wraps in page zero", 0x8000, {0xA1, 0xFF},
     [] { ram(0xFF) = 0x34; ram(0x00) = 0x02; ram(0x234) = 0x99; }, "R8000 R8001 R00FF R00FF R0000 R0234",
     [] { EXPECT_EQ(cyc_cpu.a, 0x99); }},
    {"LDA zp,X wraps in page zero", 0x8000, {0xB5, 0xF0}, [] { cyc_cpu.x = 0x20; }, "R8000 R8001 R00F0 R0010",
     none},
    {"LDA abs,Y crossing into $2000 still reads the un-carried RAM mirror", 0x8000, {0xB9, 0xF0, 0x1F},
     [] { cyc_cpu.y = 0x10; }, "R8000 R8001 R8002 R1F00 R2000", none},
    // Stores and read-modify-writes always pay it; RMW writes the old value back first.
    {"STA abs,X with X = 0 reads before writing", 0x8000, {0x9D, 0x00, 0x02}, [] { cyc_cpu.a = 0x5A; },
     "R8000 R8001 R8002 R0200 W0200=5A", none},
    {"STA (zp),Y always reads the un-carried address", 0x8000, {0x91, 0xF0},
     [] { ram(0xF0) = 0x10; ram(0xF1) = 0x03; cyc_cpu.a = 7; }, "R8000 R8001 R00F0 R00F1 R0310 W0310=07", none},
    {"INC zp writes old then new", 0x8000, {0xE6, 0x10}, [] { ram(0x10) = 0x05; },
     "R8000 R8001 R0010 W0010=05 W0010=06", none},
    {"ASL abs,X", 0x8000, {0x1E, 0x00, 0x03}, [] { ram(0x305) = 0x81; cyc_cpu.x = 5; },
     "R8000 R8001 R8002 R0305 R0305 W0305=81 W0305=02", [] { EXPECT_EQ(cyc_cpu.c, 1); }},
    {"DCP (zp),Y crossing", 0x8000, {0xD3, 0xF0},
     [] { ram(0xF0) = 0xFF; ram(0xF1) = 0x02; ram(0x300) = 0x10; cyc_cpu.y = 1; cyc_cpu.a = 0x0F; },
     "R8000 R8001 R00F0 R00F1 R0200 R0300 W0300=10 W0300=0F", [] { EXPECT_EQ(cyc_cpu.z, 1); }},
    {"ISC abs,Y", 0x8000, {0xFB, 0x00, 0x03}, [] { cyc_cpu.y = 2; ram(0x302) = 0x41; },
     "R8000 R8001 R8002 R0302 R0302 W0302=41 W0302=42", none},
    // Jumps, calls and returns.
    {"JMP ($02FF) does not carry into the pointer's high byte", 0x8000, {0x6C, 0xFF, 0x02},
     [] { ram(0x2FF) = 0x34; ram(0x200) = 0x12; ram(0x300) = 0x56; }, "R8000 R8001 R8002 R02FF R0200",
     [] { EXPECT_EQ(cyc_cpu.pc, 0x1234); }},
    {"JSR", 0x8000, {0x20, 0x34, 0x12}, none, "R8000 R8001 R01FD W01FD=80 W01FC=02 R8002",
     [] { EXPECT_EQ(cyc_cpu.pc, 0x1234); EXPECT_EQ(cyc_cpu.s, 0xFB); }},
    {"RTS reads the return address once before continuing after it", 0x8000, {0x60},
     [] { cyc_cpu.s = 0xFB; ram(0x1FC) = 0x12; ram(0x1FD) = 0x80; }, "R8000 R8001 R01FB R01FC R01FD R8012",
     [] { EXPECT_EQ(cyc_cpu.pc, 0x8013); EXPECT_EQ(cyc_cpu.s, 0xFD); }},
    {"RTI", 0x8000, {0x40}, [] { cyc_cpu.s = 0xFA; ram(0x1FB) = 0xC3; ram(0x1FC) = 0x34; ram(0x1FD) = 0x12; },
     "R8000 R8001 R01FA R01FB R01FC R01FD",
     [] {
       // With S = $FA, RTI pulls P from $01FB, then the low and high pc bytes from $01FC and
       // $01FD, so pc becomes $1234 with no increment.
       EXPECT_EQ(cyc_cpu.pc, 0x1234);
       // The pulled $C3 reads back as $E3, with bit 5 set.
       EXPECT_EQ(cyc_cpu_status(0), 0xE3);
       // Three pulls move S from $FA to $FD.
       EXPECT_EQ(cyc_cpu.s, 0xFD);
     }},
    {"PHP with every flag clear pushes $30", 0x8000, {0x08}, [] { cyc_cpu.i = 0; }, "R8000 R8001 W01FD=30", none},
    {"PLP of $FF sets the six flags only", 0x8000, {0x28}, [] { cyc_cpu.s = 0xFC; ram(0x1FD) = 0xFF; },
     "R8000 R8001 R01FC R01FD",
     [] {
       // $FF pulled reads back as $EF: bit 4 is not stored.
       EXPECT_EQ(cyc_cpu_status(0), 0xEF);
       EXPECT_EQ(cyc_cpu.s, 0xFD);
     }},
    {"BRK pushes pc + 2 and P with B set", 0x8000, {0x00}, [] { ram(0x10) = 0; },
     "R8000 R8001 W01FD=80 W01FC=02 W01FB=34 RFFFE RFFFF", [] { EXPECT_EQ(cyc_cpu.pc, 0x9000); }},
    // Branches: the operand read, then the next byte, then the un-carried target on a crossing.
    {"BNE not taken", 0x8000, {0xD0, 0x02}, [] { cyc_cpu.z = 1; }, "R8000 R8001",
     [] { EXPECT_EQ(cyc_cpu.pc, 0x8002); }},
    {"BNE taken within the page", 0x8000, {0xD0, 0x02}, none, "R8000 R8001 R8002",
     [] { EXPECT_EQ(cyc_cpu.pc, 0x8004); }},
    {"BNE taken forward across a page", 0x80FD, {0xD0, 0x02}, none, "R80FD R80FE R80FF R8001",
     [] { EXPECT_EQ(cyc_cpu.pc, 0x8101); }},
    {"BEQ taken backward across a page", 0x8100, {0xF0, 0xFC}, [] { cyc_cpu.z = 1; }, "R8100 R8101 R8102 R81FE",
     [] { EXPECT_EQ(cyc_cpu.pc, 0x80FE); }},
    // SHA, SHX, SHY and TAS: value ANDed with high byte + 1; a crossing corrupts the address.
    {"SHY abs,X crossing", 0x8000, {0x9C, 0xF0, 0x12}, [] { cyc_cpu.x = 0x20; cyc_cpu.y = 0xFF; },
     "R8000 R8001 R8002 R1210 W1310=13", none},
    {"SHY abs,X within the page", 0x8000, {0x9C, 0xF0, 0x12}, [] { cyc_cpu.x = 0x0F; cyc_cpu.y = 0xFF; },
     "R8000 R8001 R8002 R12FF W12FF=13", none},
    {"SHX abs,Y crossing", 0x8000, {0x9E, 0xF0, 0x12}, [] { cyc_cpu.x = 0x33; cyc_cpu.y = 0x20; },
     "R8000 R8001 R8002 R1210 W1310=13", none},
    {"SHA abs,Y crossing", 0x8000, {0x9F, 0xF0, 0x12}, [] { cyc_cpu.a = 0xFF; cyc_cpu.x = 0; cyc_cpu.y = 0x20; },
     "R8000 R8001 R8002 R1210 W0010=11", none},
    {"SHA (zp),Y crossing", 0x8000, {0x93, 0xF0},
     [] { ram(0xF0) = 0xF0; ram(0xF1) = 0x12; cyc_cpu.a = 0xFF; cyc_cpu.x = 0; cyc_cpu.y = 0x20; },
     "R8000 R8001 R00F0 R00F1 R1210 W0010=11", none},
    {"TAS abs,Y sets S = A & X", 0x8000, {0x9B, 0xF0, 0x12},
     [] { cyc_cpu.a = 0xF0; cyc_cpu.x = 0x3C; cyc_cpu.y = 0x20; }, "R8000 R8001 R8002 R1210 W1010=10",
     [] { EXPECT_EQ(cyc_cpu.s, 0x30); }},
    // JAM: the opcode's next byte, then $FFFF, $FFFE, $FFFE; pc stays.
    {"JAM", 0x8000, {0x02}, none, "R8000 R8001 RFFFF RFFFE RFFFE",
     [] {
       // This jammed flag is what the reset request in JammedCpuReadsFFFFEveryCycle clears.
       EXPECT_EQ(cyc_cpu.jammed, 1);
       EXPECT_EQ(cyc_cpu.pc, 0x8000);
     }},
    // Reads of the I/O block's unmapped and write-only registers are open bus.
    {"LDA $4000 returns the open bus (last operand byte)", 0x8000, {0xAD, 0x00, 0x40}, none,
     "R8000 R8001 R8002 R4000",
     [] {
       // The open-bus value is $40, the high operand byte read in the cycle before at $8002, and
       // no device drove the data bus.
       EXPECT_EQ(cyc_cpu.a, 0x40);
       EXPECT_EQ(cyc_hw.data_driven, 0);
     }},
    {"LDA $401F returns the open bus", 0x8000, {0xAD, 0x1F, 0x40}, none, "R8000 R8001 R8002 R401F",
     [] { EXPECT_EQ(cyc_cpu.a, 0x40); }},
};

TEST_F(CycCpuTest, BusSequencesOfSingleInstructions) {
  for (const SequenceCase& tc : kCases) {
    // Tags any failure in this iteration with the row's name.
    SCOPED_TRACE(tc.name);
    // The fixture runs SetUp once per test, so each row resets the CPU, hooks, and picture and
    // audio units itself.
    SetUp();
    // BRK's vector, poked into the program image at offset $7FFE, sends BRK to $9000 as its row
    // checks.
    set_vector(0xFFFE, 0x9000);
    cyc_cpu.pc = tc.pc;
    uint16_t at = tc.pc;
    // poke sends addresses from $2000 upward into prg through & $7FFF, so rows at $80FD or $8100
    // land in the image.
    for (uint8_t b : tc.program) poke(at++, {b});
    // Runs after SetUp and the pokes, so its register and RAM values survive into the step.
    tc.setup();
    EXPECT_EQ(step(), tc.expect);
    tc.check();
    // The cycle count of the bus bracket matches the recorded cycles.
    EXPECT_EQ(cycles.back().last, 1) << "the last cycle closes the instruction";
  }
}

TEST_F(CycCpuTest, JammedCpuReadsFFFFEveryCycle) {
  poke(0x8000, {0x02});
  step();
  // A fresh recording, so only the halted cycles below are compared.
  record();
  for (int k = 0; k < 3; k++) cyc_cpu_halted_cycle();
  EXPECT_EQ(text(cycles), "RFFFF RFFFF RFFFF");
  EXPECT_EQ(cyc_cpu.pc, 0x8000);
  // A reset request is the way out of the jammed state.
  cyc_cpu_request_reset();
  EXPECT_EQ(cyc_cpu.jammed, 0);
}

TEST_F(CycCpuTest, ResetEntryRunsSevenCyclesWithoutStoring) {
  set_vector(0xFFFC, 0x8123);
  // Every RAM byte is $AA, so any write during reset shows as a changed byte in the final loop.
  for (int k = 0; k < 0x800; k++) cyc_hw.ram[k] = 0xAA;
  // A nonzero A that the reset entry must leave as 0.
  cyc_cpu.a = 0x11;
  cyc_cpu_request_reset();
  record();
  const uint64_t before = cyc_hw.cycles;
  cyc_cpu_reset_entry();
  // Seven cycles: one idle, reads of $0000 and $0100, two stack-page reads, and the vector reads
  // at $FFFC and $FFFD; the clock must advance by the same seven.
  EXPECT_EQ(text(cycles), "- R0000 R0100 R01FF R01FE RFFFC RFFFD");
  EXPECT_EQ(cyc_hw.cycles - before, 7u);
  EXPECT_EQ(cyc_cpu.pc, 0x8123);
  EXPECT_EQ(cyc_cpu.s, 0xFD);
  EXPECT_EQ(cyc_cpu_status(0), 0x24);
  EXPECT_EQ(cyc_cpu.a, 0);
  // OR of both flags, so either one left set fails.
  EXPECT_EQ(cyc_cpu.reset_pending | cyc_cpu.reset_entry, 0);
  // ASSERT stops at the first changed byte and reports its index.
  for (int k = 0; k < 0x800; k++) ASSERT_EQ(cyc_hw.ram[k], 0xAA) << "reset stored into RAM at " << k;
}

TEST_F(CycCpuTest, OpcodeTableCycleCountsMatchTheInterpreter) {
  // Every opcode, run from a neutral state with no page crossing and branches
  // not taken, takes exactly the base cycles the metadata table gives.
  for (int op = 0; op < 256; op++) {
    SCOPED_TRACE(testing::Message() << "opcode " << std::hex << op);
    SetUp();
    set_vector(0xFFFE, 0x9000);
    // Operands $10 and $02 give zero page $10 and absolute $0210; with X and Y cleared by SetUp,
    // no indexed form crosses a page.
    poke(0x8000, {uint8_t(op), 0x10, 0x02});
    // The pointer at $10/$11 is $0300 for (zp),Y and, with X = 0, for (zp,X).
    ram(0x10) = 0x00;
    ram(0x11) = 0x03;
    // Branch conditions false: n, v, c, z chosen per opcode.
    cyc_cpu.z = (op == 0xD0) ? 1 : 0;
    cyc_cpu.n = (op == 0x10) ? 1 : 0;
    cyc_cpu.v = (op == 0x50) ? 1 : 0;
    cyc_cpu.c = (op == 0x90) ? 1 : 0;
    // BEQ, BMI, BVS and BCS are not taken with all four flags clear.
    if (op == 0xF0 || op == 0x30 || op == 0x70 || op == 0xB0) cyc_cpu.z = cyc_cpu.n = cyc_cpu.v = cyc_cpu.c = 0;
    // Pulls then read from $01F1 upward and pushes write from $01F0 downward.
    cyc_cpu.s = 0xF0;
    step();
    // step() records one entry per cycle, so the count is cycles.size(); the mnemonic names a
    // failing opcode.
    EXPECT_EQ(cycles.size(), cyc_opcodes[op].cycles) << cyc_opcodes[op].mnemonic;
  }
}

}  // namespace
