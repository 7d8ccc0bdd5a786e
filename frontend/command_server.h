// Local command server: one client on 127.0.0.1 sends one JSON object per line
// naming a command ("cmd"), a request id ("id") and the command's fields, and
// gets one JSON line back per request. Everything runs on the main thread: the
// window loop polls once per pass, so every request is handled between frames.
//
// The listener binds the loopback address only, and a line that is not a JSON
// object (an HTTP request line, say) closes the client, so a web page the user
// opens cannot drive the game. A bare command word ("ping") is still served.
#pragma once
#include <cstddef>
#include <cstdint>

using CycQaHandler = void (*)(int32_t id, char* line);

struct CycQaCommand {
  const char* name;     // compared exactly with the request's "cmd"
  const char* summary;  // shown by "help"; "" when none was given
  CycQaHandler handler; // must answer with exactly one qa_reply_ok / qa_reply_error
};

enum : int32_t {
  CYC_QA_MAX_COMMANDS = 128,
  CYC_QA_LINE_BYTES = 8192,  // at most 8,191 request bytes plus the terminator
  CYC_QA_NAME_CHARS = 63,    // longest command name kept
};

void qa_register_command(const char* name, const char* summary, CycQaHandler handler);
bool qa_server_listen(int32_t port);
void qa_server_poll();
void qa_server_close();
int32_t qa_server_port();

// One reply line to the current client; nothing is sent without one. payload
// is the comma-separated "key":value members after "ok" (null or "" for none).
void qa_reply_ok(int32_t id, const char* payload);
void qa_reply_error(int32_t id, const char* message);

// Field readers over a request line: top-level members of the line's JSON
// object only. A field that is absent or of the wrong kind reads as absent.
// Strings: cut to capacity - 1 bytes. Integers: JSON numbers, or strings holding
// a number in C notation ("12", "0x300", "-1"). Booleans: true/false or 1/0.
bool qa_find_field(const char* line, const char* name);
bool qa_get_string(const char* line, const char* name, char* buffer, size_t capacity);
bool qa_get_int(const char* line, const char* name, int64_t* out);
bool qa_get_bool(const char* line, const char* name, uint8_t* out);

// Writes text as a quoted JSON string into buffer (see the .cpp for limits).
void json_escape(const char* text, char* buffer, size_t capacity);

// Test support: the number of registered rows, and forgetting every row.
int32_t qa_command_count();
const CycQaCommand* qa_command_at(int32_t index);
void qa_reset_commands_for_tests();
