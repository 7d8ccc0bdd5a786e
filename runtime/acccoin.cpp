// AccuracyCoin facts used here: RAM $EC > 9 while the menu is up, $35 = 1 while
// all tests run, $14 the menu page, $16 the cursor row ($FF none). A result
// byte: 0 not run, 3 running, odd pass, even with bit 1 failure, $FF skipped.
// The page table at $8100 lists per page a title, its entries and $FF.
#include "runtime/acccoin.h"

namespace {

uint8_t prg_byte(const uint8_t* prg, uint32_t size, uint32_t address) {
  if (!prg || size == 0) return 0xFF;
  return prg[(address - 0x8000u) & (size - 1)];
}

uint16_t prg_word(const uint8_t* prg, uint32_t size, uint32_t address) {
  return static_cast<uint16_t>(prg_byte(prg, size, address) | prg_byte(prg, size, address + 1) << 8);
}

// Reads a $FF-terminated name at *address into out (at most 95 characters kept,
// bytes outside 32..126 as '?'); *address ends after the $FF. True when the
// name is text: not empty, every byte 32..126, as every name of the real
// tables is.
bool read_name(const uint8_t* prg, uint32_t size, uint32_t* address, char* out) {
  int n = 0;
  bool text = true;
  // A table without its $FF would walk forever; the CPU space bounds the walk.
  int guard = 0;
  for (; guard < 0x10000; ++guard) {
    const uint8_t b = prg_byte(prg, size, (*address)++ & 0xFFFF);
    if (b == 0xFF) break;
    const bool printable = b >= 32 && b <= 126;
    text = text && printable;
    if (n < 95) out[n++] = printable ? static_cast<char>(b) : '?';
  }
  out[n] = 0;
  return text && guard > 0;
}

// The page table's walks stop here: the real table holds a few hundred entries,
// and a program without the table must not keep the report walking forever.
constexpr int kMaxTableEntries = 4096;

int page_count(const uint8_t* prg, uint32_t size) {
  const uint16_t first = prg_word(prg, size, 0x8100);
  return first < 0x8102 ? 0 : (first - 0x8100) / 2;
}

uint32_t xorshift(uint32_t* x) {
  *x ^= *x << 13;
  *x ^= *x >> 17;
  *x ^= *x << 5;
  return *x;
}

}  // namespace

void acccoin_driver_init(CycAccCoinDriver* d) { *d = CycAccCoinDriver{}; }

uint8_t acccoin_driver_step(CycAccCoinDriver* d, const uint8_t* ram) {
  ++d->frames;
  auto go = [d](int32_t phase) {
    d->phase = phase;
    d->frames = 0;
  };
  const uint8_t menu = ram[0xEC], running = ram[0x35];
  if (d->phase < 5 && ++d->total > kAccCoinGiveUpFrames) {
    d->done = d->timed_out = 1;
    go(5);
    return 0;
  }
  switch (d->phase) {
    case 0:
      if (menu > 9 && d->frames > 30) go(1);
      else if (menu <= 9 && d->frames > kAccCoinMenuFrames) {
        d->done = d->timed_out = 1;
        go(5);
      }
      return 0;
    case 1:
      if (d->frames > 3) go(2);
      return 0x10;
    case 2:
      if (running == 1) go(3);
      else if (d->frames > 120) go(1);
      return 0;
    case 3:
      if (running == 0 && menu > 9) {
        if (++d->settle >= 60) {
          go(4);
          return 0;
        }
      } else {
        d->settle = 0;
      }
      if (d->frames > 72000) {
        d->timed_out = 1;
        go(4);
      }
      return 0;
    case 4:
      if (d->frames > 120) {
        d->done = 1;
        go(5);
      }
      return 0;
    default:
      return 0;
  }
}

uint16_t acccoin_find_result_address(const uint8_t* prg, uint32_t prg_size, int32_t page, int32_t index) {
  if (page < 0 || index < 0) return 0;
  uint32_t a = prg_word(prg, prg_size, 0x8100 + 2u * static_cast<uint32_t>(page));
  char name[96];
  read_name(prg, prg_size, &a, name);
  for (int32_t i = 0; i < kMaxTableEntries; ++i) {
    if (prg_byte(prg, prg_size, a & 0xFFFF) == 0xFF) return 0;
    read_name(prg, prg_size, &a, name);
    const uint16_t result = prg_word(prg, prg_size, a & 0xFFFF);
    a += 4;
    if (i == index) return result;
  }
  return 0;
}

void spam_driver_init(CycSpamDriver* d, const uint8_t* prg, uint32_t prg_size, int32_t page, int32_t row,
                      uint32_t seed, bool dpad) {
  *d = CycSpamDriver{};
  d->page = page;
  d->row = row;
  d->random = seed ? seed : 1;
  d->dpad = dpad ? 1 : 0;
  d->address[0] = acccoin_find_result_address(prg, prg_size, page, row);
  d->address[1] = acccoin_find_result_address(prg, prg_size, page, row + 1);
}

uint8_t spam_driver_step(CycSpamDriver* d, const uint8_t* ram, FILE* out) {
  ++d->frames;
  ++d->frames_in_phase;
  auto go = [d](int32_t phase) {
    d->phase = phase;
    d->frames_in_phase = 0;
  };
  switch (d->phase) {
    case 0:
      if (ram[0xEC] > 9 && d->frames_in_phase > 30) go(1);
      return 0;
    case 1:
      if (ram[0x14] == static_cast<uint8_t>(d->page)) {
        go(2);
        return 0;
      }
      return xorshift(&d->random) & 1;
    case 2:
      if (ram[0x16] != 0xFF) {
        go(3);
        return 0;
      }
      return (xorshift(&d->random) & 1) << 2;
    case 3:
      if (ram[0x16] >= static_cast<uint8_t>(d->row)) {
        go(4);
        if (out)
          std::fprintf(out, "spam: page %d row %d, results $%03X and $%03X\n", d->page + 1, d->row, d->address[0],
                       d->address[1]);
        return 0;
      }
      return (xorshift(&d->random) & 1) << 2;
    default: {
      for (int k = 0; k < 2; ++k) {
        const uint16_t address = d->address[k] & 0x7FF;
        const uint8_t v = ram[address];
        const uint8_t previous = d->last[k];
        d->last[k] = v;
        if (v != 0 && v != 3 && previous == 3) {
          ++d->results;
          if (v & 1) ++d->passes;
          else if (out)
            std::fprintf(out, "frame %ld: row %d FAIL error %u ($%03X=%02X) after %d results\n",
                         static_cast<long>(d->frames), d->row + k, (v >> 2) & 63u, address, v, d->results);
        }
      }
      uint8_t pad = static_cast<uint8_t>((xorshift(&d->random) & 1) << 7);
      if (d->dpad && (xorshift(&d->random) & 1)) pad |= ram[0x16] != static_cast<uint8_t>(d->row) ? 8 : 4;
      return pad;
    }
  }
}

namespace {

// One page table walk: page(number, title) for each page and entry(name,
// result address) for each test, in order. False, with nothing more visited,
// where the image holds no such table: a walk past the bound, or a title or
// name that is not text (a program's code read as a table).
template <class Page, class Entry>
bool walk_tables(const uint8_t* prg, uint32_t prg_size, Page page, Entry entry) {
  const int pages = page_count(prg, prg_size);
  char name[96];
  int entries = 0;
  for (int p = 0; p < pages; ++p) {
    uint32_t a = prg_word(prg, prg_size, 0x8100 + 2u * static_cast<uint32_t>(p));
    if (!read_name(prg, prg_size, &a, name)) return false;
    page(p, name);
    while (prg_byte(prg, prg_size, a & 0xFFFF) != 0xFF) {
      if (++entries > kMaxTableEntries || !read_name(prg, prg_size, &a, name)) return false;
      const uint16_t result = prg_word(prg, prg_size, a & 0xFFFF);
      a += 4;
      if ((result >> 8) != 0x03) entry(name, result);
    }
  }
  return true;
}

}  // namespace

int acccoin_table_pages(const uint8_t* prg, uint32_t prg_size) {
  int pages = 0;
  if (!prg || !walk_tables(prg, prg_size, [&](int, const char*) { ++pages; }, [](const char*, uint16_t) {}))
    return -1;
  return pages;
}

CycAccCoinResult acccoin_report(const uint8_t* prg, uint32_t prg_size, const uint8_t* ram, FILE* out, bool verbose) {
  CycAccCoinResult r{};
  // The whole table is checked before a line is printed: another program's
  // bytes would print as lines of made-up test names.
  if (acccoin_table_pages(prg, prg_size) < 0) {
    std::fprintf(out, "not an AccuracyCoin image\n");
    r.not_acccoin = true;
    return r;
  }
  walk_tables(
      prg, prg_size,
      [&](int p, const char* title) {
        if (verbose) std::fprintf(out, "Page %d: %s\n", p + 1, title);
      },
      [&](const char* name, uint16_t result) {
        ++r.total;
        const uint16_t address = result & 0x7FF;
        const uint8_t v = ram[address];
        const unsigned code = v >> 2;
        const char code_char = static_cast<char>(code <= 9 ? '0' + code : 'A' + code - 10);
        char note[16] = "";
        const char* tag;
        bool show;
        if (v == 0xFF) {
          ++r.skipped;
          tag = "SKIP";
          show = verbose;
        } else if (v & 1) {
          ++r.passed;
          tag = "PASS";
          show = verbose;
          if (code) std::snprintf(note, sizeof note, " (code %c)", code_char);
        } else if (v & 2) {
          ++r.failed;
          tag = "FAIL";
          show = true;
          std::snprintf(note, sizeof note, " (error %c)", code_char);
        } else {
          ++r.not_run;
          tag = "----";
          show = true;
        }
        if (show) std::fprintf(out, "  [%s] %-28s $%03X=%02X%s\n", tag, name, address, v, note);
      });
  std::fprintf(out, "AccuracyCoin: %d/%d passed, %d failed, %d skipped, %d not run\n", r.passed, r.total, r.failed,
               r.skipped, r.not_run);
  return r;
}
