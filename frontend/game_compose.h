// The game presentation module's picture: crop, whole-factor scale, the
// playfield band shifted by the camera smoother's sub-step offset under a fixed
// status bar, a steady split line, the sprites the eight-per-line limit dropped,
// and characters gliding between the game's 30 Hz positions.
#pragma once
#include <cstdint>

enum : int32_t { CFD_MAX_SCALE = 6, CFD_MAX_OUT_W = 256 * CFD_MAX_SCALE, CFD_MAX_OUT_H = 240 * CFD_MAX_SCALE };

// The compose slot: the picture to present (valid until the next call), or
// null to present the runtime compositor's picture.
const uint32_t* compose_picture_hook(void* user, int32_t* width, int32_t* height);

// Forgets the sprite layer and background picture, so that the next
// composition builds them anew from the machine as it is: after a state load,
// whose frame counter may equal the one the layer was built for.
void cfd_compose_forget_layer();
