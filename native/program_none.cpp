// The empty program of cyc_interp and the tests: no name (so no ROM
// verification), no native units; every instruction is interpreted.
#include "native/program.h"

const CycProgramDescriptor cyc_program_descriptor = {
    .program_name = nullptr,
    .display_title = nullptr,
    .rom_name = nullptr,
    .hook_site_count = 0,
    .hook_sites = nullptr,
    .ram_view_count = 0,
    .ram_views = nullptr,
    .prg_hash = 0,
    .default_console = 0,
    .fds_bios_crc = 0,
    .cart_hash = 0,
    .rom_sha256 = nullptr,
    .default_game_path = nullptr,
    .default_fds_bios_path = nullptr,
    .default_fds_hle = nullptr,
    .bank_count = 0,
};
// bank_count is 0, so the dispatcher never indexes these.
const CycNativeBank cyc_native_banks[1] = {};
const CycPageSpan cyc_native_page_spans[1] = {};
const uint8_t cyc_native_baked_bits[1] = {};
