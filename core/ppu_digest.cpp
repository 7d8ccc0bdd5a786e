// Picture-unit digest and "ppu." dump lines. Both walk one table of the record's
// named fields, so they always cover the same bytes (not io_decay_next, the reserved
// bytes, OAM, palette or CIRAM: the memories are digested with the machine's).
#include <cstddef>
#include <cstdio>

#include "core/ppu.h"

namespace {

// One named byte range of the record, used by both the digest and the dump.
struct PpuField {
  const char* name;
  uint16_t offset;
  uint16_t size;
};

// Stringizes the field name and takes its offset and size, so a renamed or resized field follows
// automatically.
#define PPU_FIELD(f) {#f, offsetof(CycPpu, f), sizeof(CycPpu::f)}
constexpr PpuField ppu_fields[] = {
    PPU_FIELD(scanline), PPU_FIELD(dot), PPU_FIELD(odd_frame), PPU_FIELD(skipped_dot), PPU_FIELD(nmi_enable),
    PPU_FIELD(inc32), PPU_FIELD(sprite16), PPU_FIELD(sprite_table), PPU_FIELD(bg_table), PPU_FIELD(greyscale),
    PPU_FIELD(emphasis), PPU_FIELD(show_bg8), PPU_FIELD(show_spr8), PPU_FIELD(show_bg), PPU_FIELD(show_spr),
    PPU_FIELD(eval_bg), PPU_FIELD(eval_spr), PPU_FIELD(instant_bg), PPU_FIELD(instant_spr), PPU_FIELD(render_count),
    PPU_FIELD(w2001_value), PPU_FIELD(w2001_delay), PPU_FIELD(w2001_emph_delay), PPU_FIELD(w2001_oam_delay),
    PPU_FIELD(w2001_was_rendering), PPU_FIELD(w2005_value), PPU_FIELD(w2005_delay), PPU_FIELD(w2006_delay),
    PPU_FIELD(copy_v), PPU_FIELD(w2006_value), PPU_FIELD(w2006_old_v), PPU_FIELD(v), PPU_FIELD(t), PPU_FIELD(fine_x),
    PPU_FIELD(addr_latch), PPU_FIELD(vblank), PPU_FIELD(s0hit), PPU_FIELD(s0hit_late), PPU_FIELD(s0hit_pending1),
    PPU_FIELD(s0hit_pending2), PPU_FIELD(can_s0hit), PPU_FIELD(overflow), PPU_FIELD(overflow_late), PPU_FIELD(vset),
    PPU_FIELD(vset_latch1), PPU_FIELD(vset_latch2), PPU_FIELD(vblank_pending), PPU_FIELD(read2002), PPU_FIELD(io_bus),
    PPU_FIELD(io_decay_clock), PPU_FIELD(io_decay_deadline), PPU_FIELD(read_buffer), PPU_FIELD(oam_addr),
    PPU_FIELD(vbus), PPU_FIELD(octal_latch), PPU_FIELD(ale), PPU_FIELD(rd), PPU_FIELD(wr), PPU_FIELD(rd_sr),
    PPU_FIELD(wr_sr), PPU_FIELD(rl), PPU_FIELD(wl), PPU_FIELD(pd_rb), PPU_FIELD(rd_ale), PPU_FIELD(wr_ale),
    PPU_FIELD(db_par), PPU_FIELD(tstep_latch), PPU_FIELD(blnk_latch), PPU_FIELD(pal_enable), PPU_FIELD(write_data),
    PPU_FIELD(par_chr), PPU_FIELD(fetch_data), PPU_FIELD(commit), PPU_FIELD(lo_plane), PPU_FIELD(hi_plane),
    PPU_FIELD(attribute), PPU_FIELD(attr_latch), PPU_FIELD(bg_lo), PPU_FIELD(bg_hi), PPU_FIELD(attr_lo),
    PPU_FIELD(attr_hi), PPU_FIELD(oam2), PPU_FIELD(oam2_addr), PPU_FIELD(oam2_full), PPU_FIELD(oam2_reset),
    PPU_FIELD(eval_tick), PPU_FIELD(eval_wrapped), PPU_FIELD(eval_nine), PPU_FIELD(eval_odd_corrupt),
    PPU_FIELD(sprite_row), PPU_FIELD(oam_buffer_in), PPU_FIELD(oam_buffer), PPU_FIELD(oam_latch), PPU_FIELD(spr_lo),
    PPU_FIELD(spr_hi), PPU_FIELD(spr_attr), PPU_FIELD(spr_x), PPU_FIELD(load_tile), PPU_FIELD(load_attr),
    PPU_FIELD(next_has_s0), PPU_FIELD(cur_has_s0), PPU_FIELD(oamc_disabled), PPU_FIELD(oamc_disabled_now),
    PPU_FIELD(oamc_pending), PPU_FIELD(oamc_index), PPU_FIELD(oamc_reenabled), PPU_FIELD(palc_disabled),
    PPU_FIELD(palc_v_left), PPU_FIELD(color),
};
#undef PPU_FIELD
// Adding a field before oam to the record breaks the contiguity check until it is listed here and
// this count is raised.
static_assert(sizeof(ppu_fields) / sizeof(ppu_fields[0]) == 109, "digest table has 109 named fields");

// The table covers scanline..color without gaps except the two reserved bytes and io_decay_next.
constexpr bool ppu_fields_contiguous() {
  // expect is the offset where the next field must start, and covered sums the sizes, so gaps are
  // counted out.
  uint32_t expect = 0, covered = 0;
  for (const PpuField& f : ppu_fields) {
    // Jumps over the three known gaps: reserved0 before w2006_value, io_decay_next before
    // read_buffer and reserved1 before sprite_row.
    if (f.offset == offsetof(CycPpu, w2006_value) || f.offset == offsetof(CycPpu, read_buffer) ||
        f.offset == offsetof(CycPpu, sprite_row))
      expect = f.offset;
    if (f.offset != expect) return false;
    expect += f.size;
    covered += f.size;
  }
  // The last field must end at oam (color at 268 plus 4 bytes gives 272), and 272 minus 2 reserved
  // bytes minus 8 bytes of io_decay_next gives the 262 bytes covered.
  return expect == offsetof(CycPpu, oam) && covered == offsetof(CycPpu, oam) - 2 - 8;
}
static_assert(ppu_fields_contiguous(), "digest table follows the record order");

}  // namespace

uint64_t ppu_state_hash(uint64_t seed) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&cyc_ppu);
  uint64_t b = 0;
  for (const PpuField& f : ppu_fields)
    for (uint32_t i = 0; i < f.size; ++i) b = b * 131 + base[f.offset + i];
  // Folds b into the caller's seed, with the seed shifted both ways, so the result depends on
  // both.
  return seed ^ (b + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

void cyc_ppu_dump_state(FILE* stream) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&cyc_ppu);
  // One line per field, in table order, so one dump can be compared line by line with another.
  for (const PpuField& f : ppu_fields) {
    std::fprintf(stream, "ppu.%s", f.name);
    // Bytes print as two hex digits in memory order, with a space before every 32nd, so
    // io_decay_deadline's 64 bytes form two groups of 64 digits.
    for (uint32_t i = 0; i < f.size; ++i) std::fprintf(stream, "%s%02X", i % 32 == 0 ? " " : "", base[f.offset + i]);
    std::fputc('\n', stream);
  }
}
