// One line of a miss log (--miss-log), which the next run merges and the
// native-code generator reads as its seed file.
#pragma once
#include <cstdint>
#include <string_view>

// The log's first line as written: a file holding it is a miss log.
#define CYC_MISS_LOG_TITLE "# ROM instruction starts executed by the interpreter: PRG bank, address, count."

struct CycMissLine {
  int form;  // 0 "4k:BANK:ADDRESS", 1 the older 8 KB "BANK:ADDRESS", 2 "ADDRESS" alone
  uint32_t bank, address, count;
};

// Reads one line in one of the three forms the log has had, each field
// whole: hex bank and address, then an optional decimal count (0 when
// absent), with blanks around them. False for anything else: never a line
// read as its leading digits or a count wrapped.
bool cyc_miss_line_read(std::string_view line, CycMissLine* out);
