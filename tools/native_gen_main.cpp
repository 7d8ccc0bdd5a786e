// cyc_native_gen: reads a cartridge image and the program's game.toml and
// writes the generated native units, the dispatch tables, the program
// descriptor and a summary into an output folder of the build tree.
//
// Usage: cyc_native_gen --rom IMAGE --config game.toml --out DIR
//                       [--seed-file FILE]... [--rom-name NAME]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "cart/cart.h"
#include "cart/ines_loader.h"
#include "core/digest.h"
#include "native/program.h"
#include "runtime/files/file_access.h"
#include "runtime/files/file_digest.h"
#include "tools/native_gen.h"

namespace fs = std::filesystem;

namespace {

std::string sha256_hex(const uint8_t* data, size_t size) {
  char hex[65];
  cyc_digest_sha256_hex(data, size, hex);
  return hex;
}

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Writes only when the content changed, so an unchanged unit is not rebuilt.
void write_if_changed(const fs::path& p, const std::string& text) {
  {
    std::ifstream f(p, std::ios::binary);
    if (f) {
      std::stringstream ss;
      ss << f.rdbuf();
      if (ss.str() == text) return;
    }
  }
  char reason[160] = "";
  if (!cyc_file_write_atomic(p.c_str(), text.data(), text.size(), reason, sizeof reason))
    throw std::runtime_error("cannot write " + p.string() + ": " + reason);
}

std::string c_string(const std::string& s) {
  std::string r = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') r += '\\';
    if (uint8_t(ch) < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\%03o", uint8_t(ch));
      r += b;
      continue;
    }
    r += ch;
  }
  return r + "\"";
}

struct HookSite {
  std::string name;
  uint16_t address;
  uint8_t check_length;
  uint32_t crc32;
};

struct Args {
  fs::path rom_path, config_path, out_dir;
  std::vector<fs::path> seed_files;
  std::string rom_name;
};

// 0 when the arguments are complete, else the exit code (the message printed).
int parse_args(int argc, char** argv, Args* args) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    try {
      if (a == "--rom") args->rom_path = value();
      else if (a == "--config") args->config_path = value();
      else if (a == "--out") args->out_dir = value();
      else if (a == "--seed-file") args->seed_files.push_back(value());
      else if (a == "--rom-name") args->rom_name = value();
      else {
        std::fprintf(stderr, "cyc_native_gen: unknown argument %s\n", a.c_str());
        return 2;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cyc_native_gen: %s\n", e.what());
      return 2;
    }
  }
  if (args->rom_path.empty() || args->config_path.empty() || args->out_dir.empty()) {
    std::fprintf(stderr, "usage: cyc_native_gen --rom IMAGE --config game.toml --out DIR [--seed-file FILE]... [--rom-name NAME]\n");
    return 2;
  }
  return 0;
}

toml::table parse_config(const fs::path& config_path) {
  try {
    return toml::parse_file(config_path.string());
  } catch (const toml::parse_error& e) {
    std::ostringstream m;
    m << config_path.string() << ": " << e.description() << " (line " << e.source().begin.line << ")";
    throw std::runtime_error(m.str());
  }
}

// The fixed pages and the (bank, page) pairs to compile, from game.toml.
void read_layout(const toml::table& cfg, CycGenInput* in) {
  const int64_t banks = int64_t(in->prg.size() / 4096);
  if (auto* fixed = cfg["fixed_pages"].as_array()) {
    for (auto& e : *fixed) {
      auto* t = e.as_table();
      if (!t) throw std::runtime_error("fixed_pages entries are { page = P, bank = B }");
      const int64_t page = (*t)["page"].value_or<int64_t>(-1);
      int64_t bank = (*t)["bank"].value_or<int64_t>(INT64_MIN);
      if (bank < 0 && bank != INT64_MIN) bank += banks;  // counted from the end of the ROM
      if (page < 0 || page > 7 || bank < 0 || bank >= banks) throw std::runtime_error("bad fixed_pages entry");
      in->fixed[uint32_t(page)] = uint32_t(bank);
    }
  }
  auto* pairs = cfg["compile"].as_array();
  if (!pairs) throw std::runtime_error("game.toml lists no (bank, page) pairs under compile");
  for (auto& e : *pairs) {
    auto* pr = e.as_array();
    if (!pr || pr->size() != 2) throw std::runtime_error("compile entries are [bank, page]");
    const int64_t b = (*pr)[0].value_or<int64_t>(-1), p = (*pr)[1].value_or<int64_t>(-1);
    if (b < 0 || p < 0 || p > 7) throw std::runtime_error("bad compile entry");
    in->pairs.push_back({uint32_t(b), uint32_t(p)});
  }
}

// Seed lines of every seed file; a missing file is only a warning. Returns the count.
uint64_t read_seeds(const std::vector<fs::path>& seed_files, CycGenInput* in) {
  uint64_t seed_lines = 0;
  for (const fs::path& sf : seed_files) {
    std::ifstream f(sf);
    if (!f) {
      std::fprintf(stderr, "cyc_native_gen: warning: seed file %s not found; using the vectors only\n", sf.string().c_str());
      continue;
    }
    std::string line;
    while (std::getline(f, line)) {
      uint32_t bank;
      uint16_t addr;
      if (cyc_gen_parse_seed_line(line, &bank, &addr)) {
        in->seeds.push_back({bank, addr});
        seed_lines++;
      }
    }
  }
  return seed_lines;
}

std::vector<HookSite> read_hooks(const toml::table& cfg) {
  std::vector<HookSite> hooks;
  if (auto* hs = cfg["mod_function_hook"].as_array()) {
    for (auto& e : *hs) {
      auto* t = e.as_table();
      if (!t) throw std::runtime_error("mod_function_hook entries are tables");
      HookSite h;
      h.name = (*t)["name"].value_or(std::string());
      h.address = uint16_t((*t)["address"].value_or<int64_t>(0));
      h.check_length = uint8_t((*t)["check_length"].value_or<int64_t>(0));
      h.crc32 = uint32_t((*t)["crc32"].value_or<int64_t>(0));
      hooks.push_back(h);
    }
  }
  return hooks;
}

// What the program descriptor says of the ROM and the program.
struct Identity {
  uint32_t prg_hash, cart_hash;
  std::string sha, body_sha, rom_name, name, title;
  int64_t console, bios;
};

Identity identify(const Args& args, const toml::table& cfg, const CycRomHeader& hdr, const std::vector<uint8_t>& image,
                  const CycGenInput& in) {
  Identity id;
  CycMetaFields mf{hdr.prg_rom_size, hdr.chr_rom_size, hdr.prg_ram_size, hdr.prg_nvram_size, hdr.chr_ram_size,
                   hdr.chr_nvram_size, hdr.mapper, hdr.submapper, hdr.four_screen, hdr.vertical, hdr.battery,
                   hdr.trainer, hdr.console_type};
  id.prg_hash = cyc_fnv1a32(in.prg.data(), in.prg.size());
  id.cart_hash = cyc_program_cart_hash(mf, hdr.nes2, hdr.timing);
  id.sha = sha256_hex(image.data(), image.size());
  // The launcher identifies a game file by the digest of its body, so that is
  // the digest it expects.
  const size_t body = cyc_image_body_offset(image.data(), image.size());
  id.body_sha = sha256_hex(image.data() + body, image.size() - body);
  id.rom_name = args.rom_name.empty() ? cfg["rom_name"].value_or(args.rom_path.filename().string()) : args.rom_name;
  id.name = cfg["name"].value_or(std::string("program"));
  id.title = cfg["title"].value_or(id.name);
  id.console = cfg["default_console"].value_or<int64_t>(0);
  id.bios = cfg["fds_bios_crc"].value_or<int64_t>(0);
  if (id.console < 0 || id.console > 2) throw std::runtime_error("default_console must be 0, 1 or 2");
  return id;
}

std::string descriptor_source(const fs::path& rom_path, const Identity& id, const std::vector<HookSite>& hooks,
                              const CycGenOutput& out) {
  std::string d = "// Generated by cyc_native_gen from " + rom_path.filename().string() + "; do not edit.\n";
  d += "#include \"native/program.h\"\n\n";
  if (!hooks.empty()) {
    d += "static const CycHookSiteDecl hook_sites[] = {\n";
    for (const HookSite& h : hooks) {
      char b[128];
      std::snprintf(b, sizeof b, ", 0x%04X, %u, 0x%08Xu},\n", h.address, h.check_length, h.crc32);
      d += "  {" + c_string(h.name) + b;
    }
    d += "};\n\n";
  }
  char nums[512];
  std::snprintf(nums, sizeof nums,
                "    .hook_site_count = %zu,\n    .hook_sites = %s,\n    .ram_view_count = 0,\n    .ram_views = nullptr,\n"
                "    .prg_hash = 0x%08Xu,\n    .default_console = %d,\n    .fds_bios_crc = 0x%08Xu,\n    .cart_hash = 0x%08Xu,\n",
                hooks.size(), hooks.empty() ? "nullptr" : "hook_sites", id.prg_hash, int(id.console), uint32_t(id.bios),
                id.cart_hash);
  d += "const CycProgramDescriptor cyc_program_descriptor = {\n";
  d += "    .program_name = " + c_string(id.name) + ",\n";
  d += "    .display_title = " + c_string(id.title) + ",\n";
  d += "    .rom_name = " + c_string(id.rom_name) + ",\n";
  d += nums;
  d += "    .rom_sha256 = " + c_string(id.body_sha) + ",\n";
  d += "    .default_game_path = nullptr,\n    .default_fds_bios_path = nullptr,\n    .default_fds_hle = nullptr,\n";
  d += "    .bank_count = " + std::to_string(out.bank_count) + ",\n};\n";
  return d;
}

struct UnitTotals {
  int exit_tests = 0, high_stores = 0, rti = 0;
};

UnitTotals unit_totals(const CycGenOutput& out) {
  UnitTotals t;
  for (const CycGenUnit& u : out.units) {
    t.exit_tests += u.exit_tests;
    t.high_stores += u.constant_high_stores;
    t.rti += u.rti_count;
  }
  return t;
}

std::string summary_text(const fs::path& rom_path, const Identity& id, uint64_t seed_lines, const CycGenOutput& out) {
  const UnitTotals t = unit_totals(out);
  std::ostringstream sum;
  sum << "program " << id.name << " from " << rom_path.filename().string() << "\n";
  char hx[96];
  std::snprintf(hx, sizeof hx, "prg_hash=%08X cart_hash=%08X\n", id.prg_hash, id.cart_hash);
  sum << hx << "sha256=" << id.sha << "\n";
  sum << "seeds=" << seed_lines << " (plus the vectors)\n";
  sum << "units=" << out.units.size() << "\n";
  sum << "windows=" << out.window_count() << "\n";
  sum << "starts=" << out.start_count() << "\n";
  sum << "baked_bytes=" << out.baked_count() << "\n";
  sum << "span_records=" << out.spans.size() << "\n";
  sum << "opcodes_used=" << out.opcodes_used.size() << "\n";
  sum << "constant_stores_8000_up=" << t.high_stores << "\n";
  sum << "runtime_exit_tests=" << t.exit_tests << "\n";
  sum << "rti=" << t.rti << "\n";
  for (const CycGenUnit& u : out.units) {
    int per[4] = {0, 0, 0, 0};
    for (auto& [off, st] : u.starts) per[off >> 10]++;
    char b[128];
    std::snprintf(b, sizeof b, "unit bank=%u page=%u entries=%d %d %d %d total=%zu\n", u.bank, u.page, per[0], per[1],
                  per[2], per[3], u.starts.size());
    sum << b;
  }
  return sum.str();
}

// Counts the game's own build expects; a difference means other seeds, so only a warning.
void warn_on_unexpected_counts(const toml::table& cfg, const CycGenOutput& out) {
  auto* exp = cfg["expected"].as_table();
  if (!exp) return;
  const UnitTotals t = unit_totals(out);
  const std::pair<const char*, uint64_t> got[] = {
      {"units", out.units.size()}, {"windows", uint64_t(out.window_count())}, {"starts", out.start_count()},
      {"baked_bytes", out.baked_count()}, {"span_records", out.spans.size()}, {"runtime_exit_tests", uint64_t(t.exit_tests)},
      {"constant_stores_8000_up", uint64_t(t.high_stores)}};
  for (auto& [key, v] : got)
    if (auto want = (*exp)[key].value<int64_t>(); want && uint64_t(*want) != v)
      std::fprintf(stderr, "cyc_native_gen: warning: %s = %llu, the reference build has %lld (other seeds?)\n", key,
                   (unsigned long long)v, (long long)*want);
}

// Reads, translates and writes; the exit code.
int generate(Args args) {
  const std::vector<uint8_t> image = read_file(args.rom_path);
  CycRomHeader hdr{};
  if (!cyc_media_parse_ines_header(image.data(), image.size(), &hdr))
    throw std::runtime_error(args.rom_path.string() + " is not a usable iNES / NES 2.0 image");
  if (uint64_t(hdr.prg_offset) + hdr.prg_rom_size > image.size())
    throw std::runtime_error(args.rom_path.string() + " is shorter than its header says");

  const toml::table cfg = parse_config(args.config_path);
  if (cfg.contains("ram_view")) throw std::runtime_error("compiled RAM views are not supported by this generator");

  CycGenInput in;
  in.prg.assign(image.begin() + hdr.prg_offset, image.begin() + hdr.prg_offset + hdr.prg_rom_size);
  read_layout(cfg, &in);
  if (auto seed = cfg["cycle_seed_file"].value<std::string>(); seed && args.seed_files.empty())
    args.seed_files.push_back(args.config_path.parent_path() / *seed);
  const uint64_t seed_lines = read_seeds(args.seed_files, &in);
  const std::vector<HookSite> hooks = read_hooks(cfg);

  CycGenOutput out = cyc_gen_translate(in);
  const std::vector<std::string> bad = cyc_gen_check_invariants(in, out);
  for (const std::string& b : bad) std::fprintf(stderr, "cyc_native_gen: invariant violated: %s\n", b.c_str());
  if (!bad.empty()) return 1;
  for (const std::string& w : out.warnings) std::fprintf(stderr, "cyc_native_gen: warning: %s\n", w.c_str());

  fs::create_directories(args.out_dir);
  // One file per listed pair, so the build knows the file names from game.toml
  // alone; a pair without instruction starts gets an empty unit.
  for (const CycGenPair& pr : in.pairs) {
    std::string text = "// Generated by cyc_native_gen: no instruction starts in this bank and page.\n";
    for (const CycGenUnit& u : out.units)
      if (u.bank == pr.bank && u.page == pr.page) text = u.source;
    write_if_changed(args.out_dir / cyc_gen_unit_file(pr.bank, pr.page), text);
  }
  write_if_changed(args.out_dir / "native_tables.cpp", cyc_gen_tables_source(out));

  const Identity id = identify(args, cfg, hdr, image, in);
  write_if_changed(args.out_dir / "native_descriptor.cpp", descriptor_source(args.rom_path, id, hooks, out));
  write_if_changed(args.out_dir / "summary.txt", summary_text(args.rom_path, id, seed_lines, out));
  warn_on_unexpected_counts(cfg, out);
  std::printf("cyc_native_gen: %zu units, %d windows, %llu starts, %llu baked bytes, %zu span records\n",
              out.units.size(), out.window_count(), (unsigned long long)out.start_count(),
              (unsigned long long)out.baked_count(), out.spans.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (int code = parse_args(argc, argv, &args)) return code;
  try {
    return generate(std::move(args));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cyc_native_gen: %s\n", e.what());
    return 2;
  }
}
