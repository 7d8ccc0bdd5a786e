/*
 * Connects registered hook plugins to the hook sites the program declares and calls them when
 * execution reaches a site's address. cyc_hook_validate_plugins must run first: it rebuilds the
 * per-site counters and the address bitmap, assigns each plugin to the sites it matches, and
 * decides whether hooks may be armed. evaluate_armed installs cyc_hook_is_armed, cyc_hook_dispatch
 * and cyc_hook_end_frame in cyc_core_calls. The end-of-frame call logs each site's activity to the
 * event ring.
 */
#include "runtime/state/hook_sites.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/digest.h"
#include "core/event_ring.h"
#include "runtime/state/machine_link.h"
#include "core/hooks.h"
#include "runtime/state/registry.h"

static const CycHookSiteDecl* hook_sites_override;
static uint32_t hook_sites_override_count;
static bool hook_sites_overridden;

static CycHookSiteCounters* hook_counters;
static uint32_t hook_counter_count;
static CycHookStats hook_totals;
static bool hook_valid;
static bool hook_isolated;

// The test override, once set, wins over the program descriptor, even with zero sites.
static const CycHookSiteDecl* declared_sites(uint32_t* count) {
  if (hook_sites_overridden) {
    *count = hook_sites_override_count;
    return hook_sites_override;
  }
  *count = cyc_program_descriptor.hook_sites ? cyc_program_descriptor.hook_site_count : 0;
  return cyc_program_descriptor.hook_sites;
}

// Hooks stay off unless the last validation succeeded, isolation is off, a site is declared and
// some plugin is enabled. A single bad plugin therefore disarms every site.
static void evaluate_armed() {
  cyc_core_calls.hook_site_armed = cyc_hook_is_armed;
  cyc_core_calls.hook_site_dispatch = cyc_hook_dispatch;
  cyc_core_calls.hook_sites_end_frame = cyc_hook_end_frame;
  uint32_t count = 0;
  declared_sites(&count);
  cyc_hooks_armed = hook_valid && !hook_isolated && count > 0 && cyc_hook_plugin_enabled_count() > 0;
  cyc_last_hook_site = -1;
}

void cyc_hook_rearm() { evaluate_armed(); }

void cyc_hook_set_isolated(bool flag) {
  hook_isolated = flag;
  evaluate_armed();
}

bool cyc_hook_validate_plugins() {
  std::free(hook_counters);
  hook_counters = nullptr;
  hook_counter_count = 0;
  uint32_t count = 0;
  const CycHookSiteDecl* sites = declared_sites(&count);
  if (count) {
    hook_counters = static_cast<CycHookSiteCounters*>(std::calloc(count, sizeof(CycHookSiteCounters)));
    if (hook_counters) hook_counter_count = count;
  }
  std::memset(cyc_hook_bitmap, 0, sizeof cyc_hook_bitmap);
  hook_totals = CycHookStats{};
  // One bit per address, eight addresses to a byte: $C123 sets bit 3 of byte $1824.
  for (uint32_t i = 0; i < count; i++) cyc_hook_bitmap[sites[i].address >> 3] |= uint8_t(1u << (sites[i].address & 7));

  bool ok = true;
  for (int p = 0; p < cyc_hook_plugin_count(); p++) {
    const char* name = nullptr;
    uint16_t address = 0;
    cyc_hook_plugin_get(p, &name, &address, nullptr, nullptr);
    bool taken = false;
    // A named site matches by name and must share the plugin's address; an unnamed site matches
    // any plugin at its address. Each site takes at most 8 plugins, and a plugin that matches no
    // site fails validation.
    for (uint32_t s = 0; s < count; s++) {
      const CycHookSiteDecl& site = sites[s];
      bool match = false;
      if (site.name) {
        if (name && std::strcmp(site.name, name) == 0) {
          if (site.address == address) {
            match = true;
          } else {
            std::printf("[cyc hooks] plugin %s registered at $%04X, but game.toml declares that site at $%04X\n", name,
                        address, site.address);
            ok = false;
            taken = true;  // reported already; not also "no such site"
          }
        }
      } else {
        match = site.address == address;
      }
      if (!match) continue;
      taken = true;
      // If calloc failed there are no counters, so a match cannot be recorded and validation
      // fails.
      if (!hook_counters) {
        ok = false;
        continue;
      }
      CycHookSiteCounters& c = hook_counters[s];
      if (c.plugin_count >= 8) {
        std::printf("[cyc hooks] more than %d plugins at site %s $%04X\n", 8, site.name ? site.name : "", site.address);
        ok = false;
        continue;
      }
      c.plugins[c.plugin_count++] = p;
    }
    if (!taken) {
      std::printf("[cyc hooks] plugin %s registered at $%04X: this program declares no such [[mod_function_hook]] site "
                  "(game.toml)\n",
                  name ? name : "?", address);
      ok = false;
    }
  }
  hook_valid = ok;
  // Enabling or disabling a plugin later re-evaluates arming through cyc_hook_rearm.
  cyc_hook_plugin_set_change_callback(cyc_hook_rearm);
  evaluate_armed();
  return ok;
}

bool cyc_hook_is_armed(uint16_t pc) {
  if (!(cyc_hook_bitmap[pc >> 3] & (1u << (pc & 7)))) return false;
  // The address in cyc_last_hook_site does not fire, and no site fires while an NMI, IRQ or reset
  // is pending.
  if (cyc_last_hook_site == pc) return false;
  return !cyc_cpu.nmi_pending && !cyc_cpu.irq_pending && !cyc_cpu.reset_pending;
}

static bool site_code_matches(const CycHookSiteDecl& site) {
  // Zero check bytes always match. Otherwise the bytes at the site must have the declared CRC-32,
  // so a site whose code differs is counted as mismatched instead of run.
  if (site.check_length > 16) return false;
  if (site.check_length == 0) return true;
  uint8_t bytes[16];
  for (uint32_t i = 0; i < site.check_length; i++)
    if (!state_link_peek(static_cast<uint16_t>(site.address + i), &bytes[i])) return false;
  return cyc_crc32(bytes, site.check_length) == site.crc32;
}

void cyc_hook_dispatch(uint16_t pc) {
  uint32_t count = 0;
  const CycHookSiteDecl* sites = declared_sites(&count);
  if (!hook_counters) return;
  for (uint32_t s = 0; s < count && s < hook_counter_count; s++) {
    CycHookSiteCounters& c = hook_counters[s];
    if (sites[s].address != pc || c.plugin_count == 0) continue;
    if (!site_code_matches(sites[s])) {
      c.mismatched++;
      hook_totals.mismatched++;
      continue;
    }
    // The first plugin to return non-zero ends dispatch. A plugin that returns zero but moved the
    // PC also ends it, since execution is no longer at this site.
    for (int k = 0; k < c.plugin_count; k++) {
      int32_t enabled = 0;
      CycHookCallback callback = nullptr;
      if (!cyc_hook_plugin_get(c.plugins[k], nullptr, nullptr, &enabled, &callback) || !enabled || !callback) continue;
      c.fired++;
      hook_totals.fired++;
      c.calls_this_frame++;
      if (callback(pc) != 0) {
        c.handled++;
        hook_totals.handled++;
        c.handled_this_frame++;
        // Return from the subroutine as RTS would, without bus cycles.
        cyc_cpu.s = static_cast<uint8_t>(cyc_cpu.s + 2);
        uint8_t hi = cyc_hw.ram[0x100 + cyc_cpu.s];
        uint8_t lo = cyc_hw.ram[0x100 + static_cast<uint8_t>(cyc_cpu.s - 1)];
        cyc_cpu.pc = static_cast<uint16_t>(((hi << 8) | lo) + 1);
        if (cyc_return_hook) cyc_return_hook();
        return;
      }
      if (cyc_cpu.pc != pc) return;
    }
  }
}

void cyc_hook_end_frame() {
  uint32_t count = 0;
  const CycHookSiteDecl* sites = declared_sites(&count);
  for (uint32_t s = 0; s < count && s < hook_counter_count; s++) {
    CycHookSiteCounters& c = hook_counters[s];
    if (c.calls_this_frame == 0) continue;
    // The detail holds handled calls, capped at $FFFF, above the site index.
    uint32_t handled = c.handled_this_frame > 0xFFFF ? 0xFFFF : c.handled_this_frame;
    cyc_ring_record_detail(CYC_EV_MOD_HOOK, sites[s].address, (handled << 16) | s, c.calls_this_frame);
    c.calls_this_frame = 0;
    c.handled_this_frame = 0;
  }
}

// A negative site gives the totals since the last validation; an index outside the counters gives
// zeros.
void cyc_hook_get_stats(int site, CycHookStats* out) {
  if (!out) return;
  if (site < 0) {
    *out = hook_totals;
  } else if (hook_counters && static_cast<uint32_t>(site) < hook_counter_count) {
    const CycHookSiteCounters& c = hook_counters[site];
    *out = CycHookStats{c.fired, c.handled, c.mismatched};
  } else {
    *out = CycHookStats{};
  }
}

// A null sites returns to the descriptor's sites. Counters and bitmap change only at the next
// cyc_hook_validate_plugins.
void cyc_hook_use_sites_for_tests(const CycHookSiteDecl* sites, uint32_t count) {
  hook_sites_overridden = sites != nullptr;
  hook_sites_override = sites;
  hook_sites_override_count = sites ? count : 0;
}
