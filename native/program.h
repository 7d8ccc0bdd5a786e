// What the generated program declares about itself, and the tables that bind its
// native units to the one ROM they were generated from. The generator (tools/)
// writes one instance of each for the game; cyc_program_none supplies empty ones
// for cyc_interp and the tests.
#pragma once
#include <cstdint>

struct CycRamView;  // constant view record of the RAM-view runner

// A declared hook site: the ROM bytes at `address` are checked (check_length
// bytes, CRC-32) before the site's plugins run.
struct CycHookSiteDecl {
  const char* name;
  uint16_t address;
  uint8_t check_length;
  uint32_t crc32;
};

struct CycProgramDescriptor {
  // Identity. A null program_name means "no program": start-up verification is skipped.
  const char* program_name;
  const char* display_title;
  const char* rom_name;     // file name of the image the code was generated from
  uint32_t hook_site_count;
  const CycHookSiteDecl* hook_sites;
  uint32_t ram_view_count;
  const CycRamView* ram_views;
  uint32_t prg_hash;        // FNV-1a 32 of the whole PRG ROM (same as cyc_machine_hash_prg)
  uint8_t default_console;  // 0 the board's default, 1 "nes", 2 "famicom"
  uint32_t fds_bios_crc;    // 0: not a disk program
  uint32_t cart_hash;       // cyc_program_metadata_hash of the image's header
  const char* rom_sha256;   // 64 lower-case hex digits of the image after its header (the launcher's digest)
  // Build defaults; all null in this program.
  const char* default_game_path;
  const char* default_fds_bios_path;
  const char* default_fds_hle;
  // Size of the dispatch tables: 4 KB PRG banks of the generation ROM (0 = none).
  uint32_t bank_count;
};

// One bank record: bank b compiled for CPU page p lives at index b * 8 + p.
using CycWindowFn = void (*)();
struct CycNativeBank {
  const uint8_t* entry_bitmap;     // 512 bytes, bit n = instruction start at page offset n; null = not compiled
  const CycWindowFn* windows;      // 4 window functions, one per 1 KB quarter; null entries for empty quarters
};

// Guard for an instruction at page offset $FFE/$FFF whose bytes run into the next page.
struct CycPageSpan {
  uint32_t next_bank_offset;       // (b + 1) * 4096
  uint8_t bytes_in_next_page;      // 1 or 2; 0 = empty record
  uint8_t next_page_switchable;    // 1: the dispatcher must check the bank at the next page
  uint8_t expected[2];             // compiled values of the spilled bytes
};
static_assert(sizeof(CycPageSpan) == 8, "page-span record is 8 bytes");

// Supplied by the linked program (generated units or cyc_program_none).
extern const CycProgramDescriptor cyc_program_descriptor;
extern const CycNativeBank cyc_native_banks[];           // bank_count * 8
extern const CycPageSpan cyc_native_page_spans[];        // bank_count * 8 * 2
extern const uint8_t cyc_native_baked_bits[];            // bank_count * 512

// ---------------------------------------------------------------------------
// Identity hashes, shared by the generator (host tool) and the start-up check,
// so both compute the same value from the same header fields.

constexpr uint32_t CYC_FNV1A_BASIS = 0x811C9DC5u;
constexpr uint32_t CYC_FNV1A_PRIME = 16777619u;
// Fixed multipliers of the metadata hash: M1 closes the byte stream, M2 mixes
// each flag. Changing either invalidates every generated descriptor.
constexpr uint32_t CYC_META_M1 = 0x9E3779B1u;
constexpr uint32_t CYC_META_M2 = 0x85EBCA77u;


// The header fields the metadata hash covers (sizes in bytes).
struct CycMetaFields {
  uint32_t prg_rom_size, chr_rom_size, prg_ram_size, prg_nvram_size, chr_ram_size, chr_nvram_size;
  uint16_t mapper;
  uint8_t submapper, four_screen, vertical, battery, trainer, console_type;
};

// variant: header variant tried (0 iNES, 1 NES 2.0); timing: timing value tried.
inline uint32_t cyc_program_metadata_hash(const CycMetaFields& f, uint8_t variant, uint8_t timing) {
  uint8_t bytes[26];
  const uint32_t sizes[6] = {f.prg_rom_size, f.chr_rom_size, f.prg_ram_size,
                             f.prg_nvram_size, f.chr_ram_size, f.chr_nvram_size};
  for (int i = 0; i < 6; i++)
    for (int k = 0; k < 4; k++) bytes[i * 4 + k] = uint8_t(sizes[i] >> (8 * k));
  bytes[24] = uint8_t(f.mapper);
  bytes[25] = uint8_t(f.mapper >> 8);
  uint32_t h = CYC_FNV1A_BASIS;
  for (int i = 0; i < 26; i++) h = (h ^ bytes[i]) * (i == 25 ? CYC_META_M1 : CYC_FNV1A_PRIME);
  h ^= f.submapper;
  const uint8_t mix[7] = {variant, f.four_screen, f.vertical, f.battery, f.trainer, timing, f.console_type};
  for (uint8_t v : mix) h = (h * CYC_META_M2) ^ v;
  return h * CYC_META_M2;
}

// The value the generator stores as cart_hash: the first pair the start-up
// check tries, (iNES, NTSC). Mapper 71 is checked only with the header's own
// variant, so a NES 2.0 image of it is hashed as (NES 2.0, NTSC or multi-region).
inline uint32_t cyc_program_cart_hash(const CycMetaFields& f, uint8_t nes2, uint8_t timing) {
  if (f.mapper == 71 && nes2) return cyc_program_metadata_hash(f, 1, timing == 2 ? 2 : 0);
  return cyc_program_metadata_hash(f, 0, 0);
}
