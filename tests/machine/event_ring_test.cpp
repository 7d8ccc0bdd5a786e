// Event ring: wrap-around, folding, suppression, dump text and the exit dump.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/bus.h"
#include "core/event_ring.h"
#include "runtime/diagnostic_files.h"
#include "support/stream_text.h"

namespace {

// Captures what cyc_ring_dump writes into a string; first and last bound a frame range, and the
// defaults span every frame, so a bare call dumps all held events.
std::string dump_text(uint32_t first = 0, uint32_t last = 0xFFFFFFFFu) {
  return cyc_stream_text([&](FILE* f) { cyc_ring_dump(f, first, last); });
}

class EventRing : public ::testing::Test {
 protected:
  // Zeroing the cycle counter and resetting the ring before each test is what makes every dump
  // line begin "0 0 0" (index, frame, cycle).
  void SetUp() override {
    cyc_hw.cycles = 0;
    cyc_ring_suppressed = 0;
    cyc_ring_reset();
  }
  // cyc_ring_suppressed is global, so it is cleared here too; otherwise a test that set it would
  // leave later tests recording nothing.
  void TearDown() override { cyc_ring_suppressed = 0; }
};

TEST_F(EventRing, WrapsAfterCapacityAndHoldsNewest) {
  // Every value differs, so no record folds: capacity + 1 records are written and the one with
  // value 0 is overwritten, leaving indexes 1 through CYC_RING_CAPACITY.
  for (uint32_t i = 0; i < CYC_RING_CAPACITY + 1; i++) cyc_ring_record(CYC_EV_STATE, 0, i);
  uint64_t oldest = 0, capacity = 0;
  cyc_ring_window(&oldest, &capacity);
  EXPECT_EQ(oldest, 1u);
  EXPECT_EQ(capacity, CYC_RING_CAPACITY);
  EXPECT_EQ(cyc_ring_count(), CYC_RING_CAPACITY + 1);
  CycEvent e;
  // Index 0 is gone because the ring has wrapped, and index capacity + 1 has not been recorded
  // yet.
  EXPECT_FALSE(cyc_ring_get(0, &e));
  ASSERT_TRUE(cyc_ring_get(1, &e));
  EXPECT_EQ(e.value, 1u);
  ASSERT_TRUE(cyc_ring_get(CYC_RING_CAPACITY, &e));
  EXPECT_EQ(e.value, CYC_RING_CAPACITY);
  EXPECT_FALSE(cyc_ring_get(CYC_RING_CAPACITY + 1, &e));
  // First frame 1 after last frame 0 selects nothing, so only the header is printed; its counts
  // are 1048577 recorded and 1048576 held.
  std::string text = dump_text(1, 0);  // empty frame range: header only
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "# cyc event ring: 1048577 events recorded, 1048576 held (oldest index 1), capacity 1048576");
}

TEST_F(EventRing, FoldsRepeatsWithinAFrame) {
  // Five identical records fold into one record whose extra is 4, the repeats after the first. The
  // kind total still counts all 5, and the dump shows the record as x5.
  for (int i = 0; i < 5; i++) cyc_ring_record(CYC_EV_FDS_READ, 0x4031, 0x5A);
  ASSERT_EQ(cyc_ring_count(), 1u);
  CycEvent e;
  ASSERT_TRUE(cyc_ring_get(0, &e));
  EXPECT_EQ(e.extra, 4u);
  EXPECT_EQ(cyc_ring_kind_total(CYC_EV_FDS_READ), 5u);
  EXPECT_NE(dump_text().find("0 0 0 fds.read 4031 5A x5\n"), std::string::npos);

  // The same event in the next frame starts a new record.
  cyc_ring_advance_frame();
  // Same kind, address and byte as before, but a frame has passed, so this starts a second record.
  cyc_ring_record(CYC_EV_FDS_READ, 0x4031, 0x5A);
  EXPECT_EQ(cyc_ring_count(), 2u);
  // A different byte does not fold.
  cyc_ring_record(CYC_EV_FDS_READ, 0x4031, 0x5B);
  EXPECT_EQ(cyc_ring_count(), 3u);
}

TEST_F(EventRing, InterpretedRamFoldsPerChunkAndEnvelopeKeepsLastGain) {
  // Addresses 0x0305 and 0x0340 fold into the record at 0x0300, which keeps its arg and counts 2
  // repeats; the record at 0x0400, with another value too, starts a new one.
  cyc_ring_record(CYC_EV_RAM_INTERP, 0x0300, 0x0000);
  cyc_ring_record(CYC_EV_RAM_INTERP, 0x0305, 0x0000);
  cyc_ring_record(CYC_EV_RAM_INTERP, 0x0340, 0x0000);
  ASSERT_EQ(cyc_ring_count(), 1u);
  CycEvent e;
  cyc_ring_get(0, &e);
  EXPECT_EQ(e.arg, 0x0300);
  EXPECT_EQ(e.extra, 2u);
  cyc_ring_record(CYC_EV_RAM_INTERP, 0x0400, 0x0400);
  EXPECT_EQ(cyc_ring_count(), 2u);

  // Envelope records fold even though their values differ; the folded record keeps the latest
  // value (12) and counts 2 repeats.
  cyc_ring_record(CYC_EV_FDS_ENV, 0, 10);
  cyc_ring_record(CYC_EV_FDS_ENV, 0, 11);
  cyc_ring_record(CYC_EV_FDS_ENV, 0, 12);
  ASSERT_EQ(cyc_ring_count(), 3u);
  cyc_ring_get(2, &e);
  EXPECT_EQ(e.value, 12u);
  EXPECT_EQ(e.extra, 2u);
}

TEST_F(EventRing, DetailOfAllOnesNeverFolds) {
  // A detail of CYC_EV_NO_FOLD marks the record so that the identical record after it is stored
  // separately.
  cyc_ring_record_detail(CYC_EV_FDS_READ, 0x4030, 1, CYC_EV_NO_FOLD);
  cyc_ring_record(CYC_EV_FDS_READ, 0x4030, 1);
  EXPECT_EQ(cyc_ring_count(), 2u);
  // A detail after a fold replaces the repeat count.
  cyc_ring_record(CYC_EV_FDS_READ, 0x4030, 1);
  // The previous call folded into record 1; this detail then overwrites that record's extra, so it
  // reads 7 rather than a repeat count.
  cyc_ring_record_detail(CYC_EV_FDS_READ, 0x4030, 1, 7);
  CycEvent e;
  cyc_ring_get(1, &e);
  EXPECT_EQ(e.extra, 7u);
}

TEST_F(EventRing, SuppressedCallsChangeNothing) {
  cyc_ring_record_detail(CYC_EV_STATE, 1, 2, 3);
  // While suppressed, no call may add a record, change a kind total or rewrite the detail of the
  // last record.
  cyc_ring_suppressed = 1;
  cyc_ring_record(CYC_EV_STATE, 0, 0);
  cyc_ring_record_detail(CYC_EV_STATE, 0, 0, 99);  // must not touch the last record's detail
  cyc_ring_record(CYC_EV_CHEAT, 0, 0);
  cyc_ring_suppressed = 0;
  EXPECT_EQ(cyc_ring_count(), 1u);
  EXPECT_EQ(cyc_ring_kind_total(CYC_EV_STATE), 1u);
  EXPECT_EQ(cyc_ring_kind_total(CYC_EV_CHEAT), 0u);
  CycEvent e;
  cyc_ring_get(0, &e);
  EXPECT_EQ(e.extra, 3u);
  // Kinds above 34 are ignored as well.
  cyc_ring_record(35, 0, 0);
  EXPECT_EQ(cyc_ring_count(), 1u);
  EXPECT_STREQ(cyc_ring_kind_name(35), "?");
}

TEST_F(EventRing, DumpTextPerKind) {
  struct Case {
    uint32_t kind;
    int32_t arg;
    uint32_t value, detail;
    const char* text;
  };
  const Case cases[] = {
      {CYC_EV_FDS_IRQ, 0, 3, 0, "fds.irq timerdisk"},
      {CYC_EV_FDS_ACK, 0x4030, 1, 0, "fds.ack 4030 cleared=timer "},
      {CYC_EV_FDS_BYTE, 0x3F, 0xA5000010, 0, "fds.byte pos=16 wrote=A5 gap-end transfer irq crc stored"},
      {CYC_EV_FDS_MOTOR, 1, 0, 0, "fds.motor off (end of side)"},
      {CYC_EV_FDS_SIDE, 1, 2, 0, "fds.side side 2 inserted (power-on)"},
      {CYC_EV_FDS_SIDE, 0, 255, 0, "fds.side ejected"},
      {CYC_EV_FDS_SAVE, 7, 2, 100, "fds.save saved (exit) sides=2 bytes=100"},
      {CYC_EV_FDS_SAVE, 10, 2, 100, "fds.save FAILED (?) sides=2 bytes=100"},
      {CYC_EV_VIEW_FRAME, 2, 9, 0, "view.frame entries=9 validated=2"},
      {CYC_EV_FDS_IDREQ, 0xE445, 3, 255, "fds.idreq id@E445 matches=3 drive=empty"},
      {CYC_EV_FDS_IDBYTES, 0x0A09, 0x04030201, 0x08070605, "fds.idbytes id=01 02 03 04 05 06 07 08 09 0A"},
      {CYC_EV_FDS_SPAN, 0x8005, 1, 9, "fds.span first=1 frames=9 load_frames=5 fast"},
      {CYC_EV_FDS_HLE, 1, 3, 0xE445, "fds.hle config auto_swap=1 fast_load=1 id_check=E445"},
      {CYC_EV_FDS_HLE, 5, 0, 2, "fds.hle nomatch drive=2"},
      {CYC_EV_FDS_HLE, 42, 1, 2, "fds.hle code=42 value=1 length=2"},
      {CYC_EV_MOD_HOOK, 0xC000, 0x00030001, 5, "mod.hook site=1 pc=C000 fired=5 handled=3"},
      {CYC_EV_MOD_FAIL, 0x8000, 2, 40, "mod.fail routine=8000 stack instructions=40"},
      {CYC_EV_STATE, 3, 1, 2, "state ? frame=1 bytes=2"},
      {CYC_EV_CHEAT, 0x0300, 0x00021234, 0, "cheat hold_max addr=0300 old=12 new=34"},
      {CYC_EV_REPLAY, 2, 4, 60, "replay discontinuity segment=4 frame=60"},
  };
  // Each case starts from an empty ring and records one event with its detail. The last dump line
  // is cut out by searching back from before the final newline, so the match covers the whole
  // line.
  for (const Case& c : cases) {
    cyc_ring_reset();
    cyc_ring_record_detail(c.kind, c.arg, c.value, c.detail);
    std::string text = dump_text();
    std::string line = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(line, std::string("0 0 0 ") + c.text + "\n") << "kind " << c.kind;
  }
}

TEST_F(EventRing, DumpHeaderAndTotals) {
  cyc_ring_record(CYC_EV_STATE, 0, 1);
  cyc_ring_record(CYC_EV_CHEAT, 0, 0);
  cyc_ring_record(CYC_EV_NONE, 0, 0);
  // Frames 5 to 6 hold no event, so only the three header lines appear. The totals line lists
  // state and cheat, but not the CYC_EV_NONE record counted among the 3 recorded.
  EXPECT_EQ(dump_text(5, 6),
            "# cyc event ring: 3 events recorded, 3 held (oldest index 0), capacity 1048576\n"
            "# totals since power-on (repeats included): state=1 cheat=1\n"
            "# index frame cycle kind detail [xN folded repeats]\n");
}

// The exit dump runs in a child process so the handler really runs at exit.
std::string run_child_with_dump(const char* value, const std::string& path) {
  // The old file is removed first, so a child that writes nothing reads back as an empty string.
  std::remove(path.c_str());
  pid_t pid = fork();
  // The child names the dump file in the variable and arms the dump twice. The handler runs at
  // std::exit, and the test expects a single dump.
  if (pid == 0) {
    setenv("BRASSLYRE_CYC_RING_DUMP", value, 1);
    cyc_ring_reset();
    cyc_ring_arm_exit_dump();
    cyc_ring_arm_exit_dump();
    cyc_ring_record(CYC_EV_STATE, 1, 7);
    std::exit(0);
  }
  int status = 0;
  // The parent reads the file only after the child has exited, so the handler has finished
  // writing.
  waitpid(pid, &status, 0);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(EventRing, ExitDumpIsWrittenOnce) {
  std::string path = ::testing::TempDir() + "ring_exit_dump.txt";
  std::string text = run_child_with_dump(path.c_str(), path);
  // The state record with arg 1 and value 7 is printed as "state load frame=7 bytes=0".
  EXPECT_EQ(text,
            "# cyc event ring: 1 events recorded, 1 held (oldest index 0), capacity 1048576\n"
            "# totals since power-on (repeats included): state=1\n"
            "# index frame cycle kind detail [xN folded repeats]\n"
            "0 0 0 state load frame=7 bytes=0\n");
  // An empty variable writes nothing.
  EXPECT_EQ(run_child_with_dump("", path), "");
}

}  // namespace
