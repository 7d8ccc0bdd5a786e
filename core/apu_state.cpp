// Audio unit record as seen from outside: digest, "apu." dump lines and the
// check of a loaded record.
#include <cstddef>
#include <cstring>

#include "core/apu.h"
#include "core/digest.h"

namespace {

struct CycApuField {
  const char* name;
  uint8_t offset;
  uint8_t size;
};

#define CYC_APU_FIELD(f) {#f, offsetof(CycApu, f), sizeof(CycApu::f)}
#define CYC_APU_PAD(f) {#f, offsetof(CycApu, pads) + offsetof(CycPads, f), sizeof(CycPads::f)}
// The named fields in table order (which differs from the record order in the
// DMC part); the digest and the dump walk exactly this list.
constexpr CycApuField kNamedFields[] = {
    CYC_APU_FIELD(put),
    CYC_APU_FIELD(five_step),
    CYC_APU_FIELD(irq_inhibit),
    CYC_APU_FIELD(reset_delay),
    CYC_APU_FIELD(counter),
    CYC_APU_FIELD(quarter),
    CYC_APU_FIELD(half),
    CYC_APU_FIELD(frame_irq),
    CYC_APU_FIELD(frame_irq_clear),
    CYC_APU_FIELD(frame_irq_out),
    CYC_APU_FIELD(len),
    CYC_APU_FIELD(reg),
    CYC_APU_FIELD(dmc_irq_enable),
    CYC_APU_FIELD(dmc_loop),
    CYC_APU_FIELD(dmc_irq),
    CYC_APU_FIELD(dmc_rate),
    CYC_APU_FIELD(dmc_timer),
    CYC_APU_FIELD(dmc_level),
    CYC_APU_FIELD(dmc_sample_addr),
    CYC_APU_FIELD(dmc_sample_len),
    CYC_APU_FIELD(dmc_bytes),
    CYC_APU_FIELD(dmc_addr),
    CYC_APU_FIELD(dmc_buffer),
    CYC_APU_FIELD(dmc_shifter),
    CYC_APU_FIELD(dmc_have_buffer),
    CYC_APU_FIELD(dmc_out_silent),
    CYC_APU_FIELD(dmc_bits),
    CYC_APU_FIELD(dmc_silent),
    CYC_APU_FIELD(dmc_playing),
    CYC_APU_FIELD(dmc_enable),
    CYC_APU_FIELD(dmc_enable_delay),
    CYC_APU_FIELD(dmc_start_delay),
    CYC_APU_FIELD(dmc_dma_cooldown),
    CYC_APU_FIELD(implicit_abort),
    CYC_APU_FIELD(implicit_abort_armed),
    CYC_APU_FIELD(dmc_dma),
    CYC_APU_FIELD(dmc_dma_halt),
    CYC_APU_FIELD(oam_dma),
    CYC_APU_FIELD(oam_dma_first),
    CYC_APU_FIELD(oam_dma_halt),
    CYC_APU_FIELD(oam_dma_aligned),
    CYC_APU_FIELD(oam_dma_page),
    CYC_APU_FIELD(oam_dma_index),
    CYC_APU_FIELD(oam_dma_value),
    CYC_APU_PAD(strobe),
    CYC_APU_PAD(strobed),
    CYC_APU_PAD(shift),
    CYC_APU_PAD(shift_delay),
    CYC_APU_PAD(buttons),
};
#undef CYC_APU_FIELD
#undef CYC_APU_PAD

constexpr size_t named_bytes() {
  size_t n = 0;
  for (const CycApuField& f : kNamedFields) n += f.size;
  return n;
}
static_assert(sizeof kNamedFields / sizeof kNamedFields[0] == 49 && named_bytes() == 93, "49 named fields, 93 bytes");

}  // namespace

uint64_t cyc_apu_hash(uint64_t h) {
  apu_sync();
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(&cyc_apu);
  uint64_t b = 0;
  for (const CycApuField& f : kNamedFields)
    for (unsigned i = 0; i < f.size; i++) b = b * 131 + rec[f.offset + i];
  return cyc_hash_combine(h, b);
}

void cyc_apu_dump_state(FILE* f) {
  apu_sync();
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(&cyc_apu);
  for (const CycApuField& fld : kNamedFields) {
    std::fprintf(f, "apu.%s", fld.name);
    for (unsigned i = 0; i < fld.size; i++) std::fprintf(f, "%s%02X", i % 32 == 0 ? " " : "", rec[fld.offset + i]);
    std::fputc('\n', f);
  }
}

// A save state is outside input. The mixer tables, the duty pattern and the
// triangle sequence are indexed by levels and steps of this record, and a few
// counters only ever meet their end value when they start in range, so those
// are checked against what a running machine can hold. (The mixer masks its
// indices as well; this check makes a corrupt state fail loudly instead.)
bool cyc_apu_state_check(const void* data, uint64_t size, char* err, size_t err_size) {
  auto refuse = [&](const char* what) {
    if (err && err_size) std::snprintf(err, err_size, "APU state: %s out of range", what);
    return false;
  };
  if (!data || size != sizeof(CycApu)) {
    if (err && err_size) std::snprintf(err, err_size, "APU state: size %llu, expected %zu",
                                       static_cast<unsigned long long>(size), sizeof(CycApu));
    return false;
  }
  CycApu a;
  std::memcpy(&a, data, sizeof a);
  if (a.reset_delay < -1 || a.reset_delay > 4) return refuse("reset_delay");
  if (a.counter > 41566) return refuse("counter");
  if (a.dmc_level > 127) return refuse("dmc_level");
  if (a.dmc_bits < 1 || a.dmc_bits > 8) return refuse("dmc_bits");
  // The DMC timer counts down by 2 to exactly 0; an odd or zero value never gets there.
  if ((a.dmc_timer & 1) || a.dmc_timer == 0 || (a.dmc_rate & 1) || a.dmc_rate == 0) return refuse("dmc_timer/dmc_rate");
  if (a.dmc_dma_cooldown != 0 && a.dmc_dma_cooldown != 2) return refuse("dmc_dma_cooldown");
  if (a.dmc_enable_delay > 6) return refuse("dmc_enable_delay");
  if (a.dmc_start_delay > 2) return refuse("dmc_start_delay");
  if (a.pads.shift_delay[0] > 2 || a.pads.shift_delay[1] > 2) return refuse("shift_delay");
  for (const CycApuPulse& p : a.pulse) {
    if (p.step > 7) return refuse("pulse step");
    if (p.env_decay > 15 || p.env_divider > 15) return refuse("pulse envelope");
    if (p.sweep_divider > 7) return refuse("pulse sweep");
    if (p.period > 0x7FF || p.timer > 0x7FF) return refuse("pulse period");
  }
  if (a.tri.step > 31 || a.tri.output > 15 || a.tri.linear > 127) return refuse("triangle step/output");
  if (a.tri.period > 0x7FF || a.tri.timer > 0x7FF) return refuse("triangle period");
  if (a.noise.env_decay > 15 || a.noise.env_divider > 15) return refuse("noise envelope");
  if (a.noise.shift > 0x7FFF || a.noise.period == 0) return refuse("noise shift/period");
  return true;
}
