// Process-wide registries that let code outside the machine plug into it by
// name: native hook plugins (run at a 6502 address) and extra save-state
// sections carried as "MOD " sections. Both are fixed tables filled at start-up
// and never shrink.
#pragma once
#include <cstdint>

using CycHookCallback = int (*)(uint16_t pc);  // non-zero: the plugin handled the call
using CycHookChangeCallback = void (*)();

struct CycHookSite {
  const char* name;  // the caller's pointer, not a copy
  uint16_t address;
  int32_t enabled;
  CycHookCallback callback;
};

using CycStateSave = int (*)(uint8_t* buffer, int capacity);
using CycStateLoad = int (*)(const uint8_t* data, int length);
using CycStateValidate = int (*)(const uint8_t* data, int length);

struct CycStateSection {
  char name[64];
  CycStateSave save;
  CycStateLoad load;
  CycStateValidate validate;  // optional
};

enum { CYC_HOOK_PLUGIN_MAX = 128, CYC_STATE_SECTION_MAX = 32 };

int hook_site_register(const char* name, uint16_t address, CycHookCallback callback);
int cyc_hook_plugin_set_enabled(const char* name, int on);
void cyc_hook_plugin_disable_all();
int cyc_hook_plugin_is_enabled(const char* name);
int cyc_hook_plugin_call(uint16_t address);
uint64_t cyc_hook_plugin_handled_count();
int cyc_hook_plugin_count();
int cyc_hook_plugin_enabled_count();
int cyc_hook_plugin_get(int index, const char** name, uint16_t* address, int32_t* enabled, CycHookCallback* callback);
void cyc_hook_plugin_set_change_callback(CycHookChangeCallback callback);

int cyc_state_section_register(const char* name, CycStateSave save, CycStateLoad load);
int cyc_state_section_set_validator(const char* name, CycStateValidate validate);
int cyc_state_section_count();
const char* cyc_state_section_name(int index);
CycStateSave cyc_state_section_saver(int index);
CycStateValidate cyc_state_section_validator(int index);
CycStateLoad cyc_state_section_loader(const char* name);

// Test support: empties both tables (they otherwise only grow for the process).
void cyc_registry_clear_for_tests();
