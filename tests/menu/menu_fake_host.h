// A fake menu host for the engine's tests: values by item id, a log of the
// calls the engine makes, and switches to refuse or disable items.
#pragma once
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/menu_model.h"

// Test double whose callbacks() table routes each menu callback into the maps, sets and logs below
// through the user pointer; tests set the switches before use and read the logs afterwards.
struct FakeMenuHost {
  std::map<std::string, int32_t> values;
  std::map<std::string, std::string> texts;
  std::set<std::string> disabled;
  std::set<std::string> unreadable;
  bool refuse_set = false;
  int activate_answer = 1;
  // Set calls are logged before refuse_set is checked, so refused sets appear here too.
  std::vector<std::string> sets;        // "id=value" per set call
  std::vector<std::string> activations;  // ids
  std::vector<int> open_events;
  int changed_calls = 0;
  int saved = 1;          // what changed() answers: 0, the change is not saved,
  std::string not_saved;  // and why

  static FakeMenuHost* self(void* user) { return static_cast<FakeMenuHost*>(user); }
  // Items with a null id all share the empty-string key.
  static std::string id_of(const CycMenuItem* item) { return item->id ? item->id : ""; }

  CycMenuCallbacks callbacks(bool with_text = false) {
    // Zero-initialised, so without with_text the text callbacks stay null.
    CycMenuCallbacks cb{};
    cb.user = this;
    // The lambdas capture nothing so they convert to plain function pointers; the host is reached
    // only through the user pointer.
    cb.get = [](void* u, const CycMenuItem* item, int32_t* out) -> int {
      auto* h = self(u);
      const std::string id = id_of(item);
      // Unreadable ids return 0 and leave *out untouched; otherwise an id never set reads 0, and
      // reading it adds it to values.
      if (h->unreadable.count(id)) return 0;
      *out = h->values[id];
      return 1;
    };
    cb.set = [](void* u, const CycMenuItem* item, int32_t value) -> int {
      auto* h = self(u);
      h->sets.push_back(id_of(item) + "=" + std::to_string(value));
      if (h->refuse_set) return 0;
      h->values[id_of(item)] = value;
      return 1;
    };
    cb.activate = [](void* u, const CycMenuItem* item) -> int {
      self(u)->activations.push_back(id_of(item));
      return self(u)->activate_answer;
    };
    cb.enabled = [](void* u, const CycMenuItem* item) -> int { return self(u)->disabled.count(id_of(item)) ? 0 : 1; };
    cb.changed = [](void* u, char* reason, size_t size) -> int {
      ++self(u)->changed_calls;
      // The reason is copied even when the change is saved; snprintf cuts it to size.
      std::snprintf(reason, size, "%s", self(u)->not_saved.c_str());
      return self(u)->saved;
    };
    cb.open_changed = [](void* u, int open) { self(u)->open_events.push_back(open); };
    if (with_text) {
      cb.text_get = [](void* u, const CycMenuItem* item, char* buffer, size_t size) -> int {
        auto it = self(u)->texts.find(id_of(item));
        if (it == self(u)->texts.end()) return 0;
        std::strncpy(buffer, it->second.c_str(), size);
        return 1;
      };
      cb.text_set = [](void* u, const CycMenuItem* item, const char* text) -> int {
        self(u)->texts[id_of(item)] = text;
        return 1;
      };
    }
    return cb;
  }
};

inline CycMenuItem make_item(const char* id, const char* section, uint32_t type, int32_t min = 0, int32_t max = 1,
                             int32_t step = 1) {
  CycMenuItem item{};
  item.id = id;
  item.section = section;
  // The label repeats the id; the defaults 0, 1 and 1 give a range of two values with step 1.
  item.label = id;
  item.type = type;
  item.min = min;
  item.max = max;
  item.step = step;
  return item;
}
