#include "launcher/model/store_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct StoreWords {
  CycFileKind kind;      // its size bound
  const char* file;      // what the file is called
  const char* fallback;  // what the launcher does without it; null: not told
  const char* lost;      // what a change that cannot be written loses
};

// One row a store, in the order of VogStore.
constexpr StoreWords kStores[VOG_STORE_COUNT] = {
    {CYC_FILE_BINDINGS, "key bindings file", "the default keys are used", "the change is not kept"},
    {CYC_FILE_BINDINGS, "key bindings file", "the default keys are used", "the change is not kept"},
    {CYC_FILE_BINDINGS, "key bindings file", "the default keys are used", "the change is not kept"},
    {CYC_FILE_BINDINGS, "settings file", "the default keys are used", "the change is not kept"},
    {CYC_FILE_BINDINGS, "preferences file", "the default keys are used", "the change is not kept"},
    {CYC_FILE_BINDINGS, "key bindings file", "the default keys are used", "the change is not kept"},
    {CYC_FILE_BINDINGS, "gamepad bindings file", "the default gamepad bindings are used", "the change is not kept"},
    // The host's own file: the host tells when it cannot read it.
    {CYC_FILE_CONFIG, "settings file", nullptr, "the change is not kept"},
    {CYC_FILE_CONFIG, "block list", "nobody on it is hidden or blocked", "the change is not kept"},
    {CYC_FILE_CONFIG, "network settings file", "the default network settings are used", "the change is not kept"},
    {CYC_FILE_CONFIG, "selection file", "no choice is remembered from it",
     "the choice made here will not be remembered"},
    {CYC_FILE_CONFIG, "launcher window file", "the window opens at its default size",
     "the window size will not be kept"},
    {CYC_FILE_CONFIG, "password file", "no password is shown", "the password is not kept"},
};

const StoreWords& words(VogStore store) { return kStores[store >= 0 && store < VOG_STORE_COUNT ? store : 0]; }

uint64_t cap(VogStore store) { return cyc_file_cap(words(store).kind); }

void drop_bom(std::string* text) {
  if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
}

void tell_refused_change(VogStore store, const char* path, const char* reason) {
  std::fprintf(stderr, "cannot write the %s %s: it was not read (%s) and is left as it is; %s\n", words(store).file,
               path, reason, words(store).lost);
}

// A refusal of something that is there: a path that names nothing (its
// folder gone, say) has nothing to keep, and its write says why it fails.
bool refused_file(CycFileStatus status, const char* path) {
  struct stat st;
  return status == CYC_FILE_REFUSED && stat(path, &st) == 0;
}

// Whether the file at path may be replaced: none is there, or one the reader
// takes; else the change is told as refused.
bool replaceable(VogStore store, const char* path, std::string* why = nullptr) {
  CycFileStatus status = CYC_FILE_OK;
  char reason[160] = "";
  const int fd = cyc_file_open_read(path, cap(store), &status, nullptr, reason, sizeof reason);
  if (fd >= 0) close(fd);
  if (!refused_file(status, path)) return true;
  tell_refused_change(store, path, reason);
  if (why) *why = std::string("it was not read (") + reason + ") and is left as it is";
  return false;
}

}  // namespace

const char* vog_store_file_words(VogStore store) { return words(store).file; }

CycFileStatus vog_store_load(VogStore store, const char* path, std::string* text) {
  text->clear();
  if (!path || !*path) return CYC_FILE_MISSING;
  char reason[160] = "";
  const CycFileStatus status = cyc_file_read_text(path, cap(store), text, reason, sizeof reason);
  if (status == CYC_FILE_REFUSED) vog_store_tell_unread(store, path, reason);
  if (status != CYC_FILE_OK) text->clear();
  drop_bom(text);
  return status;
}

void vog_store_tell_unread(VogStore store, const char* path, const char* reason) {
  if (words(store).fallback)
    std::fprintf(stderr, "cannot read the %s %s: %s (%s; the file is left as it is)\n", words(store).file, path,
                 reason, words(store).fallback);
}

bool vog_store_text_for_change(VogStore store, const char* path, std::string* text) {
  text->clear();
  if (!path || !*path) return false;
  char reason[160] = "";
  const CycFileStatus status = cyc_file_read_text(path, cap(store), text, reason, sizeof reason);
  if (status == CYC_FILE_OK) {
    drop_bom(text);
    return true;
  }
  text->clear();
  if (!refused_file(status, path)) return true;
  tell_refused_change(store, path, reason);
  return false;
}

bool vog_store_write(VogStore store, const char* path, const std::string& text, std::string* why) {
  if (!path || !*path || !replaceable(store, path, why)) return false;
  char reason[160] = "";
  if (cyc_file_write_atomic(path, text.data(), text.size(), reason, sizeof reason)) return true;
  std::fprintf(stderr, "cannot write the %s %s: %s; %s\n", words(store).file, path, reason, words(store).lost);
  if (why) *why = reason;
  return false;
}

bool vog_store_remove(VogStore store, const char* path) {
  if (!path || !*path || !replaceable(store, path)) return false;
  if (unlink(path) == 0 || errno == ENOENT) return true;
  std::fprintf(stderr, "cannot remove the %s %s: %s; it still names the earlier choice\n", words(store).file, path,
               std::strerror(errno));
  return false;
}
