// Binds a window-library function on its first call: opens the library once,
// looks the name up and stores the address in the function's slot, which the
// stub jumps through from then on.
#include <dlfcn.h>
#include <errno.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// The tables the generated stubs carry (make_stubs.cmake).
extern "C" {
extern void* cyc_wl_slots[];
extern void* cyc_wl_handles[];
extern const std::uint32_t cyc_wl_symbol_name[];
extern const std::uint32_t cyc_wl_library_name[];
extern const std::uint8_t cyc_wl_symbol_library[];
extern const char cyc_wl_strings[];
__attribute__((visibility("hidden"))) void* cyc_wl_bind(std::uint32_t index);
}

namespace {

// The audio thread may be the first to call a function, while the main
// thread binds another: one lock for opening and filling.
std::mutex g_bind_lock;

// Nothing can go on without the library: say which one and stop.
[[noreturn]] void wl_fail(const char* what) {
  const char* why = dlerror();
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what, why ? why : "unknown error");
  std::_Exit(1);
}

}  // namespace

void* cyc_wl_bind(std::uint32_t index) {
  std::lock_guard lock(g_bind_lock);
  const std::uint8_t library = cyc_wl_symbol_library[index];
  const char* library_name = cyc_wl_strings + cyc_wl_library_name[library];
  const char* name = cyc_wl_strings + cyc_wl_symbol_name[index];
  if (!cyc_wl_handles[library]) {
    // Global, like a library the program was linked with.
    cyc_wl_handles[library] = dlopen(library_name, RTLD_LAZY | RTLD_GLOBAL);
    if (!cyc_wl_handles[library]) {
      char what[160];
      std::snprintf(what, sizeof what, "cannot load %s", library_name);
      wl_fail(what);
    }
  }
  void* function = dlsym(cyc_wl_handles[library], name);
  if (!function) {
    char what[240];
    std::snprintf(what, sizeof what, "%s has no %s", library_name, name);
    wl_fail(what);
  }
  // The stubs read their slot without the lock: the store is one aligned word.
  __atomic_store_n(&cyc_wl_slots[index], function, __ATOMIC_RELEASE);
  return function;
}
