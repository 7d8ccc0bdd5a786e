// Equivalence at sync points inside a frame. From one in-process snapshot the
// reference paths run to a point P (the first instruction boundary at or after
// a picture-unit line and dot) and the whole machine is saved there; the
// snapshot is reloaded, the fast paths run to the same P, are brought in step
// there, and must have left the same save-state image: CPU, clock, picture
// unit record, picture rows, line records, opacity map, audio unit and board.
// The frame-by-frame suite only looks at frame ends; these points sit where
// the fast paths hand over to the exact halves (line ends, dots 0-8, 253-260,
// 320-340, the start of vertical blank, the pre-render line), at all four
// alignments and on PAL. Besides two public ROMs, a generated MMC3 cartridge
// writes $2000-$2007, $4014 and the board's registers at random cycles, and a
// second one reads and writes the audio unit's registers at random cycles
// (frame-counter interrupts, DMC samples and their DMA stalls, $4015 reads),
// with the sound output on and off. A third one keeps the board's counter
// interrupting every few lines (small reload values, a handler that
// acknowledges and re-enables), so that counters near zero meet line ends
// that a batch must not run through. A fourth one keeps rendering off for
// stretches of many lines (with the background capture on and sprites in
// OAM) while it reads $2002 and points v into palette space, so that batches
// run through idle spans whose colour is a palette entry. A fifth one keeps
// the IRQ line up from the board, the frame counter and DMC samples while the
// I flag masks it, and clears I with CLI, PLP and RTI at random cycles. A
// sixth one keeps rendering mostly off and reads and writes $2000-$2007 a few
// cycles apart, waiting for vertical blank now and then with NMI on or off.
// A seventh one loads OAM by DMA from internal RAM early in every vertical
// blank (rendering on), from a page whose last bytes it rewrites, often with
// zeros, between its delay loops.
// An eighth one spends most of its time in loops that wait on $2002, whose
// passes the fast run batches: there every boundary the fast run shows must
// be one the exact run passed, with the same registers.
// A second class of points follows the picture-unit register accesses that run
// the first ticks of the next cycle, where a batch may open part-way through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "equivalence.h"
#include "core/apu.h"
#include "core/audio_out.h"
#include "core/cpu.h"
#include "core/background_capture.h"
#include "core/exec.h"
#include "core/hooks.h"
#include "core/fast/native_interval.h"
#include "core/run_control.h"
#include "core/fast/status_wait.h"
#include "support/testroms.h"

namespace {

enum class CartKind { Picture, Audio, Scanline, Idle, Masked, Blank, Dma, StatusWait, TightLoop };

// The last bank's end: an NMI handler that only returns (at `at`), then the
// vectors: NMI there, reset at $E000, IRQ at `irq`.
void end_bank(uint8_t* bank, size_t at, uint16_t irq) {
  bank[at] = 0x40;  // RTI
  const uint16_t vectors[3] = {static_cast<uint16_t>(0xE000 + at), 0xE000, irq};
  for (int i = 0; i < 3; i++) {
    bank[8186 + 2 * i] = static_cast<uint8_t>(vectors[i]);
    bank[8187 + 2 * i] = static_cast<uint8_t>(vectors[i] >> 8);
  }
}

// A generated cartridge's image: mapper 4, 2x16 KB PRG, 4x8 KB CHR, every byte
// random until the generator writes its code and tables over them.
std::vector<uint8_t> random_mmc3_image(std::mt19937& rng) {
  std::vector<uint8_t> image(16 + 32768 + 32768);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 4, 0x40, 0x00};
  std::copy(header, header + 16, image.begin());
  for (size_t i = 16; i < image.size(); i++) image[i] = static_cast<uint8_t>(rng());
  return image;
}

// Code written into the image's last bank, $E000-$FFFF (always mapped there).
struct BankWriter {
  explicit BankWriter(std::vector<uint8_t>& image) : bank(image.data() + 16 + 3 * 8192) {}
  uint8_t* bank;
  size_t at = 0;
  void emit(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) bank[at++] = b;
  }
  void store(uint8_t value, uint16_t address) {  // LDA #value; STA address
    emit({0xA9, value, 0x8D, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)});
  }
};

// The masked kind: the board's counter (rendering on), the frame counter and
// DMC samples all raise the IRQ line while the code mostly runs with I set,
// delay loops between random steps: CLI (and SEI), PLP and RTI that clear or
// keep I, BRK, acknowledges of each source, new counter reloads, DMC restarts
// and frame-counter modes, NMI on and off. The IRQ handler logs the delay
// loop's count in a ring at $0300 and returns with I set in the pulled P, so
// the line usually stays up under I until the code acknowledges a source.
std::vector<uint8_t> masked_irq_cart(uint32_t seed) {
  std::mt19937 rng(seed);
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<uint8_t> image = random_mmc3_image(rng);
  BankWriter w(image);
  size_t& at = w.at;
  w.emit({0x78, 0xD8, 0xA2, 0xFF, 0x9A});                                // SEI CLD LDX #$FF TXS
  w.emit({0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB});  // two vertical blanks
  w.store(0x08, 0x2000);                                                 // sprites at $1000: a clock a line
  w.store(0x1E, 0x2001);
  w.store(0x05, 0xC000);
  w.emit({0x8D, 0x01, 0xC0, 0x8D, 0x01, 0xE0});  // reload, interrupt on
  w.store(0x00, 0x4017);                         // frame interrupts on
  w.store(0x8C, 0x4010);                         // DMC interrupt on, no loop
  w.store(0x00, 0x4012);
  w.store(0x01, 0x4013);
  w.store(0x10, 0x4015);
  const uint16_t loop = static_cast<uint16_t>(0xE000 + at);
  while (at < 8192 - 64) {
    w.emit({0xA0, static_cast<uint8_t>(1 + pick(40)), 0x88, 0xD0, 0xFD});  // LDY #n; DEY; BNE
    if (pick(2)) w.emit({0xEA});
    const uint8_t p = static_cast<uint8_t>(rng() & 0xCB) | (pick(2) ? 0x04 : 0x00);  // random flags, I either way
    switch (pick(16)) {
      case 0: w.emit({0x58}); break;                                      // CLI
      case 1: w.emit({0x58, 0xEA, 0x78}); break;                          // CLI NOP SEI
      case 2: w.emit({0x58, 0x78}); break;                                // CLI SEI
      case 3: w.emit({0x78}); break;                                      // SEI
      case 4: case 5: w.emit({0xA9, p, 0x48, 0x28}); break;               // LDA #p; PHA; PLP
      case 6: case 7: {                                                 // RTI to the next instruction
        const uint16_t next = static_cast<uint16_t>(0xE000 + at + 10);
        w.emit({0xA9, static_cast<uint8_t>(next >> 8), 0x48, 0xA9, static_cast<uint8_t>(next), 0x48, 0xA9, p, 0x48});
        w.emit({0x40});
        break;
      }
      case 8: w.emit({0x00, 0xEA}); break;                                // BRK (and its padding byte)
      case 9: w.store(0, 0xE000); break;                                  // acknowledge the board, off
      case 10: w.store(0, 0xE001); w.store(static_cast<uint8_t>(pick(12)), 0xC000); w.emit({0x8D, 0x01, 0xC0}); break;
      case 11: w.emit({0xAD, 0x15, 0x40}); break;                         // LDA $4015: frame flag off
      case 12: w.store(pick(2) ? 0x10 : 0x00, 0x4015); break;             // DMC flag off, sample restarted or not
      case 13: w.store(static_cast<uint8_t>(pick(4) ? 0x00 : 0x40 | (rng() & 0x80)), 0x4017); break;
      case 14: w.store(static_cast<uint8_t>((pick(4) ? 0x80 : 0x00) | (rng() & 0x0F)), 0x4010); break;
      default: w.store(pick(2) ? 0x88 : 0x08, 0x2000); break;             // NMI on or off
    }
  }
  w.emit({0x4C, static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8)});  // JMP loop
  // PHA; STX $11; TSX; LDA $0102,X; ORA #$04; STA $0102,X; LDX $10; TYA;
  // STA $0300,X; INC $10; LDX $11; PLA; RTI
  const uint16_t irq = static_cast<uint16_t>(0xE000 + at);
  w.emit({0x48, 0x86, 0x11, 0xBA, 0xBD, 0x02, 0x01, 0x09, 0x04, 0x9D, 0x02, 0x01, 0xA6, 0x10, 0x98, 0x9D, 0x00, 0x03,
        0xE6, 0x10, 0xA6, 0x11, 0x68, 0x40});
  end_bank(w.bank, at, irq);
  return image;
}

// A 32 KB PRG / 32 KB CHR MMC3 image whose fixed last bank holds straight-line
// code: delay loops of random length, each followed by an access to a random
// register, looping forever. The picture kind stores random bytes to picture
// registers, $4014 or the board's registers; the audio kind stores to
// $4000-$4017 (DMC samples come from the random ROM), reads $4015-$4017 and
// between delay loops stores with SHX, whose value depends on a DMA halt.
// The IRQ handler acknowledges the board, the frame counter and the DMC; NMI
// returns at once. The scanline kind renders with the pattern tables and
// sprite size of `ctrl` ($2000: background at $0000 and sprites at $1000 clock
// the counter once a line at the sprite fetches, the reverse at the next
// line's first tiles, 8x16 sprites at any slot whose tile is odd), keeps the
// interrupt on with reload values of 0-7, and between delay loops only
// reloads the counter; its handler logs the delay loop's count at each
// interrupt in a ring at $0300, so an interrupt taken late leaves its mark in
// memory. A busy one also fills OAM with random sprites, mostly reloads 0-3,
// and acknowledges and enables the interrupt at random cycles. The
// idle kind loads OAM from its code page, then mostly switches rendering off
// ($2001 with random emphasis and greyscale bits), waits several lines at a
// time, points v at random palette entries through $2006, writes them through
// $2007 and reads $2002; now and then it renders for a while. The DMA kind
// copies random ROM bytes to page $02, renders with the NMI on, and its NMI
// handler waits a varying while and loads OAM from that page; between delay
// loops it stores random bytes (half of them zero) to the page's first and
// last bytes, or moves the OAM address.
std::vector<uint8_t> random_register_cart(uint32_t seed, CartKind kind, uint8_t ctrl = 0x08, bool busy = false) {
  std::mt19937 rng(seed);
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<uint8_t> image = random_mmc3_image(rng);
  BankWriter w(image);
  size_t& at = w.at;
  // Reset: stack, then IRQs on so the board's counter can interrupt.
  w.emit({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  // The picture and scanline kinds never acknowledge the frame counter: keep its
  // interrupt off, or the line would stay high and hold the CPU in the handler.
  if (kind != CartKind::Audio) w.emit({0xA9, 0x40, 0x8D, 0x17, 0x40});  // LDA #$40; STA $4017
  if (kind == CartKind::Scanline) {
    // Two vertical blanks first: the picture unit ignores $2000 and $2001 that early.
    w.emit({0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB});  // BIT $2002; BPL (twice)
    if (busy) w.emit({0xA9, 0xC0, 0x8D, 0x14, 0x40});          // OAM from the random bytes at $C000
    w.emit({0xA9, ctrl, 0x8D, 0x00, 0x20});                    // $2000: tables and sprite size, no NMI
    w.emit({0xA9, 0x1E, 0x8D, 0x01, 0x20});                    // $2001: rendering
    w.emit({0xA9, 0x03, 0x8D, 0x00, 0xC0, 0x8D, 0x01, 0xC0});  // reload 3, counter cleared
    w.emit({0x8D, 0x01, 0xE0});                                // interrupt on
  }
  if (kind == CartKind::Idle || kind == CartKind::Blank) {
    w.emit({0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB});  // BIT $2002; BPL (twice)
    w.emit({0xA9, 0x00, 0x8D, 0x03, 0x20, 0xA9, 0xE1, 0x8D, 0x14, 0x40});  // OAM from $E100
  }
  if (kind == CartKind::Dma) {
    w.emit({0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB});  // BIT $2002; BPL (twice)
    w.emit({0xA2, 0x00, 0xBD, 0x00, 0xC0, 0x9D, 0x00, 0x02, 0xE8, 0xD0, 0xF7});  // page $02 from $C000
    w.emit({0xA9, 0x88, 0x8D, 0x00, 0x20, 0xA9, 0x1E, 0x8D, 0x01, 0x20});  // NMI on, sprites at $1000; rendering
  }
  w.emit({0x58});  // CLI
  const uint16_t loop = static_cast<uint16_t>(0xE000 + at);
  static const std::vector<uint16_t> kPicture = {0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                                                 0x2006, 0x2007, 0x4014, 0x8000, 0x8001, 0xA000,
                                                 0xA001, 0xC000, 0xC001, 0xE000, 0xE001};
  // Reads: $2002, $4015 (twice as often), $4016, $4017.
  static const std::vector<uint16_t> kAudio = {0x2001, 0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x4006, 0x4007,
                                               0x4008, 0x400A, 0x400B, 0x400C, 0x400E, 0x400F, 0x4010, 0x4011,
                                               0x4012, 0x4013, 0x4014, 0x4015, 0x4015, 0x4015, 0x4016, 0x4017,
                                               0x4017, 0x4015 | 0x8000, 0x4015 | 0x8000, 0x4016 | 0x8000,
                                               0x4017 | 0x8000};
  static const std::vector<uint16_t> kScanline = {0xC000, 0xC000, 0xC001};
  static const std::vector<uint16_t> kDma = {0x0200, 0x02FC, 0x02FD, 0x02FE, 0x02FE, 0x02FF, 0x2003};
  static const std::vector<uint16_t> kScanlineBusy = {0xC000, 0xC000, 0xC001, 0xC001, 0xE000, 0xE001, 0xE001};
  static const std::vector<uint16_t> kIdle = {0x2001, 0x2001, 0x2006, 0x2006, 0x2006, 0x2002,
                                              0x2002, 0x2007, 0x2000, 0x2003, 0x4014};
  // Reads: $2002 (most often), $2004 and $2007, each with the high bit set.
  static const std::vector<uint16_t> kBlank = {0xA002, 0xA002, 0xA002, 0xA002, 0xA004, 0xA007, 0x2007,
                                               0x2000, 0x2000, 0x2001, 0x2005, 0x2006};
  const std::vector<uint16_t>& targets = kind == CartKind::Picture ? kPicture
                                         : kind == CartKind::Audio ? kAudio
                                         : kind == CartKind::Idle  ? kIdle
                                         : kind == CartKind::Blank ? kBlank
                                         : kind == CartKind::Dma   ? kDma
                                         : busy                    ? kScanlineBusy
                                                                   : kScanline;
  while (at < 8192 - 32) {
    if (kind == CartKind::Idle && pick(2))  // LDX #k; LDY #n; DEY; BNE; DEX; BNE: up to some six lines
      w.emit({0xA2, static_cast<uint8_t>(1 + pick(3)), 0xA0, static_cast<uint8_t>(1 + pick(48)), 0x88, 0xD0, 0xFD, 0xCA,
            0xD0, 0xF8});
    else if (kind == CartKind::Blank && pick(8) == 0)  // BIT $2002; BPL: on to vertical blank
      w.emit({0x2C, 0x02, 0x20, 0x10, 0xFB});
    else if (kind == CartKind::Blank)  // a few cycles between accesses
      w.emit({0xA0, static_cast<uint8_t>(1 + pick(pick(4) ? 4 : 40)), 0x88, 0xD0, 0xFD});
    else
      w.emit({0xA0, static_cast<uint8_t>(1 + pick(48)), 0x88, 0xD0, 0xFD});  // LDY #n; DEY; BNE
    if (pick(2)) w.emit({0xEA});                                           // an odd cycle now and then
    // SHX $03nn,Y (Y is 0 here): stores X & $04, or all of X when a DMA halt
    // fell just before its un-carried read; each site its own byte, so a DMC
    // stall seen on the wrong cycle stays in memory.
    if (kind == CartKind::Audio && pick(2)) w.emit({0x9E, static_cast<uint8_t>(at), 0x03});
    uint16_t target = targets[pick(static_cast<uint32_t>(targets.size()))];
    bool audio_read = (kind == CartKind::Audio && (target & 0x8000)) || (kind == CartKind::Blank && (target & 0x8000));
    target &= kind == CartKind::Audio ? 0x7FFF : kind == CartKind::Blank ? 0x3FFF : 0xFFFF;
    uint8_t value = static_cast<uint8_t>(rng());
    if (target == 0x2001 && pick(4)) value |= 0x18;         // mostly rendering
    if (target == 0x8000) value &= 0x47;                    // keep $E000 fixed code in place
    if (kind == CartKind::Scanline) value &= busy && pick(4) ? 0x03 : 0x07;  // interrupts every 1-8 lines
    if (kind == CartKind::Idle) {
      if (target == 0x2001) value = pick(5) ? (value & 0xE7) : (value | 0x18);  // mostly rendering off
      if (target == 0x2000) value &= 0x3F;                                       // no NMI
      if (target == 0x4014) value |= 0xE0;                                       // OAM from code pages
      if (target == 0x2006) {  // both halves: mostly into palette space
        w.emit({0xA9, static_cast<uint8_t>(pick(4) ? 0x3F : value & 0x3F), 0x8D, 0x06, 0x20});
        value = static_cast<uint8_t>(rng());
      }
    }
    if (kind == CartKind::Blank) {
      if (target == 0x2001) value = pick(6) ? (value & 0xE7) : (value | 0x18);  // mostly rendering off
      if (target == 0x2000) value = static_cast<uint8_t>((value & 0x7F) | (pick(2) ? 0x80 : 0));  // NMI on or off
      if (target == 0x2006) {  // both halves: nametables or palette
        w.emit({0xA9, static_cast<uint8_t>(pick(2) ? 0x3F : 0x20 | (value & 0x0F)), 0x8D, 0x06, 0x20});
        value = static_cast<uint8_t>(rng());
      }
    }
    if (kind == CartKind::Dma && target < 0x2000 && pick(2)) value = 0;
    if (target == 0x4016) value &= pick(4) ? 0 : 1;         // strobe now and then, pads shifting after
    if (target == 0x4017 && !audio_read) {
      // Each write restarts the frame counter: rare, and mostly the
      // interrupting mode, so that frame interrupts are raised and served.
      if (pick(64)) target = 0x4015, audio_read = true;
      else value &= pick(4) ? 0x00 : 0xC0;
    }
    if (target == 0x2002 || audio_read)
      w.emit({0xAD, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8)});  // LDA: the flag races
    else
      w.emit({0xA9, value, 0x8D, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8)});
  }
  w.emit({0x4C, static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8)});  // JMP loop
  const uint16_t irq = static_cast<uint16_t>(0xE000 + at);
  if (kind == CartKind::Audio)  // PHA; LDA $4015 (frame flag); STA $4015 (DMC flag, channels kept); PLA
    w.emit({0x48, 0xAD, 0x15, 0x40, 0x8D, 0x15, 0x40, 0x68});
  if (kind == CartKind::Scanline)  // PHA; LDX $10; TYA; STA $0300,X; INC $10; PLA; then on again after the acknowledge
    w.emit({0x48, 0xA6, 0x10, 0x98, 0x9D, 0x00, 0x03, 0xE6, 0x10, 0x68, 0x8D, 0x00, 0xE0, 0x8D, 0x01, 0xE0, 0x40});
  else
    w.emit({0x8D, 0x00, 0xE0, 0x40});  // STA $E000; RTI
  if (kind == CartKind::Dma) {
    // NMI: PHA; LDA $11; AND #$3F; TAX; INX; DEX; BNE; INC $11; LDA #$02; STA $4014; PLA; RTI
    const uint16_t nmi = static_cast<uint16_t>(0xE000 + at);
    w.emit({0x48, 0xA5, 0x11, 0x29, 0x3F, 0xAA, 0xE8, 0xCA, 0xD0, 0xFD, 0xE6, 0x11, 0xA9, 0x02, 0x8D, 0x14, 0x40, 0x68});
    end_bank(w.bank, at, irq);
    w.bank[8186] = static_cast<uint8_t>(nmi);
    w.bank[8187] = static_cast<uint8_t>(nmi >> 8);
    return image;
  }
  end_bank(w.bank, at, irq);
  return image;
}

// The status-wait kind: most of its time in `LDA/BIT/LDX/LDY $2002 ; BPL back`
// loops that wait for vertical blank, entered at random cycles after delay
// loops and random register stores. The loops read $2002 or a mirror, half of
// them across a page boundary, some entered twice in a row (the second time by
// falling in with other flags and A). The stores turn rendering on and off,
// NMI on and off, load OAM from pages that put sprite 0 over the background
// (a hit during the wait) and nine sprites on a line (an overflow), set the
// OAM address, toggle the write latch with a lone $2005, and leave the
// register port's open bus with bits 0-4 driven or not. The board's counter
// and the frame counter interrupt during the waits; the IRQ handler
// acknowledges both. A quiet one stores nothing after its setup, so that the
// port's open bus decays (some twenty frames on) while flags come and go.
// `loops` receives the loops' addresses.
std::vector<uint8_t> status_wait_cart(uint32_t seed, bool quiet = false, std::vector<uint16_t>* loops = nullptr) {
  std::mt19937 rng(seed);
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<uint8_t> image = random_mmc3_image(rng);
  // OAM pages at $C100-$C3FF (the fixed bank before the last): sprite 0 on a
  // random line, then nine sprites on another one, or sprite 0 alone, or a few
  // sprites away from sprite 0; every other entry below the picture.
  uint8_t* oam_pages = image.data() + 16 + 2 * 8192 + 0x100;
  for (int page = 0; page < 3; page++) {
    uint8_t* o = oam_pages + page * 0x100;
    for (int i = 0; i < 64; i++) o[4 * i] = static_cast<uint8_t>(0xF0 + pick(16));
    o[0] = static_cast<uint8_t>(16 + pick(200));
    o[3] = static_cast<uint8_t>(8 + pick(230));
    const uint8_t y = static_cast<uint8_t>(16 + pick(200));
    const int count = page == 0 ? 9 + static_cast<int>(pick(3)) : page == 1 ? 0 : 3;
    for (int i = 0; i < count; i++) o[4 * (1 + i)] = static_cast<uint8_t>(y + pick(3));
  }
  BankWriter w(image);
  size_t& at = w.at;
  w.emit({0x78, 0xD8, 0xA2, 0xFF, 0x9A});                                // SEI CLD LDX #$FF TXS
  w.store(0x40, 0x4017);
  w.emit({0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB});  // two vertical blanks
  w.store(quiet ? 0xC2 : 0xC1, 0x4014);
  w.store(0x80, 0x2000);
  w.store(0x1E, 0x2001);
  if (quiet) {
    // The last store late on sprite 0's line: twenty frames later bits 0-4 of the
    // open bus decay there, just before the hit drives bit 6.
    const uint32_t cycles = (21 + oam_pages[0x100]) * 341 / 3 + 80;
    w.emit({0x2C, 0x02, 0x20, 0x10, 0xFB, 0xA2, static_cast<uint8_t>(cycles / 1006)});  // LDX #k
    w.emit({0xA0, 0xC8, 0x88, 0xD0, 0xFD, 0xCA, 0xD0, 0xF8});                           // LDY #200; DEY; BNE; DEX; BNE
    w.emit({0xA0, static_cast<uint8_t>(1 + cycles % 1006 / 5), 0x88, 0xD0, 0xFD});
    w.store(0x1E, 0x2001);
  }
  w.store(static_cast<uint8_t>(8 + pick(40)), 0xC000);
  w.emit({0x8D, 0x01, 0xC0, 0x8D, 0x01, 0xE0});  // reload, interrupt on
  w.store(0x00, 0x4017);                         // frame interrupts on
  w.emit({0x58});                                // CLI
  const uint16_t loop = static_cast<uint16_t>(0xE000 + at);
  while (at < 8192 - 320) {
    // A delay: LDY #n; DEY; BNE, or LDX #n; DEX; NOP; NOP; BNE (a branch back
    // five bytes that is no wait loop).
    if (pick(2)) w.emit({0xA0, static_cast<uint8_t>(1 + pick(200)), 0x88, 0xD0, 0xFD});
    else w.emit({0xA2, static_cast<uint8_t>(1 + pick(100)), 0xCA, 0xEA, 0xEA, 0xD0, 0xFB});
    switch (quiet ? 12 : pick(12)) {
      case 0: case 1: w.store(pick(3) ? 0x1E : static_cast<uint8_t>(0x08 << pick(2)), 0x2001); break;  // rendering on
      case 2: w.store(pick(2) ? 0x00 : 0xE0, 0x2001); break;                                         // off
      case 3: w.store(static_cast<uint8_t>((pick(2) ? 0x80 : 0x00) | (rng() & 0x38)), 0x2000); break;
      case 4: w.store(static_cast<uint8_t>(0xC1 + pick(3)), 0x4014); break;
      case 5: w.store(static_cast<uint8_t>(pick(2) ? 0 : rng()), 0x2003); break;
      case 6: w.store(static_cast<uint8_t>(pick(2) ? 0 : rng()), 0x2005); break;                     // the latch set
      case 7: w.store(static_cast<uint8_t>(2 + pick(30)), 0xC000); w.emit({0x8D, 0x01, 0xC0}); break;
      case 8: w.store(pick(4) ? 0x00 : 0x40, 0x4017); break;
      default: break;
    }
    // The wait, at a random offset in its page or across a page boundary.
    const bool twice = pick(3) == 0;
    if (pick(2)) {
      const size_t low = 0xFB + pick(5), prefix = twice ? 4 : 0;
      while (((0xE000 + at + prefix) & 0xFF) != low) w.emit({0xEA});
    }
    const uint8_t ops[4] = {0xAD, 0x2C, 0xAE, 0xAC};
    const uint8_t op = ops[pick(4)];
    const uint16_t reg = static_cast<uint16_t>(pick(2) ? 0x2002 : 0x2002 + 8 * pick(1024));
    const size_t again = at;
    if (twice) w.emit({0xA2, 0x02, 0xA9, static_cast<uint8_t>(rng())});  // LDX #2; LDA #r
    if (loops) loops->push_back(static_cast<uint16_t>(0xE000 + at));
    w.emit({op, static_cast<uint8_t>(reg), static_cast<uint8_t>(reg >> 8), 0x10, 0xFB});
    if (twice) w.emit({0xCA, 0xD0, static_cast<uint8_t>(again + 255 - at)});  // DEX; BNE to the LDA #r
  }
  w.emit({0x4C, static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8)});  // JMP loop
  // PHA; LDA $4015; STA $E000; STA $E001; PLA; RTI
  const uint16_t irq = static_cast<uint16_t>(0xE000 + at);
  w.emit({0x48, 0xAD, 0x15, 0x40, 0x8D, 0x00, 0xE0, 0x8D, 0x01, 0xE0, 0x68, 0x40});
  end_bank(w.bank, at, irq);
  return image;
}

// The tight-loop kind: most of its time in short loops that touch nothing but
// registers, program bytes and internal RAM they read: flag polls
// (`LDA/LDX/LDY/BIT zp|abs ; BEQ/BNE/BMI back`) that wait for the NMI handler
// to change the flag (BIT with N and V set by the flag), delay loops
// (`DEX/DEY/INX/INY ; BNE`) of random counts, delay loops of register-only
// bodies (`SBC #k ; CMP #k ; BCS back`, and `SBC #k ; BCS back` counting A
// down through zero, `ADC #k ; NOP ; BCC back`, `INY ; DEX ; TXA ; ASL A ; BNE back`), branches to themselves (`BEQ
// *`, `BNE *`) that the IRQ handler leaves by flipping Z in the pulled P, and
// jumps to themselves (`JMP *`) that it leaves by replacing the pulled PC with
// the address the code put at $12/$13. Loops sit at random offsets,
// some across a page boundary; random stores between them turn rendering and
// NMI on and off and reload the board's counter, whose interrupts, and the
// frame counter's, end the self loops.
std::vector<uint8_t> tight_loop_cart(uint32_t seed) {
  std::mt19937 rng(seed);
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::vector<uint8_t> image = random_mmc3_image(rng);
  BankWriter w(image);
  size_t& at = w.at;
  w.emit({0x78, 0xD8, 0xA2, 0xFF, 0x9A});                                // SEI CLD LDX #$FF TXS
  w.emit({0xA9, 0x00, 0x85, 0x13});                                      // no jump to leave yet
  w.store(0x40, 0x4017);
  w.emit({0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB});  // two vertical blanks
  w.store(0x88, 0x2000);
  w.store(0x1E, 0x2001);
  w.store(static_cast<uint8_t>(8 + pick(40)), 0xC000);
  w.emit({0x8D, 0x01, 0xC0, 0x8D, 0x01, 0xE0});  // reload, interrupt on
  w.store(0x00, 0x4017);                         // frame interrupts on
  w.emit({0x58});                                // CLI
  const uint16_t loop = static_cast<uint16_t>(0xE000 + at);
  while (at < 8192 - 320) {
    switch (pick(6)) {
      case 0: w.store(pick(3) ? 0x1E : 0x00, 0x2001); break;
      case 1: w.store(pick(3) ? 0x88 : 0x08, 0x2000); break;
      case 2: w.store(static_cast<uint8_t>(2 + pick(30)), 0xC000); w.emit({0x8D, 0x01, 0xC0}); break;
      default: break;
    }
    if (pick(2)) {  // the loop across a page boundary or at its end
      const size_t low = 0xFA + pick(6);
      while (((0xE000 + at + 4) & 0xFF) != low) w.emit({0xEA});
    }
    switch (pick(6)) {
      case 0: {  // a poll of $10 (zero page) or $0310 until the NMI handler counts it up
        const bool zp = pick(2);
        const uint8_t ops[4] = {0xA5, 0xA6, 0xA4, 0x24};
        const uint8_t op = static_cast<uint8_t>(ops[pick(4)] | (zp ? 0 : 0x08));
        // LDA #v; STA $10; STA $0310; LDA #a; CLV. BIT polls $C0 with A = 1: N
        // and V set while it waits, for the increment to clear.
        const bool bit = (op & 0xF7) == 0x24;
        w.emit({0xA9, static_cast<uint8_t>(bit ? 0xC0 : 0x00), 0x85, 0x10, 0x8D, 0x10, 0x03});
        w.emit({0xA9, static_cast<uint8_t>(bit ? 0x01 : 0xFF), 0xB8});
        if (zp) w.emit({op, 0x10, 0xF0, 0xFC});
        else w.emit({op, 0x10, 0x03, 0xF0, 0xFB});
        break;
      }
      case 1:  // a poll of $11 until the NMI handler clears it: BNE, or BMI on bit 7
        w.emit({0xA9, static_cast<uint8_t>(pick(2) ? 0x81 : 0x80), 0x85, 0x11});
        w.emit({0xA5, 0x11, static_cast<uint8_t>(pick(2) ? 0xD0 : 0x30), 0xFC});
        break;
      case 2: {  // a delay loop
        const uint8_t ops[4] = {0xCA, 0x88, 0xE8, 0xC8};
        const uint8_t op = ops[pick(4)];
        w.emit({static_cast<uint8_t>(op == 0xCA || op == 0xE8 ? 0xA2 : 0xA0), static_cast<uint8_t>(rng())});
        w.emit({op, 0xD0, 0xFD});
        break;
      }
      case 3: {  // a delay loop of register-only instructions
        const uint8_t k = static_cast<uint8_t>(1 + pick(9));
        switch (pick(4)) {
          case 0: w.emit({0xA9, static_cast<uint8_t>(rng()), 0x38, 0xE9, k, 0xC9, k, 0xB0, 0xFA}); break;
          case 1: {  // from a multiple of k, so that A passes through zero with no borrow
            const uint8_t a = static_cast<uint8_t>(k * pick(256 / k));
            w.emit({0xA9, a, 0x38, 0xE9, k, 0xB0, 0xFC});
            break;
          }
          case 2: w.emit({0xA9, static_cast<uint8_t>(rng()), 0x18, 0x69, k, 0xEA, 0x90, 0xFB}); break;
          default: w.emit({0xA2, static_cast<uint8_t>(rng()), 0xC8, 0xCA, 0x8A, 0x0A, 0xD0, 0xFA}); break;
        }
        break;
      }
      case 4: {  // a jump to itself until an interrupt returns past it
        const uint16_t after = static_cast<uint16_t>(0xE000 + at + 11);
        w.emit({0xA9, static_cast<uint8_t>(after), 0x85, 0x12, 0xA9, static_cast<uint8_t>(after >> 8), 0x85, 0x13});
        w.emit({0x4C, static_cast<uint8_t>(after - 3), static_cast<uint8_t>((after - 3) >> 8)});
        break;
      }
      default:  // a branch to itself until an interrupt flips Z
        if (pick(2)) w.emit({0xA9, 0x00, 0xF0, 0xFE});
        else w.emit({0xA9, 0x01, 0xD0, 0xFE});
        break;
    }
  }
  w.emit({0x4C, static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8)});  // JMP loop
  // NMI: PHA; INC $10; INC $0310; LDA #0; STA $11; PLA; RTI
  const uint16_t nmi = static_cast<uint16_t>(0xE000 + at);
  w.emit({0x48, 0xE6, 0x10, 0xEE, 0x10, 0x03, 0xA9, 0x00, 0x85, 0x11, 0x68, 0x40});
  // IRQ: PHA; TXA; PHA; TSX; LDA $0103,X; EOR #$02; STA $0103,X (Z flipped in
  // the pulled P); LDA $13; BEQ; STA $0105,X; LDA $12; STA $0104,X; LDA #0;
  // STA $13 (the pulled PC replaced once); LDA $4015; STA $E000; STA $E001;
  // PLA; TAX; PLA; RTI
  const uint16_t irq = static_cast<uint16_t>(0xE000 + at);
  w.emit({0x48, 0x8A, 0x48, 0xBA, 0xBD, 0x03, 0x01, 0x49, 0x02, 0x9D, 0x03, 0x01});
  w.emit({0xA5, 0x13, 0xF0, 0x0C, 0x9D, 0x05, 0x01, 0xA5, 0x12, 0x9D, 0x04, 0x01, 0xA9, 0x00, 0x85, 0x13});
  w.emit({0xAD, 0x15, 0x40, 0x8D, 0x00, 0xE0, 0x8D, 0x01, 0xE0, 0x68, 0xAA, 0x68});
  end_bank(w.bank, at, irq);
  w.bank[8186] = static_cast<uint8_t>(nmi);
  w.bank[8187] = static_cast<uint8_t>(nmi >> 8);
  return image;
}

// The save-state image of the whole machine, empty (with a failure) when it
// cannot be written.
std::vector<uint8_t> snapshot() {
  uint8_t* data = nullptr;
  size_t length = 0;
  char msg[256] = {};
  std::vector<uint8_t> out;
  if (state_write(&data, &length, msg, sizeof msg)) out.assign(data, data + length);
  else ADD_FAILURE() << "saving the state failed: " << msg;
  std::free(data);
  return out;
}

struct Point {
  uint16_t line, dot;
};

// Points on one line: both line ends densely, a few dots between. Around
// vertical blank (the last visible line, the post-render line, the pre-render
// line) the line's end has every dot, and the pre-render line its vertical
// copies and odd-frame toggle too.
std::vector<Point> points_on(uint16_t line, uint16_t prerender) {
  std::vector<Point> out;
  const bool edge = line == 239 || line == 240 || line == prerender;
  for (uint16_t d = 0; d <= 8; d++) out.push_back({line, d});
  for (uint16_t d : {64, 128, 200, 240, 244, 249}) out.push_back({line, d});
  for (uint16_t d = 253; d <= 260; d++) out.push_back({line, d});
  for (uint16_t d : {263, 268, 277, 290, 301, 314}) out.push_back({line, d});  // inside the sprite fetches
  if (line == prerender)
    for (uint16_t d = 278; d <= 306; d++) out.push_back({line, d});  // the vertical copies
  for (uint16_t d = 320; d <= 340; d += edge ? 1 : 2) out.push_back({line, d});
  return out;
}

// Distance in dots from the run's starting position to a position, within
// one frame.
uint32_t order(uint16_t line, uint16_t dot, uint32_t from) {
  const uint32_t frame = (cyc_region.pal ? 312u : 262u) * 341u;
  return (line * 341u + dot + frame - from) % frame;
}

// Dots the picture unit stands behind an open batch: three a cycle, but a
// batch that opened part-way through a cycle (after a picture-unit register
// access) owes only the first halves left in that cycle's remaining ticks.
uint32_t dots_batched() {
  const uint32_t n = static_cast<uint32_t>(cyc_native_interval.batched);
  if (n == 0 || cyc_hw.tick == 1) return 3 * n;
  uint32_t open = (cyc_bus_tick_work(0, cyc_hw.align, 0) & CYC_TICK_FIRST_HALF) ? 1 : 0;
  for (uint32_t t = cyc_hw.tick; t < 12; t++) open += (cyc_bus_tick_work(0, cyc_hw.align, t) & CYC_TICK_FIRST_HALF) ? 1 : 0;
  return open + 3 * (n - 1);
}

struct Stop {
  std::vector<uint8_t> image;
  std::string state, memory;
  uint64_t cycles;
  uint64_t fast_modes;  // times the picture unit chose a fast mode since the snapshot
  uint64_t audio_catch_ups;  // times the audio unit caught up owed cycles since the snapshot
  uint64_t idle_spans;       // rendering-off spans run in bulk since the snapshot
  uint64_t batched;          // CPU cycles run in batches since the snapshot
  uint64_t masked_grants;    // batches granted with the IRQ line up under I since the snapshot
  uint64_t wait_passes;      // status wait passes run in batches since the snapshot
  uint64_t loop_passes;      // tight-loop passes run in batches since the snapshot
  std::vector<uint8_t> capture;  // the background capture, when it is on (not part of the image)
};

// The background capture's record as bytes, empty while it is off.
std::vector<uint8_t> capture_bytes() {
  if (!cyc_bg_capture.active) return {};
  const auto* b = reinterpret_cast<const uint8_t*>(&cyc_bg_capture);
  return std::vector<uint8_t>(b, b + sizeof cyc_bg_capture);
}

// An instruction boundary as a caller sees it: the machine cycle and the registers.
struct Boundary {
  uint64_t cycles;
  uint64_t registers;
  bool operator==(const Boundary&) const = default;
};

Boundary boundary_now() {
  const CycCpu& c = cyc_cpu;
  return {cyc_machine_cycles(), uint64_t(c.pc) << 40 | uint64_t(c.a) << 32 | uint64_t(c.x) << 24 | uint64_t(c.y) << 16 |
                                    uint64_t(c.s) << 8 | cyc_cpu_status(0)};
}

// From the snapshot, steps whole instructions and stops at the first boundary
// at or past each point in turn (sorted by their distance from the snapshot,
// within one frame), saving the machine there. Every boundary a step ends on
// goes to `trail`.
// The fast run is brought in step first: anything batched must be applied
// before a sync point can be looked at. A status wait batch may hide the
// boundaries of its passes only short of the next point.
std::vector<Stop> run_to_points(const std::string& rom, const EqStretch& s, const std::vector<uint8_t>& start,
                                const std::vector<Point>& points, bool exact, bool dumps,
                                const std::vector<uint8_t>& capture, std::vector<Boundary>* trail = nullptr) {
  const uint8_t saved = cyc_fast_paths_off;
  cyc_fast_paths_off = exact ? 1 : 0;
  std::vector<Stop> stops;
  EXPECT_TRUE(cyc_rom_boot(rom, s.align, s.region, false)) << rom;
  char msg[256] = {};
  EXPECT_TRUE(cyc_state_read(start.data(), start.size(), msg, sizeof msg)) << rom << ": " << msg;
  if (!capture.empty()) std::memcpy(&cyc_bg_capture, capture.data(), sizeof cyc_bg_capture);
  std::vector<int16_t> drain(4096);
  const uint64_t limit = cyc_machine_cycles() + 40000;  // a little over a frame
  const uint32_t from = cyc_ppu.scanline * 341u + cyc_ppu.dot;
  const uint64_t modes_before = cyc_ppu_fast_mode_entries;
  const uint64_t catch_ups_before = cyc_apu_lazy.syncs;
  const uint64_t idle_before = cyc_ppu_idle_spans[0];
  const uint64_t batched_before = cyc_native_interval.cycles;
  const uint64_t masked_before = cyc_native_interval.masked_grants;
  const uint64_t passes_before = cyc_status_wait.passes;
  const uint64_t loop_passes_before = cyc_status_wait.loop_passes;
  // The fast run keeps interpreted batches open between instructions, as the
  // frame runner does; the picture unit then stands behind by the batched
  // cycles, three dots each (batches are NTSC only and never cross a frame).
  // The distance counts on past the snapshot's own dot a frame later, so that a
  // point just before it is passed, not wrapped round to the start.
  const uint32_t frame = (cyc_region.pal ? 312u : 262u) * 341u;
  uint32_t last = 0, wraps = 0;
  // A wrap is seen where the position, the open batch included, falls back by
  // more than half a frame: a batch may cover most of a frame, and its flush
  // then moves the picture unit that far at once.
  const auto position = [&] {
    const uint32_t behind = exact ? 0 : dots_batched();
    const uint32_t at = order(cyc_ppu.scanline, cyc_ppu.dot, from) + behind;
    if (at + frame / 2 < last) wraps++;
    last = at;
    return at + wraps * frame;
  };
  for (const Point& p : points) {
    const uint32_t target = order(p.line, p.dot, from);
    for (uint32_t at = position(); at < target && cyc_machine_cycles() < limit; at = position()) {
      if (exact) {
        cyc_exec_step();
      } else {
        // Three dots a cycle, one more for an odd frame's skipped dot: every
        // hidden boundary stays before the point.
        cyc_run.spin_horizon = cyc_machine_cycles() + (target - at - 1) / 3;
        cyc_exec_step_keep_batch();
        cyc_run.spin_horizon = 0;
      }
      if (trail) trail->push_back(boundary_now());
    }
    cyc_bus_flush_native_interval();
    while (cyc_audio_read(drain.data(), drain.size()) == drain.size()) {
    }
    Stop st;
    st.image = snapshot();
    st.cycles = cyc_machine_cycles();
    st.fast_modes = cyc_ppu_fast_mode_entries - modes_before;
    st.audio_catch_ups = cyc_apu_lazy.syncs - catch_ups_before;
    st.capture = capture_bytes();
    st.idle_spans = cyc_ppu_idle_spans[0] - idle_before;
    st.batched = cyc_native_interval.cycles - batched_before;
    st.masked_grants = cyc_native_interval.masked_grants - masked_before;
    st.wait_passes = cyc_status_wait.passes - passes_before;
    st.loop_passes = cyc_status_wait.loop_passes - loop_passes_before;
    if (dumps) {
      st.state = cyc_stream_text(cyc_machine_dump_state);
      st.memory = cyc_stream_text(cyc_machine_dump_memory);
    }
    stops.push_back(std::move(st));
  }
  cyc_fast_paths_off = saved;
  return stops;
}

// Points after picture-unit register accesses: an access that runs the first
// ticks of the next cycle ($2000 writes, $2002/$2004/$2007 reads, $2007
// writes) leaves that cycle open, and the fast run may open a batch there. From
// the snapshot, a run of about a frame stops at every such access and takes
// the image 1-3 instructions later (the batch flushed), as a digest per point.
// The fast run also counts the batches still open mid-cycle at those points,
// with rendering off on the visible lines and in vertical blank.
struct AccessStops {
  std::vector<uint64_t> digests, cycles;
  uint64_t open_idle = 0, open_blank = 0, open_rendering = 0;
};

uint64_t image_digest(const std::vector<uint8_t>& image, const std::vector<uint8_t>& capture) {
  const auto hash = [](const std::vector<uint8_t>& v) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  };
  return hash(image) * 31 + hash(capture);
}

// `dump_at` >= 0 stops at that point and fills the text dumps instead.
AccessStops run_to_accesses(const std::string& rom, const EqStretch& s, const std::vector<uint8_t>& start, bool exact,
                            const std::vector<uint8_t>& capture, int frames, int dump_at = -1,
                            std::string* state = nullptr, std::string* memory = nullptr) {
  const uint8_t saved = cyc_fast_paths_off;
  cyc_fast_paths_off = exact ? 1 : 0;
  AccessStops out;
  EXPECT_TRUE(cyc_rom_boot(rom, s.align, s.region, false)) << rom;
  char msg[256] = {};
  EXPECT_TRUE(cyc_state_read(start.data(), start.size(), msg, sizeof msg)) << rom << ": " << msg;
  if (!capture.empty()) std::memcpy(&cyc_bg_capture, capture.data(), sizeof cyc_bg_capture);
  std::vector<int16_t> drain(4096);
  const uint64_t limit = cyc_machine_cycles() + 30000u * static_cast<uint32_t>(frames);
  uint32_t accesses = 0;
  while (cyc_machine_cycles() < limit) {
    if (exact) cyc_exec_step();
    else cyc_exec_step_keep_batch();
    // The instruction ended with such an access: its cycle is left open and nothing is batched yet.
    if (cyc_hw.tick == 1 || cyc_native_interval.batched != 0) continue;
    const uint32_t after = 1 + accesses++ % 3;
    for (uint32_t k = 0; k < after; k++) {
      if (exact) cyc_exec_step();
      else cyc_exec_step_keep_batch();
    }
    if (cyc_native_interval.batched != 0 && cyc_hw.tick != 1) {
      if (cyc_ppu.scanline >= 240) out.open_blank++;
      else if (!(cyc_ppu.show_bg || cyc_ppu.show_spr)) out.open_idle++;
      else out.open_rendering++;
    }
    cyc_bus_flush_native_interval();
    while (cyc_audio_read(drain.data(), drain.size()) == drain.size()) {
    }
    out.cycles.push_back(cyc_machine_cycles());
    if (dump_at == static_cast<int>(out.digests.size())) {
      *state = cyc_stream_text(cyc_machine_dump_state);
      *memory = cyc_stream_text(cyc_machine_dump_memory);
      break;
    }
    out.digests.push_back(image_digest(snapshot(), capture_bytes()));
  }
  cyc_fast_paths_off = saved;
  return out;
}

// Both runs to the points after register accesses; the first point where the
// images part, with where the dumps say they part.
void compare_after_accesses(const std::string& rom, const EqStretch& s, const std::vector<uint8_t>& start,
                            const std::vector<uint8_t>& capture, int frames, AccessStops* fast_out) {
  const AccessStops exact = run_to_accesses(rom, s, start, true, capture, frames);
  const AccessStops fast = run_to_accesses(rom, s, start, false, capture, frames);
  *fast_out = fast;
  EXPECT_GT(exact.digests.size(), 0u) << "no register access ran the next cycle's first ticks";
  const size_t n = std::min(exact.digests.size(), fast.digests.size());
  for (size_t i = 0; i < n; i++) {
    if (exact.digests[i] == fast.digests[i]) continue;
    std::string es, em, fs, fm;
    run_to_accesses(rom, s, start, true, capture, frames, static_cast<int>(i), &es, &em);
    run_to_accesses(rom, s, start, false, capture, frames, static_cast<int>(i), &fs, &fm);
    std::string where = eq_first_difference(fs, es);
    if (where.empty()) where = eq_first_difference(fm, em);
    if (where.empty()) where = "in the background capture or a save-state section the dumps do not show";
    ADD_FAILURE() << rom << " (alignment " << s.align << (s.region ? ", PAL" : "") << "): after register access " << i
                  << " (cycle " << exact.cycles[i] << " exact, " << fast.cycles[i] << " fast) the fast paths differ: "
                  << where;
    return;
  }
  EXPECT_EQ(exact.digests.size(), fast.digests.size());
}

struct SyncCase {
  const char* rom;  // test ROM, or nullptr for a generated cartridge
  uint32_t align, region;
  int frames;  // run before the snapshot
  std::vector<CycPadStep> pads;
  CartKind kind = CartKind::Picture;  // the generated cartridge's kind
  bool sound = true;                  // the audio output on (its spans) or off (the quiet spans)
  uint8_t ctrl = 0x08;                // the scanline kind's $2000: pattern tables, sprite size
  bool busy = false;                  // the scanline kind's random sprites, acknowledges and enables
  bool quiet = false;                 // the status-wait kind: no stores after the setup
};

class SyncPointEquivalence : public ::testing::TestWithParam<SyncCase> {
 protected:
  void SetUp() override {
    cyc_native_enabled = 1;
    cyc_machine_set_region(0);
    // The audio unit's bulk advance has one form with the output on, another with it off.
    cyc_audio_enable(GetParam().sound ? 48000 : 0);
    cyc_background_capture_enable(GetParam().kind == CartKind::Idle || GetParam().kind == CartKind::Blank);
  }
  void TearDown() override {
    cyc_background_capture_enable(false);
    cyc_machine_set_region(0);
    cyc_audio_enable(48000);
  }
};

std::ostream& operator<<(std::ostream& os, const SyncCase& c) {
  const char* generated = c.kind == CartKind::Audio      ? "generated audio-register cartridge"
                          : c.kind == CartKind::Scanline ? "generated MMC3 scanline-interrupt cartridge"
                          : c.kind == CartKind::Idle     ? "generated rendering-off cartridge"
                          : c.kind == CartKind::Blank    ? "generated rendering-off register cartridge"
                          : c.kind == CartKind::Masked   ? "generated masked-interrupt cartridge"
                          : c.kind == CartKind::Dma      ? "generated OAM-DMA cartridge"
                          : c.kind == CartKind::StatusWait ? "generated status-wait cartridge"
                          : c.kind == CartKind::TightLoop ? "generated tight-loop cartridge"
                                                         : "generated MMC3 cartridge";
  os << (c.rom ? c.rom : generated);
  if (!c.rom && c.kind == CartKind::Scanline) os << " ($2000 = " << int(c.ctrl) << (c.busy ? ", busy" : "") << ")";
  if (!c.rom && c.kind == CartKind::StatusWait && c.quiet) os << " (quiet)";
  return os << " (alignment " << c.align << (c.region ? ", PAL" : "")
            << (c.sound ? "" : ", sound off") << ", snapshot after " << c.frames << " frames)";
}

std::string sync_case_name(const ::testing::TestParamInfo<SyncCase>& info) {
  std::string name = info.param.rom                         ? ""
                     : info.param.kind == CartKind::Audio    ? "generated_audio"
                     : info.param.kind == CartKind::Scanline ? "generated_mmc3_irq"
                     : info.param.kind == CartKind::Idle     ? "generated_idle"
                     : info.param.kind == CartKind::Blank    ? "generated_blank"
                     : info.param.kind == CartKind::Masked   ? "generated_masked_irq"
                     : info.param.kind == CartKind::Dma      ? "generated_oam_dma"
                     : info.param.kind == CartKind::StatusWait ? "generated_status_wait"
                     : info.param.kind == CartKind::TightLoop ? "generated_tight_loop"
                                                             : "generated_mmc3";
  for (const char* c = info.param.rom ? info.param.rom : ""; *c; c++)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  if (!info.param.rom && info.param.kind == CartKind::Scanline && info.param.busy) {
    static const char* const kTables[4] = {"_spr0000", "_spr1000", "_bg1000", "_bg1000_spr1000"};
    name += std::string("_busy") + kTables[(info.param.ctrl >> 3) & 3];
    if (info.param.ctrl & 0x20) name += "_8x16";
  }
  if (!info.param.rom && info.param.kind == CartKind::Dma) name += "_frame" + std::to_string(info.param.frames);
  if (!info.param.rom && info.param.kind == CartKind::TightLoop) name += "_after" + std::to_string(info.param.frames);
  if (!info.param.rom && info.param.kind == CartKind::StatusWait)
    name += (info.param.quiet ? "_quiet_after" : "_after") + std::to_string(info.param.frames);
  return name + "_align" + std::to_string(info.param.align) + (info.param.region ? "_pal" : "") +
         (info.param.sound ? "" : "_silent");
}

}  // namespace

TEST_P(SyncPointEquivalence, FastPathsMatchTheReferenceAtEverySyncPoint) {
  const SyncCase& c = GetParam();
  std::string rom;
  if (c.rom) {
    rom = cyc_testrom_path(c.rom);
    CYC_REQUIRE_TESTROM(rom);
  } else {
    rom = ::testing::TempDir() + "sync_points_" + sync_case_name({c, 0}) + ".nes";
    // The scanline kind's seeds are ones whose interrupts meet batches at every alignment.
    const uint32_t seed = 0x5EED + c.align + (c.kind == CartKind::Scanline ? 8
                                                     : c.kind == CartKind::Idle  ? 16
                                                     : c.kind == CartKind::Blank ? 24
                                                     : c.kind == CartKind::Dma   ? 32
                                                                                 : 0);
    const std::vector<uint8_t> image = c.kind == CartKind::Masked       ? masked_irq_cart(0x1A5C + c.align)
                                       : c.kind == CartKind::StatusWait ? status_wait_cart(0x5A17 + c.align + c.frames, c.quiet)
                                       : c.kind == CartKind::TightLoop  ? tight_loop_cart(0x7196 + c.align + c.frames)
                                                                        : random_register_cart(c.busy ? seed + 0x100 + c.ctrl : seed,
                                                                                               c.kind, c.ctrl, c.busy);
    std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  EqStretch s;
  s.align = c.align;
  s.region = c.region;
  ASSERT_TRUE(cyc_rom_boot(rom, c.align, c.region, false)) << rom;
  cyc_run_frames(c.frames, c.pads);
  const std::vector<uint8_t> start = snapshot();
  ASSERT_FALSE(start.empty());
  const std::vector<uint8_t> capture = capture_bytes();
  const uint32_t from = cyc_ppu.scanline * 341u + cyc_ppu.dot;

  // One pair of runs per line class: visible lines (early, middle, last), the
  // post-render line, the start of vertical blank, a quiet vertical-blank line
  // and the pre-render line, each met in frame order from the snapshot. The
  // snapshot is taken at a frame's end, so the runs to the later lines cross
  // vertical blank and the pre-render line in batches no point cuts short.
  const uint16_t prerender = c.region ? 311 : 261;
  std::vector<uint16_t> lines = {250, prerender, 0, 1, 100, 239, 240, 241};
  // With interrupts every few lines, more visible lines, each after a line end
  // where the counter may have just reached zero.
  if (c.kind == CartKind::Scanline) lines.insert(lines.end(), {2, 17, 33, 58, 121, 166, 203, 230});
  // With rendering off for stretches, more visible lines, so that batches end inside idle spans everywhere.
  if (c.kind == CartKind::Idle || c.kind == CartKind::Blank) lines.insert(lines.end(), {1, 17, 58, 121, 203, 238});
  int compared = 0;
  uint64_t fast_modes = 0, audio_catch_ups = 0, idle_spans = 0, batched = 0, masked_grants = 0, wait_passes = 0;
  uint64_t loop_passes = 0;
  for (uint16_t line : lines) {
    std::vector<Point> points = points_on(line, prerender);
    std::stable_sort(points.begin(), points.end(), [&](const Point& a, const Point& b) {
      return order(a.line, a.dot, from) < order(b.line, b.dot, from);
    });
    std::vector<Boundary> exact_trail, fast_trail;
    const std::vector<Stop> exact = run_to_points(rom, s, start, points, true, false, capture, &exact_trail);
    const std::vector<Stop> fast = run_to_points(rom, s, start, points, false, false, capture, &fast_trail);
    ASSERT_EQ(exact.size(), fast.size());
    // Every boundary the fast run let its caller see is one the exact run
    // passed, with the same registers.
    for (size_t i = 0, j = 0; i < fast_trail.size(); i++) {
      while (j < exact_trail.size() && exact_trail[j].cycles < fast_trail[i].cycles) j++;
      if (j == exact_trail.size() || !(exact_trail[j] == fast_trail[i])) {
        ADD_FAILURE() << rom << ": line " << line << ": the fast run stopped at cycle " << fast_trail[i].cycles
                      << " (registers " << std::hex << fast_trail[i].registers << std::dec
                      << "), a boundary the exact run "
                      << (j < exact_trail.size() && exact_trail[j].cycles == fast_trail[i].cycles
                              ? "saw with other registers"
                              : "never saw");
        return;
      }
    }
    // A comparison proves something only if the fast run took the fast paths.
    EXPECT_EQ(exact.back().fast_modes, 0u) << "line " << line;
    EXPECT_EQ(exact.back().audio_catch_ups, 0u) << "line " << line;
    fast_modes += fast.back().fast_modes;
    audio_catch_ups += fast.back().audio_catch_ups;
    idle_spans += fast.back().idle_spans;
    batched += fast.back().batched;
    masked_grants += fast.back().masked_grants;
    wait_passes += fast.back().wait_passes;
    EXPECT_EQ(exact.back().wait_passes, 0u) << "line " << line;
    loop_passes += fast.back().loop_passes;
    EXPECT_EQ(exact.back().loop_passes, 0u) << "line " << line;
    EXPECT_EQ(exact.back().idle_spans, 0u) << "line " << line;
    EXPECT_EQ(exact.back().batched, 0u) << "line " << line;
    for (size_t i = 0; i < exact.size(); i++) {
      if (exact[i].image == fast[i].image && exact[i].capture == fast[i].capture) {
        compared++;
        continue;
      }
      // Rerun with text dumps to say where they part.
      const std::vector<Stop> de = run_to_points(rom, s, start, points, true, true, capture);
      const std::vector<Stop> df = run_to_points(rom, s, start, points, false, true, capture);
      std::string where = eq_first_difference(df[i].state, de[i].state);
      if (where.empty()) where = eq_first_difference(df[i].memory, de[i].memory);
      if (where.empty() && exact[i].capture != fast[i].capture) {
        const auto m = std::mismatch(exact[i].capture.begin(), exact[i].capture.end(), fast[i].capture.begin());
        where = "the background capture, at byte " + std::to_string(m.first - exact[i].capture.begin());
      }
      if (where.empty()) where = "in a save-state section the dumps do not show";
      ADD_FAILURE() << rom << " (alignment " << c.align << (c.region ? ", PAL" : "") << "): at line " << line
                    << " dot " << points[i].dot << " (cycle " << exact[i].cycles << " exact, " << fast[i].cycles
                    << " fast) the fast paths differ: " << where;
      return;
    }
  }
  EXPECT_GT(compared, 0);
  EXPECT_GT(fast_modes, 0u);
  // Points just after register accesses: batches that open part-way through a cycle.
  if ((!c.rom && (c.kind == CartKind::Blank || c.kind == CartKind::Idle || c.kind == CartKind::Picture)) ||
      (c.rom && std::strstr(c.rom, "AccuracyCoin"))) {
    AccessStops fast;
    // The register cartridge's stops run a few frames, so that vertical blank's
    // edges meet batches opened mid-cycle more than once.
    compare_after_accesses(rom, s, start, capture, c.kind == CartKind::Blank ? 6 : 1, &fast);
    if (HasFailure()) return;

    // Batches are NTSC only; there the rendering-off cartridge opens them mid-cycle
    // with rendering off on the visible lines and in vertical blank.
    if (c.kind == CartKind::Blank && !c.region) {
      EXPECT_GT(fast.open_idle, 0u);
      EXPECT_GT(fast.open_blank, 0u);
    }
  }
  // The audio unit ran ahead of its exact steps: owed cycles caught up, or
  // batches (which may leave nothing owed where they cover every cycle).
  EXPECT_GT(audio_catch_ups + batched, 0u);
  // Batches are NTSC only; there the rendering-off cartridge must have run idle spans.
  if (c.kind == CartKind::Idle && !c.region) {
    EXPECT_GT(idle_spans, 0u);
  }
  // ... and the masked-interrupt cartridge batches with the line up under I.
  if (c.kind == CartKind::Masked && !c.region) {
    EXPECT_GT(masked_grants, 0u);
  }
  // ... and the status-wait cartridge batches the passes of its wait loops.
  if (c.kind == CartKind::StatusWait && !c.region) {
    EXPECT_GT(wait_passes, 0u);
  }
  // ... and the tight-loop cartridge the passes of its loops.
  if (c.kind == CartKind::TightLoop && !c.region) {
    EXPECT_GT(loop_passes, 0u);
  }
}

namespace {
const std::vector<CycPadStep> kAccCoinStart = {{60, 0x10}, {66, 0}};

std::vector<SyncCase> sync_cases() {
  std::vector<SyncCase> out;
  for (uint32_t align = 0; align < 4; align++) {
    out.push_back({nullptr, align, 0, 4, {}});
    out.push_back({"mmc3_test_2/rom_singles/4-scanline_timing.nes", align, 0, 12, {}});
  }
  out.push_back({nullptr, 1, 1, 4, {}});
  out.push_back({"mmc3_test_2/rom_singles/4-scanline_timing.nes", 2, 1, 12, {}});
  // AccuracyCoin a few frames into its test list: sprites, scrolling and
  // register pokes at odd times.
  out.push_back({"AccuracyCoin/AccuracyCoin.nes", 0, 0, 80, kAccCoinStart});
  out.push_back({"AccuracyCoin/AccuracyCoin.nes", 3, 1, 80, kAccCoinStart});
  for (uint32_t align = 0; align < 4; align++) {
    out.push_back({nullptr, align, 0, 4, {}, CartKind::Audio, true});
    out.push_back({nullptr, align, 0, 4, {}, CartKind::Audio, false});
  }
  out.push_back({nullptr, 2, 1, 4, {}, CartKind::Audio, true});
  out.push_back({nullptr, 3, 1, 4, {}, CartKind::Audio, false});
  out.push_back({"AccuracyCoin/AccuracyCoin.nes", 1, 0, 80, kAccCoinStart, CartKind::Picture, false});
  for (uint32_t align = 0; align < 4; align++) out.push_back({nullptr, align, 0, 4, {}, CartKind::Scanline});
  out.push_back({nullptr, 0, 1, 4, {}, CartKind::Scanline});
  for (uint32_t align = 0; align < 4; align++) out.push_back({nullptr, align, 0, 4, {}, CartKind::Idle});
  out.push_back({nullptr, 2, 1, 4, {}, CartKind::Idle});
  for (uint32_t align = 0; align < 4; align++) out.push_back({nullptr, align, 0, 4, {}, CartKind::Blank});
  out.push_back({nullptr, 1, 1, 4, {}, CartKind::Blank});
  for (uint32_t align = 0; align < 4; align++) out.push_back({nullptr, align, 0, 4, {}, CartKind::Masked, align != 2});
  out.push_back({nullptr, 1, 1, 4, {}, CartKind::Masked});
  // Each run meets one vertical blank's DMA: snapshots a frame apart meet
  // others, from other dots and with other bytes at the page's end.
  for (uint32_t align = 0; align < 4; align++)
    for (int frames = 4; frames < 8; frames++) out.push_back({nullptr, align, 0, frames, {}, CartKind::Dma});
  out.push_back({nullptr, 2, 1, 4, {}, CartKind::Dma});
  // Status waits, snapshots at several frames (each case its own cartridge).
  for (int frames : {4, 7, 11})
    for (uint32_t align = 0; align < 4; align++)
      out.push_back({nullptr, align, 0, frames, {}, CartKind::StatusWait, align != 1});
  out.push_back({nullptr, 2, 1, 5, {}, CartKind::StatusWait});
  // ... and past the open bus's decay, with sprite 0 hits and overflows on.
  for (int frames : {23, 24})
    for (uint32_t align = 0; align < 4; align++)
      out.push_back({nullptr, align, 0, frames, {}, CartKind::StatusWait, true, 0x08, false, true});
  // Tight loops, snapshots at several frames (each case its own cartridge).
  for (int frames : {4, 9})
    for (uint32_t align = 0; align < 4; align++) out.push_back({nullptr, align, 0, frames, {}, CartKind::TightLoop});
  out.push_back({nullptr, 1, 1, 6, {}, CartKind::TightLoop});
  // Busy counters: clocked at the sprite fetches, at the next line's first
  // tiles, and by 8x16 sprites whose slots take either table.
  for (uint8_t ctrl : {0x08, 0x10, 0x28, 0x30}) {
    for (uint32_t align = 0; align < 4; align++)
      out.push_back({nullptr, align, 0, 4, {}, CartKind::Scanline, true, ctrl, true});
    out.push_back({nullptr, 3, 1, 4, {}, CartKind::Scanline, true, ctrl, true});
  }
  return out;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Points, SyncPointEquivalence, ::testing::ValuesIn(sync_cases()), sync_case_name);

namespace {
std::vector<uint32_t> hook_hits(65536);
bool test_site_armed(uint16_t pc) {
  if (!((cyc_hook_bitmap[pc >> 3] >> (pc & 7)) & 1) || cyc_last_hook_site == pc) return false;
  return !cyc_cpu.nmi_pending && !cyc_cpu.irq_pending && !cyc_cpu.reset_pending;
}
void test_site_dispatch(uint16_t pc) { hook_hits[pc]++; }
}  // namespace

// A hook site on a wait loop's read or branch runs at every pass: the frame
// runner batches the passes of the other loops only.
TEST(StatusWait, HookSitesOnALoopSeeEveryPass) {
  std::vector<uint16_t> loops;
  const std::vector<uint8_t> image = status_wait_cart(0x400C, false, &loops);
  const std::string rom = ::testing::TempDir() + "status_wait_hooks.nes";
  std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  const CycCoreCalls saved_calls = cyc_core_calls;
  const uint8_t saved_armed = cyc_hooks_armed, saved_off = cyc_fast_paths_off;
  cyc_native_enabled = 1;
  cyc_machine_set_region(0);
  std::memset(cyc_hook_bitmap, 0, sizeof cyc_hook_bitmap);
  for (size_t i = 0; i < loops.size(); i++) {
    const uint16_t site = static_cast<uint16_t>(loops[i] + (i % 4 == 1 ? 3 : 0));
    if (i % 4 < 2) cyc_hook_bitmap[site >> 3] |= static_cast<uint8_t>(1u << (site & 7));
  }
  cyc_core_calls.hook_site_armed = test_site_armed;
  cyc_core_calls.hook_site_dispatch = test_site_dispatch;
  cyc_core_calls.hook_sites_end_frame = nullptr;
  std::vector<uint32_t> hits[2];
  std::vector<uint8_t> states[2];
  uint64_t passes[2];
  for (int fast = 0; fast < 2; fast++) {
    cyc_fast_paths_off = fast ? 0 : 1;
    std::fill(hook_hits.begin(), hook_hits.end(), 0);
    ASSERT_TRUE(cyc_rom_boot(rom, 1, 0, false));
    cyc_hooks_armed = 1;
    cyc_last_hook_site = -1;
    const uint64_t before = cyc_status_wait.passes;
    cyc_run_frames(16);
    passes[fast] = cyc_status_wait.passes - before;
    hits[fast] = hook_hits;
    states[fast] = snapshot();
  }
  cyc_core_calls = saved_calls;
  cyc_hooks_armed = saved_armed;
  cyc_fast_paths_off = saved_off;
  std::memset(cyc_hook_bitmap, 0, sizeof cyc_hook_bitmap);
  EXPECT_EQ(passes[0], 0u);
  EXPECT_GT(passes[1], 0u);  // the loops without a site were batched
  uint64_t total = 0;
  for (uint32_t pc = 0; pc < 65536; pc++) {
    total += hits[0][pc];
    EXPECT_EQ(hits[1][pc], hits[0][pc]) << "hook site $" << std::hex << pc;
  }
  EXPECT_GT(total, 1000u);  // sites inside waits, reached pass after pass
  EXPECT_TRUE(states[0] == states[1]) << "the machine differs after the frames";
}
