// The automatic side handling, the disk save and the user's disk commands
// together, through the command-line program: a two-sided disk whose program
// writes to side B, has the helper swap side A back in, and writes to side A.
// One plain run is the reference; the other runs change one thing each (a
// save state in the middle of a swap, commands of the user, the disk-action
// button) and must keep every write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../driver/run_program.h"
#include "disk_builder.h"

namespace {

ProgramResult interp(const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  all.insert(all.begin() + 1, {"--fds-bios", fds_file("standin_bios.bin"), "--fds-hle", "auto-swap"});
  return run_program(binary_path("cyc_interp"), all);
}

// The frame of the first event-ring line that holds the text, or -1.
long ring_frame(const std::string& ring, const std::string& text) {
  const size_t at = ring.find(text);
  if (at == std::string::npos) return -1;
  long seq = 0, frame = -1;
  std::sscanf(ring.c_str() + ring.rfind('\n', at) + 1, "%ld %ld", &seq, &frame);
  return frame;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The "[cyc disk] ... saved N changed side(s) to" lines.
size_t saves_in(const std::string& out) {
  return count(out, " saved 1 changed side to ") + count(out, " saved 2 changed sides to ");
}

// The side records of a disk save: side index -> track bytes.
std::map<int, std::vector<uint8_t>> save_records(const std::vector<uint8_t>& save) {
  std::map<int, std::vector<uint8_t>> out;
  size_t at = 40;
  for (int r = 0; save.size() > 44 && r < save[35] && at + 12 <= save.size() - 4; ++r) {
    const uint32_t length = save[at + 4] | save[at + 5] << 8 | save[at + 6] << 16 | uint32_t(save[at + 7]) << 24;
    if (at + 12 + length > save.size() - 4) break;
    out[save[at]].assign(save.begin() + at + 12, save.begin() + at + 12 + length);
    at += 12 + length;
  }
  return out;
}

bool holds(const std::vector<uint8_t>& track, std::vector<uint8_t> bytes) {
  return std::search(track.begin(), track.end(), bytes.begin(), bytes.end()) != track.end();
}

class DiskSwapAndSave : public ::testing::Test {
 protected:
  static constexpr const char* kFrames = "300";

  // The reference run: its output, its event ring, its disk save.
  static void SetUpTestSuite() {
    scratch = new Scratch;
    game = scratch->file("w.fds");
    write_binary(game, build_disk(two_sided_disk(read_binary(fds_file("swap_write.bin")))));
    plain = interp({game, "--save-file", scratch->file("plain.sav"), "--frames", kFrames, "--ring-out",
                    scratch->file("plain.ring"), "--mem-out", scratch->file("plain.mem"), "--mem-frame", "299",
                    "--save-state", "299:" + scratch->file("end.state")});
    ring = read_whole(scratch->file("plain.ring"));
    saved = read_binary(scratch->file("plain.sav"));
  }
  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
  }

  static Scratch* scratch;
  static std::string game, ring;
  static ProgramResult plain;
  static std::vector<uint8_t> saved;
};
Scratch* DiskSwapAndSave::scratch = nullptr;
std::string DiskSwapAndSave::game, DiskSwapAndSave::ring;
ProgramResult DiskSwapAndSave::plain;
std::vector<uint8_t> DiskSwapAndSave::saved;

TEST_F(DiskSwapAndSave, BothSidesAreSavedOnceAndComeBackInTheNextRun) {
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_NE(read_whole(scratch->file("plain.mem")).find("ram 0300: 42 F0 0F 5B 01 01"), std::string::npos)
      << "side B's file was loaded and both writes finished";
  EXPECT_NE(plain.out.find("fds hle: HLE SWAP; 4 disk-ID requests seen, 2 auto swaps, 0 disk bumps"),
            std::string::npos)
      << plain.out;
  // Side B's write is unsaved while the helper takes side B out: the swap
  // neither saves nor loses it, and the idle save after side A's write holds both.
  const long b_written = ring_frame(ring, "fds.wrun side=1"), a_written = ring_frame(ring, "fds.wrun side=0");
  const long b_out = ring_frame(ring, "fds.hle eject side=1");
  ASSERT_TRUE(b_written > 0 && b_written < b_out && b_out < a_written) << ring.substr(0, 2000);
  EXPECT_EQ(saves_in(plain.out), 1u) << plain.out;
  EXPECT_NE(plain.out.find(" saved 2 changed sides to "), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("fds: side 1A in the drive at exit, 8 disk bytes written, 1 disk save written to "),
            std::string::npos)
      << plain.out;
  const auto records = save_records(saved);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(holds(records.at(0), {0x5A, 0xA4, 0xA3, 0xA2}));
  EXPECT_TRUE(holds(records.at(1), {0x5A, 0xB4, 0xB3, 0xB2}));

  // The next run starts from both saved sides; the same writes change nothing.
  const std::string again = scratch->file("again.sav");
  write_binary(again, saved);
  const ProgramResult next = interp({game, "--save-file", again, "--frames", kFrames});
  ASSERT_EQ(next.code, 0) << next.err;
  EXPECT_NE(next.out.find("fds: disk save " + again + ": 2 changed sides put back\n"), std::string::npos);
  EXPECT_NE(next.out.find("fds hle: auto-swap on (cli)"), std::string::npos) << "both disk headers still readable";
  EXPECT_NE(next.out.find("2 auto swaps"), std::string::npos) << next.out;
  EXPECT_NE(next.out.find(", 0 disk bytes written, 0 disk saves written to "), std::string::npos) << next.out;
  EXPECT_EQ(read_binary(again), saved);

  // A state whose disk is the saved one leaves nothing to save.
  const ProgramResult loaded = interp({game, "--save-file", again, "--load-state", scratch->file("end.state"),
                                       "--frames", "400"});
  ASSERT_EQ(loaded.code, 0) << loaded.err;
  EXPECT_NE(loaded.out.find(", 0 disk saves written to "), std::string::npos) << loaded.out;
  // The state carries the disk, and says so: a state from before the disk's
  // writes puts the disk back as it was, and the next save writes that.
  EXPECT_NE(loaded.out.find("; the disk is as it was in this state, and the next disk save keeps it\n"),
            std::string::npos)
      << loaded.out;
}

TEST_F(DiskSwapAndSave, AStateTakenMidSwapWithAnUnsavedSideFinishesTheSameWay) {
  // After this frame side B is out (its write unsaved) and side A waits to go in.
  const long b_out = ring_frame(ring, "fds.hle eject side=1");
  const long a_in = ring_frame(ring, "fds.hle insert side=0");
  ASSERT_GT(b_out, 0);
  ASSERT_GT(a_in, b_out);
  const std::string state = scratch->file("mid.state");
  ProgramResult p = interp({game, "--frames", std::to_string(b_out + 1), "--save-state",
                            std::to_string(b_out) + ":" + state});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.out.find("fds: no side in the drive at exit"), std::string::npos) << p.out;

  const std::string save = scratch->file("mid.sav");
  p = interp({game, "--load-state", state, "--save-file", save, "--frames", kFrames, "--ring-out",
              scratch->file("mid.ring")});
  ASSERT_EQ(p.code, 0) << p.err;
  const std::string loaded_ring = read_whole(scratch->file("mid.ring"));
  EXPECT_EQ(ring_frame(loaded_ring, "fds.hle insert side=0"), a_in) << "the helper's pending insert came back";
  const size_t line = plain.out.find("[cyc disk] f=");
  ASSERT_NE(line, std::string::npos);
  const std::string save_line = plain.out.substr(line, plain.out.find(" saved ", line) - line);
  EXPECT_NE(p.out.find(save_line + " saved 2 changed sides to " + save), std::string::npos)
      << "saved at the same frame as the plain run\n"
      << p.out;
  EXPECT_EQ(read_binary(save), saved);

  // Loaded with auto-swap off, the side the state's swap took out still goes
  // in after its hold, and the game finishes (nothing else would put it back).
  p = interp({game, "--load-state", state, "--fds-hle", "off", "--frames", kFrames, "--mem-out",
              scratch->file("off.mem"), "--mem-frame", "299"});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.out.find("fds hle: auto-swap off (cli)"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("fds: side 1A in the drive at exit, 8 disk bytes written"), std::string::npos) << p.out;
  EXPECT_NE(read_whole(scratch->file("off.mem")).find("ram 0300: 42 F0 0F 5B 01 01"), std::string::npos);
}

TEST_F(DiskSwapAndSave, TheUsersDiskCommandsCancelASwapAndSaveOnEject) {
  const long a_out = ring_frame(ring, "fds.hle eject side=0");
  const long a_written = ring_frame(ring, "fds.wrun side=0");
  ASSERT_GT(a_out, 0);
  ASSERT_GT(a_written, a_out);
  // The user puts side B in while the helper's insert is still counting down
  // (the game saw the drive empty for a frame), and takes the disk out and
  // puts side A in after the game wrote side A, before the idle save.
  const long insert_b = a_out + 2, eject = a_written + 15, insert_a = a_written + 45;
  const std::string script = scratch->file("user.txt");
  std::FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "# the player's disk\n%ld DISK_EJECT\n%ld DISK_INSERT 1A\n", eject, insert_a);
  std::fclose(f);
  const std::string save = scratch->file("user.sav");
  const ProgramResult p = interp({game, "--save-file", save, "--frames", kFrames, "--fds-event",
                                  std::to_string(insert_b) + ":insert=1", "--input", script, "--ring-out",
                                  scratch->file("user.ring")});
  ASSERT_EQ(p.code, 0) << p.err;
  const std::string user_ring = read_whole(scratch->file("user.ring"));
  EXPECT_EQ(ring_frame(user_ring, "fds.hle cancel side=1"), insert_b);
  const std::string lines[] = {
      "[cyc disk] f=" + std::to_string(insert_b) + " insert side 1B\n",
      "[cyc disk] f=" + std::to_string(eject) + " eject\n",
      "[cyc disk] f=" + std::to_string(eject) + " saved 2 changed sides to " + save + "\n",
      "[cyc disk] f=" + std::to_string(insert_a) + " insert side 1A\n",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = p.out.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "in order in\n" << p.out;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(saves_in(p.out), 1u) << "nothing left for the idle save";
  EXPECT_NE(user_ring.find("fds.save saved (eject) sides=2"), std::string::npos);
  EXPECT_NE(p.out.find("1 auto swap, "), std::string::npos) << "the user's insert took the first swap over";
  EXPECT_EQ(read_binary(save), saved);
}

TEST_F(DiskSwapAndSave, TheDiskButtonsPendingSwapCrossesASaveStateUnlessAReplayDrives) {
  const long written = ring_frame(ring, "fds.wrun side=0");
  ASSERT_GT(written, 0);
  const long press = written + 5, due = press + 1 + 30, at = press + 10;
  const std::string state = scratch->file("button.state");
  ProgramResult p = interp({game, "--save-file", scratch->file("button.sav"), "--frames", std::to_string(at + 1),
                            "--fds-event", std::to_string(press) + ":action", "--fds-event",
                            std::to_string(press + 1) + ":action", "--save-state",
                            std::to_string(at) + ":" + state});
  ASSERT_EQ(p.code, 0) << p.err;
  const std::string f = "[cyc disk] f=" + std::to_string(press + 1);
  EXPECT_NE(p.out.find(f + " eject side 1A (disk action)\n" + f + " saved 2 changed sides to "), std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find(f + " disk action: swap (side none, target 1B)\n"), std::string::npos) << p.out;

  p = interp({game, "--load-state", state, "--frames", kFrames});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_NE(p.out.find("[cyc disk] f=" + std::to_string(due) + " insert side 1B (disk action)\n"), std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find("fds: side 1B in the drive at exit"), std::string::npos);

  // A replay reproduces the inserts it recorded: the pending one is dropped.
  p = interp({game, "--load-state", state, "--frames", kFrames, "--replay-exact"});
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_EQ(p.out.find("(disk action)"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("fds: no side in the drive at exit"), std::string::npos) << p.out;
}

}  // namespace
