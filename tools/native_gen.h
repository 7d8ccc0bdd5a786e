// Native-code generator: translates compiled (bank, page) pairs of a PRG ROM
// into window functions that perform exactly the interpreter's bus cycles,
// plus the dispatch tables and the program descriptor. Host tool; runs at
// build time. The library part is separate from main() so tests can run it.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct CycGenPair {
  uint32_t bank;  // 4 KB PRG bank
  uint32_t page;  // CPU page 0..7 ($8000 + page * $1000)
};

struct CycGenInput {
  std::vector<uint8_t> prg;              // whole PRG ROM
  std::vector<CycGenPair> pairs;         // what to compile
  std::map<uint32_t, uint32_t> fixed;    // CPU page -> bank the board always maps there
  // Seeds: (bank, CPU address) of known instruction starts.
  std::vector<std::pair<uint32_t, uint16_t>> seeds;
  bool seed_vectors = true;              // add NMI/reset/IRQ targets from the fixed page 7
};

struct CycGenStart {
  uint16_t offset;      // page offset of the opcode
  uint8_t bytes[3];     // opcode and operand bytes as compiled
  uint8_t length;
  bool spills;          // bytes run past page offset $FFF
};

struct CycGenUnit {
  uint32_t bank, page;
  std::map<uint16_t, CycGenStart> starts;  // by page offset
  std::string source;                      // the unit's C++ text
  int windows = 0;
  bool window_present[4] = {false, false, false, false};
  int constant_high_stores = 0;            // stores to a constant address at $8000 and up
  int exit_tests = 0;                      // stores whose bank-switch exit is tested at run time
  int rti_count = 0;
  int loop_skips = 0;                      // taken branches that run a tight loop's passes as one batch
};

struct CycGenSpan {
  uint32_t bank, page, offset;  // offset $FFE or $FFF
  uint8_t bytes_in_next_page;
  uint8_t next_page_switchable;
  uint8_t expected[2];
};

struct CycGenOutput {
  uint32_t bank_count = 0;
  std::vector<CycGenUnit> units;           // only pairs that have starts
  std::vector<CycGenSpan> spans;
  std::vector<uint8_t> baked_bits;         // bank_count * 512
  std::set<uint8_t> opcodes_used;
  std::vector<std::string> warnings;
  uint64_t start_count() const;
  uint64_t baked_count() const;
  int window_count() const;
};

// True when the generator can compile this opcode; the others (JAM, the
// unstable stores SHA/SHX/SHY/TAS) are left to the interpreter.
bool cyc_gen_opcode_supported(uint8_t opcode);
// Instruction length in bytes (1..3).
int cyc_gen_opcode_length(uint8_t opcode);

// Runs the whole translation. Errors (bad input) throw std::runtime_error.
CycGenOutput cyc_gen_translate(const CycGenInput& in);

// Checks the output against the dispatcher's invariants; returns the list of
// violations (empty when all hold).
std::vector<std::string> cyc_gen_check_invariants(const CycGenInput& in, const CycGenOutput& out);

// Text of the tables unit (bank records, page spans, baked bits).
std::string cyc_gen_tables_source(const CycGenOutput& out);

// Parses one seed-file line "4k:BB:AAAA count"; false for other lines.
bool cyc_gen_parse_seed_line(const std::string& line, uint32_t* bank, uint16_t* address);

// File name of a unit's source.
std::string cyc_gen_unit_file(uint32_t bank, uint32_t page);
