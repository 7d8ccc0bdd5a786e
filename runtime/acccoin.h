// AccuracyCoin test-ROM drivers: the --acccoin input driver that runs every test
// and the report read from the ROM's own tables; the --spam driver that presses
// one page's tests at random. Both read CPU RAM only and return a pad byte.
#pragma once
#include <cstdint>
#include <cstdio>

struct CycAccCoinDriver {
  int32_t phase;  // 0 wait for menu, 1 press Start, 2 wait for run, 3 run, 4 finish, 5 done
  int32_t frames;  // frames in the current phase
  int32_t settle;
  uint8_t done;
  uint8_t timed_out;
  int32_t total;  // frames driven since init
};

// The driver gives up (done, timed out) after this many frames whatever the
// cartridge shows: one that is not AccuracyCoin may show a "menu" and never
// start a run, and Start would be pressed forever. AccuracyCoin's whole list
// takes about 5,000 frames; a run whose list hangs is given up after 72,000
// frames of running, which this bound leaves room for.
constexpr int32_t kAccCoinGiveUpFrames = 80000;
// A cartridge that shows no AccuracyCoin menu within this many frames is
// given up on first (any other ROM ends here).
constexpr int32_t kAccCoinMenuFrames = 3600;

struct CycSpamDriver {
  int32_t phase;
  int32_t frames_in_phase;
  int32_t page, row;
  uint32_t random;
  uint16_t address[2];  // result addresses of the row and the next row
  uint8_t last[2];
  int32_t results, passes;
  int64_t frames;
  uint8_t dpad;
};

struct CycAccCoinResult {
  int32_t passed, failed, skipped, not_run, total;
  bool not_acccoin;  // no page table of text to walk: "not an AccuracyCoin image"
};

void acccoin_driver_init(CycAccCoinDriver* d);
uint8_t acccoin_driver_step(CycAccCoinDriver* d, const uint8_t* ram);
void spam_driver_init(CycSpamDriver* d, const uint8_t* prg, uint32_t prg_size, int32_t page, int32_t row,
                      uint32_t seed, bool dpad);
uint8_t spam_driver_step(CycSpamDriver* d, const uint8_t* ram, FILE* out);
uint16_t acccoin_find_result_address(const uint8_t* prg, uint32_t prg_size, int32_t page, int32_t index);
// The pages of the image's table of test names; -1 when its program holds
// no such table (any other game).
int acccoin_table_pages(const uint8_t* prg, uint32_t prg_size);
CycAccCoinResult acccoin_report(const uint8_t* prg, uint32_t prg_size, const uint8_t* ram, FILE* out, bool verbose);
