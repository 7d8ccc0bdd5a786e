// Outputs of headless runs written here: the CYCFRAME per-frame machine log,
// the WAV header and the presentation screenshot.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Frame-log records: a 36-byte little-endian header (frame u32, cycles u64,
// then the sizes of CPU RAM, nametable RAM, work RAM, CHR-RAM, picture and
// disk-sound blocks as u32), palette, OAM and the memory blocks.
void cyc_media_write_frame_log_file_header(FILE* f);
void cyc_media_write_frame_log(FILE* f, int64_t frame);
// Mid-frame logging (the Mesen timing point): the run hands over the file and
// range once and sets the current frame before every frame.
void cyc_media_frame_log_setup(FILE* f, int64_t first, int64_t last);
void cyc_media_frame_log_set_frame(int64_t frame);
void cyc_media_frame_log_callback();
// Unhooks the mid-frame callback and forgets the file, so neither outlives it.
void cyc_media_frame_log_stop();

void cyc_media_write_wav_header(FILE* f, int rate, int64_t samples);

// "%.*s_%05ld%s": the path up to its extension, "_", the number and the
// extension (".png" when there is none). Exposed for the screenshot series.
std::string cyc_media_numbered_name(const char* path, int64_t number);
bool cyc_media_write_presentation_png(const char* path, int64_t frame, int64_t time_ms, double time_exact,
                                      bool numbered);
