/*
 * Updates shown search results once the folder has been listed again. Scopes 2 and up just run
 * their search again. Live results of a folder with its subfolders are edited in place: rows that
 * are gone leave first, then files whose contents may matter go to the check job, and last the new
 * matches from the store are appended. The addresses still shown after the removals decide what
 * counts as new in the later steps.
 */
#include "tw-app/folder_view/search_refresh.hpp"

#include <unordered_set>

#include "tw-app/folder_view/item_lists.hpp"

namespace tw {

namespace {

const Entry& entry_of(TwFileItem* item) { return file_item::entry(item).entry; }

bool is_direct_child(GFile* folder, const std::string& address) {
  GFile* file = g_file_new_for_uri(address.c_str());
  GFile* parent = g_file_get_parent(file);
  // Compares the immediate parent, so a file inside a subfolder answers false, as does a root,
  // which has no parent.
  const bool child = parent != nullptr && g_file_equal(parent, folder);
  if (parent != nullptr) g_object_unref(parent);
  g_object_unref(file);
  return child;
}

std::unordered_set<std::string> addresses_in(GListModel* list) {
  std::unordered_set<std::string> out;
  const guint n = g_list_model_get_n_items(list);
  out.reserve(n);
  for (guint i = 0; i < n; ++i)
    if (TwFileItem* item = file_item_at(list, i)) out.insert(entry_of(item).uri);
  return out;
}

}  // namespace

FolderMatches matching_folder_items(GListModel* store, std::string_view text, bool hidden_shown,
                                    const SearchFacets& facets, std::optional<std::size_t> limit) {
  FilterState state;
  state.show_hidden = hidden_shown;
  state.set_text(text);
  state.set_facets(facets, {});
  // One more than the limit is asked for, which tells whether there are more without counting
  // them: with a limit of 500, a 501st item sets `more` and is cut off.
  const std::size_t wanted = limit ? *limit + 1 : SIZE_MAX;
  FolderMatches out;
  out.items = first_passing_items(store, state, wanted);
  if (limit && out.items.size() > *limit) {
    out.items.resize(*limit);
    out.more = true;
  }
  return out;
}

void refresh_search_after_listing(LiveSearch& search, const std::optional<std::string>& folder, GListModel* store,
                                  bool hidden_shown, bool show_all_matches) {
  if (search.kind == ShownSearch::None) return;
  if (static_cast<std::uint8_t>(search.scope) >= 2) {
    if (search.run_search) search.run_search();
    return;
  }
  // From here on only live results that include subfolders are handled; the others return without
  // an update of the strip.
  if (search.scope == ResultScope::FolderOnly || search.kind != ShownSearch::LiveResults) return;
  if (search.results != nullptr && folder && store != nullptr) {
    const std::optional<std::size_t> limit = show_all_matches ? std::nullopt : std::optional(kSearchResultLimit);
    FolderMatches matches = matching_folder_items(store, search.text, hidden_shown, search.facets, limit);
    std::unordered_set<std::string> match_addresses;
    for (TwFileItem* item : matches.items) match_addresses.insert(entry_of(item).uri);
    std::unordered_map<std::string, Entry> fresh;
    // Stays empty for a search that is not in contents. Below, a result missing from both `fresh`
    // and the matches is then a candidate for removal.
    if (search.names_and_contents) fresh = entries_by_address(store, hidden_shown);

    // Vanished direct children leave; changed ones are tested again; subfolder results stay.
    std::vector<Entry> changed;
    GFile* listed = g_file_new_for_uri(folder->c_str());
    GListModel* results = G_LIST_MODEL(search.results);
    // Backwards, so that a removal does not shift the positions still to be visited.
    for (guint i = g_list_model_get_n_items(results); i-- > 0;) {
      TwFileItem* item = file_item_at(results, i);
      if (item == nullptr) continue;
      const Entry& entry = entry_of(item);
      if (!is_direct_child(listed, entry.uri) || match_addresses.contains(entry.uri)) continue;
      if (auto it = fresh.find(entry.uri); it != fresh.end()) {
        // The new entry is handed over, not the one shown. With size and time unchanged the
        // earlier result stands and the row stays untested.
        if (it->second.size != entry.size || it->second.modified != entry.modified) changed.push_back(it->second);
        continue;
      }
      // Renamed at 900 with a listing begun at 800, the row stays. With a listing begun at 1000,
      // which would have seen the new name, it goes, and the note of the rename is erased below.
      if (auto it = search.renamed.find(entry.uri); it != search.renamed.end() && it->second >= search.listing_started_us)
        continue;
      g_list_store_remove(search.results, i);
    }
    g_object_unref(listed);
    std::erase_if(search.renamed, [&](const auto& r) { return r.second < search.listing_started_us; });
    // Taken after the removals, so it holds just the rows that stayed.
    const std::unordered_set<std::string> shown = addresses_in(results);

    std::vector<Entry> candidates;
    if (fresh.empty() || (search.index_may_cover && search.index_may_cover(*folder))) {
      search.pending.clear();
    } else {
      for (auto& [address, entry] : fresh) {
        if (shown.contains(address) || match_addresses.contains(address)) continue;
        auto pending = search.pending.find(address);
        // The same size and time as when last handed over means no second test; a change in either
        // makes the file a candidate again.
        if (pending != search.pending.end() && pending->second == std::pair(entry.size, entry.modified)) continue;
        candidates.push_back(entry);
      }
      // Addresses no longer listed are forgotten, so a file that disappears and comes back is
      // tested again.
      std::erase_if(search.pending, [&](const auto& p) { return !fresh.contains(p.first); });
      for (const Entry& e : candidates) search.pending[e.uri] = {e.size, e.modified};
    }
    ++search.generation;
    if ((!changed.empty() || !candidates.empty()) && search.check)
      search.check(std::move(changed), std::move(candidates), search.generation);

    const guint count = g_list_model_get_n_items(results);
    std::size_t room = SIZE_MAX;
    // With 497 rows left of 500 there is room for 3. The comparison comes first because the
    // subtraction is unsigned and would wrap when more rows than the limit are shown.
    if (limit) room = count >= *limit ? 0 : *limit - count;
    std::vector<gpointer> added;
    for (TwFileItem* item : matches.items) {
      if (added.size() >= room) break;
      if (!shown.contains(entry_of(item).uri)) added.push_back(item);
    }
    // The items are borrowed from the folder's store and the splice takes its own references, so
    // nothing is released here.
    if (!added.empty()) g_list_store_splice(search.results, count, 0, added.data(), static_cast<guint>(added.size()));
  }
  if (search.sync_strip) search.sync_strip();
}

}  // namespace tw
