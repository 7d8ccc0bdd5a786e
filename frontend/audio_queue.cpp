/*
 * Moves the machine's sound to the SDL audio queue. cyc_audio_drain reads blocks until none is
 * left, passes each to the game hook and counts it as produced. A block is queued only while a
 * device is open, sound is on and the queue is under the limit; otherwise it is dropped.
 */
#include "frontend/audio_queue.h"

#include <SDL.h>

#include "frontend/window.h"
#include "core/audio_out.h"
#include "frontend/game_hooks.h"

void cyc_audio_scale_block(int16_t* samples, int count, int32_t volume) {
  if (volume >= 100) return;
  for (int i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(samples[i] * volume / 100);
}

void cyc_audio_drain(bool mute, bool enabled, int32_t volume, uint64_t* produced, uint64_t* queued) {
  int16_t block[4096];
  for (;;) {
    const int n = static_cast<int>(cyc_audio_read(block, 4096));
    if (n <= 0) break;
    cyc_game_audio_block(block, n);
    *produced += static_cast<uint64_t>(n);
    // 100 ms of mono 16-bit sound.
    const uint32_t limit = static_cast<uint32_t>(cyc_win.audio_rate / 10) * 2;
    // The limit is audio_rate / 10 samples at 2 bytes each; at 48000 Hz that is 9600 bytes.
    if (cyc_win.audio_device && !mute && enabled && SDL_GetQueuedAudioSize(cyc_win.audio_device) < limit) {
      cyc_audio_scale_block(block, n, volume);
      SDL_QueueAudio(cyc_win.audio_device, block, static_cast<Uint32>(n) * 2);
      *queued += static_cast<uint64_t>(n);
    }
  }
}
