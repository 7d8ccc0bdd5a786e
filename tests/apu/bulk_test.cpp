// Bulk advance: apu_run_cycles(n) must leave the unit, its mix bookkeeping and
// the audio output stage (ring, resampler phase and history, filters) exactly
// as n single apu_tick calls do, from every kind of machine situation.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "apu_fixture.h"
#include "cart/cart.h"
#include "core/dma.h"
#include "core/fast/switch.h"

namespace {

enum AudioMode { kOff, kBox, kSinc };

// The output stage up to its derived tables, which no run changes.
constexpr size_t kOutStateBytes = offsetof(CycAudioOut, sinc_table);

// Everything apu_run_cycles may touch, copied bit for bit.
struct Saved {
  CycApu apu;
  uint8_t dirty, last_dmc_level, mute_mask;
  double cache;
  std::unique_ptr<CycAudioOut> out{new CycAudioOut};
};

void save(Saved& s) {
  s.apu = cyc_apu;
  s.dirty = cyc_apu_mix.dirty;
  s.last_dmc_level = cyc_apu_mix.last_dmc_level;
  s.mute_mask = cyc_apu_mix.mute_mask;
  s.cache = cyc_apu_mix.cache;
  std::memcpy(s.out.get(), &cyc_audio_out, kOutStateBytes);
}

void restore(const Saved& s) {
  cyc_apu = s.apu;
  cyc_apu_mix.dirty = s.dirty;
  cyc_apu_mix.last_dmc_level = s.last_dmc_level;
  cyc_apu_mix.mute_mask = s.mute_mask;
  cyc_apu_mix.cache = s.cache;
  std::memcpy(&cyc_audio_out, s.out.get(), kOutStateBytes);
}

// First difference between two saved states, or "" when identical.
std::string difference(const Saved& a, const Saved& b) {
  const uint8_t* ra = reinterpret_cast<const uint8_t*>(&a.apu);
  const uint8_t* rb = reinterpret_cast<const uint8_t*>(&b.apu);
  for (size_t i = 0; i < sizeof(CycApu); i++)
    if (ra[i] != rb[i]) return "record byte " + std::to_string(i);
  if (a.dirty != b.dirty) return "mix_dirty";
  if (a.last_dmc_level != b.last_dmc_level) return "last_dmc_level";
  if (std::memcmp(&a.cache, &b.cache, sizeof a.cache) != 0) return "mix_cache";
  const uint8_t* oa = reinterpret_cast<const uint8_t*>(a.out.get());
  const uint8_t* ob = reinterpret_cast<const uint8_t*>(b.out.get());
  for (size_t i = 0; i < kOutStateBytes; i++)
    if (oa[i] != ob[i]) return "output stage byte " + std::to_string(i);
  return "";
}

// A 32 KB program window whose bytes come from their address, so a sample
// played through the core's own DMC fetch varies from byte to byte.
uint8_t g_program[0x8000];

void map_program_window() {
  for (uint32_t o = 0; o < sizeof g_program; o++) g_program[o] = static_cast<uint8_t>((o + 0x8000u) * 37u);
  cyc_cart.prg_data = g_program;
  cyc_cart.prg_size = sizeof g_program;
  for (uint32_t i = 0; i < 8; i++) cyc_cart.prg_off[i] = i * 0x1000u;
  cyc_hw.cpu_addr = 0;  // the halted CPU's address stays off the I/O block
}

void unmap_program_window() {
  cyc_cart.prg_data = nullptr;
  cyc_cart.prg_size = 0;
  for (uint32_t& off : cyc_cart.prg_off) off = 0;
}

// The bus serves a pending DMC request between rounds with the core's fetch.
void serve_dmc_request() {
  if (cyc_apu.dmc_dma) apu_dmc_fetch();
}

void start_audio(AudioMode mode) {
  if (mode == kOff) return;
  cyc_audio_set_resampler(mode == kSinc ? 1 : 0);
  cyc_audio_enable(mode == kSinc ? 44100 : 48000);
}

// The record, the mix bookkeeping and the output stage's scalars and write
// index: cheap enough to compare after every round.
std::string fingerprint() {
  std::string f(reinterpret_cast<const char*>(&cyc_apu), sizeof cyc_apu);
  f += static_cast<char>(cyc_apu_mix.dirty);
  f += static_cast<char>(cyc_apu_mix.last_dmc_level);
  f.append(reinterpret_cast<const char*>(&cyc_apu_mix.cache), sizeof(double));
  f.append(reinterpret_cast<const char*>(&cyc_audio_out), offsetof(CycAudioOut, sinc_ring));
  f.append(reinterpret_cast<const char*>(&cyc_audio_out.out_write), sizeof(uint32_t));
  return f;
}

// Runs `rounds` rounds of n cycles from the current state, once in bulk and
// once as single ticks (the memory reader served between rounds). Returns the
// first difference after a round, or in the whole output stage at the end.
std::string bulk_versus_ticks(uint32_t n, int rounds) {
  Saved start, bulk, single;
  save(start);
  std::vector<std::string> after_bulk;
  for (int r = 0; r < rounds; r++) {
    serve_dmc_request();
    apu_run_cycles(n);
    after_bulk.push_back(fingerprint());
  }
  save(bulk);
  restore(start);
  for (int r = 0; r < rounds; r++) {
    serve_dmc_request();
    apu_ticks(static_cast<int>(n));
    const std::string f = fingerprint();
    const std::string& b = after_bulk[static_cast<size_t>(r)];
    for (size_t i = 0; i < f.size(); i++) {
      if (f[i] == b[i]) continue;
      return "round " + std::to_string(r) + ": " +
             (i < sizeof(CycApu) ? "record byte " + std::to_string(i) : std::string("mix or output stage"));
    }
  }
  save(single);
  return difference(bulk, single);
}

void w(uint16_t address, uint8_t value) { apu_write_register(address, value); }

struct Situation {
  const char* name;
  std::function<void()> setup;  // after power-on and audio start
};

const std::vector<Situation>& situations() {
  static const std::vector<Situation> list = {
      {"power-on, all silent", [] {}},
      {"pulses sounding at mid periods",
       [] {
         w(0x4015, 0x0F);
         w(0x4000, 0xB8), w(0x4002, 0xFD), w(0x4003, 0x09);  // duty 2, constant volume 8
         w(0x4004, 0x43), w(0x4006, 0xA0), w(0x4007, 0x00);  // envelope, period $0A0
       }},
      {"pulse sweeping down, pulse muted by its sweep target",
       [] {
         w(0x4015, 0x03);
         w(0x4000, 0x3F), w(0x4001, 0x9A), w(0x4002, 0x40), w(0x4003, 0x03);  // negate, shift 2
         w(0x4004, 0x3F), w(0x4005, 0x00), w(0x4006, 0x00), w(0x4007, 0x04);  // period $400: target $800
       }},
      {"pulses enabled below period 8 (silent but stepping)",
       [] {
         w(0x4015, 0x03);
         w(0x4000, 0xBF), w(0x4002, 0x03), w(0x4003, 0x08);
         w(0x4004, 0xBF), w(0x4006, 0x00), w(0x4007, 0x08);
       }},
      {"triangle sounding",
       [] {
         w(0x4015, 0x04);
         w(0x4008, 0x7F), w(0x400A, 0x30), w(0x400B, 0x01);
       }},
      {"triangle at period 1 holds its level",
       [] {
         w(0x4015, 0x04);
         w(0x4008, 0xFF), w(0x400A, 0x01), w(0x400B, 0x00);
       }},
      {"triangle at period 5 (ultrasonic range of single ticks)",
       [] {
         w(0x4015, 0x04);
         w(0x4008, 0xFF), w(0x400A, 0x05), w(0x400B, 0x00);
       }},
      {"triangle silenced by its linear counter",
       [] {
         w(0x4015, 0x04);
         w(0x4008, 0x02), w(0x400A, 0x10), w(0x400B, 0x00);
       }},
      {"noise sounding, long and short mode",
       [] {
         w(0x4015, 0x08);
         w(0x400C, 0x3A), w(0x400E, 0x85), w(0x400F, 0x18);
       }},
      {"noise silent with the fastest period (shift register still runs)",
       [] { w(0x400E, 0x00); }},
      {"noise sounding at the fastest period",
       [] {
         w(0x4015, 0x08);
         w(0x400C, 0x30), w(0x400E, 0x01), w(0x400F, 0x00);
       }},
      {"all four channels and a looping DMC sample",
       [] {
         w(0x4010, 0x4E), w(0x4012, 0x10), w(0x4013, 0x02), w(0x4011, 0x40);
         w(0x4015, 0x1F);
         w(0x4000, 0x9F), w(0x4002, 0x55), w(0x4003, 0x02);
         w(0x4008, 0x40), w(0x400A, 0x80), w(0x400B, 0x03);
         w(0x400C, 0x1F), w(0x400E, 0x07), w(0x400F, 0x08);
       }},
      {"DMC one-shot with IRQ at the fastest rate",
       [] {
         w(0x4010, 0x8F), w(0x4013, 0x01), w(0x4015, 0x10);
       }},
      {"DMC idle with an odd timer",
       [] {
         cyc_apu_set_dmc_timer(431);
         w(0x4011, 0x7F);
       }},
      {"DMC idle with its timer at 0", [] { cyc_apu_set_dmc_timer(0); }},
      // Spans run through an idle DMC's timer events: its output unit part-way
      // through a cycle, bits and a shift register left, the reader not yet idle.
      {"DMC idle at the fastest rate, its output unit mid-cycle",
       [] {
         w(0x4010, 0x0F);
         cyc_apu_set_dmc_timer(6);
         cyc_apu.dmc_bits = 3;
         cyc_apu.dmc_shifter = 0xA5;
         cyc_apu.dmc_silent = 0;
         cyc_apu.dmc_out_silent = 1;
       }},
      {"DMC level changed directly", [] { w(0x4011, 0x21); }},
      {"five-step mode", [] { w(0x4017, 0x80); }},
      {"four-step with IRQ inhibit", [] { w(0x4017, 0x40); }},
      {"four-step just before the frame interrupt",
       [] { cyc_apu.counter = 29800; }},
      {"five-step near its last count", [] { cyc_apu.five_step = 1, cyc_apu.counter = 37270; }},
      {"just before the first quarter clock, pulse enveloping",
       [] {
         w(0x4015, 0x01);
         w(0x4000, 0x82), w(0x4002, 0x80), w(0x4003, 0xF8);
         cyc_apu.counter = 7440;
       }},
      {"mode switched to four-step past its last count",
       [] {
         cyc_apu.counter = 33000;
         cyc_apu.five_step = 0;
       }},
      {"pending length reload and halt change",
       [] {
         w(0x4015, 0x0F);
         w(0x4000, 0x20), w(0x4003, 0x08), w(0x400F, 0x10);
       }},
      {"frame counter restart pending", [] { w(0x4017, 0x00); }},
      {"status read pending its flag clear",
       [] {
         apu_ticks(6);
         cyc_apu.frame_irq = 1;
         apu_read_status();
       }},
      {"controller strobe held", [] { w(0x4016, 1); }},
      {"controller shift pending", [] { apu_pad_read(0), apu_pad_read(1); }},
      {"DMC enable and disable delays pending",
       [] {
         w(0x4015, 0x10);
         w(0x4015, 0x00);
       }},
      {"length load racing a half clock",
       [] {
         cyc_apu.counter = 14912;
         w(0x4015, 0x01), w(0x4003, 0x08);
       }},
      // States a tick leaves only through a save state or a tool; the span
      // must still decline them.
      {"triangle step moved without its output",
       [] {
         apu_ticks(6);
         w(0x400A, 0x20);
         apu_ticks(6);
         cyc_apu.tri.step = 9;
       }},
      {"DMC level moved without a mix",
       [] {
         apu_ticks(6);
         cyc_apu.dmc_level = 90;
       }},
      {"port loaded flag left set",
       [] {
         apu_ticks(6);
         cyc_apu.pads.strobed = 1;
       }},
      {"length reload left pending",
       [] {
         w(0x4015, 0x01), w(0x4000, 0xBF), w(0x4002, 0x80);
         apu_ticks(6);
         cyc_apu.len[0].reload = 1, cyc_apu.len[0].reload_value = 20;
       }},
      {"frame clocks left pending",
       [] {
         apu_ticks(6);
         cyc_apu.quarter = cyc_apu.half = 1;
       }},
      {"quarter clock alone left pending",
       [] {
         w(0x4015, 0x01), w(0x4000, 0x84), w(0x4003, 0x08);
         apu_ticks(6);
         cyc_apu.quarter = 1;
       }},
      {"half clock alone left pending",
       [] {
         w(0x4015, 0x01), w(0x4003, 0x08);
         apu_ticks(6);
         cyc_apu.half = 1;
       }},
      {"DMC start delay left pending",
       [] {
         w(0x4013, 0x01);
         apu_ticks(6);
         cyc_apu.dmc_bytes = 17, cyc_apu.dmc_start_delay = 2;
       }},
      {"channels muted",
       [] {
         w(0x4015, 0x0F);
         w(0x4000, 0xBF), w(0x4002, 0x20), w(0x4003, 0x01);
         cyc_apu_set_mute_mask(0x1F);
       }},
  };
  return list;
}

class ApuBulk : public ::testing::Test {
 protected:
  void SetUp() override { map_program_window(); }
  void TearDown() override {
    unmap_program_window();
    cyc_fast_paths_off = 0;
    cyc_cart.board = 0;
    cyc_audio_enable(0);
  }
};

}  // namespace

TEST_F(ApuBulk, EqualsSingleTicksInEverySituation) {
  const uint32_t lengths[] = {8, 13, 64, 1001, 40000};
  for (bool pal : {false, true}) {
    for (AudioMode mode : {kOff, kBox, kSinc}) {
      for (const Situation& s : situations()) {
        for (int settle : {0, 3}) {  // right after the set-up, and with its short delays run out
          for (uint32_t n : lengths) {
            apu_test_reset(pal);
            start_audio(mode);
            s.setup();
            apu_ticks(settle);
            std::string d = bulk_versus_ticks(n, n < 100 ? 40 : 4);
            EXPECT_EQ(d, "") << s.name << ", settle " << settle << ", n " << n << ", audio mode " << mode
                             << (pal ? ", PAL" : "");
          }
        }
      }
    }
  }
}

// Random register files and unit states, seeded: the span conditions must hold
// for states nobody wrote a case for.
TEST_F(ApuBulk, EqualsSingleTicksFromRandomStates) {
  std::mt19937 rng(20261212);
  auto pick = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  for (int round = 0; round < 300; round++) {
    apu_test_reset(false);
    start_audio(static_cast<AudioMode>(pick(0, 2)));
    for (int i = 0, writes = static_cast<int>(pick(0, 24)); i < writes; i++) {
      uint16_t address = static_cast<uint16_t>(0x4000 + pick(0, 0x17));
      if (address == 0x4014 || address == 0x4016) continue;  // DMA and ports are covered above
      w(address, static_cast<uint8_t>(pick(0, 255)));
    }
    cyc_apu.counter = static_cast<uint16_t>(pick(0, 37281));
    cyc_apu.pulse[0].timer = static_cast<uint16_t>(pick(0, 0x7FF));
    cyc_apu.pulse[1].timer = static_cast<uint16_t>(pick(0, 0x7FF));
    cyc_apu.tri.timer = static_cast<uint16_t>(pick(0, 0x7FF));
    cyc_apu_set_noise_timer(static_cast<uint16_t>(pick(1, 0x7FFF)), static_cast<uint16_t>(pick(0, 4067)));
    cyc_apu.dmc_timer = static_cast<uint16_t>(2 * pick(1, 214));
    apu_ticks(static_cast<int>(pick(0, 5)));
    uint32_t n = pick(8, 20000);
    std::string d = bulk_versus_ticks(n, 3);
    ASSERT_EQ(d, "") << "round " << round << ", n " << n;
  }
}

TEST_F(ApuBulk, SpanCountersMoveOnlyWhenSpansAreTaken) {
  struct Case {
    const char* name;
    AudioMode mode;
    uint16_t board;
    uint8_t exact_paths;
    bool spans;
  } cases[] = {
      {"plain resampler", kBox, 0, 0, true},
      {"windowed sinc", kSinc, 4, 0, true},
      {"audio output off", kOff, 0, 0, false},
      {"exact paths forced", kBox, 0, 1, false},
      {"board with per-cycle work", kBox, 5, 0, false},
      // Expansion sound changes the input every cycle: no spans.
      {"VRC6 sound", kBox, 24, 0, false},
      {"Namco 163 sound", kSinc, 19, 0, false},
      {"Sunsoft 5B sound", kBox, 69, 0, false},
      {"VRC7 sound", kBox, 85, 0, false},
  };
  for (const Case& k : cases) {
    apu_test_reset();
    cyc_cart.board = k.board;
    start_audio(k.mode);
    w(0x4015, 0x01), w(0x4000, 0xBF), w(0x4002, 0x00), w(0x4003, 0x02);  // pulse period $200
    apu_ticks(4);
    cyc_fast_paths_off = k.exact_paths;
    std::string d = bulk_versus_ticks(20000, 1);
    EXPECT_EQ(d, "") << k.name;
    cyc_apu_mix.event_spans = cyc_apu_mix.event_span_cycles = 0;
    apu_run_cycles(20000);
    if (k.spans) {
      EXPECT_GT(cyc_apu_mix.event_spans, 100u) << k.name;
      // Most of the quiet stretch goes in spans; single ticks fill the edges.
      EXPECT_GT(cyc_apu_mix.event_span_cycles, 15000u) << k.name;
      EXPECT_LE(cyc_apu_mix.event_span_cycles, 20000u) << k.name;
    } else {
      EXPECT_EQ(cyc_apu_mix.event_spans, 0u) << k.name;
      EXPECT_EQ(cyc_apu_mix.event_span_cycles, 0u) << k.name;
    }
    cyc_fast_paths_off = 0;
    cyc_cart.board = 0;
  }
  // Power-on clears the counters.
  cyc_apu_power_on();
  EXPECT_EQ(cyc_apu_mix.event_spans, 0u);
  EXPECT_EQ(cyc_apu_mix.event_span_cycles, 0u);
}

// The output stage's span form against one input per cycle, including spans
// that cross output samples and inputs that differ from the last one.
TEST_F(ApuBulk, OutputSpanEqualsOneInputPerCycle) {
  struct Case {
    AudioMode mode;
    double first, span_value;  // one single input, then the span
    uint32_t k;
  } cases[] = {
      {kBox, 0.25, 0.25, 5},   {kBox, 0.25, 0.25, 300},  {kBox, 0.1, 0.6, 77},
      {kSinc, 0.25, 0.25, 5},  {kSinc, 0.25, 0.25, 3000}, {kSinc, 0.1, 0.6, 77},
  };
  for (const Case& c : cases) {
    apu_test_reset();
    start_audio(c.mode);
    for (int i = 0; i < 2000; i++) cyc_audio_input(0.05 * (i % 7));
    cyc_audio_input(c.first);
    Saved start, span, single;
    save(start);
    cyc_audio_input_span(c.span_value, c.k);
    save(span);
    // The longer spans emit output samples inside them.
    if (c.k >= 77) {
      EXPECT_NE(cyc_audio_out.out_write, start.out->out_write) << "mode " << c.mode << ", k " << c.k;
    }
    restore(start);
    for (uint32_t i = 0; i < c.k; i++) cyc_audio_input(c.span_value);
    save(single);
    EXPECT_EQ(difference(span, single), "") << "mode " << c.mode << ", k " << c.k;
  }
}

TEST(ApuQuiet, OnlyWithoutPendingDmaDmcOrFrameInterrupt) {
  struct Case {
    const char* name;
    uint8_t frame_mode;  // $4017
    void (*poke)();
    bool quiet;
  } cases[] = {
      {"four-step with its interrupt possible", 0x00, [] {}, false},
      {"four-step, interrupt inhibited", 0x40, [] {}, true},
      {"five-step", 0x80, [] {}, true},
      {"five-step with the frame flag still set", 0x80, [] { cyc_apu.frame_irq = 1; }, false},
      {"inhibited, frame flag set", 0x40, [] { cyc_apu.frame_irq = 1; }, true},
      {"sample bytes left", 0x40, [] { cyc_apu.dmc_bytes = 1; }, false},
      {"enable delay", 0x40, [] { cyc_apu.dmc_enable_delay = 2; }, false},
      {"start delay", 0x40, [] { cyc_apu.dmc_start_delay = 1; }, false},
      {"implicit abort running", 0x40, [] { cyc_apu.implicit_abort = 1; }, false},
      {"implicit abort armed", 0x40, [] { cyc_apu.implicit_abort_armed = 1; }, false},
      {"frame interrupt on the line", 0xC0, [] { cyc_apu.frame_irq_out = 1; }, false},
      {"DMC interrupt", 0x80, [] { cyc_apu.dmc_irq = 1; }, false},
      {"OAM DMA", 0x80, [] { cyc_apu.oam_dma = 1; }, false},
      {"DMC DMA requested", 0x80, [] { cyc_apu.dmc_dma = 1; }, false},
  };
  for (const Case& c : cases) {
    apu_test_reset();
    apu_write_register(0x4017, c.frame_mode);
    apu_ticks(8);
    c.poke();
    EXPECT_EQ(apu_is_quiet(), c.quiet) << c.name;
  }
}
