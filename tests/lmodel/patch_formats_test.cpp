// IPS, IPS32 and BPS engines against patches built by small independent
// encoders written here, the formats' edge cases, the CRC refusals and the caps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/files/file_digest.h"
#include "launcher/model/patch_formats.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters as bytes, with no terminating zero.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// IPS writer: "PATCH", records, optional "EOF".
struct Ips {
  Bytes out = bytes("PATCH");
  bool wide = false;
  explicit Ips(bool ips32 = false) : wide(ips32) {
    if (ips32) out = bytes("IPS32");
  }
  // Writes the offset big-endian: three bytes, or four for IPS32. For example, 0x10 in IPS32
  // becomes 00 00 00 10.
  void offset(uint64_t o) {
    if (wide) out.push_back((uint8_t)(o >> 24));
    out.push_back((uint8_t)(o >> 16));
    out.push_back((uint8_t)(o >> 8));
    out.push_back((uint8_t)o);
  }
  // A record is the offset, a two-byte big-endian size and then the data.
  Ips& record(uint64_t o, const Bytes& data) {
    offset(o);
    out.push_back((uint8_t)(data.size() >> 8));
    out.push_back((uint8_t)data.size());
    out.insert(out.end(), data.begin(), data.end());
    return *this;
  }
  // A zero size marks a run, which is followed by a two-byte length and one fill byte.
  Ips& run(uint64_t o, uint16_t length, uint8_t fill) {
    offset(o);
    out.push_back(0);
    out.push_back(0);
    out.push_back((uint8_t)(length >> 8));
    out.push_back((uint8_t)length);
    out.push_back(fill);
    return *this;
  }
  // Returns a copy with the trailer and leaves out unchanged, so .out can still serve as a patch
  // without EOF.
  Bytes end() {
    Bytes b = out;
    for (char c : std::string(wide ? "EEOF" : "EOF")) b.push_back((uint8_t)c);
    return b;
  }
};

// BPS writer: header, actions, then the three CRCs.
struct Bps {
  Bytes out = bytes("BPS1");
  // BPS numbers store 7 bits per byte, low bits first, and set 0x80 on the last byte. After each
  // continuation byte one is subtracted, so that no value has two encodings. For example, 128
  // gives x=0, n=1 and pushes 00; then n becomes 0, which pushes 80.
  void number(uint64_t n) {
    for (;;) {
      uint8_t x = n & 0x7f;
      n >>= 7;
      if (n == 0) {
        out.push_back(0x80 | x);
        return;
      }
      out.push_back(x);
      n -= 1;
    }
  }
  Bps(uint64_t source_size, uint64_t target_size, const std::string& meta = "") {
    number(source_size);
    number(target_size);
    number(meta.size());
    out.insert(out.end(), meta.begin(), meta.end());
  }
  // An action is (length-1)<<2 with the command in the low two bits: 0 source read, 1 target read,
  // 2 source copy, 3 target copy.
  Bps& source_read(uint64_t length) {
    number((length - 1) << 2 | 0);
    return *this;
  }
  Bps& target_read(const Bytes& data) {
    number((data.size() - 1) << 2 | 1);
    out.insert(out.end(), data.begin(), data.end());
    return *this;
  }
  Bps& copy(int command, uint64_t length, int64_t delta) {
    number((length - 1) << 2 | (uint64_t)command);
    // The offset is signed: the magnitude goes in the upper bits and bit 0 holds the sign, so -3
    // encodes as 7.
    number(delta < 0 ? ((uint64_t)-delta << 1) | 1 : (uint64_t)delta << 1);
    return *this;
  }
  static void le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
  }
  // The patch CRC covers every byte before it, including the two CRCs just added.
  Bytes finish(const Bytes& source, const Bytes& target) {
    Bytes b = out;
    le32(b, cyc_digest_crc32(source.data(), source.size()));
    le32(b, cyc_digest_crc32(target.data(), target.size()));
    le32(b, cyc_digest_crc32(b.data(), b.size()));
    return b;
  }
};

// Passes null for an empty source. The output is released with std::free, and on failure result is
// left untouched.
bool apply(const Bytes& source, const Bytes& patch, Bytes* result) {
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!vog_patch_apply(source.empty() ? nullptr : source.data(), source.size(), patch.data(), patch.size(), &data,
                       &size))
    return false;
  result->assign(data, data + size);
  std::free(data);
  return true;
}

TEST(PatchDetect, Magic) {
  EXPECT_EQ(vog_patch_detect(bytes("PATCHxx").data(), 7), LAUNCHER_PATCH_IPS);
  EXPECT_EQ(vog_patch_detect(bytes("IPS32").data(), 5), LAUNCHER_PATCH_IPS32);
  EXPECT_EQ(vog_patch_detect(bytes("BPS1").data(), 4), LAUNCHER_PATCH_BPS);
  EXPECT_EQ(vog_patch_detect(bytes("PATC").data(), 4), LAUNCHER_PATCH_UNKNOWN);
  EXPECT_EQ(vog_patch_detect(nullptr, 10), LAUNCHER_PATCH_UNKNOWN);
  Bytes out;
  EXPECT_FALSE(apply(bytes("abc"), bytes("BPS1"), &out));  // a BPS patch needs more than 18 bytes
}

TEST(PatchIps, RecordsRunsAndEndings) {
  const Bytes src = bytes("0123456789");
  Bytes out;
  // "PATCH" + "EOF" only: the source unchanged.
  ASSERT_TRUE(apply(src, Ips().end(), &out));
  EXPECT_EQ(out, src);

  struct Case {
    const char* what;
    Bytes patch;
    bool ok;
    std::string want;
  };
  Bytes no_eof = Ips().record(2, bytes("ab")).out;
  Bytes two_stray = no_eof;
  // One EOF-less record followed by two stray bytes is accepted, while three or four stray bytes
  // are refused (see the cases below).
  two_stray.insert(two_stray.end(), {'x', 'y'});
  Bytes three_stray = no_eof;
  three_stray.insert(three_stray.end(), {'x', 'y', 'z'});
  Bytes four_stray = no_eof;
  four_stray.insert(four_stray.end(), {'w', 'x', 'y', 'z'});
  Bytes cut = Ips().record(2, bytes("abcd")).out;
  // Drops the last byte of the record's data, so its declared size runs past the end of the patch.
  cut.resize(cut.size() - 1);
  const Case kCases[] = {
      {"record and run", Ips().record(1, bytes("AB")).run(6, 3, '*').end(), true, "0AB345***9"},
      {"no EOF, ends exactly", no_eof, true, "01ab456789"},
      {"two stray bytes", two_stray, true, "01ab456789"},
      {"three stray bytes", three_stray, false, ""},
      {"four stray bytes", four_stray, false, ""},
      {"data cut short", cut, false, ""},
      {"past the end: zero-filled", Ips().record(12, bytes("Z")).end(), true, std::string("0123456789\0\0Z", 13)},
      {"empty run past the end", Ips().run(14, 0, '!').end(), true, std::string("0123456789\0\0\0\0", 14)},
      {"IPS32 ends at EEOF", Ips(true).record(0x10, bytes("q")).end(), true,
       std::string("0123456789\0\0\0\0\0\0q", 17)},
  };
  // Failing cases have no expected bytes, so only the accept or refuse answer is compared.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes got;
    ASSERT_EQ(apply(src, c.patch, &got), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(got.begin(), got.end()), c.want);
    }
  }
}

TEST(PatchIps, EeofIsARecordInPlainIps) {
  // In an IPS patch "EEOF" at a record start is the offset E,E,O and a size.
  Bytes patch = bytes("PATCH");
  for (char c : std::string("EEO")) patch.push_back((uint8_t)c);
  // The size is 0x4601 (17921), so the output length is 0x45454F plus 17921 and ends with 0x5A.
  uint16_t size = ('F' << 8) | 0x01;
  patch.push_back('F');
  patch.push_back(0x01);
  patch.insert(patch.end(), size, 0x5A);
  patch.insert(patch.end(), {'E', 'O', 'F'});
  Bytes out;
  ASSERT_TRUE(apply(bytes("x"), patch, &out));
  EXPECT_EQ(out.size(), 0x45454Fu + size);
  EXPECT_EQ(out.back(), 0x5A);
}

TEST(PatchIps, EmptySourceAndCaps) {
  Bytes out;
  ASSERT_TRUE(apply(Bytes(), Ips().record(0, bytes("hi")).end(), &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "hi");
  // Nine bytes that would ask for 16 MiB and more: refused.
  EXPECT_FALSE(apply(bytes("x"), Ips().run(0xFFFFFF, 0xFFFF, 1).end(), &out));
  // An IPS32 run at 0xFFFFFFF0 that is 0x20 long runs past 32-bit offsets and is refused.
  EXPECT_FALSE(apply(bytes("x"), Ips(true).run(0xFFFFFFF0u, 0x20, 1).end(), &out));
  // The cap is 16 MiB for a one-byte source, 32 MiB for a 4 MiB source and 256 MiB for a
  // one-terabyte source.
  EXPECT_EQ(vog_patch_output_cap(1), 16u << 20);
  EXPECT_EQ(vog_patch_output_cap(4u << 20), 32u << 20);
  EXPECT_EQ(vog_patch_output_cap((size_t)1 << 40), 256u << 20);
}

TEST(PatchBps, RoundTripAndActions) {
  const Bytes src = bytes("The quick brown fox");
  // target: "The quick red fox!!!!" via source read, target read, source copy, target copy.
  Bytes target = bytes("The quick red fox!!!!");
  Bps b(src.size(), target.size(), "meta");
  b.source_read(10);                 // "The quick "
  b.target_read(bytes("red"));       // "red"
  b.copy(2, 4, 15);                  // source at 15: " fox"
  b.target_read(bytes("!"));         // "!"
  // The output is 18 bytes long here, so copying from 17 reads each byte just written; this turns
  // one '!' into four and gives 21 bytes.
  b.copy(3, 3, 17);                  // target position 17, one below the output: repeats "!"
  Bytes patch = b.finish(src, target);
  Bytes out;
  ASSERT_TRUE(apply(src, patch, &out));
  EXPECT_EQ(out, target);

  // Checked entry: the same preconditions.
  uint8_t* data = nullptr;
  size_t size = 0;
  // The first 18 bytes alone are refused.
  EXPECT_FALSE(vog_patch_apply_bps_checked(src.data(), src.size(), patch.data(), 18, &data, &size));
  EXPECT_TRUE(vog_patch_apply_bps_checked(src.data(), src.size(), patch.data(), patch.size(), &data, &size));
  std::free(data);
}

TEST(PatchBps, Refusals) {
  const Bytes src = bytes("abcdef");
  Bytes out;
  // A patch made of one target read of "xyz"; each refusal below changes one part of it.
  auto simple = [&](const Bytes& source) {
    Bps b(source.size(), 3);
    b.target_read(bytes("xyz"));
    return b;
  };
  Bytes good = simple(src).finish(src, bytes("xyz"));
  ASSERT_TRUE(apply(src, good, &out));

  // The source CRC describes a different source.
  Bytes wrong_source = simple(src).finish(bytes("abcdeX"), bytes("xyz"));
  EXPECT_FALSE(apply(src, wrong_source, &out));
  Bytes wrong_patch_crc = good;
  // Flipping one bit of the patch CRC is enough to refuse the patch.
  wrong_patch_crc.back() ^= 1;
  EXPECT_FALSE(apply(src, wrong_patch_crc, &out));
  Bytes wrong_target = simple(src).finish(src, bytes("xyZ"));
  EXPECT_FALSE(apply(src, wrong_target, &out));
  // Source size in the header differs from the given source.
  Bps size_lie(5, 3);
  size_lie.target_read(bytes("xyz"));
  EXPECT_FALSE(apply(src, size_lie.finish(src, bytes("xyz")), &out));
  // Target copy at the current output position reads nothing written yet.
  Bps ahead(src.size(), 4);
  ahead.target_read(bytes("q"));
  // The target copy starts at offset 1 while only one byte is written, so it would read output
  // that does not exist yet.
  ahead.copy(3, 3, 1);
  EXPECT_FALSE(apply(src, ahead.finish(src, bytes("qqqq")), &out));
  // Source read past the end of the source.
  Bps past(src.size(), 8);
  past.source_read(8);
  EXPECT_FALSE(apply(src, past.finish(src, bytes("abcdef\0\0")), &out));
  // Trailing bytes before the footer.
  Bps trailing = simple(src);
  // One extra byte after the actions, placed before the CRC footer.
  trailing.out.push_back(0x80);
  EXPECT_FALSE(apply(src, trailing.finish(src, bytes("xyz")), &out));
  // A target of a terabyte is refused before any allocation.
  Bps huge(src.size(), (uint64_t)1 << 40);
  huge.source_read(1);
  EXPECT_FALSE(apply(src, huge.finish(src, bytes("a")), &out));
  // A number longer than ten bytes.
  Bytes endless = bytes("BPS1");
  endless.insert(endless.end(), 11, 0x01);
  Bps::le32(endless, 0);
  Bps::le32(endless, 0);
  Bps::le32(endless, cyc_digest_crc32(endless.data(), endless.size()));
  EXPECT_FALSE(apply(Bytes(), endless, &out));
}

}  // namespace
