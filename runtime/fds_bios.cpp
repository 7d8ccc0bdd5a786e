// The disk BIOS the user supplies: choosing it among its sources, checking its
// size and CRC-32 (a sidecar TOML beside it may name other values), and
// telling disk images from cartridges for the start-up and the launcher.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "cart/fds.h"
#include "cart/ines_loader.h"
#include "core/digest.h"
#include "runtime/files/file_access.h"

namespace {

std::string sidecar_path(const char* bios_path) {
  std::string p = bios_path ? bios_path : "";
  const size_t dot = p.rfind('.');
  const size_t slash = p.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
  return p + ".toml";
}

// Any size: a file too large to be the BIOS is reported with its size.
bool can_open(const char* path) { return cyc_file_readable(path, UINT64_MAX); }

FILE* open_sidecar(const char* bios_path) {
  return cyc_file_fopen_read(sidecar_path(bios_path).c_str(), cyc_file_cap(CYC_FILE_CONFIG), nullptr, nullptr, 0);
}

void clear(CycFdsBiosCheck* out) {
  std::free(out->bytes);
  *out = CycFdsBiosCheck{};
}

}  // namespace

uint32_t cyc_fds_bios_read_sidecar(const char* bios_path, uint32_t* size) {
  uint32_t crc = CYC_FDS_BIOS_CRC32;
  FILE* f = open_sidecar(bios_path);
  if (!f) return crc;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    const char* s = line;
    while (*s == ' ' || *s == '\t') ++s;
    unsigned value = 0;
    if (std::sscanf(s, "crc32 = \"0x%x\"", &value) == 1 || std::sscanf(s, "crc32 = 0x%x", &value) == 1) {
      crc = value;
    } else if (std::sscanf(s, "size = %u", &value) == 1) {
      *size = value;
    }
  }
  std::fclose(f);
  return crc;
}

void cyc_fds_bios_read_anchor(const char* bios_path, uint16_t* anchor, uint8_t* pointer) {
  *anchor = 0;
  *pointer = 0;
  FILE* f = open_sidecar(bios_path);
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned value = 0;
    if (std::sscanf(line, " hle_id_check = \"0x%x\"", &value) == 1 || std::sscanf(line, " hle_id_check = 0x%x", &value) == 1)
      *anchor = static_cast<uint16_t>(value);
    else if (std::sscanf(line, " hle_id_pointer = \"0x%x\"", &value) == 1 ||
             std::sscanf(line, " hle_id_pointer = 0x%x", &value) == 1)
      *pointer = static_cast<uint8_t>(value);
  }
  std::fclose(f);
}

uint32_t cyc_fds_bios_expected(const char* bios_path, uint32_t expected_crc32, uint32_t* size) {
  *size = CYC_FDS_BIOS_SIZE;
  return expected_crc32 ? expected_crc32 : cyc_fds_bios_read_sidecar(bios_path, size);
}

int cyc_fds_bios_check_file(const char* path, uint32_t expected_crc32, bool keep_bytes, CycFdsBiosCheck* out) {
  *out = CycFdsBiosCheck{};
  if (path) std::snprintf(out->path, sizeof out->path, "%s", path);
  out->expected_size = CYC_FDS_BIOS_SIZE;
  out->expected_crc32 = expected_crc32 ? expected_crc32 : cyc_fds_bios_read_sidecar(path, &out->expected_size);
  uint64_t file_size = 0;
  const int fd = path && *path ? cyc_file_open_read(path, UINT64_MAX, nullptr, &file_size, nullptr, 0) : -1;
  FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!f && fd >= 0) close(fd);
  if (f && file_size > cyc_file_cap(CYC_FILE_BIOS)) {
    // Far too large to be the BIOS: refused by its size, never read.
    std::fclose(f);
    out->size = file_size;
    out->status = 2;
    std::snprintf(out->message, sizeof out->message,
                  "Not the FDS BIOS: %llu bytes (expected %u bytes, CRC %08X)",
                  static_cast<unsigned long long>(file_size), out->expected_size, out->expected_crc32);
    return 2;
  }
  if (!f) {
    out->status = 1;
    std::snprintf(out->message, sizeof out->message, "Cannot read %s", path && *path ? path : "(no file)");
    return 1;
  }
  auto* kept = static_cast<uint8_t*>(std::calloc(CYC_FDS_BIOS_SIZE, 1));
  uint8_t piece[8192];
  uint32_t crc = 0;
  uint64_t size = 0;
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) {
    crc = cyc_crc32(piece, got, crc);
    if (kept && size < CYC_FDS_BIOS_SIZE) {
      const size_t take = std::min<uint64_t>(got, CYC_FDS_BIOS_SIZE - size);
      std::memcpy(kept + size, piece, take);
    }
    size += got;
  }
  std::fclose(f);
  out->size = size;
  out->crc32 = crc;
  if (size == out->expected_size && size == CYC_FDS_BIOS_SIZE && crc == out->expected_crc32 && kept) {
    out->status = 0;
    std::snprintf(out->message, sizeof out->message, "FDS BIOS OK (CRC %08X)", crc);
    if (keep_bytes) out->bytes = kept;
    else std::free(kept);
    return 0;
  }
  std::free(kept);
  out->status = 2;
  std::snprintf(out->message, sizeof out->message, "Not the FDS BIOS: %zu bytes, CRC %08X (expected %u bytes, CRC %08X)",
                static_cast<size_t>(size), crc, out->expected_size, out->expected_crc32);
  return 2;
}

int cyc_fds_bios_select(const CycFdsBiosSources* sources, bool keep_bytes, CycFdsBiosCheck* out) {
  struct Candidate {
    const char* path;
    const char* label;
    bool config;
  };
  std::vector<Candidate> candidates;
  const bool cli = sources->cli_path && *sources->cli_path;
  if (cli) {
    candidates.push_back({sources->cli_path, "--fds-bios", false});
  } else {
    if (sources->config_path && *sources->config_path)
      candidates.push_back({sources->config_path, "config.ini [FDS] Bios", true});
    if (sources->toml_path && *sources->toml_path)
      candidates.push_back({sources->toml_path, "game.toml [fds] bios", false});
  }
  bool config_gone = false;
  for (const Candidate& c : candidates) {
    if (!can_open(c.path)) {
      if (c.config) config_gone = true;
      continue;
    }
    const int status = cyc_fds_bios_check_file(c.path, sources->expected_crc32, keep_bytes, out);
    if (status == 1) continue;
    out->source = c.label;
    if (status == 2) return 2;
    if (!c.config)
      std::snprintf(out->message, sizeof out->message, "%sFDS BIOS OK (CRC %08X), from %s",
                    config_gone ? "The selected file is gone; " : "", out->crc32, c.label);
    return 0;
  }
  clear(out);
  out->status = 1;
  if (cli) {
    out->source = "--fds-bios";
    std::snprintf(out->path, sizeof out->path, "%s", sources->cli_path);
    std::snprintf(out->message, sizeof out->message, "Cannot read --fds-bios %s", sources->cli_path);
  } else {
    std::snprintf(out->message, sizeof out->message, "%sNo FDS BIOS selected",
                  config_gone ? "The selected file is gone. " : "");
  }
  return 1;
}

bool cyc_media_is_disk_image(const char* path) {
  if (!path || !*path) return false;
  // Identification reads whole images only, and never waits on a FIFO or device.
  std::vector<uint8_t> bytes;
  if (cyc_file_read(path, cyc_file_cap(CYC_FILE_IMAGE), &bytes, nullptr, 0) != CYC_FILE_OK || bytes.empty())
    return false;
  CycRomHeader header;
  if (bytes.size() >= 16 && std::memcmp(bytes.data(), "NES\x1A", 4) == 0 &&
      cyc_media_parse_ines_header(bytes.data(), bytes.size(), &header))
    return false;
  const size_t n = std::strlen(path);
  const bool qd = n >= 3 && (std::strcmp(path + n - 3, ".qd") == 0 || std::strcmp(path + n - 3, ".QD") == 0);
  CycDiskLayout layout;
  return cyc_media_probe_disk_image(bytes.data(), bytes.size(), qd ? 3 : 0, &layout);
}
