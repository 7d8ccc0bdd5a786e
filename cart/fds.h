// Disk system: disk images and their raw side tracks, the disk store (every
// side of the inserted disk), the RAM adapter's drive and timer, its wavetable
// sound, the BIOS check and the loader that makes a disk image the "cartridge"
// (board 20). One process-wide store; the drive and sound state live inside
// the cartridge record so that save states carry them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Disk options, copied by value into the store at load time.
struct CycFdsOptions {
  uint32_t profile;       // 0 mesen, 1 mesen2, 2 hardware (above 2 behaves as mesen)
  uint32_t crc_mode;      // 0 computed, 1 mesen (the bytes 4D 62)
  uint32_t write_at;      // 0 head, 1 mesen (two bytes behind the head)
  uint8_t crc_check;      // report CRC errors in $4030 bit 4 in every profile
  uint8_t write_protect;  // drive writes are dropped, $4032 bit 2 reads 1
  uint8_t qd_sides;       // the image is a .qd file (65,536-byte sides with CRC bytes)
  uint8_t reserved;
  int32_t boot_side;      // side inserted at load; -1 = empty drive
};
static_assert(sizeof(CycFdsOptions) == 20, "disk options are 20 bytes");
void cyc_fds_options_init(CycFdsOptions* out);

// The recognised layout of one image.
struct CycDiskLayout {
  const uint8_t* data;  // borrowed
  uint64_t size;
  uint64_t header_length;  // 16 for fwNES, else 0
  uint32_t side_size;      // 65,500 or 65,536
  uint32_t side_count;
  uint32_t size_mismatch;  // 0 exact, 1 shorter, 2 longer
  uint32_t format;         // 1 fwNES, 2 headerless, 3 .qd
  uint32_t status;         // 0 recognised, 1 not recognised, 2 no whole side
};
constexpr uint32_t CYC_FDS_SIDE_SIZE = 65500;
constexpr uint32_t CYC_QD_SIDE_SIZE = 65536;
// One size limit for a side track, on the writing side (disk saves) and the
// reading side (loading them back), so a written save is always readable.
constexpr uint32_t CYC_FDS_MAX_TRACK = 1048576;

// mode 3 forces .qd, 0 detects; other values take a disk-info image as
// headerless sides without the raw test.
bool cyc_media_probe_disk_image(const uint8_t* data, uint64_t size, uint32_t mode, CycDiskLayout* out);
// Builds the raw track of one side; out may be null (measure). Writes only
// below capacity and always returns the full length.
uint64_t cyc_fds_build_side_track(const CycDiskLayout* layout, uint32_t side, bool strict, bool mesen_crc,
                                  uint8_t* out, uint64_t capacity);
uint64_t cyc_media_build_side_track(const CycDiskLayout* layout, uint32_t side, bool strict, bool mesen_crc,
                                    uint8_t* out, uint64_t capacity);
// The drive's CRC-16 (reflected 0x8408), register preset to 0x8408 as if the
// block mark had been folded in.
uint16_t cyc_fds_block_crc(const uint8_t* data, uint64_t size);

// ---- disk store ----
struct CycFdsSide {
  uint8_t* track;
  uint32_t track_length;
  uint8_t* loaded_track;
  uint32_t loaded_length;
};

struct CycFdsDisk {
  uint32_t profile, crc_mode, write_at;
  uint8_t crc_check, write_protect, qd_sides, reserved;
  int32_t boot_side;
  CycFdsSide* sides;
  uint32_t side_count;
  int32_t inserted_side;
  uint8_t qd_layout;
  uint64_t content_hash;
  uint32_t bytes_written;
  uint64_t change_count;
  uint8_t run_open;
  int32_t run_side;
  uint32_t run_start, run_stored, run_changed;
  uint32_t block_state, block_start, block_crc_bytes;
  uint8_t block_code;
};

using CycDiskEventHook = void (*)(char kind, int32_t side);
extern CycDiskEventHook cyc_disk_event_hook;

bool cyc_fds_load_image(const uint8_t* data, uint64_t size, const CycFdsOptions* options);
bool cyc_fds_is_active();
uint32_t cyc_fds_side_count();
int32_t cyc_fds_inserted_side();
const uint8_t* cyc_fds_side_data(uint32_t side, uint32_t* length);
const uint8_t* cyc_fds_side_original(uint32_t side, uint32_t* length);
uint32_t cyc_fds_bytes_written();
uint64_t cyc_fds_change_count();
bool cyc_fds_motor_on();
bool cyc_fds_write_pending();
bool cyc_fds_set_side_data(uint32_t side, const uint8_t* bytes, uint32_t length);
void cyc_fds_store_write_byte(uint32_t position, uint8_t value, uint16_t* flags);
void cyc_fds_close_write_run();
bool cyc_fds_hle_eject(int32_t reason);
bool cyc_fds_hle_insert(int32_t side, int32_t reason);
bool cyc_fds_eject();
bool cyc_fds_insert(int32_t side);
size_t cyc_fds_state_size();
void cyc_fds_state_capture(CycFdsDisk* out);
void cyc_fds_state_restore(const CycFdsDisk* in);
uint64_t cyc_fds_sides_serialize(uint8_t* buffer, uint64_t capacity);
bool cyc_fds_sides_deserialize(const uint8_t* buffer, uint64_t length, bool apply);
uint64_t cyc_fds_state_hash(uint64_t h);
const CycFdsDisk& cyc_fds_disk();

// ---- drive (registers $4020-$4033, timer, head) ----
struct CycFdsDrive {
  uint16_t timer_reload;
  uint16_t timer_counter;
  uint8_t timer_enabled;
  uint8_t timer_repeat;
  uint8_t disk_io_enabled;
  uint8_t sound_io_enabled;
  uint8_t write_data;
  uint8_t control;
  uint8_t ext_out;
  uint8_t timer_irq;
  uint8_t disk_irq;
  uint8_t transfer_flag;
  uint8_t read_data;
  uint8_t motor_on;
  uint8_t transfer_reset;
  uint8_t read_mode;
  uint8_t crc_control;
  uint8_t rw_start;
  uint8_t transfer_irq_enabled;
  uint8_t bad_crc;
  uint8_t end_of_head;
  uint8_t gap_ended;
  uint8_t scanning;
  uint8_t prev_crc_control;
  uint8_t at_end;
  uint8_t reserved;
  uint16_t crc;
  uint32_t delay;
  uint32_t position;
};
static_assert(sizeof(CycFdsDrive) == 40, "drive state fills the first 40 bytes of the disk block");

void cyc_fds_power_on();
void cyc_fds_write(uint16_t address, uint8_t value);
bool cyc_fds_read(uint16_t address, uint8_t* value);
bool cyc_fds_irq_line();
void cyc_fds_drive_step();
uint64_t cyc_fds_drive_hash(uint64_t h);
void cyc_fds_dump_drive(FILE* out);
CycFdsDrive& cyc_fds_drive();

// Automatic side handling (the drive tells it what the program does).
#include "cart/fds_hle.h"

// ---- disk sound ($4040-$4092) ----
// Follows the drive state inside the cartridge record's disk block.
struct CycFdsSound {
  uint8_t wave[64];
  uint8_t wave_write;
  uint8_t regs[11];  // last value written to $4080-$408A
  uint8_t vol_speed, vol_gain, vol_off, vol_inc;
  uint8_t mod_speed, mod_gain, mod_off, mod_inc;
  uint16_t vol_freq;
  uint16_t mod_freq;
  uint32_t vol_timer;
  uint32_t mod_timer;
  uint8_t master_speed, env_disabled, halt, master_vol;
  int8_t mod_counter;
  uint8_t mod_disabled;
  uint8_t mod_pos;
  uint8_t mod_table[64];
  uint8_t reserved;
  uint16_t mod_acc;
  uint16_t sound_acc;
  int32_t mod_out;
  uint8_t sound_pos;
  uint8_t sound_out;
  uint8_t reserved2[2];
};
static_assert(sizeof(CycFdsSound) == 180 && offsetof(CycFdsSound, vol_freq) == 0x54 &&
                  offsetof(CycFdsSound, mod_table) == 0x67 && offsetof(CycFdsSound, mod_out) == 0xAC,
              "disk sound state layout");
CycFdsSound& cyc_fds_sound();

void fds_audio_set_profile(uint32_t profile);
void fds_audio_reset();
void fds_audio_write(uint16_t address, uint8_t value);
bool fds_audio_read(uint16_t address, uint8_t* value);
void fds_audio_step();
double fds_audio_output();
void cyc_fds_audio_flush_stats();
void cyc_fds_audio_dump(FILE* out);
size_t cyc_fds_audio_export(uint8_t* buffer);

// ---- BIOS check, classification and loading ----
struct CycFdsBiosSources {
  const char* cli_path;     // --fds-bios, or null
  const char* config_path;  // config.ini [FDS] Bios, or null
  const char* toml_path;    // game.toml [fds] bios, or null
  uint32_t expected_crc32;  // 0: from the sidecar or the default
};
struct CycFdsBiosCheck {
  int32_t status;  // 0 the BIOS, 1 no readable file, 2 not the BIOS, 3 its sidecar cannot be read as written
  std::string path;    // whole, however long: messages name it
  const char* source;  // "--fds-bios", "[FDS] Bios in config.ini", "game.toml [fds] bios" or null
  uint64_t size;
  uint32_t crc32;
  uint32_t expected_crc32;
  uint32_t expected_size;
  uint8_t* bytes;  // 8,192 kept bytes (status 0 with the keep flag), owned by the caller (free())
  std::string message;
  // Status 1: why the file examined could not be read ("No such file or
  // directory", "is a directory"); empty when there was none to read.
  char reason[128];
};
// CRC-32 of the standard RAM-adapter BIOS.
constexpr uint32_t CYC_FDS_BIOS_CRC32 = 0x5E607DCFu;
constexpr uint32_t CYC_FDS_BIOS_SIZE = 8192;

// The values of the TOML sidecar beside a BIOS (its name with ".toml" for
// its extension): crc32 and size for the check, hle_id_check and
// hle_id_pointer for the disk-ID anchor (0 when absent). A key's last line
// wins; other lines are no concern of the check. False, with
// "FILE:LINE: why" in why, when a line of one of these keys does not hold
// its value whole, or a line is over 255 characters or holds a NUL byte.
struct CycFdsBiosSidecar {
  uint32_t crc32 = CYC_FDS_BIOS_CRC32;
  uint32_t size = CYC_FDS_BIOS_SIZE;
  bool has_size = false;
  uint16_t id_check = 0;
  uint8_t id_pointer = 0;
};
bool cyc_fds_bios_sidecar(const char* bios_path, CycFdsBiosSidecar* out, std::string* why);
// The BIOS and its sidecar, as inputs of the run (no output may replace them).
void cyc_fds_bios_add_inputs(const char* bios_path);
// The disk-ID check anchor and its pointer location named by the BIOS's
// sidecar; 0 when absent. False (both 0) when the sidecar cannot be read as
// written, with why as above.
bool cyc_fds_bios_read_anchor(const char* bios_path, uint16_t* anchor, uint8_t* pointer, std::string* why = nullptr);
int cyc_fds_bios_check_file(const char* path, uint32_t expected_crc32, bool keep_bytes, CycFdsBiosCheck* out);
// Status 1 without a --fds-bios path: when the config.ini path was selected
// and cannot be read, that path and its reason stay in the result.
int cyc_fds_bios_select(const CycFdsBiosSources* sources, bool keep_bytes, CycFdsBiosCheck* out);
bool cyc_media_is_disk_image(const char* path);
bool cyc_cart_load_fds(const uint8_t* bios, size_t bios_size, const uint8_t* image, size_t image_size,
                       const CycFdsOptions* options);
