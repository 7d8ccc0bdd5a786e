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

// Bytes of the zlib stream for raw bytes of rows: its header, a 5-byte
// head per stored block of at most 65,535 bytes, and the Adler-32 at the end.
size_t zlib_size(size_t raw_size) {
  const size_t blocks = raw_size == 0 ? 1 : (raw_size + 65534) / 65535;
  return 2 + raw_size + 5 * blocks + 4;
}

// A chunk's length and type at p; its data follows, then its CRC (put_crc).
uint8_t* chunk_head(uint8_t* p, const char* type, size_t n) {
  put_be32(p, static_cast<uint32_t>(n));
  std::memcpy(p + 4, type, 4);
  return p + 8;
}

// The CRC of the chunk whose head is at head, put after its n data bytes.
uint8_t* put_crc(uint8_t* head, size_t n) {
  put_be32(head + 8 + n, crc_update(0xFFFFFFFFu, head + 4, 4 + n) ^ 0xFFFFFFFFu);
  return head + 12 + n;
}

}  // namespace

size_t cyc_png_size(int width, int height) {
  if (width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24)) return 0;
  const size_t raw_size = (3 * static_cast<size_t>(width) + 1) * static_cast<size_t>(height);
  // Signature, IHDR, IDAT's head and CRC, IEND.
  return 8 + 25 + 12 + zlib_size(raw_size) + 12;
}

bool cyc_png_encode_to(const uint32_t* pixels, int width, int height, uint8_t* out, size_t size) {
  if (!pixels || !out || size == 0 || size != cyc_png_size(width, height)) return false;
  if (!g_crc_ready) crc_init();
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::memcpy(out, signature, 8);
  uint8_t* ihdr = out + 8;
  uint8_t* p = chunk_head(ihdr, "IHDR", 13);
  put_be32(p, static_cast<uint32_t>(width));
  put_be32(p + 4, static_cast<uint32_t>(height));
  p[8] = 8;
  p[9] = 2;
  p[10] = p[11] = p[12] = 0;
  uint8_t* idat = put_crc(ihdr, 13);
  const size_t row = 3 * static_cast<size_t>(width) + 1;
  const size_t raw_size = row * static_cast<size_t>(height);
  const size_t zn = zlib_size(raw_size);
  p = chunk_head(idat, "IDAT", zn);
  *p++ = 0x78;
  *p++ = 0x01;
  // The rows go straight into stored blocks: each row's bytes (filter 0,
  // then R, G, B) made in a row buffer, a block head put before every 65,535.
  std::vector<uint8_t> line;
  try {
    line.resize(row);
  } catch (...) {
    return false;
  }
  uint32_t s1 = 1, s2 = 0;
  size_t left = raw_size, in_block = 0;
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(width) * y;
    uint8_t* r = line.data();
    *r++ = 0;
    for (int x = 0; x < width; ++x) {
      *r++ = static_cast<uint8_t>(src[x] >> 16);
      *r++ = static_cast<uint8_t>(src[x] >> 8);
      *r++ = static_cast<uint8_t>(src[x]);
    }
    for (size_t done = 0; done < row;) {
      if (in_block == 0) {
        in_block = left < 65535 ? left : 65535;
        *p++ = left <= 65535 ? 1 : 0;
        *p++ = static_cast<uint8_t>(in_block);
        *p++ = static_cast<uint8_t>(in_block >> 8);
        *p++ = static_cast<uint8_t>(~in_block);
        *p++ = static_cast<uint8_t>(~in_block >> 8);
      }
      // At most 4,096 bytes between reductions: the sums stay within 32 bits.
      size_t n = row - done;
      if (n > in_block) n = in_block;
      if (n > 4096) n = 4096;
      std::memcpy(p, line.data() + done, n);
      for (size_t i = 0; i < n; ++i) {
        s1 += p[i];
        s2 += s1;
      }
      s1 %= 65521;
      s2 %= 65521;
      p += n;
      done += n;
      left -= n;
      in_block -= n;
    }
  }
  s1 %= 65521;
  s2 %= 65521;
  put_be32(p, (s2 << 16) | s1);
  uint8_t* iend = put_crc(idat, zn);
  chunk_head(iend, "IEND", 0);
  put_crc(iend, 0);
  return true;
}

bool cyc_png_encode(const uint32_t* pixels, int width, int height, std::vector<uint8_t>* out) {
  out->clear();
  const size_t size = cyc_png_size(width, height);
  if (!pixels || size == 0) return false;
  try {
    out->resize(size);
  } catch (...) {
    return false;
  }
  return cyc_png_encode_to(pixels, width, height, out->data(), size);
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
