// 2A03 audio unit, controller ports and the DMA unit.
#pragma once
#include <cstdint>

void apu_tick();                 // one audio-unit CPU cycle
void apu_update_irq_line();      // IRQ sample: frame IRQ | DMC IRQ | board IRQ into irq_line
uint8_t apu_read_status();       // $4015
void apu_write_register(uint16_t address, uint8_t value);  // $4000-$4017
uint8_t apu_pad_read(int port);  // $4016 (0) / $4017 (1): low bits of the port

// DMA unit: asked by the bus halt loop.
bool apu_dma_pending();
void apu_dma_cycle();
void apu_dma_end_cycle();
bool apu_oam_dma_active();

// Native-interval catch-up: n cycles at once, and whether that is safe now.
void apu_run_cycles(uint32_t n);
bool apu_is_quiet();

// Machine seams (placeholders until the audio unit lands).
#include <cstdio>
void cyc_apu_power_on();
uint64_t cyc_apu_hash(uint64_t h);
void cyc_apu_dump_state(FILE* f);
void apu_pad_set_buttons(int port, uint8_t value);
