// The mod read hook and return hook as the interpreter calls them: which reads
// reach the read hook, with what arguments, and when the return hook runs.
#include <gtest/gtest.h>

#include "cpu_fixture.h"

namespace {

// Uses static storage because the hooks are plain function pointers; read_hook logs (pc, index,
// value) and returns value + 1, so a hooked load of $42 shows in A as $43.
struct HookLog {
  static inline std::vector<std::tuple<uint16_t, uint16_t, uint8_t>> calls;
  static inline int returns;
  static inline uint16_t pc_at_return;
  static uint8_t read_hook(uint16_t pc, uint16_t index, uint8_t value) {
    calls.push_back({pc, index, value});
    return static_cast<uint8_t>(value + 1);
  }
  // Counts calls and records pc as it stands when the interpreter calls the hook.
  static void return_hook() {
    returns++;
    pc_at_return = cyc_cpu.pc;
  }
};

struct HookCase {
  const char* name;
  std::vector<uint8_t> program;  // at $8000
  bool called;
  uint16_t index;  // address & $7FF passed to the hook
  // Unhooked INC and NOP leave A at its reset 0; hooked loads give the RAM value plus one.
  uint8_t a_after;
};

const HookCase kHookCases[] = {
    {"LDA zp", {0xA5, 0x10}, true, 0x010, 0x43},
    {"LDA abs through a mirror", {0xAD, 0x10, 0x08}, true, 0x010, 0x43},
    {"LDA (zp),Y", {0xB1, 0x30}, true, 0x200, 0x0A},
    {"LDA #imm never", {0xA9, 0x10}, false, 0, 0x10},
    {"LDA from program space never", {0xAD, 0x00, 0x90}, false, 0, 0xEA},
    {"INC zp (read-modify-write) never", {0xE6, 0x10}, false, 0, 0x00},
    {"NOP zp reads are hooked", {0x04, 0x10}, true, 0x010, 0x00},
};

TEST_F(CycCpuTest, ReadHookSeesDataReadsOfInternalRam) {
  for (const HookCase& tc : kHookCases) {
    SCOPED_TRACE(tc.name);
    SetUp();
    // The log is static, so it is cleared for each row.
    HookLog::calls.clear();
    cyc_read_hook = HookLog::read_hook;
    cyc_hw.ram[0x10] = 0x42;
    cyc_hw.ram[0x30] = 0x00;
    // Pointer $30/$31 gives $0200 for the (zp),Y row, whose $09 becomes $0A through the hook.
    cyc_hw.ram[0x31] = 0x02;
    cyc_hw.ram[0x200] = 0x09;
    uint16_t at = 0x8000;
    for (uint8_t b : tc.program) poke(at++, {b});
    cyc_cpu_step();
    // ASSERT keeps calls[0] from being read when the hook was not called.
    ASSERT_EQ(HookLog::calls.size(), tc.called ? 1u : 0u);
    if (tc.called) {
      EXPECT_EQ(std::get<0>(HookLog::calls[0]), 0x8000) << "the opcode's address";
      EXPECT_EQ(std::get<1>(HookLog::calls[0]), tc.index);
    }
    EXPECT_EQ(cyc_cpu.a, tc.a_after);
    cyc_read_hook = nullptr;
  }
}

TEST_F(CycCpuTest, ReturnHookRunsAfterRtsWithTheNewPc) {
  HookLog::returns = 0;
  cyc_return_hook = HookLog::return_hook;
  poke(0x8000, {0x20, 0x00, 0x90});  // JSR $9000
  poke(0x9000, {0x60});              // RTS
  cyc_cpu_step();
  // JSR alone does not run the hook.
  EXPECT_EQ(HookLog::returns, 0);
  cyc_cpu_step();
  EXPECT_EQ(HookLog::returns, 1);
  // RTS pulls the $8002 pushed by JSR and adds one, so the hook sees the new pc $8003.
  EXPECT_EQ(HookLog::pc_at_return, 0x8003);
  cyc_return_hook = nullptr;
}

}  // namespace
