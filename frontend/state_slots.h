// Save-state slots: twelve numbered state files beside the main state file,
// each with a thumbnail file that shows the picture at saving and proves, by
// the SHA-1 of the state file, that it belongs to that state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Texture;
struct CycMenuHost;

constexpr int32_t CYC_SLOT_COUNT = 12;
constexpr int32_t CYC_THUMB_W = 192;
constexpr int32_t CYC_THUMB_H = 108;
constexpr int32_t CYC_THUMB_PIXELS = CYC_THUMB_W * CYC_THUMB_H;
constexpr int32_t CYC_THUMB_FILE_SIZE = 20 + CYC_THUMB_PIXELS * 4;  // 82,964
constexpr uint64_t CYC_SLOT_STATE_LIMIT = 64ull << 20;

struct CycThumbnail {
  uint32_t pixels[CYC_THUMB_PIXELS];  // 0xAARRGGBB, alpha 0xFF
  SDL_Texture* texture;
  uint8_t valid;
};

struct CycSaveSlot {
  uint8_t exists;
  std::string modified;  // "%Y-%m-%d %H:%M", empty when unknown
  std::string problem;   // why the slot's file would not load; empty when it would
  CycThumbnail thumbnail;
};

extern CycSaveSlot cyc_save_slots[CYC_SLOT_COUNT];
extern CycThumbnail cyc_current_thumbnail;

// The host record the slots, rewind and panel work through (a copy).
void cyc_states_set_host(const CycMenuHost* host);
const CycMenuHost& cyc_states_host();
// Whether the host can make and load states now.
bool cyc_states_usable();

// The panel's one status text; setting it prints "[cyc states] f=%ld %s"
// (nothing when cleared).
void cyc_states_set_status(const char* text);
const char* cyc_states_status();

void make_thumbnail(const uint32_t* pixels, int32_t width, int32_t height);
// The state files of one cartridge (the main state as slot -1, or a slot)
// follow its battery save's rule: a file is this cartridge's by its owner
// record beside it ("FILE.owner"), and one without a record (written before
// records were kept) by the cartridge its state header names. The usual name
// when it is this cartridge's or free, else the cartridge's own
// ("GAME-1a2b3c4d.slot01.cycstate"); empty when both are another's. Without
// a cartridge (null or empty) every file goes by its usual name.
std::string cyc_state_family_path(const char* main_path, const char* cartridge, int32_t slot);
// Every file of a game's states: the main state and each slot under its
// usual name and (given a cartridge) that cartridge's own, with the record,
// the picture or the shared lock beside each.
std::vector<std::string> cyc_state_files(const char* main_path, const char* cartridge);
// Why cyc_state_family_path found no name: what holds each of the two
// ("both NAME and NAME-1a2b3c4d hold another game's state", or a record that
// cannot be read and why).
std::string cyc_state_family_refusal(const char* main_path, const char* cartridge, int32_t slot);
// Makes path this cartridge's before a state is written there (its record,
// its folder made first): false when that could not be done, why (when
// given) saying so as cyc_state_write_failure does.
bool cyc_state_family_claim(const std::string& path, const char* cartridge, std::string* why = nullptr);
// Writes a state of this cartridge at path (its record first, as the claim
// does); when the state cannot be written, a record the claim wrote for it
// is taken back, so that the files stay as they were. why as above.
bool cyc_state_family_write(const std::string& path, const char* cartridge, const void* data, size_t size,
                            std::string* why);
// "cannot write NAME (REASON) in FOLDER", the folder where the saves folder is now.
std::string cyc_state_write_failure(const std::string& path, const std::string& reason);
// This game's file of a slot (cyc_state_family_path of the host's state).
std::string slot_state_path(int32_t slot);
void refresh_save_slot(int32_t slot);
void save_to_slot();
void load_from_slot();
int32_t cyc_states_selected_slot();
void cyc_states_select_slot(int32_t slot);
// Destroys a thumbnail's texture (it is made again when next drawn).
void cyc_thumbnail_release(CycThumbnail* t);

// Writes a state file in its kept folder; why (when given) says what failed.
bool write_file_atomically(const std::string& path, const void* data, size_t size, std::string* why = nullptr);
bool read_whole_file(const std::string& path, std::vector<uint8_t>* out, uint64_t limit);
void sha1(const void* data, size_t size, uint8_t out[20]);
