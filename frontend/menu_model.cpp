/*
 * Keeps the state of one settings menu and turns abstract inputs into cursor moves, folder steps
 * and value changes through the host's callbacks. Items are grouped by section path: the first
 * component names a section and later components name folders. Each page is rebuilt on every query
 * by walking the whole item table against the current section and subpath, so no row list is
 * cached. Values, enabled checks and texts all go through the config's callbacks, and each applied
 * change ends in notify_changed, whose answer becomes a "Saved" or "Not saved" toast. An action
 * that needs confirming arms a pending confirmation tied to its toast, and any later toast disarms
 * it.
 */
#include "frontend/menu_model.h"
#include "runtime/files/utf8_cut.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace {

constexpr const char* kDefaultSection = "Settings";

void copy_text(char* dst, size_t size, const char* src) {
  cyc_utf8_copy(dst, size, src);
}

// The item's section path with null or empty read as "Settings".
std::string_view item_path(const CycMenuItem& item) {
  // Items with no section land on the "Settings" page, so every item belongs to exactly one path.
  return (item.section && item.section[0]) ? std::string_view(item.section) : std::string_view(kDefaultSection);
}

std::string_view first_component(std::string_view path) { return path.substr(0, path.find('/')); }

// One row of a page: an item, or a folder named by a slice of some item's path.
struct Row {
  const CycMenuItem* item;
  std::string_view folder;
};

// The page prefix: the section name, plus "/" and the sub-folder path inside
// it. Built in a buffer on the stack: renderers walk the rows every frame and
// allocate nothing.
struct PagePrefix {
  char text[512];
  size_t size = 0;
  std::string_view view() const { return {text, size}; }
};

bool page_prefix(const CycMenuModel* m, PagePrefix* out) {
  if (!m || m->section_index >= m->sections.size()) return false;
  const char* section = m->sections[m->section_index].c_str();
  // A prefix longer than the buffer is cut by snprintf. The size is clamped to 511 and a negative
  // result is read as 0, so view() never reaches past the written text.
  const int n = m->subpath[0] ? std::snprintf(out->text, sizeof out->text, "%s/%s", section, m->subpath)
                              : std::snprintf(out->text, sizeof out->text, "%s", section);
  out->size = std::min(sizeof out->text - 1, size_t(std::max(n, 0)));
  return true;
}

// The folder an item makes on the page with this prefix, or empty when it
// makes none (it is an item row, elsewhere, or invalid).
std::string_view folder_of(const CycMenuItem& item, std::string_view prefix) {
  std::string_view path = item_path(item);
  // All three tests are needed. With prefix "Video", the path "Video" is the page's own item row,
  // "Videos/x" fails the '/' test, and "Video/Shader/Hi" passes and makes the folder "Shader".
  if (path.size() <= prefix.size() + 1 || path.substr(0, prefix.size()) != prefix || path[prefix.size()] != '/')
    return {};
  if (!menu_section_path_valid(path)) return {};
  return first_component(path.substr(prefix.size() + 1));
}

// Walks the rows of the current page in order; visit(index, row) returns false to stop.
template <typename Visit>
uint64_t for_each_row(const CycMenuModel* m, Visit visit) {
  PagePrefix page;
  if (!page_prefix(m, &page)) return 0;
  const std::string_view prefix = page.view();
  const CycMenuItem* items = m->config.items;
  const uint64_t count = m->config.item_count;
  uint64_t index = 0;
  // Rows come in item-table order. An item sitting directly on the page is a row, and a deeper
  // item adds its folder only at that folder's first appearance.
  for (uint64_t k = 0; k < count; ++k) {
    const CycMenuItem& item = items[k];
    std::string_view path = item_path(item);
    if (!menu_section_path_valid(path)) continue;
    Row row{nullptr, {}};
    if (path == prefix) {
      row.item = &item;
    } else {
      std::string_view folder = folder_of(item, prefix);
      if (folder.empty()) continue;
      bool seen = false;
      // Looks back over the earlier items so that each folder shows once. With items
      // "Video/Shader/A" then "Video/Shader", only the first makes the "Shader" row. This costs
      // quadratic time per walk.
      for (uint64_t j = 0; j < k && !seen; ++j) seen = folder_of(items[j], prefix) == folder;
      if (seen) continue;
      row.folder = folder;
    }
    // The returned count includes the row that stopped the walk, so a full walk returns the number
    // of rows.
    if (!visit(index, row)) return index + 1;
    ++index;
  }
  return index;
}

bool row_at(const CycMenuModel* m, uint64_t wanted, Row* out) {
  bool found = false;
  for_each_row(m, [&](uint64_t index, const Row& row) {
    if (index != wanted) return true;
    *out = row;
    found = true;
    return false;
  });
  return found;
}

bool row_stops_cursor(const CycMenuModel* m, const Row& row) {
  // Folder rows always take the cursor. Item rows take it only while the host reports them
  // enabled.
  return !row.item || menu_item_enabled(m, row.item);
}

void show_toast_for(CycMenuModel* m, const char* text, uint32_t frames) {
  copy_text(m->toast, sizeof m->toast, text);
  m->toast_fraction = 0.f;
  m->toast_drawn = 0;
  // Any new toast cancels a pending confirmation, so a "Saved" toast shown between two presses of
  // a confirm-required action makes the second press start over.
  m->pending_confirm = nullptr;
  // Empty text gets zero frames, which hides the toast at once.
  m->toast_frames = m->toast[0] ? frames : 0;
}

void hide_toast(CycMenuModel* m) {
  m->toast[0] = 0;
  m->toast_frames = 0;
  m->toast_fraction = 0.f;
  m->toast_drawn = 0;
}

// Reset to the section list without touching open or the section index.
void reset_to_section_list(CycMenuModel* m) {
  m->subpath[0] = 0;
  m->in_section = 0;
  m->cursor = 0;
  m->depth = 0;
}

void notify_open(CycMenuModel* m, int open) {
  if (m->config.callbacks.open_changed) m->config.callbacks.open_changed(m->config.callbacks.user, open);
}

// Tells the host of an applied change and says whether it was saved: a
// change the host could not keep is said, with why, long enough to read. One
// still being written is said nothing yet: a word left from an earlier change
// would speak for it.
void notify_changed(CycMenuModel* m) {
  char reason[CYC_MENU_TOAST_BYTES] = "";
  const CycMenuCallbacks& cb = m->config.callbacks;
  // With no changed callback the change counts as kept. A negative answer means the write is still
  // under way: the toast is cleared rather than left saying something about an earlier change.
  const int kept = cb.changed ? cb.changed(cb.user, reason, sizeof reason) : 1;
  if (kept < 0) hide_toast(m);
  else menu_say_saved(m, kept != 0, reason);
}

int64_t choice_positions(const CycMenuItem& item) {
  if (item.option_count > 0) return static_cast<int64_t>(item.option_count);
  // Without an option table, a choice has one position per value from min to max, and at least
  // one. The arithmetic is done in 64 bits so that a span like INT32_MIN..INT32_MAX does not
  // overflow.
  return std::max<int64_t>(1, int64_t{item.max} - item.min + 1);
}

// Position of a choice value: its index in the value table, or value - min;
// a value that has no position counts as position 0.
int64_t choice_position(const CycMenuItem& item, int32_t value) {
  const int64_t n = choice_positions(item);
  if (item.option_values && item.option_count > 0) {
    for (uint64_t i = 0; i < item.option_count; ++i)
      if (item.option_values[i] == value) return static_cast<int64_t>(i);
    return 0;
  }
  int64_t pos = int64_t{value} - item.min;
  // Out-of-range values fall back to position 0, so stepping from a stray value lands next to the
  // first option.
  return (pos < 0 || pos >= n) ? 0 : pos;
}

int32_t choice_value_at(const CycMenuItem& item, int64_t pos) {
  // Callers pass pos in 0..n-1 and n equals option_count here, so the table index stays in range.
  if (item.option_values && item.option_count > 0) return item.option_values[pos];
  return static_cast<int32_t>(item.min + pos);
}

size_t confirm_index(const CycMenuModel* m, const CycMenuItem* item) {
  return static_cast<size_t>(item - m->config.items);
}

const char* confirm_text_of(const CycMenuModel* m, const CycMenuItem* item) {
  if (m->confirm_texts.empty() || item < m->config.items || item >= m->config.items + m->config.item_count)
    return nullptr;
  // confirm_texts is indexed by the item's offset in the table, so when it is non-empty it must
  // hold item_count entries.
  return m->confirm_texts[confirm_index(m, item)];
}

bool same_id(const CycMenuItem* a, const CycMenuItem* b) {
  // Two confirm presses match by id rather than by pointer, with a null id read as empty.
  return std::strcmp(a->id ? a->id : "", b->id ? b->id : "") == 0;
}

void adjust_value(CycMenuModel* m, const CycMenuItem* item, int direction, int accept, int repeat) {
  const CycMenuCallbacks& cb = m->config.callbacks;
  if (!cb.set) return;
  int32_t old_value = 0;
  if (!cb.get || !cb.get(cb.user, item, &old_value)) return;
  int32_t new_value = old_value;
  switch (item->type) {
    case CYC_MENU_TOGGLE:
      // A held key never flips a toggle, which would otherwise flicker on every repeat.
      if (repeat) return;
      new_value = old_value ? 0 : 1;
      break;
    case CYC_MENU_CHOICE: {
      const int64_t n = choice_positions(*item);
      const int64_t step = accept ? 1 : (direction < 0 ? -1 : 1);
      // Accept always steps forward, and the double modulo wraps both ways. For example, with 3
      // positions at position 0, Left gives (-1 % 3 + 3) % 3 = 2.
      const int64_t pos = ((choice_position(*item, old_value) + step) % n + n) % n;
      new_value = choice_value_at(*item, pos);
      break;
    }
    case CYC_MENU_RANGE: {
      const int64_t step = std::max<int32_t>(item->step, 1);
      const int64_t moved = int64_t{old_value} + (direction < 0 ? -step : step);
      // The step is widened to 64 bits before clamping, and max below min collapses to min. For
      // example, with min 0, max 10 and step 3, the value 9 with Right gives 12, which is clamped
      // to 10.
      new_value = static_cast<int32_t>(std::clamp<int64_t>(moved, item->min, std::max(item->min, item->max)));
      break;
    }
    default:
      return;
  }
  // A value that did not move, such as a range held at its limit, neither calls set nor shows a
  // toast.
  if (new_value == old_value) return;
  if (cb.set(cb.user, item, new_value)) notify_changed(m);
}

}  // namespace

CycMenuModel* menu_create(const CycMenuConfig* config) {
  if (!config || !config->items || config->item_count == 0) return nullptr;
  std::unique_ptr<CycMenuModel> m(new (std::nothrow) CycMenuModel);
  if (!m) return nullptr;
  // The copy is shallow: the model keeps pointing at the caller's item array, callbacks and user
  // word, which must outlive it.
  m->config = *config;
  for (uint64_t i = 0; i < config->item_count; ++i) {
    const char* section = config->items[i].section;
    std::string_view path = (section && section[0]) ? std::string_view(section) : std::string_view(kDefaultSection);
    // Sections are the distinct first components in order of first appearance. Items with invalid
    // paths add none, and those items also never appear as rows.
    if (!menu_section_path_valid(path)) continue;
    std::string_view name = first_component(path);
    if (std::find(m->sections.begin(), m->sections.end(), name) != m->sections.end()) continue;
    try {
      m->sections.emplace_back(name);
    } catch (const std::bad_alloc&) {
      // A section that cannot be stored is left out; the rest of the menu stays usable.
    }
  }
  return m.release();
}

void menu_destroy(CycMenuModel* menu) {
  if (!menu) return;
  std::unique_ptr<CycMenuModel> owned(menu);
  // The unique_ptr deletes the model only at scope end, so open_changed(0) still runs against a
  // live model.
  if (menu->open) notify_open(menu, 0);
}

int menu_is_open(const CycMenuModel* menu) { return menu && menu->open ? 1 : 0; }

void menu_open(CycMenuModel* menu) {
  if (!menu) return;
  // Opening an open menu still returns it to the section list, but the host hears only the
  // closed-to-open change.
  reset_to_section_list(menu);
  if (!menu->open) {
    menu->open = 1;
    notify_open(menu, 1);
  }
}

void menu_close(CycMenuModel* menu) {
  if (!menu) return;
  // Text editing and a pending confirmation (with its toast) end even when the menu is already
  // closed. Other toasts stay.
  menu->editing_text = 0;
  if (menu->pending_confirm) {
    menu->pending_confirm = nullptr;
    hide_toast(menu);
  }
  if (menu->open) {
    menu->open = 0;
    menu->in_section = 0;
    menu->subpath[0] = 0;
    menu->depth = 0;
    notify_open(menu, 0);
  }
}

void menu_set_backdrop(CycMenuModel* menu, float dim, float opacity) {
  if (!menu) return;
  menu->dim = std::clamp(dim, 0.f, 1.f);
  menu->opacity = std::clamp(opacity, 0.f, 1.f);
}

uint64_t menu_section_count(const CycMenuModel* menu) { return menu ? menu->sections.size() : 0; }

const char* menu_section_name(const CycMenuModel* menu, uint64_t index) {
  if (!menu || index >= menu->sections.size()) return nullptr;
  return menu->sections[index].c_str();
}

uint64_t menu_row_count(const CycMenuModel* menu) {
  return for_each_row(menu, [](uint64_t, const Row&) { return true; });
}

const CycMenuItem* menu_row(const CycMenuModel* menu, uint64_t index, char* name, size_t size) {
  // A folder row and an out-of-range index both return null. The name tells them apart: it is
  // non-empty only for a folder.
  if (name && size) name[0] = 0;
  Row row{};
  if (!row_at(menu, index, &row)) return nullptr;
  if (row.item) return row.item;
  if (name && size) {
    const size_t n = std::min(row.folder.size(), size - 1);
    std::memcpy(name, row.folder.data(), n);
    name[n] = 0;
  }
  return nullptr;
}

uint64_t menu_visible_count(const CycMenuModel* menu) {
  if (!menu) return 0;
  return menu->in_section ? menu_row_count(menu) : menu->sections.size();
}

uint64_t menu_current_index(const CycMenuModel* menu) {
  if (!menu) return 0;
  return menu->in_section ? menu->cursor : menu->section_index;
}

int menu_row_info(const CycMenuModel* menu, uint64_t index, CycMenuRowInfo* out) {
  if (!menu || !out || index >= menu_visible_count(menu)) return 0;
  out->item = nullptr;
  out->label[0] = 0;
  out->value[0] = 0;
  out->enabled = 1;
  if (!menu->in_section) {
    copy_text(out->label, sizeof out->label, menu->sections[index].c_str());
    return 1;
  }
  // The folder name is written into the label first, and an item row then replaces it with the
  // item's own label.
  const CycMenuItem* item = menu_row(menu, index, out->label, sizeof out->label);
  if (!item) return 1;
  out->item = item;
  copy_text(out->label, sizeof out->label, item->label);
  if (item->type == CYC_MENU_TEXT)
    menu_item_text(menu, item, out->value, sizeof out->value);
  else
    menu_value_text(menu, item, out->value);
  out->enabled = menu_item_enabled(menu, item) ? 1 : 0;
  return 1;
}

void menu_breadcrumb(const CycMenuModel* menu, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  PagePrefix page;
  if (!page_prefix(menu, &page)) return;
  const std::string_view prefix = page.view();
  size_t len = 0;
  for (char c : prefix) {
    // Stops while at least 5 bytes remain, so a 3-byte " > " and the terminator always fit. For
    // example, "Video/Shader" becomes "Video > Shader".
    if (size - len < 5) break;
    if (c == '/') {
      std::memcpy(buffer + len, " > ", 3);
      len += 3;
    } else {
      buffer[len++] = c;
    }
  }
  buffer[len] = 0;
}

uint64_t menu_section_item_count(const CycMenuModel* menu, uint64_t section) {
  if (!menu || section >= menu->sections.size()) return 0;
  uint64_t n = 0;
  for (uint64_t i = 0; i < menu->config.item_count; ++i) {
    const char* s = menu->config.items[i].section;
    // Counts only items whose own section string equals the name exactly. Items in its folders and
    // items with a null section are not counted.
    if (s && menu->sections[section] == s) ++n;
  }
  return n;
}

const CycMenuItem* menu_section_item(const CycMenuModel* menu, uint64_t section, uint64_t n) {
  if (!menu || section >= menu->sections.size()) return nullptr;
  for (uint64_t i = 0; i < menu->config.item_count; ++i) {
    const char* s = menu->config.items[i].section;
    // The post-decrement makes this return the n-th matching item, counting from 0.
    if (s && menu->sections[section] == s && n-- == 0) return &menu->config.items[i];
  }
  return nullptr;
}

int menu_item_value(const CycMenuModel* menu, const CycMenuItem* item, int32_t* out) {
  if (!menu || !item || !out || !menu->config.callbacks.get) return 0;
  return menu->config.callbacks.get(menu->config.callbacks.user, item, out) ? 1 : 0;
}

void menu_item_text(const CycMenuModel* menu, const CycMenuItem* item, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  // A refused text_get leaves an empty string, and the final store terminates any text that filled
  // the buffer.
  if (menu && item && menu->config.callbacks.text_get &&
      !menu->config.callbacks.text_get(menu->config.callbacks.user, item, buffer, size))
    buffer[0] = 0;
  buffer[size - 1] = 0;
}

bool menu_item_shown_value(const CycMenuModel* menu, const CycMenuItem* item, char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  // Text items are left out here: their text is the row's value itself, read through
  // menu_item_text.
  if (!menu || !item || item->type == CYC_MENU_TEXT || !menu->config.callbacks.text_get) return false;
  const bool given = menu->config.callbacks.text_get(menu->config.callbacks.user, item, buffer, size) != 0;
  buffer[size - 1] = 0;
  if (!given) buffer[0] = 0;
  return given;
}

int menu_item_enabled(const CycMenuModel* menu, const CycMenuItem* item) {
  if (!menu || !item) return 0;
  if (!menu->config.callbacks.enabled) return 1;
  return menu->config.callbacks.enabled(menu->config.callbacks.user, item) ? 1 : 0;
}

void menu_value_text(const CycMenuModel* menu, const CycMenuItem* item, char buffer[96]) {
  if (!buffer) return;
  buffer[0] = 0;
  if (!menu || !item) return;
  if (item->type == CYC_MENU_ACTION) {
    copy_text(buffer, 96, ">");
    return;
  }
  int32_t value = 0;
  // A value the host cannot read shows as "?" rather than a stale number.
  if (!menu_item_value(menu, item, &value)) {
    copy_text(buffer, 96, "?");
    return;
  }
  if (item->type == CYC_MENU_TOGGLE) {
    copy_text(buffer, 96, value ? "On" : "Off");
    return;
  }
  // A choice without labels falls through to its number.
  if (item->type == CYC_MENU_CHOICE && item->options && item->option_count > 0) {
    const char* label = menu_choice_label(item, value);
    copy_text(buffer, 96, label ? label : "?");
    return;
  }
  std::snprintf(buffer, 96, "%d", value);
}

const char* menu_choice_label(const CycMenuItem* item, int32_t value) {
  if (!item || !item->options) return nullptr;
  for (uint64_t i = 0; item->option_values && i < item->option_count; ++i)
    if (item->option_values[i] == value) return item->options[i];
  if (item->option_values) return nullptr;
  const int64_t pos = int64_t{value} - item->min;
  // Without a value table, labels are indexed by value - min. For example, with min 1 and labels
  // {"Low","High"}, the value 2 gives "High".
  return pos >= 0 && pos < static_cast<int64_t>(item->option_count) ? item->options[pos] : nullptr;
}

int menu_input(CycMenuModel* menu, CycMenuInput event, int pressed, int repeat) {
  if (!menu) return 0;
  if (!menu->open) {
    // While closed, only a fresh Menu press is taken. Everything else returns 0 so the game
    // receives it.
    if (event != CYC_MENU_INPUT_MENU || !pressed || repeat) return 0;
    reset_to_section_list(menu);
    menu->open = 1;
    notify_open(menu, 1);
    return 1;
  }
  // While open, every event is consumed, including releases and unknown events, so none reaches
  // the game.
  if (!pressed || event < CYC_MENU_INPUT_MENU || event > CYC_MENU_INPUT_ACCEPT) return 1;
  switch (event) {
    case CYC_MENU_INPUT_MENU:
      if (!repeat) menu_close(menu);
      break;
    case CYC_MENU_INPUT_BACK:
      if (repeat) break;
      if (!menu->in_section)
        menu_close(menu);
      else if (menu->subpath[0])
        menu_leave_folder(menu);
      else
        reset_to_section_list(menu);
      break;
    case CYC_MENU_INPUT_UP:
    case CYC_MENU_INPUT_DOWN: {
      const int delta = event == CYC_MENU_INPUT_UP ? -1 : 1;
      if (!menu->in_section) {
        const uint64_t n = menu->sections.size();
        // The unsigned sum wraps modulo 2^64 before the % n, so with 4 sections Up from 0 gives (0
        // + 4 - 1) % 4 = 3.
        menu->section_index = n == 0 ? 0 : (menu->section_index + n + delta) % n;
        break;
      }
      if (menu->section_index >= menu->sections.size()) break;
      std::vector<Row> rows;
      for_each_row(menu, [&](uint64_t, const Row& row) {
        rows.push_back(row);
        return true;
      });
      const uint64_t n = rows.size();
      if (n == 0) break;
      // Bit 0 of navigation_flags makes Up and Down skip disabled items.
      const bool skip_disabled = menu->config.navigation_flags & 1;
      // The modulo guards a cursor left past the end of a page that has shrunk.
      uint64_t at = menu->cursor % n;
      // At most n tries: when every row is a disabled item, the cursor stays where it was.
      for (uint64_t tries = 0; tries < n; ++tries) {
        at = (at + n + delta) % n;
        if (!skip_disabled || row_stops_cursor(menu, rows[at])) {
          menu->cursor = at;
          break;
        }
      }
      break;
    }
    case CYC_MENU_INPUT_ACCEPT:
      if (menu->in_section) {
        menu_adjust(menu, +1, 1, repeat);
      } else if (!repeat && menu->section_index < menu->sections.size()) {
        menu->in_section = 1;
        menu->subpath[0] = 0;
        menu->depth = 0;
        menu_select_first_row(menu);
      }
      break;
    case CYC_MENU_INPUT_LEFT:
    case CYC_MENU_INPUT_RIGHT:
      if (menu->in_section) menu_adjust(menu, event == CYC_MENU_INPUT_LEFT ? -1 : 1, 0, repeat);
      break;
  }
  return 1;
}

void menu_open_section(CycMenuModel* menu, uint64_t index) {
  if (!menu || index >= menu->sections.size()) return;
  menu->section_index = index;
  menu->subpath[0] = 0;
  menu->in_section = 1;
  menu->depth = 0;
  menu_select_first_row(menu);
}

int menu_open_at_section(CycMenuModel* menu, const char* name) {
  if (!menu || !name) return 0;
  auto it = std::find(menu->sections.begin(), menu->sections.end(), name);
  if (it == menu->sections.end()) return 0;
  reset_to_section_list(menu);
  if (!menu->open) {
    menu->open = 1;
    notify_open(menu, 1);
  }
  menu_open_section(menu, static_cast<uint64_t>(it - menu->sections.begin()));
  return 1;
}

void menu_back_to_sections(CycMenuModel* menu) {
  if (menu) reset_to_section_list(menu);
}

int menu_enter_folder(CycMenuModel* menu, uint64_t row) {
  if (!menu || menu->depth >= CYC_MENU_MAX_DEPTH) return 0;
  Row r{};
  if (!row_at(menu, row, &r) || r.item || r.folder.empty()) return 0;
  const size_t used = std::strlen(menu->subpath);
  const size_t wanted = used ? used + 1 + r.folder.size() : r.folder.size();
  if (wanted > sizeof menu->subpath - 1) return 0;
  // The folder is copied first because the row slice is only valid during the walk, which is done
  // by this point.
  const std::string folder(r.folder);  // the slice points into an item, not the subpath, but copy before writing
  if (used) menu->subpath[used] = '/';
  std::memcpy(menu->subpath + (used ? used + 1 : 0), folder.data(), folder.size());
  menu->subpath[wanted] = 0;
  // The row the folder sat on is saved so that leaving the folder puts the cursor back on it.
  menu->saved_cursors[menu->depth++] = row;
  menu_select_first_row(menu);
  return 1;
}

int menu_leave_folder(CycMenuModel* menu) {
  if (!menu || !menu->subpath[0]) return 0;
  char* slash = std::strrchr(menu->subpath, '/');
  if (slash)
    *slash = 0;
  else
    menu->subpath[0] = 0;
  // A subpath with no saved cursors (depth 0) returns to the top row.
  menu->cursor = menu->depth > 0 ? menu->saved_cursors[--menu->depth] : 0;
  return 1;
}

void menu_adjust(CycMenuModel* menu, int direction, int accept, int repeat) {
  if (!menu || menu->section_index >= menu->sections.size()) return;
  Row row{};
  if (!row_at(menu, menu->cursor, &row)) return;
  if (!row.item) {
    // A folder row is entered only by a fresh accept. Left and Right do nothing on it.
    if (accept && !repeat) menu_enter_folder(menu, menu->cursor);
    return;
  }
  const CycMenuItem* item = row.item;
  if (!menu_item_enabled(menu, item)) return;
  const CycMenuCallbacks& cb = menu->config.callbacks;
  switch (item->type) {
    case CYC_MENU_ACTION: {
      if (!accept || repeat || !cb.activate) return;
      const char* confirm = confirm_text_of(menu, item);
      // The first press of a confirm-required action only arms the confirmation. The action runs
      // on a second press of the same item while its toast is still showing.
      if (confirm && !menu_confirm(menu, item, confirm)) return;
      if (cb.activate(cb.user, item)) show_toast_for(menu, "Done", CYC_MENU_TOAST_SHORT_FRAMES);
      return;
    }
    case CYC_MENU_TEXT:
      if (!accept || repeat) return;
      menu->edit_buffer[0] = 0;
      // The edit starts from the host's current text. The edit ends in menu_commit_text, or in
      // menu_close, which drops it.
      if (cb.text_get && !cb.text_get(cb.user, item, menu->edit_buffer, sizeof menu->edit_buffer))
        menu->edit_buffer[0] = 0;
      menu->edit_buffer[sizeof menu->edit_buffer - 1] = 0;
      menu->editing_text = 1;
      return;
    default:
      adjust_value(menu, item, direction, accept, repeat);
      return;
  }
}

void menu_select_first_row(CycMenuModel* menu) {
  if (!menu) return;
  menu->cursor = 0;
  if (!(menu->config.navigation_flags & 1)) return;
  for_each_row(menu, [&](uint64_t index, const Row& row) {
    // With no row that can take the cursor, it stays at 0.
    if (!row_stops_cursor(menu, row)) return true;
    menu->cursor = index;
    return false;
  });
}

void menu_show_toast(CycMenuModel* menu, const char* text) {
  if (menu) show_toast_for(menu, text, CYC_MENU_TOAST_FRAMES);
}

void menu_say_saved(CycMenuModel* menu, bool saved, const char* reason) {
  if (!menu) return;
  if (saved) {
    show_toast_for(menu, "Saved", CYC_MENU_TOAST_SHORT_FRAMES);
    return;
  }
  char text[sizeof menu->toast];
  // Without a reason, a generic cause is named, so the toast always says why the change was not
  // saved.
  cyc_utf8_format(text, sizeof text, "Not saved: %s",
                  reason && reason[0] ? reason : "the settings file could not be written");
  show_toast_for(menu, text, CYC_MENU_TOAST_FRAMES);
}

int menu_confirm(CycMenuModel* menu, const CycMenuItem* item, const char* text) {
  if (!menu || !item) return 0;
  // A second press counts only while the confirmation toast still has frames left. After that, the
  // press arms a new confirmation.
  if (menu->pending_confirm && menu->toast_frames > 0 && same_id(menu->pending_confirm, item)) {
    menu->pending_confirm = nullptr;
    return 1;
  }
  show_toast_for(menu, text ? text : "Press again to confirm", CYC_MENU_TOAST_FRAMES);
  // This is armed after the toast is shown, because show_toast_for clears pending_confirm.
  menu->pending_confirm = item;
  return 0;
}

int menu_commit_text(CycMenuModel* menu, const CycMenuItem* item, const char* text) {
  if (!menu || !item || !text || !menu->config.callbacks.text_set) return 0;
  if (!menu->config.callbacks.text_set(menu->config.callbacks.user, item, text)) return 0;
  // A text commit is reported like any other change, with "Saved" or "Not saved".
  notify_changed(menu);
  return 1;
}

// A closed menu never reports editing, even if editing_text was left set.
int menu_is_editing_text(const CycMenuModel* menu) { return menu && menu->open && menu->editing_text ? 1 : 0; }

void menu_set_message(CycMenuModel* menu, const char* title, const char* body) {
  if (!menu) return;
  copy_text(menu->message_title, sizeof menu->message_title, title);
  copy_text(menu->message_body, sizeof menu->message_body, body);
}

int menu_has_message(const CycMenuModel* menu) {
  return menu && (menu->message_title[0] || menu->message_body[0]) ? 1 : 0;
}
