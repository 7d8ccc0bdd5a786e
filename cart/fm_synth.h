// Two-operator FM synthesiser of the YM2413 family, the sound chip inside the
// Konami VRC7. Each channel is a modulator operator (with self-feedback)
// driving the phase of a carrier operator; operators read a log-sine table
// and turn the summed attenuation back into a level through an exponent
// table, as the chip does. One call of cyc_fm_calc yields exactly one sample
// at the chip's own rate (its 3.58 MHz clock / 72, about 49.7 kHz); the
// cartridge decides when to call it, so the synthesiser never resamples.
//
// The record is plain data without pointers: a machine checkpoint may copy it
// whole and put it back into any core object.
#pragma once
#include <cstdint>
#include <memory>

// Envelope states. Percussive patches keep falling at the release rate in
// the sustain state; sustained patches hold their level there.
enum : uint8_t { CYC_FM_ATTACK = 0, CYC_FM_DECAY = 1, CYC_FM_SUSTAIN = 2, CYC_FM_RELEASE = 3 };

// Chip types: the YM2413 answers nine channels; the VRC7 has six and ignores
// the registers of the other three (neither has its rhythm section modelled).
enum : uint8_t { CYC_FM_CHIP_YM2413 = 0, CYC_FM_CHIP_VRC7 = 1 };

// Built-in tone sets; the VRC7's is the only one this synthesiser carries.
enum : uint8_t { CYC_FM_TONES_VRC7 = 1 };

// What changed in a slot's registers since its derived values were computed.
enum : uint8_t { CYC_FM_UPDATE_PATCH = 1, CYC_FM_UPDATE_FREQ = 2, CYC_FM_UPDATE_VOLUME = 4 };

constexpr int CYC_FM_CHANNELS = 9;
constexpr uint8_t CYC_FM_EG_MAX = 127;  // the envelope's quietest level: the slot is silent

// One operator. Slot 2c is channel c's modulator, slot 2c + 1 its carrier.
struct CycFmSlot {
  uint32_t pg_phase;        // 19-bit phase; the top 10 bits index the sine wave
  uint32_t pg_step;         // phase step per sample, without vibrato
  int16_t output[2];        // the two most recent outputs, newest first (feedback)
  uint8_t eg_state;         // CYC_FM_ATTACK .. CYC_FM_RELEASE
  uint8_t eg_level;         // envelope attenuation 0-127 in 0.375 dB units
  uint8_t eg_out;           // eg_level + level + key-scale attenuation, at most 127
  uint8_t key_flag;         // the channel's key is down
  uint8_t update_requests;  // CYC_FM_UPDATE_* bits not applied yet
  // Derived from the patch and the channel registers at the next sample.
  uint8_t am;               // tremolo on
  uint8_t pm;               // vibrato on
  uint8_t sustained;        // envelope type: 1 sustained, 0 percussive
  uint8_t ksr;              // key-scale rate: the full block/F-number octave speeds the envelope
  uint8_t mult;             // frequency multiplier code 0-15
  uint8_t wave;             // 1: half sine (the negative half is silent)
  uint8_t feedback;         // modulator self-feedback 0-7
  uint8_t level;            // modulator total level x 2, carrier volume x 8 (0.375 dB units)
  uint8_t ksl_att;          // key-scale level attenuation (0.375 dB units)
  uint8_t rks;              // key-scale rate offset 0-15
  uint8_t ar, dr, sl, rr;   // attack, decay rate, sustain level, release rate (4 bits each)
  uint8_t reserved[3];
};
static_assert(sizeof(CycFmSlot) == 36, "FM slot record is plain 36-byte data");

struct CycFm {
  uint8_t chip_type;        // CYC_FM_CHIP_*
  uint8_t tone_set;         // CYC_FM_TONES_*
  uint8_t lfo_am;           // tremolo depth now, 0-13 (0.375 dB units)
  uint8_t reserved;
  uint32_t mask;            // bit c: channel c is not heard
  uint32_t pm_phase;        // vibrato LFO phase (13 bits: eight steps of 1024 samples)
  int32_t am_phase;         // tremolo LFO phase (samples into its 13,312-sample period)
  uint32_t eg_counter;      // samples since reset: the envelope clock
  uint32_t noise;           // 23-bit noise shift register
  uint8_t reg[64];          // register file $00-$3F
  CycFmSlot slot[2 * CYC_FM_CHANNELS];
};

// A new synthesiser after power-on (cyc_fm_reset), or null when no memory is left.
std::unique_ptr<CycFm> cyc_fm_new();
// Registers, slots, LFOs and the envelope clock to power-on; the chip type,
// tone set and mask are kept.
void cyc_fm_reset(CycFm& fm);
void cyc_fm_set_chip_type(CycFm& fm, uint8_t chip_type);
// Selects the built-in instruments 1-15; instrument 0 is always $00-$07.
void cyc_fm_reset_patch(CycFm& fm, uint8_t tone_set);
void cyc_fm_set_mask(CycFm& fm, uint32_t mask);
void cyc_fm_write_reg(CycFm& fm, uint8_t reg, uint8_t value);
// One sample at the chip's rate: the sum of the heard channels' carriers
// (each within +-4095).
int16_t cyc_fm_calc(CycFm& fm);

// Makes cyc_fm_new fail as if memory were exhausted (for the silent fallback's tests).
void cyc_fm_refuse_allocations(bool refuse);
