// The disk BIOS the user supplies: choosing it among its sources, checking its
// size and CRC-32 (a sidecar TOML beside it may name other values), and
// telling disk images from cartridges for the start-up and the launcher.
#include <cctype>
#include <cerrno>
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
#include "runtime/files/exe_path.h"
#include "runtime/files/file_access.h"
#include "runtime/files/number_text.h"
#include "runtime/files/text_lines.h"

namespace {

std::string sidecar_path(const char* bios_path) {
  std::string p = bios_path ? bios_path : "";
  const size_t dot = p.rfind('.');
  const size_t slash = p.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
  return p + ".toml";
}

FILE* open_sidecar(const char* bios_path) {
  return cyc_file_fopen_read(sidecar_path(bios_path).c_str(), cyc_file_cap(CYC_FILE_CONFIG), nullptr, nullptr, 0);
}

// One line of the sidecar into v: "" when it is taken (or is none of the
// four keys'), else why it cannot be read as written. A key is followed by
// '=' and its value, bare or in double quotes, then blanks and at most a
// # comment: 0x and hex digits for crc32, hle_id_check and hle_id_pointer, a
// decimal number for size. Nothing is read as its leading digits or wrapped.
std::string sidecar_line(const std::string& line, CycFdsBiosSidecar* v) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t at = 0;
  while (at < line.size() && blank(line[at])) ++at;
  const size_t key_start = at;
  while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_')) ++at;
  const std::string key = line.substr(key_start, at - key_start);
  enum { kCrc, kSize, kCheck, kPointer } which;
  if (key == "crc32") which = kCrc;
  else if (key == "size") which = kSize;
  else if (key == "hle_id_check") which = kCheck;
  else if (key == "hle_id_pointer") which = kPointer;
  else return "";
  while (at < line.size() && blank(line[at])) ++at;
  if (at == line.size() || line[at] != '=') return key + ": no '=' after the key";
  ++at;
  while (at < line.size() && blank(line[at])) ++at;
  std::string value;
  bool quoted = false;
  if (at < line.size() && line[at] == '"') {
    const size_t close = line.find('"', at + 1);
    if (close == std::string::npos) return key + ": no closing quote";
    value = line.substr(at + 1, close - at - 1);
    quoted = true;
    at = close + 1;
  } else {
    const size_t value_start = at;
    while (at < line.size() && !blank(line[at]) && line[at] != '#') ++at;
    value = line.substr(value_start, at - value_start);
  }
  while (at < line.size() && blank(line[at])) ++at;
  if (at < line.size() && line[at] != '#') return key + ": text after the value: " + line.substr(at);
  const uint64_t limits[] = {UINT32_MAX, UINT32_MAX, 0xFFFF, 0xFF};
  uint64_t number = 0;
  if (which == kSize) {
    int64_t size = 0;
    char why[160];
    if (quoted) return std::string("size: \"") + value + "\" is in quotes; the size is a bare decimal number";
    if (!cyc_number_read("size", value, 0, UINT32_MAX, &size, why, sizeof why)) return why;
    number = static_cast<uint64_t>(size);
  } else {
    const CycNumberVerdict verdict =
        value.compare(0, 2, "0x") == 0 ? cyc_number_parse_hex(std::string_view(value).substr(2), limits[which], &number)
                                       : CYC_NUMBER_NOT_DECIMAL;
    char range[32];
    std::snprintf(range, sizeof range, "0x0..0x%llX", static_cast<unsigned long long>(limits[which]));
    if (verdict == CYC_NUMBER_NOT_DECIMAL)
      return key + ": \"" + value + "\" is not 0x and hexadecimal digits (" + range + ")";
    if (verdict != CYC_NUMBER_OK) return key + ": " + value + " is out of range (" + range + ")";
  }
  switch (which) {
    case kCrc:
      v->crc32 = static_cast<uint32_t>(number);
      break;
    case kSize:
      v->size = static_cast<uint32_t>(number);
      v->has_size = true;
      break;
    case kCheck:
      v->id_check = static_cast<uint16_t>(number);
      break;
    case kPointer:
      v->id_pointer = static_cast<uint8_t>(number);
      break;
  }
  return "";
}

void clear(CycFdsBiosCheck* out) {
  std::free(out->bytes);
  *out = CycFdsBiosCheck{};
}

}  // namespace

void cyc_fds_bios_add_inputs(const char* bios_path) {
  if (!bios_path || !*bios_path) return;
  cyc_fileset_add_input(bios_path, "BIOS");
  cyc_fileset_add_input(sidecar_path(bios_path).c_str(), "BIOS sidecar");
}

bool cyc_fds_bios_sidecar(const char* bios_path, CycFdsBiosSidecar* out, std::string* why) {
  *out = CycFdsBiosSidecar{};
  if (why) why->clear();
  const std::string path = sidecar_path(bios_path);
  // A sidecar past what the system takes cannot exist: there is none, and the
  // BIOS is judged by its own size and CRC (the caller says why, where it matters).
  if (const std::string overlong = cyc_path_overlong("its path", path.size()); !overlong.empty()) {
    out->unnamed = path + ": " + overlong;
    return true;
  }
  FILE* f = open_sidecar(bios_path);
  if (!f) return true;
  CycFdsBiosSidecar v{};
  std::string line;
  long number = 0;
  std::string problem;
  for (CycLineVerdict verdict; problem.empty() && (verdict = cyc_text_line_read(f, 255, &line)) != CYC_LINE_END;) {
    ++number;
    if (verdict != CYC_LINE_OK) {
      problem = cyc_text_line_problem(verdict, 255);
      break;
    }
    problem = sidecar_line(line, &v);
  }
  std::fclose(f);
  if (!problem.empty()) {
    if (why) *why = path + ":" + std::to_string(number) + ": " + problem;
    return false;
  }
  *out = v;
  return true;
}

bool cyc_fds_bios_read_anchor(const char* bios_path, uint16_t* anchor, uint8_t* pointer, std::string* why) {
  CycFdsBiosSidecar v;
  const bool ok = cyc_fds_bios_sidecar(bios_path, &v, why);
  *anchor = v.id_check;
  *pointer = v.id_pointer;
  return ok;
}

int cyc_fds_bios_check_file(const char* path, uint32_t expected_crc32, bool keep_bytes, CycFdsBiosCheck* out) {
  *out = CycFdsBiosCheck{};
  if (path) out->path = path;
  out->expected_size = CYC_FDS_BIOS_SIZE;
  out->expected_crc32 = expected_crc32;
  // Any size: a file too large to be the BIOS is reported with its size.
  uint64_t file_size = 0;
  const int fd =
      path && *path ? cyc_file_open_read(path, UINT64_MAX, nullptr, &file_size, out->reason, sizeof out->reason) : -1;
  FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!f && fd >= 0) {
    std::snprintf(out->reason, sizeof out->reason, "%s", std::strerror(errno));
    close(fd);
  }
  if (!f) {
    out->status = 1;
    out->message = std::string("Cannot read ") + (path && *path ? path : "(no file)");
    return 1;
  }
  if (!expected_crc32) {
    CycFdsBiosSidecar sidecar;
    if (!cyc_fds_bios_sidecar(path, &sidecar, &out->message)) {
      std::fclose(f);
      out->status = 3;
      return 3;
    }
    out->expected_crc32 = sidecar.crc32;
    if (sidecar.has_size) out->expected_size = sidecar.size;
    out->sidecar_unnamed = sidecar.unnamed;
  }
  if (file_size > cyc_file_cap(CYC_FILE_BIOS)) {
    // Far too large to be the BIOS: refused by its size, never read.
    std::fclose(f);
    out->size = file_size;
    out->status = 2;
    char text[160];
    std::snprintf(text, sizeof text, "Not the FDS BIOS: %llu bytes (expected %u bytes, CRC %08X)",
                  static_cast<unsigned long long>(file_size), out->expected_size, out->expected_crc32);
    out->message = text;
    return 2;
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
    char text[64];
    std::snprintf(text, sizeof text, "FDS BIOS OK (CRC %08X)", crc);
    out->message = text;
    if (keep_bytes) out->bytes = kept;
    else std::free(kept);
    return 0;
  }
  std::free(kept);
  out->status = 2;
  char text[160];
  std::snprintf(text, sizeof text, "Not the FDS BIOS: %zu bytes, CRC %08X (expected %u bytes, CRC %08X)",
                static_cast<size_t>(size), crc, out->expected_size, out->expected_crc32);
  out->message = text;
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
      candidates.push_back({sources->config_path, "[FDS] Bios in config.ini", true});
    if (sources->toml_path && *sources->toml_path)
      candidates.push_back({sources->toml_path, "game.toml [fds] bios", false});
  }
  bool config_gone = false;
  char reason[sizeof out->reason] = "";  // why --fds-bios or the selected file cannot be read
  for (const Candidate& c : candidates) {
    const int status = cyc_fds_bios_check_file(c.path, sources->expected_crc32, keep_bytes, out);
    if (status == 1) {
      if (c.config) config_gone = true;
      if (c.config || cli) std::snprintf(reason, sizeof reason, "%s", out->reason);
      continue;
    }
    out->source = c.label;
    if (status != 0) return status;
    if (!c.config)
    {
      char text[160];
      std::snprintf(text, sizeof text, "%sFDS BIOS OK (CRC %08X), from %s",
                    config_gone ? "The selected file is gone; " : "", out->crc32, c.label);
      out->message = text;
    }
    return 0;
  }
  clear(out);
  out->status = 1;
  std::snprintf(out->reason, sizeof out->reason, "%s", reason);
  if (cli) {
    out->source = "--fds-bios";
    out->path = sources->cli_path;
    out->message = std::string("Cannot read --fds-bios ") + sources->cli_path;
  } else {
    // The selected file that cannot be read, with the reason.
    if (config_gone) out->path = sources->config_path;
    out->message = std::string(config_gone ? "The selected file is gone. " : "") + "No FDS BIOS selected";
  }
  return 1;
}

bool cyc_media_is_disk_image(const char* path) {
  if (!path || !*path) return false;
  // Never waits on a FIFO or device. A disk image is known by its first
  // bytes and its size: only a .qd name (raw sides, whatever they hold)
  // needs a whole iNES image read, to see whether it loads as a cartridge.
  // Reading every game file whole (the launcher asks three times) cost
  // seconds for a large one.
  CycFileStatus status = CYC_FILE_REFUSED;
  uint64_t size = 0;
  const int fd = cyc_file_open_read(path, cyc_file_cap(CYC_FILE_IMAGE), &status, &size, nullptr, 0);
  if (fd < 0) return false;
  uint8_t head[64] = {};
  size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got == 0 || size == 0) return false;
  const size_t n = std::strlen(path);
  const bool qd = n >= 3 && (std::strcmp(path + n - 3, ".qd") == 0 || std::strcmp(path + n - 3, ".QD") == 0);
  CycDiskLayout layout;
  if (got >= 16 && std::memcmp(head, "NES\x1A", 4) == 0) {
    // Only a forced .qd probe takes an image with this mark.
    if (!qd) return false;
    std::vector<uint8_t> bytes;
    if (cyc_file_read(path, cyc_file_cap(CYC_FILE_IMAGE), &bytes, nullptr, 0) != CYC_FILE_OK || bytes.empty())
      return false;
    CycRomHeader header;
    if (cyc_media_parse_ines_header(bytes.data(), bytes.size(), &header)) return false;
    return cyc_media_probe_disk_image(bytes.data(), bytes.size(), 3, &layout);
  }
  // The probe looks at the first 59 bytes and the size only.
  return cyc_media_probe_disk_image(head, got < sizeof head ? got : size, qd ? 3 : 0, &layout);
}
