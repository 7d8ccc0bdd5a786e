// OAM and DMC DMA: the two 2A03 engines that take the bus from the CPU. Their
// state lives in CycApu; the bus's halt loop asks and runs them.
#pragma once

// apu_dma_pending (does a DMA take the current CPU cycle?) is inline in
// core/apu.h, beside the record it reads.
// One DMA cycle: halt, alignment dummy read, OAM read/write or DMC fetch.
void apu_dma_cycle();
// End of every DMA and CPU cycle: drops an implicit-abort request.
void apu_dma_end_cycle();
// The DMC memory reader's fetch of the next sample byte.
void apu_dmc_fetch();
bool apu_oam_dma_active();
