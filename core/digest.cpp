#include "core/digest.h"

uint64_t cyc_hash_combine(uint64_t h, uint64_t v) { return h ^ v; }  // placeholder until the digest module lands
