/*
 * Writes and reads session text: a 14-character magic line followed by name=value lines, one per
 * registered key. Hosts register each key with a getter, an apply function and an optional reset.
 * session_write collects every getter's value into the text. session_read passes each line's value
 * to the matching apply and marks that key settled. A read succeeds only if every line names a
 * known key, every apply accepts, and every registered key is settled; only then does the applied
 * callback run.
 */
#include "runtime/state/session.h"

#include <cstdio>
#include <cstring>

namespace {
struct SessionKey {
  char name[32];
  CycSessionGetter display_getter;
  CycSessionGetter getter;
  CycSessionApply apply;
  CycSessionReset reset;
  // Set when a line for this key has been applied; cleared at the start of each read.
  int settled;
};
}  // namespace

static SessionKey session_keys[CYC_SESSION_KEY_MAX];
static int session_key_count;
static CycSessionApplied session_applied;

static const char session_magic[] = "nes-session/1\n";
// The magic's length, counting its newline but not the terminator.
static const int session_magic_length = 14;

static int find_key(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < session_key_count; i++)
    if (std::strcmp(session_keys[i].name, name) == 0) return i;
  return -1;
}

int session_key_register(const char* name, CycSessionGetter getter, CycSessionApply apply, CycSessionReset reset) {
  // Names may be at most 31 characters, and reset may be null.
  if (!name || !name[0] || std::strlen(name) >= sizeof session_keys[0].name || !getter || !apply) return 0;
  int i = find_key(name);
  if (i < 0) {
    if (session_key_count >= CYC_SESSION_KEY_MAX) return 0;
    i = session_key_count++;
    session_keys[i] = SessionKey{};
    std::snprintf(session_keys[i].name, sizeof session_keys[i].name, "%s", name);
  }
  // Registering an existing name replaces its functions but keeps its display getter and its
  // position in the write order.
  session_keys[i].getter = getter;
  session_keys[i].apply = apply;
  session_keys[i].reset = reset;
  return 1;
}

int cyc_session_has_key(const char* name) { return find_key(name) >= 0 ? 1 : 0; }

int cyc_session_set_display_getter(const char* name, CycSessionGetter getter) {
  int i = find_key(name);
  if (i < 0) return 0;
  session_keys[i].display_getter = getter;
  return 1;
}

void cyc_session_set_applied_callback(CycSessionApplied callback) { session_applied = callback; }

int session_write(char* buffer, int size, int display) {
  if (!buffer || size <= 0) return 0;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", session_magic);
  int pos = session_magic_length;
  // With no keys the result is just the magic, 14 characters.
  if (session_key_count == 0 || size < session_magic_length + 1) return pos;
  // snprintf returns the length it would have written, so after truncation pos reaches or passes
  // size and ends the loop.
  for (int i = 0; i < session_key_count && pos < size; i++) {
    const SessionKey& k = session_keys[i];
    char value[96];
    std::memset(value, 0, sizeof value);
    // display chooses the key's display getter when it has one, otherwise the plain getter.
    CycSessionGetter get = display && k.display_getter ? k.display_getter : k.getter;
    get(value, static_cast<int>(sizeof value));
    value[sizeof value - 1] = 0;  // a getter that fills all 96 bytes still yields a string
    int n = std::snprintf(buffer + pos, static_cast<size_t>(size - pos), "%s=%s\n", k.name, value);
    if (n > 0) pos += n;
  }
  return pos;
}

static void set_message(char* message, int size, const char* text) {
  if (message && size > 0) std::snprintf(message, static_cast<size_t>(size), "%s", text);
}

// Returns 1 on success. On failure it returns 0 with a message, and keys applied before the
// failing line stay applied.
int session_read(const char* text, char* message, int message_size) {
  if (message && message_size > 0) message[0] = 0;
  if (!text || std::strncmp(text, session_magic, session_magic_length) != 0) {
    set_message(message, message_size, "not a nes-session/1 configuration");
    return 0;
  }
  for (int i = 0; i < session_key_count; i++) session_keys[i].settled = 0;
  char formatted[256];
  const char* p = text + session_magic_length;
  while (*p) {
    const char* end = std::strchr(p, '\n');
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // Lines longer than the writer ever produces are cut at 159 characters.
    char line[160];
    size_t copy = len < sizeof line - 1 ? len : sizeof line - 1;
    std::memcpy(line, p, copy);
    line[copy] = 0;
    p += len;
    if (*p == '\n') p++;
    // Blank lines are skipped.
    if (line[0] == 0) continue;
    char* eq = std::strchr(line, '=');
    if (!eq) {
      std::snprintf(formatted, sizeof formatted, "malformed line '%s'", line);
      set_message(message, message_size, formatted);
      return 0;
    }
    *eq = 0;
    const char* value = eq + 1;
    // The key is everything before the first '=', so a value may contain '='; for example, "a=b=c"
    // applies "b=c" to key a.
    int k = find_key(line);
    if (k < 0) {
      std::snprintf(formatted, sizeof formatted, "unknown session key '%s'", line);
      set_message(message, message_size, formatted);
      return 0;
    }
    if (session_keys[k].apply(value) == 0) {
      std::snprintf(formatted, sizeof formatted, "cannot apply %s=%s", line, value);
      set_message(message, message_size, formatted);
      return 0;
    }
    session_keys[k].settled = 1;
  }
  // Every registered key must appear at least once. A key given twice is applied twice.
  for (int i = 0; i < session_key_count; i++) {
    if (!session_keys[i].settled) {
      std::snprintf(formatted, sizeof formatted, "host did not settle '%s'", session_keys[i].name);
      set_message(message, message_size, formatted);
      return 0;
    }
  }
  if (session_applied) session_applied();
  return 1;
}

// Runs each key's reset in registration order, skipping keys without one.
void cyc_session_reset_all() {
  for (int i = 0; i < session_key_count; i++)
    if (session_keys[i].reset) session_keys[i].reset();
}

// Copies at most length−1 characters, swapping from for to, and always terminates the buffer. A
// null text gives an empty string.
static void copy_replacing(const char* text, char* buffer, int length, char from, char to) {
  if (!buffer || length <= 0) return;
  int n = 0;
  if (text)
    for (; text[n] && n < length - 1; n++) buffer[n] = text[n] == from ? to : text[n];
  buffer[n] = 0;
}

// Values cannot hold newlines in this format, so escape turns them into ';' and unescape turns
// them back.
void cyc_session_escape(const char* text, char* buffer, int length) { copy_replacing(text, buffer, length, '\n', ';'); }
void cyc_session_unescape(const char* text, char* buffer, int length) { copy_replacing(text, buffer, length, ';', '\n'); }

int cyc_session_key_settled(const char* name) {
  int i = find_key(name);
  return i < 0 ? 0 : session_keys[i].settled;
}

void cyc_session_clear_for_tests() {
  session_key_count = 0;
  session_applied = nullptr;
}
