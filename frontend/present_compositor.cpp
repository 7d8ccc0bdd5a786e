/*
 * Decides how wide the presented picture is and builds it in one static buffer. Mode, explicit
 * width and drawable size all go through apply_width; after cyc_present_defer_changes a new width
 * only becomes current in cyc_present_apply_pending. cyc_present_compose converts the console
 * frame to ARGB at most once per generation or state load. It then returns that frame, lets the
 * registered composer paint, or pillarboxes it. Each result is cached by generation and width, and
 * each setter that can alter composition increments generation.
 */
#include "frontend/present_compositor.h"

#include <cmath>
#include <cstring>

#include "core/event_ring.h"
#include "core/machine.h"
#include "runtime/state/state.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

struct PresentState {
  uint32_t mode = 0;
  int32_t width = 256;
  int32_t pending_width = 256;
  bool pending = false;
  bool defer = false;  // set once the window exists, never cleared
  int32_t drawable_w = 0, drawable_h = 0;
  // Starts at 1 so that a cache_generation of 0, meaning nothing composed yet, never matches it.
  uint64_t generation = 1;
  CycPresentComposer composer = nullptr;
  void* composer_user = nullptr;
  bool stock_compose = false;
  int32_t margin_left = -1, margin_right = -1;  // negative: unlimited
  bool x0_override_set = false;
  int32_t x0_override = 0;
  // Last composition: width and generation (0 = nothing yet), native offset used.
  int32_t cache_width = 0;
  uint64_t cache_generation = 0;
  int32_t cache_x0 = 0;
  bool stock_ok = false;
  // The console picture in ARGB, converted once per generation (a frame, a
  // state load or a setting) however often the picture is asked for.
  uint64_t native_generation = 0;
  uint32_t native_loads = 0;
  const uint32_t* native = nullptr;
  CycPresentStats stats{};
};

PresentState g;
uint32_t g_out[CYC_PRESENT_MAX_WIDTH * CYC_PRESENT_HEIGHT];

int32_t mode_width(uint32_t mode) {
  switch (mode) {
    case 1: return 426;
    case 2: return 560;
    case 3: return 854;
    case 4: return cyc_present_fit_width(g.drawable_w, g.drawable_h);
    default: return 256;
  }
}

void record_video_event() {
  // Fit mode reports the drawable width as detail, with a negative width reported as 0; the other
  // modes report 0.
  const uint32_t detail = g.mode == 4 ? static_cast<uint32_t>(g.drawable_w < 0 ? 0 : g.drawable_w) : 0;
  cyc_ring_record_detail(CYC_EV_VIDEO, g.width, g.mode, detail);
}

// Before the window exists a change applies at once; afterwards it waits for
// the next present so no frame is shown at a width its texture was not made for.
void apply_width(int32_t n) {
  if (g.defer) {
    g.pending_width = n;
    // A request back to the current width cancels a change that was waiting.
    g.pending = n != g.width;
    return;
  }
  if (n != g.width) {
    g.width = n;
    record_video_event();
  }
  g.pending = false;
}

void fill_black(int32_t width) {
  const size_t count = static_cast<size_t>(width) * CYC_PRESENT_HEIGHT;
  for (size_t i = 0; i < count; ++i) g_out[i] = kBlack;
}

void apply_margins(int32_t width, int32_t x0) {
  const int32_t lm = g.margin_left, rm = g.margin_right;
  if (lm < 0 && rm < 0) return;
  // Margins keep that many of the composer's columns beside the native picture. With width 426, x0
  // 85 and lm 20, columns 0..64 turn black; a margin of x0 or more blackens nothing on the left.
  // The right edge is measured the same way from x0 + 256 + rm.
  const int32_t left = (lm >= 0 && lm < x0) ? x0 - lm : 0;
  int32_t right = width;
  if (rm >= 0) right = x0 + 256 + rm < width ? x0 + 256 + rm : width;
  for (int32_t y = 0; y < CYC_PRESENT_HEIGHT; ++y) {
    uint32_t* row = g_out + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < left; ++x) row[x] = kBlack;
    for (int32_t x = right; x < width; ++x) row[x] = kBlack;
  }
}

const uint32_t* compose_stock(const uint32_t* native) {
  // Without a composer, or with stock composing off, the native frame is returned unchanged and
  // counted once per generation.
  if (!g.composer || !g.stock_compose) {
    if (g.cache_generation != g.generation || g.cache_width != 256) {
      ++g.stats.native;
      g.cache_generation = g.generation;
      g.cache_width = 256;
    }
    g.stock_ok = false;
    return native;
  }
  if (g.cache_generation == g.generation && g.cache_width == 256) return g.stock_ok ? g_out : native;
  fill_black(256);
  // Cleared before each composer call so only an override made during this call counts.
  g.x0_override_set = false;
  g.stock_ok = g.composer(g_out, 256, CYC_PRESENT_HEIGHT, 0, native, g.composer_user) != 0;
  g.cache_x0 = 0;
  if (g.stock_ok) ++g.stats.composed;
  else ++g.stats.native;
  g.cache_generation = g.generation;
  g.cache_width = 256;
  return g.stock_ok ? g_out : native;
}

const uint32_t* compose_wide(const uint32_t* native, int32_t width) {
  if (g.cache_generation == g.generation && g.cache_width == width) return g_out;
  fill_black(width);
  // Centres the native picture: width 426 gives x0 = 85.
  int32_t x0 = (width - 256) >> 1;
  g.x0_override_set = false;
  if (g.composer) {
    g.cache_x0 = x0;
    if (g.composer(g_out, width, CYC_PRESENT_HEIGHT, x0, native, g.composer_user)) {
      ++g.stats.composed;
      // If the composer moved the native picture with cyc_present_set_native_x0, the margins and
      // cyc_present_native_offset use that position.
      if (g.x0_override_set) x0 = g.cache_x0 = g.x0_override;
      apply_margins(width, x0);
      g.cache_generation = g.generation;
      g.cache_width = width;
      return g_out;
    }
    // The composer declined: its partial painting is replaced by the pillarbox.
    fill_black(width);
  }
  g.cache_x0 = x0;
  for (int32_t y = 0; y < CYC_PRESENT_HEIGHT; ++y)
    std::memcpy(g_out + static_cast<size_t>(y) * width + x0, native + static_cast<size_t>(y) * 256,
                256 * sizeof(uint32_t));
  ++g.stats.pillarboxed;
  g.cache_generation = g.generation;
  g.cache_width = width;
  return g_out;
}

}  // namespace

int32_t cyc_present_fit_width(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return 256;
  const double aspect = static_cast<double>(w) / static_cast<double>(h);
  // Drawables narrower than 16:15 get the stock width, and those wider than 32:9 get the widest
  // fixed mode.
  if (aspect < 16.0 / 15.0) return 256;
  if (aspect > 32.0 / 9.0) return 854;
  // Twice the rounded half of aspect × 240 keeps the width even: 1920 x 1080 gives 1.777… × 120 =
  // 213.3, which rounds to 213 for a width of 426.
  int32_t width = 2 * static_cast<int32_t>(std::floor(aspect * 240 * 0.5 + 0.5));
  if (width > CYC_PRESENT_MAX_WIDTH) width = CYC_PRESENT_MAX_WIDTH;
  if (width < CYC_PRESENT_MIN_WIDTH) width = CYC_PRESENT_MIN_WIDTH;
  return width;
}

void present_set_mode(uint32_t mode) {
  if (mode > 4) return;
  g.mode = mode;
  apply_width(mode_width(mode));
}

int32_t cyc_present_get_mode() { return static_cast<int32_t>(g.mode); }
int32_t cyc_present_get_width() { return g.width; }
int32_t cyc_present_next_width() { return g.pending ? g.pending_width : g.width; }

const char* cyc_present_mode_name(int32_t mode) {
  switch (mode) {
    case 0: return "stock";
    case 1: return "16:9";
    case 2: return "21:9";
    case 3: return "32:9";
    case 4: return "fit";
    default: return "?";
  }
}

void cyc_present_set_width(int32_t width) {
  if (width < CYC_PRESENT_MIN_WIDTH) width = CYC_PRESENT_MIN_WIDTH;
  if (width > CYC_PRESENT_MAX_WIDTH) width = CYC_PRESENT_MAX_WIDTH;
  g.mode = 0;
  // An explicit width switches to mode 0 and is made even, so 301 becomes 300.
  apply_width(width & ~1);
}

int32_t cyc_present_native_x0(int32_t* span) {
  if (span) *span = g.width - 256;
  return (g.width - 256) / 2;
}

void cyc_present_defer_changes() { g.defer = true; }

void cyc_present_set_drawable(int32_t w, int32_t h) {
  g.drawable_w = w;
  g.drawable_h = h;
  if (g.mode == 4) apply_width(mode_width(4));
}

void cyc_present_get_drawable(int32_t* w, int32_t* h) {
  if (w) *w = g.drawable_w;
  if (h) *h = g.drawable_h;
}

bool cyc_present_restore(int32_t mode, int32_t width, int32_t dw, int32_t dh) {
  // Rejects odd or out-of-range widths, unknown modes, negative sizes, and a drawable with exactly
  // one zero side.
  if (width < CYC_PRESENT_MIN_WIDTH || width > CYC_PRESENT_MAX_WIDTH || (width & 1) || mode < 0 || mode > 4 ||
      dw < 0 || dh < 0 || ((dw == 0) != (dh == 0)))
    return false;
  g.mode = static_cast<uint32_t>(mode);
  g.drawable_w = dw;
  g.drawable_h = dh;
  // A restore applies the width at once, even while changes are deferred, and drops any pending
  // width.
  g.pending = false;
  if (width != g.width) {
    g.width = width;
    record_video_event();
  }
  return true;
}

bool cyc_present_apply_pending() {
  if (!g.pending) return false;
  g.pending = false;
  // A pending change back to the current width is consumed without reporting a change.
  if (g.pending_width == g.width) return false;
  g.width = g.pending_width;
  record_video_event();
  return true;
}

void cyc_present_set_composer(CycPresentComposer composer, void* user) {
  g.composer = composer;
  g.composer_user = user;
  ++g.generation;
}

bool cyc_present_has_composer() { return g.composer != nullptr; }

void cyc_present_set_stock_compose(bool on) {
  if (g.stock_compose == on) return;
  g.stock_compose = on;
  ++g.generation;
}

bool cyc_present_get_stock_compose() { return g.stock_compose; }

void cyc_present_set_composer_margins(int32_t left, int32_t right) {
  if (left == g.margin_left && right == g.margin_right) return;
  g.margin_left = left;
  g.margin_right = right;
  ++g.generation;
}

void cyc_present_set_native_x0(int32_t x0) {
  g.x0_override_set = true;
  g.x0_override = x0;
}

int32_t cyc_present_native_offset(int32_t width) {
  if (width <= 256) return 0;
  // After a composition at this width, its recorded x0 is returned, including any composer
  // override; otherwise the centred default.
  if (width == g.cache_width && g.cache_generation != 0) return g.cache_x0;
  return (width - 256) >> 1;
}

void cyc_present_invalidate() { ++g.generation; }
uint64_t cyc_present_generation() { return g.generation; }

void cyc_present_get_stats(CycPresentStats* stats) {
  if (stats) *stats = g.stats;
}

const uint32_t* cyc_present_compose(int32_t* width, int32_t* height) {
  // Reconverts when the generation moved or a state was loaded since the last conversion.
  if (!g.native || g.native_generation != g.generation || g.native_loads != cyc_state_load_count) {
    g.native = cyc_machine_render_argb();
    g.native_generation = g.generation;
    g.native_loads = cyc_state_load_count;
  }
  const uint32_t* native = g.native;
  if (height) *height = CYC_PRESENT_HEIGHT;
  const int32_t w = g.width;
  if (w <= 256) {
    if (width) *width = 256;
    return compose_stock(native);
  }
  if (width) *width = w;
  return compose_wide(native, w);
}

// The cache becomes empty, so the next compose repaints g_out whatever it still holds.
void cyc_present_reset_for_tests() { g = PresentState{}; }
