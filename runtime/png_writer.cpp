// PNG writer: raw rows with filter 0, wrapped in a zlib stream of stored
// blocks (at most 65,535 bytes each) and written as IHDR, IDAT, IEND.
#include "runtime/png_writer.h"

#include <cstdio>
#include <cstring>

#include "runtime/files/file_access.h"

namespace {

uint32_t g_crc_table[256];  // derived on first use, never changes
bool g_crc_ready = false;

void crc_init() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    g_crc_table[n] = c;
  }
  g_crc_ready = true;
}

uint32_t crc_update(uint32_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) crc = g_crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void append(std::vector<uint8_t>* out, const uint8_t* p, size_t n) { out->insert(out->end(), p, p + n); }

void write_chunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t n) {
  uint8_t head[8];
  put_be32(head, static_cast<uint32_t>(n));
  std::memcpy(head + 4, type, 4);
  append(out, head, 8);
  if (n) append(out, data, n);
  uint32_t crc = crc_update(0xFFFFFFFFu, head + 4, 4);
  crc = crc_update(crc, data, n) ^ 0xFFFFFFFFu;
  uint8_t tail[4];
  put_be32(tail, crc);
  append(out, tail, 4);
}

}  // namespace

bool cyc_png_encode(const uint32_t* pixels, int width, int height, std::vector<uint8_t>* out) {
  out->clear();
  if (!pixels || width <= 0 || height <= 0) return false;
  if (!g_crc_ready) crc_init();
  const size_t row = 3 * static_cast<size_t>(width) + 1;
  const size_t raw_size = row * static_cast<size_t>(height);
  const size_t blocks = raw_size == 0 ? 1 : (raw_size + 65534) / 65535;
  std::vector<uint8_t> raw, z;
  try {
    raw.resize(raw_size);
    z.resize(raw_size + 5 * blocks + 6);
    out->reserve(z.size() + 57);
  } catch (...) {
    return false;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* r = raw.data() + row * y;
    *r++ = 0;
    const uint32_t* src = pixels + static_cast<size_t>(width) * y;
    for (int x = 0; x < width; ++x) {
      *r++ = static_cast<uint8_t>(src[x] >> 16);
      *r++ = static_cast<uint8_t>(src[x] >> 8);
      *r++ = static_cast<uint8_t>(src[x]);
    }
  }
  size_t zn = 0;
  z[zn++] = 0x78;
  z[zn++] = 0x01;
  uint32_t s1 = 1, s2 = 0;
  for (size_t off = 0; off < raw_size; off += 65535) {
    const size_t len = raw_size - off < 65535 ? raw_size - off : 65535;
    z[zn++] = off + len >= raw_size ? 1 : 0;
    z[zn++] = static_cast<uint8_t>(len);
    z[zn++] = static_cast<uint8_t>(len >> 8);
    z[zn++] = static_cast<uint8_t>(~len);
    z[zn++] = static_cast<uint8_t>(~len >> 8);
    std::memcpy(z.data() + zn, raw.data() + off, len);
    zn += len;
    for (size_t i = 0; i < len; ++i) {
      s1 = (s1 + raw[off + i]) % 65521;
      s2 = (s2 + s1) % 65521;
    }
  }
  put_be32(z.data() + zn, (s2 << 16) | s1);
  zn += 4;

  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  append(out, signature, 8);
  uint8_t ihdr[13];
  put_be32(ihdr, static_cast<uint32_t>(width));
  put_be32(ihdr + 4, static_cast<uint32_t>(height));
  ihdr[8] = 8;
  ihdr[9] = 2;
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  write_chunk(out, "IHDR", ihdr, 13);
  write_chunk(out, "IDAT", z.data(), zn);
  write_chunk(out, "IEND", nullptr, 0);
  return true;
}

bool cyc_png_write(const char* path, const uint32_t* pixels, int width, int height, char* reason,
                   size_t reason_size) {
  std::vector<uint8_t> png;
  if (!cyc_png_encode(pixels, width, height, &png)) {
    if (reason && reason_size) std::snprintf(reason, reason_size, "cannot encode the picture");
    return false;
  }
  // A full disk or a closed reader must not pass as a written picture.
  return cyc_file_write_output(path, png.data(), png.size(), reason, reason_size);
}
