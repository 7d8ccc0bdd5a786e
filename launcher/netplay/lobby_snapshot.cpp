/*
 * Builds the lobby room's per-frame snapshot by asking the netplay provider for host status, seat
 * capacity, spectator places and each member, then derives the not-ready, missing-files and
 * missing-mods summaries from the seated members. resolve_mod_plan splits a plan string of
 * "package/feature" items separated by ';' and passes each item to resolve_mod_plan_item. That
 * function gathers the required resource labels from the mod provider without duplicates, and uses
 * the feature name as the label when no required resource is found.
 */
#include "launcher/netplay/lobby_snapshot.h"

#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"
#include "launcher/model/mod_provider.h"
#include "launcher/model/netplay_provider.h"
#include "launcher/model/readiness.h"
#include "launcher/mods/mod_pages.h"
#include "launcher/netplay/lobby_messages.h"

namespace {
// Puts ", " before a name only when the buffer already holds text, so it relies on the buffer
// starting terminated, which the snapshot's memset guarantees.
void append_name(char* buffer, size_t size, const char* name) {
  if (buffer[0]) vog_str_appendf(buffer, size, ", ");
  vog_str_appendf(buffer, size, "%s", name);
}
}  // namespace

void build_lobby_snapshot(LauncherModel* model, const LauncherNetplayProvider* p, LauncherLobbySnapshot* s) {
  // Zeroing before the null checks means a missing model or provider still yields an empty
  // snapshot, with seat_count left at 0.
  std::memset(s, 0, sizeof *s);
  if (!model || !p) return;
  void* ud = p->user_data;
  s->am_host = p->is_host && p->is_host(ud) != 0;
  int count = p->member_count ? p->member_count(ud) : 0;

  int capacity = p->lobby_max_players ? p->lobby_max_players(ud) : 0;
  int seats;
  // A provider capacity above 1 is stored in lobby_player_limit, so later frames whose provider
  // reports no capacity fall back to it before the mode's default.
  if (capacity > 1) {
    model->lobby_player_limit = capacity;
    seats = capacity;
  } else {
    seats = model->lobby_player_limit > 0 ? model->lobby_player_limit
                                          : vog_netplay_player_limit(model, netplay_ui().in_lan_lobby);
  }
  // Clamped to 2..8 to fit seats[8]: a capacity of 12 gives 8, and a limit of 1 gives 2.
  s->seat_count = seats < 2 ? 2 : seats > 8 ? 8 : seats;

  if (p->spectators_enabled && p->spectators_enabled(ud)) {
    int places = p->spectator_capacity ? p->spectator_capacity(ud) : 0;
    s->spectator_base = p->spectator_seat ? p->spectator_seat(ud, 0) : 0;
    // Spectator seats are numbered from this base, so a base of 0 or less turns the places off;
    // the count is clamped to 0..4 to fit spectators[4].
    if (s->spectator_base <= 0) places = 0;
    s->spectator_places = places < 0 ? 0 : places > 4 ? 4 : places;
  }

  for (int i = 0; i < count && p->get_member; ++i) {
    LauncherLobbyMember m;
    std::memset(&m, 0, sizeof m);
    // Members the provider fails to return are skipped, and the name's last byte is forced to a
    // terminator in case the provider filled the whole array.
    if (!p->get_member(ud, i, &m, 0)) continue;
    m.name[sizeof m.name - 1] = 0;
    if (m.is_spectator) {
      // With base 8, a spectator at seat 9 lands in place 1; seats outside the places are dropped.
      int place = m.seat - s->spectator_base;
      if (place < 0 || place >= s->spectator_places) continue;
      s->spectators[place] = m;
      // A stored member with an empty name does not count as taken.
      s->spectator_taken[place] = m.name[0] != 0;
    } else if (m.seat >= 0 && m.seat < 8) {
      s->seats[m.seat] = m;
      s->seat_taken[m.seat] = m.name[0] != 0;
    }
  }

  // Only seats below seat_count are counted, so a member stored at seat 5 of a 4-seat room is kept
  // but never counted or listed.
  for (int seat = 0; seat < s->seat_count; ++seat) {
    if (!s->seat_taken[seat]) continue;
    ++s->seated;
    const LauncherLobbyMember& m = s->seats[seat];
    if (m.is_host) continue;
    // The host is never listed as not ready; others are when not ready or when the mod check found
    // missing mods.
    if (!m.ready || (m.mods_checked && m.missing_mods > 0)) {
      append_name(s->not_ready_names, sizeof s->not_ready_names, m.name);
      ++s->not_ready_count;
    }
    // A member without the game may still owe files; both lists name it.
    if (!m.is_you && m.mods_checked && m.missing_mods <= 0 && m.missing_files > 0) {
      // One byte larger than needed_files, so the copy stays terminated even when the field is
      // full.
      char files[sizeof m.needed_files + 1];
      vog_str_copy(files, sizeof files, m.needed_files);
      std::string labels = resolve_mod_plan(model, files);
      vog_str_appendf(s->missing_files_text, sizeof s->missing_files_text, "%s%s (%s)",
                      s->missing_files_count ? ", " : "", m.name, labels.c_str());
      ++s->missing_files_count;
    }
  }
  for (const LauncherLobbyMissingResource& r : list_missing_lobby_mod_resources(model, p)) {
    append_name(s->missing_mods_text, sizeof s->missing_mods_text, r.resource.label);
    ++s->missing_mods_count;
  }
  s->game_not_ready = !vog_file_ready_to_play(model);
  // Uses the provider's own capacity, not the fallback, so a room with no provider answer is never
  // marked as a link lobby.
  if (capacity > 3) {
    if (p->get_lobby_type && p->get_lobby_type(ud) == 1)
      s->link_lobby = true;
    else if (p->lobby_types_available && p->lobby_types_available(ud))
      s->link_lobby = true;
  }
}

std::string resolve_mod_plan(const LauncherModel* model, const char* plan) {
  if (!plan || !*plan) return "";
  std::vector<std::string> labels;
  std::string text = plan;
  size_t start = 0;
  // The <= lets the last item after the final ';' be read; "a/x;b/y" yields "a/x" then "b/y", and
  // empty items from ";;" or a trailing ';' are skipped by end > start.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) resolve_mod_plan_item(model ? model->mod_provider : nullptr, &labels, text.substr(start, end - start));
    start = end + 1;
  }
  std::string out;
  for (const std::string& l : labels) out += (out.empty() ? "" : ", ") + l;
  return out;
}

void resolve_mod_plan_item(const HaldenLauncherCModProvider* mods, std::vector<std::string>* labels,
                           const std::string& item) {
  // Items without a slash add nothing; "pack/hd" with no required resource adds the label "hd".
  size_t slash = item.find('/');
  if (slash == std::string::npos) return;
  std::string package = item.substr(0, slash), feature = item.substr(slash + 1);
  std::vector<std::string> found;
  if (mods && mods->resource_count && mods->get_resource) {
    int count = mods->resource_count(mods->user_data, package.c_str(), feature.c_str());
    for (int i = 0; i < count; ++i) {
      HaldenLauncherCModResource r;
      std::memset(&r, 0, sizeof r);
      if (!mods->get_resource(mods->user_data, package.c_str(), feature.c_str(), i, &r) || !r.required) continue;
      r.label[sizeof r.label - 1] = 0;
      found.push_back(r.label);
    }
  }
  if (found.empty()) found.push_back(feature);
  // Linear duplicate check that keeps labels in the order they were first found.
  for (const std::string& label : found) {
    bool seen = false;
    for (const std::string& l : *labels) seen |= l == label;
    if (!seen) labels->push_back(label);
  }
}
