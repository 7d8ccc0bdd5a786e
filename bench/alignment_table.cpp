// Runs the public test ROMs at every CPU/picture-unit power-on alignment and
// prints one row per ROM: which alignments pass. Sub-cycle timing changes show
// up here as a row whose pattern moves.
//
//   cyc_alignment_table [--pal] [--acccoin] [--align N] [ROM...]
//
// ROMs are paths below the public test-ROM folder (default: every .nes there
// but AccuracyCoin and nestest). --pal runs alignments 0..4 on PAL; --acccoin
// runs AccuracyCoin instead and lists each failing test per alignment;
// --align N runs that alignment only.
// A cell is "ok", "F<code>" (blargg code), "FAIL" (screen verdict) or "--"
// (no verdict within the frame budget).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ppu/rom_runner.h"
#include "support/rom_runner.h"

namespace {

std::string testroms_dir() {
  const char* v = std::getenv("CYC_TESTROMS_DIR");
  return v && *v ? std::string(v) : std::string(CYC_TESTROMS_DIR);
}

// One run: the $6000 protocol when the ROM writes the signature, else the
// screen verdict; a reset request is served ten frames later.
std::string run_cell(const std::string& path, uint32_t align, uint32_t region) {
  if (!cyc_rom_boot(path, align, region, true)) return "load";
  int reset_at = -1;
  for (int f = 0; f < 3600; ++f) {
    cyc_exec_run_frame();
    if (reset_at == f) {
      cyc_exec_reset();
      reset_at = -1;
      continue;
    }
    if (cyc_blargg_signature()) {
      const uint8_t status = cyc_peek_byte(0x6000);
      if (status == 0x80) continue;
      if (status == 0x81) {
        if (reset_at < 0) reset_at = f + 10;
        continue;
      }
      return status == 0 ? std::string("ok") : std::string("F").append(std::to_string(status));
    }
    if (f % 8) continue;
    const std::string text = ppu_rom_screen_text();
    const bool passed = text.find("PASSED") != std::string::npos || text.find("Passed") != std::string::npos;
    const bool failed = text.find("FAIL") != std::string::npos || text.find("Fail") != std::string::npos;
    if (passed || failed) {
      cyc_exec_run_frame();
      const std::string last = ppu_rom_screen_text();
      return last.find("PASSED") != std::string::npos || last.find("Passed") != std::string::npos ? "ok" : "FAIL";
    }
  }
  return "--";
}

std::vector<std::string> all_roms(const std::string& root) {
  std::vector<std::string> roms;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().extension() != ".nes") continue;
    std::string rel = std::filesystem::relative(e.path(), root).string();
    if (rel.rfind("AccuracyCoin/", 0) == 0 || rel.rfind("other/", 0) == 0) continue;
    roms.push_back(rel);
  }
  std::sort(roms.begin(), roms.end());
  return roms;
}

}  // namespace

int main(int argc, char** argv) {
  bool pal = false, acccoin = false;
  int only = -1;
  std::vector<std::string> roms;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pal")) pal = true;
    else if (!std::strcmp(argv[i], "--acccoin")) acccoin = true;
    else if (!std::strcmp(argv[i], "--align") && i + 1 < argc) only = std::atoi(argv[++i]);
    else roms.push_back(argv[i]);
  }
  const std::string root = testroms_dir();
  if (!std::filesystem::is_directory(root)) {
    std::fprintf(stderr, "public test ROMs not found in %s (set CYC_TESTROMS_DIR)\n", root.c_str());
    return 2;
  }
  const uint32_t region = pal ? 1 : 0;
  const uint32_t alignments = pal ? 5 : 4;
  if (acccoin) {
    for (uint32_t a = 0; a < alignments; ++a) {
      if (only >= 0 && a != static_cast<uint32_t>(only)) continue;
      const CycAccCoinResult r = cyc_run_acccoin(root + "/AccuracyCoin/AccuracyCoin.nes", 12000, a, region);
      std::printf("AccuracyCoin %s alignment %u: %d/%d passed%s\n", pal ? "PAL" : "NTSC", a, r.passed, r.total,
                  r.finished ? "" : " (did not finish)");
      for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
      std::fflush(stdout);
    }
    return 0;
  }
  if (roms.empty()) roms = all_roms(root);
  std::printf("%-55s", pal ? "ROM (PAL)" : "ROM (NTSC)");
  for (uint32_t a = 0; a < alignments; ++a) std::printf(" %5u", a);
  std::printf("\n");
  for (const std::string& rom : roms) {
    std::printf("%-55s", rom.c_str());
    for (uint32_t a = 0; a < alignments; ++a) {
      const bool skip = only >= 0 && a != static_cast<uint32_t>(only);
      std::printf(" %5s", skip ? "" : run_cell(root + "/" + rom, a, region).c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
