// The picture unit's fast halves and batched spans, as the fast stepping
// (picture_stepping.cpp) calls them.
#pragma once
#include <cstdint>

// Fast first halves (steady_dots.cpp, with the steps they are made of inlined): a steady
// dot (visible line, dot 8..252 before the step) and any dot of a settled
// visible line.
void ppu_steady_dot_first_half();
void ppu_settled_line_first_half();
// The same for the middle dots of a settled pre-render line (no pixel).
void ppu_prerender_steady_first_half();
// n whole middle dots of a settled pre-render line (dots 9..256 entered), as
// n pairs of that first half and the settled line's second half leave them;
// only where ppu_steady_passes_possible() and the board's watch ignores the
// background fetches.
void ppu_run_prerender_pairs(uint32_t n);
// Background fetch of a steady-rendering dot (dots 9..253 of a visible line).
void ppu_fetch_background_steady();
// The fetches of one whole steady tile; the caller sets commit 8 on its last dot.
void ppu_fetch_tile_steady();
// A whole steady tile whose first dot is first_dot, through its last second
// half (fetches, shifts, the high plane's commit), its pixels already taken.
void ppu_run_steady_tile(uint16_t first_dot);
// `count` whole steady tiles in a row from first_dot on, as many calls of
// ppu_run_steady_tile leave them; each tile's fetched planes and attribute
// bits go to lo/hi/attr.
void ppu_run_steady_tiles(uint16_t first_dot, uint32_t count, uint8_t* lo, uint8_t* hi, uint8_t* attr);
// Idle spans (rendering off, nothing in flight): the CPU cycles one may run
// from here (0: none), and the span itself (false, changing nothing, when n
// cycles do not fit).
uint64_t ppu_idle_batch_budget();
bool ppu_run_idle_span(uint32_t n);
