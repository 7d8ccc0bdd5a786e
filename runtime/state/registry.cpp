/*
 * Keeps two fixed, process-wide tables filled by registration: hook plugins keyed by name and run
 * at a 6502 address, and save-state sections keyed by name. Lookups are linear strcmp scans, and
 * new entries are appended in registration order. hook_plugins_enabled tracks the number of
 * enabled plugins, so cyc_hook_plugin_call returns at once when it is zero. The change callback
 * runs when enabled state changes. A section pairs a saver and a loader, and a validator may be
 * attached afterwards.
 */
#include "runtime/state/registry.h"

#include <cstdio>
#include <cstring>

static CycHookSite hook_plugins[CYC_HOOK_PLUGIN_MAX];
static int hook_plugin_count;
static int hook_plugins_enabled;
// Counts the calls in which some plugin reported that it handled the address.
static uint64_t hook_plugins_handled;
static CycHookChangeCallback hook_change_callback;

static CycStateSection state_sections[CYC_STATE_SECTION_MAX];
static int state_section_count;

static int find_plugin(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < hook_plugin_count; i++)
    if (std::strcmp(hook_plugins[i].name, name) == 0) return i;
  return -1;
}

int hook_site_register(const char* name, uint16_t address, CycHookCallback callback) {
  if (!name || !name[0] || !callback) return 0;
  int i = find_plugin(name);
  // Registering an existing name succeeds only if the address and callback are identical, so it
  // never rebinds; the first caller's name pointer stays.
  if (i >= 0) return hook_plugins[i].address == address && hook_plugins[i].callback == callback ? 1 : 0;
  if (hook_plugin_count >= CYC_HOOK_PLUGIN_MAX) return 0;
  // New plugins start disabled.
  hook_plugins[hook_plugin_count++] = CycHookSite{name, address, 0, callback};
  return 1;
}

int cyc_hook_plugin_set_enabled(const char* name, int on) {
  int i = find_plugin(name);
  if (i < 0) return 0;
  int32_t want = on != 0;
  // The counter and callback move only on a real change, so repeated enables keep the count equal
  // to the number of enabled entries.
  if (hook_plugins[i].enabled != want) {
    hook_plugins[i].enabled = want;
    hook_plugins_enabled += want ? 1 : -1;
    if (hook_change_callback) hook_change_callback();
  }
  return 1;
}

void cyc_hook_plugin_disable_all() {
  for (int i = 0; i < hook_plugin_count; i++) hook_plugins[i].enabled = 0;
  hook_plugins_enabled = 0;
  // The callback fires even when nothing was enabled.
  if (hook_change_callback) hook_change_callback();
}

int cyc_hook_plugin_is_enabled(const char* name) {
  int i = find_plugin(name);
  return i < 0 ? 0 : hook_plugins[i].enabled;
}

int cyc_hook_plugin_call(uint16_t address) {
  if (hook_plugins_enabled == 0) return 0;
  // Plugins are tried in registration order. An enabled one at this address that returns zero lets
  // the next matching one try. The first that returns non-zero ends the search.
  for (int i = 0; i < hook_plugin_count; i++) {
    const CycHookSite& p = hook_plugins[i];
    if (p.enabled && p.address == address && p.callback(address) != 0) {
      hook_plugins_handled++;
      return 1;
    }
  }
  return 0;
}

uint64_t cyc_hook_plugin_handled_count() { return hook_plugins_handled; }
int cyc_hook_plugin_count() { return hook_plugin_count; }
int cyc_hook_plugin_enabled_count() { return hook_plugins_enabled; }

int cyc_hook_plugin_get(int index, const char** name, uint16_t* address, int32_t* enabled, CycHookCallback* callback) {
  if (index < 0 || index >= hook_plugin_count) return 0;
  const CycHookSite& p = hook_plugins[index];
  if (name) *name = p.name;
  if (address) *address = p.address;
  if (enabled) *enabled = p.enabled;
  if (callback) *callback = p.callback;
  return 1;
}

void cyc_hook_plugin_set_change_callback(CycHookChangeCallback callback) { hook_change_callback = callback; }

static int find_section(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < state_section_count; i++)
    if (std::strcmp(state_sections[i].name, name) == 0) return i;
  return -1;
}

int cyc_state_section_register(const char* name, CycStateSave save, CycStateLoad load) {
  // The name must fit the 64-byte field with its terminator, so it can be at most 63 characters.
  if (!name || !name[0] || std::strlen(name) >= sizeof state_sections[0].name || !save || !load) return 0;
  int i = find_section(name);
  // Registering an existing name replaces save and load in place, keeping the section's position
  // in the table.
  if (i >= 0) {
    state_sections[i].save = save;  // the validator set earlier stays
    state_sections[i].load = load;
    return 1;
  }
  if (state_section_count >= CYC_STATE_SECTION_MAX) return 0;
  CycStateSection& s = state_sections[state_section_count++];
  // Zeroed so that the validator starts null.
  s = CycStateSection{};
  std::snprintf(s.name, sizeof s.name, "%s", name);
  s.save = save;
  s.load = load;
  return 1;
}

// A validator can be attached only to a section that is already registered.
int cyc_state_section_set_validator(const char* name, CycStateValidate validate) {
  if (!name || !validate) return 0;
  int i = find_section(name);
  if (i < 0) return 0;
  state_sections[i].validate = validate;
  return 1;
}

int cyc_state_section_count() { return state_section_count; }

// The index accessors return null outside the range 0 to count−1. The loader is looked up by name
// instead.
const char* cyc_state_section_name(int index) {
  return index >= 0 && index < state_section_count ? state_sections[index].name : nullptr;
}

CycStateSave cyc_state_section_saver(int index) {
  return index >= 0 && index < state_section_count ? state_sections[index].save : nullptr;
}

CycStateValidate cyc_state_section_validator(int index) {
  return index >= 0 && index < state_section_count ? state_sections[index].validate : nullptr;
}

CycStateLoad cyc_state_section_loader(const char* name) {
  int i = find_section(name);
  return i < 0 ? nullptr : state_sections[i].load;
}

// Entries stay in the arrays; resetting the counts makes them unreachable.
void cyc_registry_clear_for_tests() {
  hook_plugin_count = 0;
  hook_plugins_enabled = 0;
  hook_plugins_handled = 0;
  hook_change_callback = nullptr;
  state_section_count = 0;
}
