// Controller-pak slots and the game password, as the model start needs them.
#include "launcher/model/save_data.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/files/file_access.h"
#include "launcher/model/launcher_strings.h"

int vog_pak_count(const LauncherModel* m) {
  if (!m) return 0;
  // The player limit is clamped to 1..8. It is cut to 2 for "psx" without a multitap, and to the
  // pak count unless the profile lifts that cap, and it is never above 4. Example: limit 6 with
  // pak_count 3 and no lifted cap gives 3; limit 10 with a lifted cap gives 8, then 4.
  int limit = m->player_limit < 1 ? 1 : m->player_limit > 8 ? 8 : m->player_limit;
  bool psx = m->profile && std::strcmp(m->profile->id, "psx") == 0;
  if (psx && !m->settings.multitap_enabled && limit > 2) limit = 2;
  if (!(m->profile && m->profile->lifts_pak_cap) && limit > m->pak_count) limit = m->pak_count;
  return limit > 4 ? 4 : limit;
}

void vog_pak_inspect(LauncherModel* m, int slot) {
  if (!m || slot < 0 || slot > 3) return;
  // The slot's old result is cleared first, so a missing inspector, an empty cart path or a failed
  // inspection leaves it zeroed and uninspected.
  std::memset(&m->pak_info[slot], 0, sizeof m->pak_info[slot]);
  m->pak_inspected[slot] = false;
  const char* cart = m->settings.pak_cart_path[slot];
  if (!m->host.pak_inspect || !cart[0]) return;
  // An empty save path is passed to the inspector as null.
  const char* save = m->settings.pak_save_path[slot][0] ? m->settings.pak_save_path[slot] : nullptr;
  LauncherPakInfo info;
  std::memset(&info, 0, sizeof info);
  if (m->host.pak_inspect(cart, save, &info)) {
    m->pak_info[slot] = info;
    m->pak_inspected[slot] = true;
  }
}

void vog_memcard_inspect(LauncherModel* m, int slot) {
  if (!m || slot < 0 || slot > 1) return;
  // Only slots 0 and 1 exist, and all four results are reset before the host is asked.
  m->card_used[slot] = 0;
  m->card_inspected[slot] = false;
  m->card_usable[slot] = false;
  m->card_fresh[slot] = false;
  const char* path = m->settings.memory_card_path[slot];
  if (!m->host.card_inspect || !path[0]) return;
  LauncherCardInfo info;
  std::memset(&info, 0, sizeof info);
  if (!m->host.card_inspect(path, &info)) return;
  uint16_t mask = 0;
  // Each used block among the first 15 sets its own bit: blocks 0 and 2 used give mask 0x5.
  for (int b = 0; b < 15; ++b)
    if (info.block_used[b]) mask |= (uint16_t)(1u << b);
  m->card_used[slot] = mask;
  m->card_inspected[slot] = true;
  m->card_usable[slot] = info.status != 0;
}

namespace {
// Kept per process, not per model, so the value outlives a model start.
bool g_card_out[2];
}  // namespace

void vog_memcard_remember_out(int slot, bool out) {
  if (slot >= 0 && slot < 2) g_card_out[slot] = out;
}

bool vog_memcard_remembered_out(int slot) { return slot >= 0 && slot < 2 && g_card_out[slot]; }

uint8_t vog_password_check_byte(const uint8_t digits[12]) {
  uint8_t v = (uint8_t)(digits[0] ^ 0x5A);
  // Each step multiplies the running byte by 31 modulo 256 and XORs in the next digit; the first
  // digit is XORed with 0x5A.
  for (int i = 1; i < 12; ++i) v = (uint8_t)((v * 31) ^ digits[i]);
  return v;
}

// The password: a 22-byte record inside the binary file when one is named
// ("KTQPASS\0", version 1, twelve digits 1..8, check byte), else the first line
// of the text file.
void vog_password_load(LauncherModel* m) {
  if (!m) return;
  m->password[0] = 0;
  const char* record_path = m->host.password_record_path;
  // Without a record path, the password is the text file's first line, or stays empty.
  if (!record_path || !*record_path) {
    std::string line;
    if (m->host.password_text_path && *m->host.password_text_path &&
        vog_cfg_read_line(VOG_STORE_PASSWORD, m->host.password_text_path, &line))
      vog_str_copy(m->password, sizeof m->password, line.c_str());
    return;
  }
  FILE* f = cyc_file_fopen_read(record_path, cyc_file_cap(CYC_FILE_SAVE), nullptr, nullptr, 0);
  if (!f) return;
  uint8_t rec[22];
  bool ok = true;
  // An offset of 0 or less reads the record from the file's start.
  if (m->host.password_record_offset > 0 && std::fseek(f, m->host.password_record_offset, SEEK_SET) != 0) ok = false;
  if (ok && std::fread(rec, 1, sizeof rec, f) != sizeof rec) ok = false;
  std::fclose(f);
  // A short read, wrong magic, version other than 1, digit outside 1..8 or check byte mismatch
  // each leave the password empty.
  if (!ok || std::memcmp(rec, "KTQPASS\0", 8) != 0 || rec[8] != 1) return;
  const uint8_t* d = rec + 9;
  for (int i = 0; i < 12; ++i)
    if (d[i] < 1 || d[i] > 8) return;
  if (vog_password_check_byte(d) != rec[21]) return;
  // Digits 1..8 print as single characters in three groups of four, such as "1234-5678-1234".
  snprintf(m->password, sizeof m->password, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4], d[5], d[6],
           d[7], d[8], d[9], d[10], d[11]);
}
