// Local command server: one client on 127.0.0.1 sends one JSON object per line
// naming a command ("cmd"), a request id ("id") and the command's fields, and
// gets one JSON line back per request, in order. Clients are served on the
// main thread: the window loop polls once per pass, so every request is
// handled between frames.
//
// The listener binds the loopback address only, and a line that is not a JSON
// object (an HTTP request line, say) closes the client, so a web page the user
// opens cannot drive the game. A bare command word ("ping") is still served.
// Only the user the game runs as is served: a connection from another user's
// socket (another account on the machine reaches 127.0.0.1 too), or from one
// whose owner cannot be told, is reset as it is taken. The kernel is asked
// for each socket's owner exactly (those taken together in one message), so
// a refusal costs the same however many sockets the machine has, and
// refusals are said one line every few seconds, not one each. The window
// takes connections on a thread of their own, which touches nothing of the
// game: another account's storm is refused off the frames as fast as it
// comes, so on a quiet machine it cannot keep the kernel's queue full and
// the player's new client gets in at once. A storm faster than that thread
// (several processes, or two on a busy machine, where the thread has only
// the CPU share of the game's login session) can still fill the queue and
// delay the player's new connections by the seconds of SYN retries, or for
// good; it cannot drive the game, slow its frames or close the connected
// client. Without the
// thread the poll takes connections, with an allowance of its own.
//
// A client can slow the game, never stop it: each poll handles requests for a
// few milliseconds of main-thread time (an expensive command is paid back over
// the following polls, up to a frame's worth) and reads a bounded amount, an
// unfinished line is kept only to the protocol's length, replies the kernel
// cannot take wait in a bounded queue instead of the loop, and a client that
// completes no request in time yields to one that is waiting. Connections are
// accepted as they come and wait together in the order they connected, so
// idle ones cost one allowance, not one each; how many are taken at once
// leaves the game descriptors for its own files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

using CycQaHandler = void (*)(int32_t id, char* line);

struct CycQaCommand {
  const char* name;     // compared exactly with the request's "cmd"
  const char* summary;  // shown by "help"; "" when none was given
  CycQaHandler handler; // must answer with exactly one qa_reply_ok / qa_reply_error
  // Every field the handler reads, with the JSON type it takes: "name:type"
  // separated by blanks; type is string, integer (a number, or a string
  // holding one), side (a disk side's name or index: a string or a number)
  // or boolean (true or false, or a number read by its first character). A
  // request that gives one with another type is refused before the handler
  // runs ("video: mode is a string").
  const char* fields;
};

enum : int32_t {
  CYC_QA_MAX_COMMANDS = 128,
  CYC_QA_LINE_BYTES = 8192,  // at most 8,191 request bytes plus the terminator
  CYC_QA_NAME_CHARS = 63,    // longest command name kept
  // Connections that wait their turn, accepted in the order they connected
  // (fewer when the descriptor limit leaves less beside the game's reserve).
  CYC_QA_MAX_WAITING = 128,
  // Descriptors kept free for the game's own files (saves, replays, logs).
  CYC_QA_DESCRIPTOR_RESERVE = 32,
  // The kernel's queue of connections not taken yet. One that finds it full
  // is dropped, and its client tries again after 1 s, 3 s, 7 s...: it is
  // long, so a burst of the player's own waits there instead, and it is
  // drained as fast as connections come (another account's storm fills it
  // only when it connects faster than they are refused, or while the
  // player's own waiting connections take every place and none is taken).
  CYC_QA_LISTEN_BACKLOG = 4096,
  // Request bytes read from the client in one poll at most, whatever the time
  // left: a stream that never ends a line costs a bounded share of a pass.
  CYC_QA_PASS_READ_BYTES = 64 * 1024,
  // A client's requests wait while this many of its replies are deferred to a
  // later step (a screenshot), so each is answered and none is replaced.
  CYC_QA_DEFERRED_WAIT = 2,
  // A deferred reply is waited for this long at most (then answered with an
  // error): a step that never comes cannot hold the client or the server.
  CYC_QA_DEFERRED_PATIENCE_MS = 10000,
  // Replies not sent to a client yet (queued, or held by the kernel):
  // requests wait while this much waits,
  CYC_QA_REPLY_PAUSE_BYTES = 64 * 1024,
  // and a client whose queue would grow past this is dropped.
  CYC_QA_REPLY_LIMIT_BYTES = 1024 * 1024,
  // While replies wait, a client must read this many bytes of its replies in
  // every window of CYC_QA_RATE_WINDOW_MS (or all of them), else it is dropped.
  CYC_QA_RATE_MIN_BYTES = 32 * 1024,
  CYC_QA_RATE_WINDOW_MS = 2000,
  // A client that has completed no request for this long (it sent nothing, or
  // only part of a line) and has nothing queued is closed when another
  // connection is waiting; one whose request has arrived never is. A waiting
  // connection's time counts from when it connected.
  CYC_QA_IDLE_YIELD_MS = 1000,
  // Main-thread time for requests, granted per poll; unspent time carries over
  // up to the cap, and a command that overruns is paid back from later polls,
  // at most the debt cap of it (one frame), so it never delays clients long.
  CYC_QA_POLL_BUDGET_US = 2000,
  CYC_QA_BUDGET_CAP_US = 4000,
  CYC_QA_DEBT_CAP_US = 16000,
  // Main-thread time per poll for looking at waiting connections, taking
  // new ones (and, without the acceptor thread, checking their owner), apart
  // from the requests' (nothing carries over): a storm of connections costs
  // each pass at most this.
  CYC_QA_ADMIT_BUDGET_US = 1000,
  // Refused connections are said one by one at most once in this long; the
  // rest are counted and said as one line when it is over.
  CYC_QA_REFUSAL_REPORT_MS = 10000,
};

void qa_register_command(const char* name, const char* summary, CycQaHandler handler, const char* fields = "");
bool qa_server_listen(int32_t port);
// From now on connections are taken, checked and refused on a thread of
// their own, as fast as they come; the player's wait for the poll, which
// alone serves them. False, said on stderr, when no thread can be started:
// the poll then takes them as before.
bool qa_server_start_acceptor();
// One pass's serving. still_held (when given) says whether the game is held
// (a menu open): a request that lets it go on ends the serving, so that the
// game's frame comes before the client's next request.
void qa_server_poll(bool (*still_held)() = nullptr);
// Whether the last pass ran no machine frame (an open menu, a window waiting
// for its focus): the polls after it grant a frame's worth of request time,
// so a client's debt (a window change charged to it) is paid in a pass
// rather than kept while the game waits for that client (its menu to close).
void qa_server_game_held(bool held);
// While the game is held, the client is served as its requests come, for up
// to ns (a pass's wait for its deadline): a client stepping through the menu
// would otherwise keep the game held a pass per request. Within the time the
// last poll left; nothing while the game runs, and no more once still_held
// (when given) says a request has let the game go on.
void qa_server_serve_for(int64_t ns, bool (*still_held)());
void qa_server_close();
int32_t qa_server_port();

// One reply line to the current client; nothing is sent without one. payload
// is the comma-separated "key":value members after "ok" (null or "" for none).
void qa_reply_ok(int32_t id, const char* payload);
void qa_reply_error(int32_t id, const char* message);

// Field readers over a request line: top-level members of the line's JSON
// object only; of a repeated key the first wins. A field that is absent or of
// the wrong kind reads as absent and leaves the output alone (a command's
// row lists the fields it reads: one of another type never reaches it). Strings: cut to
// capacity - 1 bytes. Integers: JSON numbers that are exact integers in the
// signed 64-bit range (768 and 768.0, not 768.5 or 1e300), or strings that are
// wholly such a number in C notation ("12", "0x300", "-1", not "12abc").
// Booleans: true or false, or a number read by its first character: 1 (1,
// 1.0, 10) is true and 0 (0, 0.5) false; strings and null are no booleans.
bool qa_find_field(const char* line, const char* name);
bool qa_get_string(const char* line, const char* name, char* buffer, size_t capacity);
bool qa_get_int(const char* line, const char* name, int64_t* out);
bool qa_get_bool(const char* line, const char* name, uint8_t* out);

// An integer field that is present but not an exact integer must be refused by
// the command, not read as absent (a default would then act on it).
enum CycQaIntField : int32_t { CYC_QA_INT_ABSENT = 0, CYC_QA_INT_READ = 1, CYC_QA_INT_BAD = 2 };
CycQaIntField qa_read_int(const char* line, const char* name, int64_t* out);
// The same verdicts for a boolean field: one that is present and no boolean
// is the command's error, never an ok that did nothing.
CycQaIntField qa_read_bool(const char* line, const char* name, uint8_t* out);

// The connection replies go to now (a new number for every accepted client,
// 0 without one).
uint32_t qa_client_serial();
// The client whose request a handler runs now (0 outside the handlers): what
// the request changes is that client's doing.
uint32_t qa_serving_client();

// A handler that answers after its poll calls qa_defer_reply and keeps the
// serial it returns (0: no client); the answer goes only to that connection,
// and until it is given the connection counts as busy, not idle. Replies go
// out in request order: deferred ones are answered in the order they were
// deferred, and a later request's reply waits for them.
uint32_t qa_defer_reply();
void qa_reply_deferred_ok(uint32_t serial, int32_t id, const char* payload);
void qa_reply_deferred_error(uint32_t serial, int32_t id, const char* message);
// Called when the oldest deferred reply of a connection is given up (it is
// answered "no answer in time"), before that answer goes out: the step that
// owed it drops that work, so nothing of it happens afterwards. Its late
// answer, if one still comes, goes nowhere.
void qa_on_give_up(void (*give_up)(uint32_t serial));
// The request being run is the last one served: no later request of any
// connection runs; the replies owed still go out (at qa_server_close at the
// latest, as far as the kernel takes them).
void qa_stop_serving();
// Instead of a reply: the request being run waits, unanswered, and runs
// again at the next poll; the client's later requests wait behind it (a
// change that must let an earlier one settle first).
void qa_request_waits();
// Main-thread time spent for a connection outside its handlers (a deferred
// reply's work), taken from its allowance as a handler's time is.
void qa_charge(uint32_t serial, int64_t ns);

// Writes text as a quoted JSON string into buffer (see the .cpp for limits).
void json_escape(const char* text, char* buffer, size_t capacity);
// The text whole as a quoted JSON string.
std::string json_escaped(const char* text);

// Test support: the server's clock (null: the monotonic clock).
void qa_server_set_clock_for_tests(int64_t (*clock_ns)());

// Test support: the number of registered rows, and forgetting every row.
int32_t qa_command_count();
const CycQaCommand* qa_command_at(int32_t index);
void qa_reset_commands_for_tests();
// Test support: the first field a handler read since the last call that its
// row does not give with that type ("command.field:type"), or "".
std::string qa_take_undeclared_read_for_tests();
