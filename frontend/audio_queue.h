// The window's sound path: the machine's samples, drained after every pass,
// go to the SDL audio queue while it holds less than 100 ms; the rest is
// dropped so the sound never falls behind the picture.
#pragma once
#include <cstdint>

// Each sample times volume / 100, truncated towards zero; nothing at 100 or more.
void cyc_audio_scale_block(int16_t* samples, int count, int32_t volume);

// Reads every sample the machine produced since the last call, in blocks of at
// most 4,096. Blocks are queued to the open device unless muted, disabled or
// the queue already holds 100 ms. Adds to the two totals.
void cyc_audio_drain(bool mute, bool enabled, int32_t volume, uint64_t* produced, uint64_t* queued);
