// VRC7 (85) sound: the FM core object, the two register ports, the FM clock
// and the core's lifetime across power-on, the sound-reset bit, save states
// and machine checkpoints. The register shadow, address latch, clock
// accumulator and last sample live in the cartridge record; the core itself
// is this unit's (fm_synth.h).
#include <cstdio>
#include <cstring>

#include "cart/cart.h"
#include "cart/expaudio.h"
#include "cart/fm_synth.h"
#include "cart/vrc7_sound.h"

namespace {

std::unique_ptr<CycFm> vrc7_core;
bool reported_no_core = false;

// The FM core runs at the CPU clock x 39,374,995 / 1,417,500,000: one sample
// per 36.0000046 CPU cycles, 49,715.9 Hz on NTSC.
constexpr uint64_t kPhaseStep = 39374995;
constexpr uint64_t kPhaseWrap = 1417500000;

// The registers the chip decodes: the custom instrument, the test register
// and the three registers of channels 0-5.
bool decoded_register(uint8_t r) {
  return r <= 0x07 || r == 0x0F || (r >= 0x10 && r <= 0x15) || (r >= 0x20 && r <= 0x25) ||
         (r >= 0x30 && r <= 0x35);
}

// Channels 6-8 and the rhythm voices are not on the VRC7.
constexpr uint32_t kVrc7Mask = 0x3FC0;

}  // namespace

CycFm* cyc_vrc7_core() { return vrc7_core.get(); }

void cyc_vrc7_core_create(uint8_t create) {
  CycCart& c = cyc_cart;
  uint32_t pm_phase = 0;
  if (create) {
    vrc7_core.reset();
    if (c.board == 85) {
      vrc7_core = cyc_fm_new();
      if (!vrc7_core && !reported_no_core) {
        // The machine plays on: the VRC7's registers still work, its sound is silent.
        std::fputs("Unable to allocate VRC7 sound core\nThe VRC7 plays without sound\n", stderr);
        reported_no_core = true;
      }
    }
  } else if (vrc7_core) {
    pm_phase = vrc7_core->pm_phase;
  }
  if (CycFm* fm = vrc7_core.get()) {
    cyc_fm_set_chip_type(*fm, CYC_FM_CHIP_VRC7);
    cyc_fm_reset(*fm);
    cyc_fm_reset_patch(*fm, CYC_FM_TONES_VRC7);
    cyc_fm_set_mask(*fm, kVrc7Mask);
    fm->pm_phase = pm_phase;
  }
  c.vrc7_address = 0;
  c.vrc7_output = 0;
  std::memset(c.vrc7_reg, 0, sizeof c.vrc7_reg);
}

void cyc_expaudio_vrc7_recreate() { cyc_vrc7_core_create(0); }

void cyc_vrc7_core_rebuild() {
  CycCart& c = cyc_cart;
  if (!vrc7_core) return;
  uint8_t reg[64];
  std::memcpy(reg, c.vrc7_reg, sizeof reg);
  const uint8_t address = c.vrc7_address;
  const uint64_t phase = c.vrc7_phase;
  const int16_t output = c.vrc7_output;
  cyc_vrc7_core_create(0);
  std::memcpy(c.vrc7_reg, reg, sizeof reg);
  c.vrc7_address = address;
  c.vrc7_phase = phase;
  c.vrc7_output = output;
  // Ascending order: the custom instrument is in place before a channel keys on.
  for (uint8_t r = 0; r < 0x40; r++)
    if (decoded_register(r)) cyc_fm_write_reg(*vrc7_core, r, reg[r]);
}

uint64_t cyc_vrc7_core_state_size() { return vrc7_core ? sizeof(CycFm) : 0; }

void cyc_vrc7_core_state_save(uint8_t* out) {
  if (vrc7_core) std::memcpy(out, vrc7_core.get(), sizeof(CycFm));
}

void cyc_vrc7_core_state_load(const uint8_t* in) {
  if (vrc7_core) std::memcpy(vrc7_core.get(), in, sizeof(CycFm));
}

void cyc_vrc7_port_write(uint16_t address, uint8_t value) {
  CycCart& c = cyc_cart;
  if (!(address & 0x20)) {
    c.vrc7_address = value;
    return;
  }
  const uint8_t r = c.vrc7_address;
  if (!decoded_register(r)) return;
  c.vrc7_reg[r] = value;
  if (vrc7_core) cyc_fm_write_reg(*vrc7_core, r, value);
}

void cyc_vrc7_tick() {
  CycCart& c = cyc_cart;
  if (c.header.submapper == 1 || !vrc7_core) return;
  const uint64_t sum = c.vrc7_phase + kPhaseStep;
  if (sum < kPhaseWrap) {
    c.vrc7_phase = sum;
    return;
  }
  c.vrc7_phase = sum - kPhaseWrap;
  CycFm& fm = *vrc7_core;
  const bool muted = c.ctrl & 0x40;
  if (muted) {
    fm.am_phase = 0;
    fm.lfo_am = 0;
  }
  const int16_t s = cyc_fm_calc(fm);
  c.vrc7_output = (muted || (c.vrc7_reg[0x0F] & 4)) ? 0 : s;
}

double cyc_vrc7_sample() { return -(cyc_cart.vrc7_output / 32768.0); }
