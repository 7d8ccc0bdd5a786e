// ROM patch engines for IPS, IPS32 and BPS over byte arrays. Results are new
// buffers released with free(); on failure nothing is returned or kept. Outputs
// are capped (see vog_patch_output_cap) so that a tiny patch cannot ask for
// huge amounts of memory.
#pragma once
#include <cstddef>
#include <cstdint>

enum LauncherPatchKind : int32_t {
  LAUNCHER_PATCH_UNKNOWN = 0,
  LAUNCHER_PATCH_IPS = 1,
  LAUNCHER_PATCH_IPS32 = 2,
  LAUNCHER_PATCH_BPS = 3,
};

// Largest output a patch may produce from a source of this size.
uint64_t vog_patch_output_cap(size_t source_size);

LauncherPatchKind vog_patch_detect(const uint8_t* patch, size_t size);
bool vog_patch_apply(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                     uint8_t** out_data, size_t* out_size);
bool vog_patch_apply_ips(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                         uint8_t** out_data, size_t* out_size);
bool vog_patch_apply_bps(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                         uint8_t** out_data, size_t* out_size);
bool vog_patch_apply_bps_checked(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                                 uint8_t** out_data, size_t* out_size);
