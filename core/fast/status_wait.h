// Wait loops the interpreter runs a stretch of passes of as one batch of CPU
// cycles: status waits (`LDA/BIT/LDX/LDY $2002 ; BPL back` spinning on the
// vertical-blank flag), when every pass would read the flag clear and leave
// nothing behind that the exact read after them does not overwrite, and tight
// loops over registers, program bytes and internal RAM they only read
// (branches and jumps to themselves, delay loops, RAM polls).
#pragma once
#include <cstdint>

struct CycCpu;

// Not saved; counters for tests and profiles.
struct CycStatusWait {
  uint16_t candidate;  // start of the loop whose branch was taken last (a hint only)
  uint16_t refused;    // start of the last loop whose shape no batch takes (a hint only)
  uint64_t skips;      // batches of passes run
  uint64_t passes;     // passes run in those batches
  uint64_t loop_skips;   // batches of tight-loop passes (branches to themselves, delay loops, RAM polls)
  uint64_t loop_passes;  // passes run in those batches
};
extern CycStatusWait cyc_status_wait;

// The taken branch's hook: remembers its target when it branches back two to
// sixteen bytes (a short loop), unless that loop's shape was refused last.
inline void cyc_status_wait_note_branch(uint8_t offset, uint16_t target) {
  if (offset >= 0xF0 && offset <= 0xFE && target != cyc_status_wait.refused) cyc_status_wait.candidate = target;
}
// JMP abs's hook: a jump to itself is a loop too (a wait for an interrupt).
inline void cyc_status_wait_note_jump(uint16_t from, uint16_t target) {
  if (from == target) cyc_status_wait.candidate = target;
}

// At an instruction start at pc == candidate, before the opcode fetch: batches
// the passes the machine allows (none when anything is pending, batching is
// off, a hook watches the loop, or the caller's horizon in cyc_run is 0). The
// caller then runs the loop's read exactly in the same step, so no instruction
// boundary inside the batch can be seen.
void cyc_status_wait_skip(uint16_t pc);

// The register-only instructions a batched loop body may hold, as the batch
// works them out on a copy of the registers (m: the immediate operand): the
// instruction's length, 0 for an opcode no batched body holds. Exposed so
// tests can hold them against the interpreter.
uint32_t cyc_status_wait_register_op_length(uint8_t op);
void cyc_status_wait_register_op(uint8_t op, uint8_t m, CycCpu& r);
