// Mod host interface: RAM access, read patches and isolated calls.
#include <gtest/gtest.h>

#include <vector>

#include <string>

#include "cart/board.h"
#include "runtime/state/mod.h"
#include "state_fixture.h"

namespace {
// Routines of the test cartridge.
constexpr uint16_t rts_only = 0x8000;        // RTS
// Each routine sits in its own 16-byte slot from $8000.
constexpr uint16_t forever = 0x8010;         // JMP $8010
constexpr uint16_t pull_twice = 0x8020;      // PLA PLA RTS
constexpr uint16_t touches_ppu = 0x8030;     // LDA #$80 STA $2000 RTS
constexpr uint16_t ram_only = 0x8040;        // LDA #$42 STA $10 INC $11 LDX #$07 RTS
constexpr uint16_t wram_store = 0x8050;      // LDA #$5A STA $6000 RTS

// Mapper 4 with two 16 KB PRG units and one CHR unit. ram[0x11] starts at 5, so one INC leaves 6.
struct ModTest : ::testing::Test {
  void SetUp() override {
    StateImage img(4, 2, 1);  // MMC3, 32 KB PRG, 8 KB CHR ROM
    img.put(rts_only, {0x60});
    img.put(forever, {0x4C, 0x10, 0x80});
    img.put(pull_twice, {0x68, 0x68, 0x60});
    img.put(touches_ppu, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0x60});
    img.put(ram_only, {0xA9, 0x42, 0x85, 0x10, 0xE6, 0x11, 0xA2, 0x07, 0x60});
    img.put(wram_store, {0xA9, 0x5A, 0x8D, 0x00, 0x60, 0x60});
    img.vectors(rts_only);
    ASSERT_TRUE(img.load());
    cyc_mod_reset_for_tests();
    cyc_hw.ram[0x11] = 5;
  }
  void TearDown() override { cyc_mod_reset_for_tests(); }
};
}  // namespace

// The buffer is the whole PRG followed by 8 KB of CHR, and any other size is refused. A replace
// sets prg_live and leaves native_off at 0. The test clears prg_live so later tests do not inherit
// it.
TEST_F(ModTest, ReplaceRomImageTakesPrgAndChrFromOneBuffer) {
  std::vector<uint8_t> image(cyc_cart.prg_size + 8192);
  ASSERT_EQ(cyc_mod_copy_rom(image.data(), image.size()), image.size());
  EXPECT_FALSE(cyc_mod_replace_rom_image(image.data(), image.size() - 1));  // size mismatch
  image[0x7000] ^= 0x55;                                   // an unreached program byte
  image[cyc_cart.prg_size + 0x10] ^= 0xFF;                 // a pattern byte
  ASSERT_TRUE(cyc_mod_replace_rom_image(image.data(), image.size()));
  EXPECT_EQ(cyc_cart.prg_data[0x7000], image[0x7000]);
  EXPECT_EQ(cyc_cart.chr_data[0x10], image[cyc_cart.prg_size + 0x10]);
  EXPECT_EQ(cyc_exec_flags.prg_live, 1);
  EXPECT_EQ(cyc_exec_flags.native_off, 0);
  cyc_exec_flags.prg_live = 0;
}

TEST_F(ModTest, RtsOnlyRoutineReturns) {
  ASSERT_TRUE(cyc_mod_isolate_begin());
  EXPECT_TRUE(cyc_mod_in_scope());
  // P enters as $24; after the call, bit 5 is set and B is clear. The 6 counted cycles belong to
  // the RTS alone.
  CycCpuRegs r{1, 2, 3, 0, 0x24, 0};
  uint8_t entry_s = cyc_cpu.s;
  EXPECT_TRUE(cyc_mod_call(rts_only, &r));
  EXPECT_EQ(r.s, entry_s);
  EXPECT_EQ(r.pc, 0x5FFF);
  EXPECT_EQ(r.a, 1);
  EXPECT_EQ(r.p & 0x30, 0x20);  // bit 5 set, B clear
  CycModCallStats st{};
  cyc_mod_get_call_stats(&st);
  EXPECT_EQ(st.calls, 1u);
  EXPECT_EQ(st.cycles, 6u);  // the RTS cycles only
  cyc_mod_isolate_end();
  EXPECT_FALSE(cyc_mod_in_scope());
}

// Changes made inside the scope are visible to later calls in it, and ending the scope undoes all
// of them; an empty diff means the machine matches the copy taken before.
TEST_F(ModTest, IsolatedCallLeavesMachineUnchanged) {
  MachineCopy before = MachineCopy::take();
  ASSERT_TRUE(cyc_mod_isolate_begin());
  CycCpuRegs r{};
  EXPECT_TRUE(cyc_mod_call(ram_only, &r));
  EXPECT_EQ(cyc_hw.ram[0x10], 0x42);
  EXPECT_TRUE(cyc_mod_call(touches_ppu, &r));
  EXPECT_EQ(cyc_ppu.nmi_enable, 1);
  cyc_mod_isolate_end();
  EXPECT_EQ(MachineCopy::take().diff(before), "");
  EXPECT_EQ(cyc_isolated.active, 0);
}

// Three misuses are each refused with a stderr line: a call outside a scope, a second begin, and a
// commit inside a scope.
TEST_F(ModTest, ScopesDoNotNestAndCallsNeedAScope) {
  CycCpuRegs r{};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call(rts_only, &r));
  ASSERT_TRUE(cyc_mod_isolate_begin());
  EXPECT_FALSE(cyc_mod_isolate_begin());
  EXPECT_FALSE(cyc_mod_call_commit(ram_only, &r));
  cyc_mod_isolate_end();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[cyc mod] cyc_mod_call($8000) outside cyc_mod_isolate_begin/end\n"), std::string::npos);
  EXPECT_NE(err.find("[cyc mod] isolated scopes do not nest\n"), std::string::npos);
  EXPECT_NE(err.find("[cyc mod] cyc_mod_call_commit($8040) inside an isolated scope\n"), std::string::npos);
}

// With a 1000-cycle budget, both runs of forever fail but the address is reported once. pull_twice
// fails on the stack check. The failures count includes every failed call (3) and scopes counts
// one.
TEST_F(ModTest, FailuresAreReportedOncePerAddress) {
  cyc_mod_set_call_budget(1000);
  ASSERT_TRUE(cyc_mod_isolate_begin());
  CycCpuRegs r{};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call(forever, &r));
  EXPECT_FALSE(cyc_mod_call(forever, &r));
  EXPECT_FALSE(cyc_mod_call(pull_twice, &r));
  std::string err = testing::internal::GetCapturedStderr();
  cyc_mod_isolate_end();
  const std::string line = "[cyc mod] isolated call to $8010 did not return (budget after ";
  ASSERT_NE(err.find(line), std::string::npos) << err;
  // The reported cycle count is the point where the run stopped, which is past the budget.
  EXPECT_GT(std::stoul(err.substr(err.find(line) + line.size())), 1000u);
  EXPECT_EQ(err.find(line), err.rfind(line));  // reported once
  EXPECT_NE(err.find("[cyc mod] isolated call to $8020 did not return (stack after"), std::string::npos) << err;
  CycModCallStats st{};
  cyc_mod_get_call_stats(&st);
  EXPECT_EQ(st.failures, 3u);
  EXPECT_EQ(st.scopes, 1u);
}

// Without cyc_mod_set_call_budget, forever stops at 2000001 cycles.
TEST_F(ModTest, DefaultBudgetStopsARunawayRoutine) {
  ASSERT_TRUE(cyc_mod_isolate_begin());
  CycCpuRegs r{};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call(forever, &r));
  std::string err = testing::internal::GetCapturedStderr();
  cyc_mod_isolate_end();
  EXPECT_NE(err.find("(budget after 2000001 cycles"), std::string::npos) << err;
}

// A committed call runs on the live machine and keeps RAM stores, A, X and flags, and it also
// updates r. Putting back just those fields must leave no difference.
TEST_F(ModTest, CommitKeepsRamResultsOnly) {
  MachineCopy before = MachineCopy::take();
  CycCpuRegs r{};
  cyc_mod_get_cpu_regs(&r);
  ASSERT_TRUE(cyc_mod_call_commit(ram_only, &r));
  EXPECT_EQ(cyc_hw.ram[0x10], 0x42);
  EXPECT_EQ(cyc_hw.ram[0x11], 6);
  EXPECT_EQ(cyc_cpu.a, 0x42);
  EXPECT_EQ(cyc_cpu.x, 0x07);
  EXPECT_EQ(r.x, 0x07);
  // Apart from those bytes and A, X and flags, the machine is as before the call.
  MachineCopy after = MachineCopy::take();
  after.hw.ram[0x10] = before.hw.ram[0x10];
  after.hw.ram[0x11] = before.hw.ram[0x11];
  // The free stack below S held the call's return address.
  for (int i = 0x100; i <= 0x100 + before.cpu.s; i++) after.hw.ram[i] = before.hw.ram[i];
  after.cpu.a = before.cpu.a;
  after.cpu.x = before.cpu.x;
  after.cpu.z = before.cpu.z;
  after.cpu.n = before.cpu.n;
  EXPECT_EQ(after.diff(before), "");
}

// A store to $2000 counts as a device register store, so the whole call is rolled back and the
// machine equals the copy taken before.
TEST_F(ModTest, CommitRefusedAfterDeviceStore) {
  MachineCopy before = MachineCopy::take();
  CycCpuRegs r{};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call_commit(touches_ppu, &r));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[cyc mod] committed call to $8030 stored to 1 device register(s); not committed\n");
  EXPECT_EQ(MachineCopy::take().diff(before), "");
}

TEST_F(ModTest, CommitKeepsWorkRamStores) {
  ASSERT_GT(cyc_cart.wram_size, 0u);
  // Bit 7 of the write to $A001 is the MMC3 work RAM enable; stores to $6000 then survive a
  // commit.
  cyc_board_write(0xA001, 0x80);  // MMC3: work RAM on, writable
  ASSERT_TRUE(cyc_cart.wram_enabled);
  CycCpuRegs r{};
  ASSERT_TRUE(cyc_mod_call_commit(wram_store, &r));
  EXPECT_EQ(cyc_mod_peek(0x6000), 0x5A);
}

// $1810 mirrors $0010. Writes to ROM and to $2000 are refused. A refused peek_into zeroes its
// output, while ROM can still be read. Work RAM writes follow wram_enabled.
TEST_F(ModTest, RamWritesAndPeeks) {
  EXPECT_TRUE(cyc_mod_write_ram(0x1810, 0x33));
  EXPECT_EQ(cyc_hw.ram[0x010], 0x33);
  EXPECT_EQ(cyc_mod_peek(0x0010), 0x33);
  EXPECT_FALSE(cyc_mod_write_ram(0x8000, 1));
  EXPECT_FALSE(cyc_mod_write_ram(0x2000, 1));
  uint8_t b = 9;
  EXPECT_FALSE(cyc_mod_peek_into(0x4016, &b));
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(cyc_mod_peek_into(0x8040, &b));
  EXPECT_EQ(b, 0xA9);
  cyc_cart.wram_enabled = 0;
  EXPECT_FALSE(cyc_mod_write_ram(0x6000, 1));
  cyc_cart.wram_enabled = 1;
  EXPECT_TRUE(cyc_mod_write_ram(0x6001, 0x77));
  EXPECT_EQ(cyc_mod_peek(0x6001), 0x77);
}

// Patches cover only $8000 and up, and at most 64 may exist; adding an address twice replaces its
// entry. add_at_offset takes a PRG offset, the byte expected there and the replacement, and fails
// when the table is full, when the byte differs, or when the offset is past the PRG. Clearing
// frees the table, and remove succeeds once per patch.
TEST_F(ModTest, ReadPatchLimits) {
  EXPECT_FALSE(rom_patch_add(0x7FFF, 1));
  for (int i = 0; i < 64; i++) ASSERT_TRUE(rom_patch_add(static_cast<uint16_t>(0x8000 + i), 1));
  EXPECT_TRUE(rom_patch_add(0x8000, 2));  // replaces, no new entry
  EXPECT_EQ(cyc_mod_patch_count(), 64u);
  EXPECT_FALSE(rom_patch_add(0x9000, 1));
  EXPECT_FALSE(rom_patch_add_at_offset(0x100, 0xEA, 1));
  EXPECT_EQ(cyc_mod_patches[0].replacement, 2);
  rom_patch_clear();
  EXPECT_EQ(cyc_mod_patches, nullptr);
  EXPECT_FALSE(rom_patch_add_at_offset(0x100, 0x00, 1));  // the ROM byte there is $EA
  EXPECT_FALSE(rom_patch_add_at_offset(0x8000, 0xEA, 1));  // past the 32 KB ROM
  EXPECT_TRUE(rom_patch_add_at_offset(0x100, 0xEA, 1));
  EXPECT_TRUE(rom_patch_remove(0x100));
  EXPECT_FALSE(rom_patch_remove(0x100));
}

// set_return_hook returns the trampoline it installs in cyc_return_hook. Inside a scope, the
// callback runs only after cyc_mod_set_scope_hooks(true).
TEST_F(ModTest, ReturnHookSkippedInScopeWithoutHooks) {
  static int returns;
  returns = 0;
  CycReturnHook trampoline = cyc_mod_set_return_hook([] { returns++; });
  EXPECT_EQ(cyc_return_hook, trampoline);
  ASSERT_TRUE(cyc_mod_isolate_begin());
  CycCpuRegs r{};
  EXPECT_TRUE(cyc_mod_call(rts_only, &r));
  EXPECT_EQ(returns, 0);
  cyc_mod_set_scope_hooks(true);
  EXPECT_TRUE(cyc_mod_call(rts_only, &r));
  EXPECT_EQ(returns, 1);
  cyc_mod_isolate_end();
  cyc_mod_set_return_hook(nullptr);
  EXPECT_EQ(cyc_return_hook, nullptr);
}

// may_run needs a scope, scope hooks on, the cycle count within the call's budget, and RAM bytes
// equal to the expected ones at a RAM address. native_read_cycle(3, ...) adds 3 to the isolated
// cycle count and returns the byte read.
TEST_F(ModTest, CompiledRoutinesMayRunOnlyOverMatchingRam) {
  cyc_hw.ram[0x300] = 0xA9;
  cyc_hw.ram[0x301] = 0x01;
  const uint8_t expect[] = {0xA9, 0x01};
  const uint8_t other[] = {0xA9, 0x02};
  CycModRun run{0x300, expect, 2};
  EXPECT_FALSE(cyc_mod_view_may_run(&run, 1, 10));  // outside a scope
  ASSERT_TRUE(cyc_mod_isolate_begin());
  cyc_isolated.cycle_budget = 100;
  EXPECT_FALSE(cyc_mod_view_may_run(&run, 1, 10));  // hooks not allowed
  cyc_mod_set_scope_hooks(true);
  EXPECT_TRUE(cyc_mod_view_may_run(&run, 1, 10));
  EXPECT_FALSE(cyc_mod_view_may_run(&run, 1, 101));  // past the call's budget
  CycModRun wrong{0x300, other, 2};
  EXPECT_FALSE(cyc_mod_view_may_run(&wrong, 1, 10));
  CycModRun rom{0x8000, expect, 2};
  EXPECT_FALSE(cyc_mod_view_may_run(&rom, 1, 10));
  uint64_t before = cyc_isolated.cycles;
  EXPECT_EQ(cyc_mod_native_read_cycle(3, 0x0300, 0x0300), 0xA9);
  EXPECT_EQ(cyc_isolated.cycles - before, 3u);  // two counted, one bus cycle
  cyc_mod_isolate_end();
}
