// Builds disk images for the tests: the disk-info block, the file count and
// each file's header and data block, side after side, as a headerless image,
// an fwNES image (16-byte header) or a .qd image (65,536-byte sides that
// carry every block's CRC bytes).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "cart/fds.h"

struct DiskFile {
  uint8_t id = 0;
  uint16_t address = 0;
  uint8_t type = 0;  // 0 CPU memory, 1 pattern data, 2 nametables
  std::vector<uint8_t> data;
};

struct DiskSide {
  uint8_t boot_code = 0;  // files with an ID up to this one are loaded at boot
  std::vector<DiskFile> files;
};

enum class DiskFormat { headerless, fwnes, qd };

namespace disk_builder {

inline std::vector<uint8_t> info_block(uint8_t side_number, uint8_t boot_code) {
  std::vector<uint8_t> b(56, 0);
  b[0] = 0x01;
  std::memcpy(b.data() + 1, "*NINTENDO-HVC*", 14);
  std::memcpy(b.data() + 16, "TST ", 4);
  b[21] = side_number;
  b[25] = boot_code;
  return b;
}

inline std::vector<std::vector<uint8_t>> side_blocks(const DiskSide& side, uint8_t number) {
  std::vector<std::vector<uint8_t>> blocks;
  blocks.push_back(info_block(number, side.boot_code));
  blocks.push_back({0x02, static_cast<uint8_t>(side.files.size())});
  uint8_t n = 0;
  for (const DiskFile& f : side.files) {
    std::vector<uint8_t> h(16, 0);
    h[0] = 0x03;
    h[1] = n++;
    h[2] = f.id;
    std::memcpy(h.data() + 3, "FILE    ", 8);
    h[11] = static_cast<uint8_t>(f.address);
    h[12] = static_cast<uint8_t>(f.address >> 8);
    h[13] = static_cast<uint8_t>(f.data.size());
    h[14] = static_cast<uint8_t>(f.data.size() >> 8);
    h[15] = f.type;
    blocks.push_back(h);
    std::vector<uint8_t> d{0x04};
    d.insert(d.end(), f.data.begin(), f.data.end());
    blocks.push_back(d);
  }
  return blocks;
}

}  // namespace disk_builder

inline std::vector<uint8_t> build_disk(const std::vector<DiskSide>& sides, DiskFormat format = DiskFormat::fwnes) {
  const uint32_t side_size = format == DiskFormat::qd ? CYC_QD_SIDE_SIZE : CYC_FDS_SIDE_SIZE;
  std::vector<uint8_t> image;
  if (format == DiskFormat::fwnes) {
    image.assign(16, 0);
    std::memcpy(image.data(), "FDS\x1A", 4);
    image[4] = static_cast<uint8_t>(sides.size());
  }
  for (size_t s = 0; s < sides.size(); s++) {
    std::vector<uint8_t> side;
    for (const auto& block : disk_builder::side_blocks(sides[s], static_cast<uint8_t>(s))) {
      side.insert(side.end(), block.begin(), block.end());
      if (format == DiskFormat::qd) {
        const uint16_t crc = cyc_fds_block_crc(block.data(), block.size());
        side.push_back(static_cast<uint8_t>(crc));
        side.push_back(static_cast<uint8_t>(crc >> 8));
      }
    }
    side.resize(side_size, 0);
    image.insert(image.end(), side.begin(), side.end());
  }
  return image;
}

inline std::vector<uint8_t> read_binary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_binary(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder for one test, removed with everything in it afterwards.
using Scratch = CycScratchDir;

inline std::string fds_file(const char* name) { return std::string(CYC_BINARY_DIR) + "/testfds/" + name; }

// The boot disk: the boot file at $6000, a data byte at $6800, the game's
// reset vector at $DFFC, and a file with a higher ID that the BIOS skips.
inline std::vector<DiskSide> boot_disk(const std::vector<uint8_t>& boot) {
  DiskSide side;
  side.boot_code = 1;
  side.files.push_back({0, 0x6000, 0, boot});
  side.files.push_back({1, 0x6800, 0, {0x77}});
  side.files.push_back({0, 0xDFF6, 0, {0, 0, 0, 0, 0, 0, 0x00, 0x60, 0, 0}});
  side.files.push_back({5, 0x0400, 0, std::vector<uint8_t>(32, 0x99)});
  return {side};
}

// The two-sided disk: side A boots a program that asks the BIOS for side B by
// its disk ID; side B holds the file that program then loads ($5B at $6900).
inline std::vector<DiskSide> two_sided_disk(const std::vector<uint8_t>& boot) {
  DiskSide a;
  a.boot_code = 0;
  a.files.push_back({0, 0x6000, 0, boot});
  a.files.push_back({0, 0xDFF6, 0, {0, 0, 0, 0, 0, 0, 0x00, 0x60, 0, 0}});
  DiskSide b;
  b.files.push_back({0, 0x6900, 0, {0x5B}});
  return {a, b};
}
