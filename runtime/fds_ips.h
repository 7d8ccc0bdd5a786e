// IPS patches and the flat disk image they apply to (see fds_ips.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// With a null dest only checks the patch and computes the result length.
bool cyc_media_apply_ips(const uint8_t* patch, size_t patch_length, const uint8_t* source, size_t source_length,
                         uint8_t* dest, size_t dest_size, size_t* result_length);
// How many bytes of the patched result the patch's own records write at
// offset `from` or later (the zeros of a gap before them are not counted).
uint64_t cyc_ips_bytes_from(const uint8_t* patch, size_t patch_length, size_t source_length, uint64_t from);
// The loaded disk's current tracks as a flat image (with the 16-byte header
// when asked). False when a side's blocks exceeded 65,500 bytes and were cut.
// left_out (when given): how many bytes the disk's writes changed that no
// block of the flat image holds (gaps, marks, CRCs, what a cut dropped).
bool cyc_fds_flat_image(bool with_header, std::vector<uint8_t>* out, uint64_t* left_out = nullptr);
// "PATCH", the records that turn original into changed, "EOF"; empty when
// changed is longer than 24-bit offsets reach.
std::vector<uint8_t> cyc_ips_encode(const uint8_t* original, size_t original_length, const uint8_t* changed,
                                    size_t length);
