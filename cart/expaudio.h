// Expansion sound of the cartridge boards, as the audio unit's mixer sees it.
#pragma once

// The board's expansion sample for this mixer step (0 for boards without sound).
double cyc_expaudio_sample();
