// The replay writer: the runtime's one worker thread. The main thread hands it
// messages through a bounded single-producer, single-consumer byte ring and
// never waits for the disk; the thread opens, writes, flushes, copies and
// deletes the replay files. A full ring or a failed file operation is reported
// through the sticky status word, never by blocking.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

enum : uint32_t {
  CYC_REPLAY_RING_SIZE = 16u * 1024u * 1024u,
  CYC_REPLAY_MAX_MESSAGE = 0x7FFFFFu,  // header + payload, bytes
  CYC_REPLAY_PATH_FIELD = 4096u,  // a path whole (4,095 characters) and its NUL
  CYC_REPLAY_HEADER_FIELD = 6144u,
  CYC_REPLAY_OPEN_PAYLOAD = 3u * CYC_REPLAY_PATH_FIELD + CYC_REPLAY_HEADER_FIELD,  // 18,432
};

enum CycReplayMsgKind : uint32_t {
  CYC_REPLAY_MSG_OPEN = 0,        // segment path, settings path, mod-state path, header text
  CYC_REPLAY_MSG_CHECKPOINT = 1,  // segment path field, then a CYCSTATE blob
  CYC_REPLAY_MSG_TEXT = 2,        // bytes appended to the open segment
  CYC_REPLAY_MSG_DELETE = 3,      // a path (not NUL-terminated)
  CYC_REPLAY_MSG_CLOSE = 4,
};

enum CycReplayStatus : int32_t {
  CYC_REPLAY_OK = 0,
  CYC_REPLAY_QUEUE_FULL = 1,
  CYC_REPLAY_INVALID_WRITE = 2,
  CYC_REPLAY_FILE_ERROR = 3,
};

struct CycReplayWriter {
  std::thread thread;
  std::atomic<int32_t> stop;
  std::atomic<int32_t> status;
  std::atomic<int32_t> read_pos;
  std::atomic<int32_t> write_pos;
  std::atomic<int32_t> finished;  // the thread wrote what was queued and closed its files
  uint32_t producer_pos;
  uint32_t queue_peak;
  uint8_t ring[CYC_REPLAY_RING_SIZE];
};

// Allocates the writer and starts its thread; null when either fails, and
// when BRASSLYRE_REPLAY_TEST_STALL_MS (a test hook: the writer waits that
// many milliseconds before its first message; 0 or less, unset or empty: no
// wait) is not one whole decimal number, which why then names.
CycReplayWriter* replay_writer_start(char* why = nullptr, size_t why_size = 0);
// Queues one message; false (without writing) when the writer is missing,
// stopping or failed, when the message is too large (status 2) or when it does
// not fit in the free space (status 1).
bool replay_queue_push(CycReplayWriter* writer, uint32_t kind, const void* payload, uint32_t length);
// Asks the thread to finish once the ring is drained, joins it and frees the
// writer. Returns the final status; *peak receives the queue peak in bytes.
int32_t replay_writer_stop(CycReplayWriter* writer, uint32_t* peak);
// For a thread that ends the process while the producer may be held (the
// held end): every live writer is asked to finish what was queued and close
// its segment, and is waited for (its thread joined once it finished), at
// most ms; true when all finished. A writer it took is the process's end's:
// replay_writer_stop then neither joins nor frees it.
bool replay_writers_cut(int ms);
// The status word (0 while all is well).
int32_t replay_writer_status(const CycReplayWriter* writer);
// The producer's text for a failure status.
const char* replay_writer_status_text(int32_t status);
