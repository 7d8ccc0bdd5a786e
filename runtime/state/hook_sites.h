// Hook sites: 6502 addresses declared by the generated program at which native
// plugins (from the hook-plugin registry) may take over a subroutine. Each site
// carries a CRC-32 of the bytes that must be there, so a plugin never runs over
// code that differs from what it was written for.
#pragma once
#include <cstdint>

#include "native/program.h"

struct CycHookSiteCounters {
  int32_t plugins[8];  // indices into the hook-plugin registry, in attach order
  int32_t plugin_count;
  uint32_t calls_this_frame;
  uint32_t handled_this_frame;
  uint64_t fired;
  uint64_t handled;
  uint64_t mismatched;
};

struct CycHookStats {
  uint64_t fired;
  uint64_t handled;
  uint64_t mismatched;
};

bool cyc_hook_validate_plugins();
bool cyc_hook_is_armed(uint16_t pc);
void cyc_hook_dispatch(uint16_t pc);
void cyc_hook_end_frame();
void cyc_hook_get_stats(int site, CycHookStats* out);
void cyc_hook_set_isolated(bool flag);
void cyc_hook_rearm();

// The declared sites come from the program descriptor; tests substitute a table
// of their own (null restores the descriptor's).
void cyc_hook_use_sites_for_tests(const CycHookSiteDecl* sites, uint32_t count);
