// Taking a CYCSTATE blob apart and putting it back together, so tests can alter
// one field or section at a time.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/state/state.h"

// Holds a blob as its raw header plus an ordered list of sections, each a 4-byte tag, a 4-byte
// length in host byte order, and that many payload bytes; bytes() writes the same layout that
// parse() reads.
struct StateBlob {
  CycStateHeader header{};
  struct Section {
    std::string tag;
    std::vector<uint8_t> payload;
  };
  std::vector<Section> sections;

  // Walks sections only while 8 bytes remain for a tag and a length. A shorter tail is not kept as
  // a section, so bytes() would not reproduce it. For example, a header then "END " with length 0
  // gives one section with an empty payload.
  static StateBlob parse(const std::vector<uint8_t>& bytes) {
    StateBlob b;
    std::memcpy(&b.header, bytes.data(), sizeof b.header);
    size_t pos = sizeof b.header;
    while (pos + 8 <= bytes.size()) {
      uint32_t len;
      std::memcpy(&len, bytes.data() + pos + 4, 4);
      Section s{std::string(reinterpret_cast<const char*>(bytes.data() + pos), 4), {}};
      s.payload.assign(bytes.begin() + static_cast<long>(pos + 8), bytes.begin() + static_cast<long>(pos + 8 + len));
      pos += 8 + len;
      b.sections.push_back(std::move(s));
    }
    return b;
  }
  // Writes each tag as it stands and each length in host order, matching parse(), so
  // parse(b).bytes() gives b back when b has no short tail.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(sizeof header);
    std::memcpy(out.data(), &header, sizeof header);
    for (const Section& s : sections) {
      uint32_t len = static_cast<uint32_t>(s.payload.size());
      out.insert(out.end(), s.tag.begin(), s.tag.end());
      out.insert(out.end(), reinterpret_cast<uint8_t*>(&len), reinterpret_cast<uint8_t*>(&len) + 4);
      out.insert(out.end(), s.payload.begin(), s.payload.end());
    }
    return out;
  }
  // Returns the first section with that tag. The pointer stays valid only until add() or remove()
  // changes the vector.
  Section* find(const std::string& tag) {
    for (Section& s : sections)
      if (s.tag == tag) return &s;
    return nullptr;
  }
  // Removes only the first section with that tag.
  void remove(const std::string& tag) {
    for (size_t i = 0; i < sections.size(); i++)
      if (sections[i].tag == tag) {
        sections.erase(sections.begin() + static_cast<long>(i));
        return;
      }
  }
  // Inserts before "END ".
  void add(const std::string& tag, std::vector<uint8_t> payload) {
    // Inserting at end()-1 keeps the last section last.
    sections.insert(sections.end() - 1, Section{tag, std::move(payload)});
  }
  // Copies the raw bytes of value into the payload in host order. For example, set<uint16_t>(tag,
  // 2, v) overwrites payload bytes 2 and 3.
  template <typename T>
  void set(const std::string& tag, size_t offset, T value) {
    std::memcpy(find(tag)->payload.data() + offset, &value, sizeof value);
  }
};

// Returns an empty vector when state_write fails and drops its message. On success the buffer is
// copied, then released with std::free.
inline std::vector<uint8_t> save_blob() {
  uint8_t* data = nullptr;
  size_t length = 0;
  char msg[256] = {};
  if (!state_write(&data, &length, msg, sizeof msg)) return {};
  std::vector<uint8_t> out(data, data + length);
  std::free(data);
  return out;
}

// Returns "" on success, or the loader's message otherwise, so tests can compare the result with
// "" or with an exact error.
inline std::string load_blob(const std::vector<uint8_t>& bytes) {
  char msg[256] = {};
  return cyc_state_read(bytes.data(), bytes.size(), msg, sizeof msg) ? "" : msg;
}
