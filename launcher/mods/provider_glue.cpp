// Glue every mod page shares: the path-option registry, the visibility rules
// for restricted features and the failure report.
#include "launcher/mods/provider_glue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "runtime/files/utf8_cut.h"

namespace {

// One registry entry, matched by provider pointer plus package, feature and key strings. Nodes are
// allocated with calloc, released with free, and chained from g_path_head in the order they were
// registered.
struct LauncherModPathNode {
  const HaldenLauncherCModProvider* provider;
  char package_id[96];
  char feature_id[96];
  char key[96];
  LauncherModPathSpec spec;
  LauncherModPathNode* next;
};

// The cap is checked by walking the list when a new key arrives. At 128 nodes, new keys are
// refused with 0, but existing keys can still be updated or removed.
constexpr int kMaxPathNodes = 128;
LauncherModPathNode* g_path_head = nullptr;

// A key fits when it is not null and shorter than its 96-byte field.
bool key_fits(const char* s) { return s && std::strlen(s) < 96; }

// Linear search on all four parts: the provider by pointer, the strings by strcmp. prev_out
// receives the node before the match, or null when the match is the head, so the caller can unlink
// it.
LauncherModPathNode* find_node(const HaldenLauncherCModProvider* p, const char* pkg, const char* feat,
                               const char* key, LauncherModPathNode** prev_out) {
  LauncherModPathNode* prev = nullptr;
  for (LauncherModPathNode* n = g_path_head; n; prev = n, n = n->next) {
    if (n->provider == p && std::strcmp(n->package_id, pkg) == 0 && std::strcmp(n->feature_id, feat) == 0 &&
        std::strcmp(n->key, key) == 0) {
      if (prev_out) *prev_out = prev;
      return n;
    }
  }
  return nullptr;
}

// Rejects a count outside 0..8, a title with no terminating zero inside its field, and any used
// pattern that is empty or unterminated. Slots past count are not examined.
bool spec_valid(const LauncherModPathSpec* spec) {
  if (spec->count < 0 || spec->count > 8) return false;
  if (!std::memchr(spec->title, 0, sizeof spec->title)) return false;
  for (int i = 0; i < spec->count; ++i)
    if (!spec->patterns[i][0] || !std::memchr(spec->patterns[i], 0, sizeof spec->patterns[i])) return false;
  return true;
}

void copy_spec(LauncherModPathSpec* dst, const LauncherModPathSpec* src) {
  // Zeroing first matters when a spec with fewer patterns replaces a longer one: the unused slots
  // end up empty instead of keeping old bytes.
  std::memset(dst, 0, sizeof *dst);
  std::memcpy(dst->title, src->title, sizeof dst->title);
  dst->count = src->count;
  for (int i = 0; i < src->count; ++i) std::memcpy(dst->patterns[i], src->patterns[i], sizeof dst->patterns[i]);
}

void copy_key(char (&dst)[96], const char* src) { cyc_utf8_copy(dst, sizeof dst, src); }

}  // namespace

// With a spec, this replaces the spec of an existing entry or appends a new one. With a null spec,
// it removes the entry, and still returns 1 when no such entry existed. Registering the same key
// twice leaves one node holding the second spec.
int vog_mod_register_path_option(const HaldenLauncherCModProvider* p, const char* pkg, const char* feat,
                                 const char* key, const LauncherModPathSpec* spec) {
  // A null feature becomes "" so package options go through the same four-part match. An empty
  // package or key is refused.
  if (!feat) feat = "";
  if (!p || !pkg || !*pkg || !key || !*key) return 0;
  if (!key_fits(pkg) || !key_fits(feat) || !key_fits(key)) return 0;
  // Validation runs before anything changes, so a bad spec leaves the registry untouched.
  if (spec && !spec_valid(spec)) return 0;
  LauncherModPathNode* prev = nullptr;
  if (LauncherModPathNode* n = find_node(p, pkg, feat, key, &prev)) {
    if (spec) {
      copy_spec(&n->spec, spec);
    } else {
      (prev ? prev->next : g_path_head) = n->next;
      std::free(n);
    }
    return 1;
  }
  if (!spec) return 1;
  int count = 0;
  LauncherModPathNode* tail = nullptr;
  // Counts the nodes and finds the tail in one pass. Appending at the tail keeps registration
  // order.
  for (LauncherModPathNode* n = g_path_head; n; n = n->next, ++count) tail = n;
  if (count >= kMaxPathNodes) return 0;
  auto* node = static_cast<LauncherModPathNode*>(std::calloc(1, sizeof(LauncherModPathNode)));
  if (!node) return 0;
  node->provider = p;
  copy_key(node->package_id, pkg);
  copy_key(node->feature_id, feat);
  copy_key(node->key, key);
  copy_spec(&node->spec, spec);
  (tail ? tail->next : g_path_head) = node;
  return 1;
}

int vog_mod_path_option_lookup(const HaldenLauncherCModProvider* p, const char* pkg, const char* feat,
                               const char* key, LauncherModPathSpec* out) {
  // The output is cleared even on a miss, so callers get an all-zero spec whenever 0 is returned.
  if (out) std::memset(out, 0, sizeof *out);
  if (!feat) feat = "";
  if (!p || !key_fits(pkg) || !key_fits(feat) || !key_fits(key)) return 0;
  LauncherModPathNode* n = find_node(p, pkg, feat, key, nullptr);
  if (!n) return 0;
  if (out) *out = n->spec;
  return 1;
}

void vog_mod_forget_provider(const HaldenLauncherCModProvider* p) {
  // Walking by pointer-to-link lets removal at the head and in the middle share one path. Entries
  // of other providers keep their order.
  LauncherModPathNode** link = &g_path_head;
  while (*link) {
    LauncherModPathNode* n = *link;
    if (n->provider == p) {
      *link = n->next;
      std::free(n);
    } else {
      link = &n->next;
    }
  }
}

int vog_mod_set_option_text(const HaldenLauncherCModProvider* p, const char* pkg, const char* feat, const char* key,
                            const char* value) {
  // Values over 127 bytes never reach the provider. A missing callback yields 0 rather than a
  // call.
  if (!p || !pkg || !key || !value || std::strlen(value) > 127) return 0;
  if (feat && *feat) return p->set_feature_option && p->set_feature_option(p->user_data, pkg, feat, key, value) ? 1 : 0;
  return p->set_package_option && p->set_package_option(p->user_data, pkg, key, value) ? 1 : 0;
}

int vog_mod_feature_hidden(const HaldenLauncherCModProvider* p, const HaldenLauncherCModFeature* f) {
  return p && f && f->restricted && p->hide_restricted ? 1 : 0;
}

// Unrestricted features are always shown. Restricted ones are hidden outright under
// hide_restricted; otherwise they are shown only while enabled.
int vog_mod_feature_visible(const HaldenLauncherCModProvider* p, const HaldenLauncherCModFeature* f) {
  if (!f) return 0;
  if (!f->restricted) return 1;
  if (p && p->hide_restricted) return 0;
  // A restricted feature that is off stays out of sight.
  return f->enabled ? 1 : 0;
}

int vog_mod_package_visible(const HaldenLauncherCModProvider* p, const char* pkg) {
  // Without hide_restricted or the feature callbacks, every package counts as visible.
  if (!p || !p->hide_restricted || !p->feature_count || !p->get_feature || !pkg) return 1;
  int total = p->feature_count(p->user_data), mine = 0, restricted = 0;
  for (int i = 0; i < total; ++i) {
    HaldenLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    // Features the provider fails to return are skipped, so they count toward neither total.
    if (!p->get_feature(p->user_data, i, &f) || std::strcmp(f.package_id, pkg) != 0) continue;
    ++mine;
    if (f.restricted) ++restricted;
  }
  // A package is hidden only when it has at least one feature and all of its features are
  // restricted. For example, 3 of 3 restricted gives 0; a package with no features gives 1.
  return mine > 0 && restricted == mine ? 0 : 1;
}

int vog_mod_visible_feature_count(const HaldenLauncherCModProvider* p) {
  if (!p || !p->feature_count || !p->get_feature) return 0;
  int total = p->feature_count(p->user_data), n = 0;
  for (int i = 0; i < total; ++i) {
    HaldenLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    if (p->get_feature(p->user_data, i, &f) && vog_mod_feature_visible(p, &f)) ++n;
  }
  return n;
}

void report_mod_error(LauncherModel* model) {
  if (!model) return;
  const HaldenLauncherCModProvider* p = model->mod_provider;
  // Falls back to the generic text when the provider has no last_error callback, or the callback
  // returns null or an empty string.
  const char* text = p && p->last_error ? p->last_error(p->user_data) : nullptr;
  cyc_utf8_copy(model->status_line, sizeof model->status_line, text && *text ? text : "The mod operation failed.");
}
