// The register-only instructions a batched delay loop is worked out with, held
// against the interpreter running the same instruction: every opcode the
// batch takes, over register values and flags around the carry, sign and
// overflow edges. A batch that got one wrong would leave other registers than
// the exact passes, in loops the frame harnesses seldom reach.
#include <gtest/gtest.h>

#include <string>

#include "core/fast/status_wait.h"
#include "cpu_fixture.h"

namespace {

class RegisterLoopOps : public CycCpuTest {};

std::string regs(const CycCpu& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "a=%02X x=%02X y=%02X c=%u z=%u n=%u v=%u d=%u", r.a, r.x, r.y, r.c, r.z, r.n, r.v,
                r.d);
  return buf;
}

TEST_F(RegisterLoopOps, EachOpcodeTheBatchTakesMatchesTheInterpreter) {
  const uint8_t values[] = {0x00, 0x01, 0x07, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
  int opcodes = 0;
  for (int op = 0; op < 256; ++op) {
    const uint32_t length = cyc_status_wait_register_op_length(static_cast<uint8_t>(op));
    if (length == 0) continue;
    ++opcodes;
    for (uint8_t a : values)
      for (uint8_t m : values)
        for (uint8_t xy : values)
          for (int flags = 0; flags < 8; ++flags) {
            CycCpu start = cyc_cpu;
            start.pc = 0x8000;
            start.a = a;
            start.x = xy;
            start.y = static_cast<uint8_t>(~xy);
            start.c = flags & 1;
            start.v = (flags >> 1) & 1;
            start.d = (flags >> 2) & 1;
            start.z = start.n = 0;
            poke(0x8000, {static_cast<uint8_t>(op), m});
            cyc_cpu = start;
            cyc_cpu_step();
            CycCpu batch = start;
            cyc_status_wait_register_op(static_cast<uint8_t>(op), m, batch);
            ASSERT_EQ(regs(batch), regs(cyc_cpu))
                << "opcode $" << std::hex << op << " operand $" << int(m) << " from " << regs(start);
            ASSERT_EQ(cyc_cpu.pc, 0x8000 + length) << "opcode $" << std::hex << op;
          }
  }
  EXPECT_GT(opcodes, 0) << "the batch takes no register-only opcode";
}

}  // namespace
