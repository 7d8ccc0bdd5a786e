// The SHA-256 paths behind cyc_digest_sha256, for the tests that hold the
// CPU's SHA instructions against the plain code.
#pragma once
#include <cstddef>
#include <cstdint>

// True when cyc_digest_sha256 runs on the CPU's SHA extensions.
bool cyc_digest_sha256_accelerated();
// SHA-256 by the plain code whatever the CPU offers.
void cyc_digest_sha256_portable(const uint8_t* data, size_t size, uint8_t out[32]);
