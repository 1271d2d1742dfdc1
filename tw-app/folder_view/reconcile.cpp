/*
 * Brings a list store in line with a new listing in two passes over its positions, then appends
 * what is left. The first pass only decides whether each item stays, is replaced or goes. The
 * second carries that out from the last position to the first, gathering neighbours with the same
 * fate into one splice. Going backwards keeps the lower positions valid, since a splice moves only
 * what follows it.
 */
#include "tw-app/folder_view/reconcile.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "tw-app/folder_view/item.hpp"

namespace tw {

namespace {

void splice(GListStore* store, guint position, guint removed, std::vector<TwFileItem*>& added) {
  g_list_store_splice(store, position, removed, reinterpret_cast<gpointer*>(added.data()),
                      static_cast<guint>(added.size()));
  // The store takes its own references, so those from creation are dropped here.
  for (TwFileItem* item : added) g_object_unref(item);
  added.clear();
}

}  // namespace

void reconcile_store(GListStore* store, std::vector<Entry> fresh) {
  // The keys are views into the uris in `fresh`, so no entry may be moved while the index is in
  // use.
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) index[fresh[i].uri] = i;  // the later one wins
  std::vector<bool> taken(fresh.size(), false);

  std::vector<TwFileItem*> replacements;  // collected backwards
  guint removal = 0;
  auto flush_replacements = [&](guint at) {
    if (replacements.empty()) return;
    // Gathered from the last position up, so they are turned round to match the store's order.
    std::reverse(replacements.begin(), replacements.end());
    const auto k = static_cast<guint>(replacements.size());
    splice(store, at, k, replacements);
  };
  auto flush_removal = [&](guint at) {
    if (removal == 0) return;
    std::vector<TwFileItem*> none;
    splice(store, at, removal, none);
    removal = 0;
  };

  GListModel* list = G_LIST_MODEL(store);
  const guint n = g_list_model_get_n_items(list);
  // First decide every position while the index still points into intact entries; entries are
  // moved into items only afterwards.
  constexpr std::size_t kVanished = static_cast<std::size_t>(-1);
  constexpr std::size_t kKept = static_cast<std::size_t>(-2);
  std::vector<std::size_t> decision(n, kVanished);
  for (guint p = n; p-- > 0;) {
    auto* object = static_cast<GObject*>(g_list_model_get_item(list, p));
    if (!TW_IS_FILE_ITEM(object)) g_error("tab stores hold FileItems");
    const Entry& current = file_item::entry(TW_FILE_ITEM(object)).entry;
    auto found = index.find(current.uri);
    // An entry of `fresh` is given to one item at most. If the store holds a uri twice, the later
    // position takes it and the earlier one vanishes.
    if (found != index.end() && !taken[found->second]) {
      taken[found->second] = true;
      decision[p] = current == fresh[found->second] ? kKept : found->second;
    }
    g_object_unref(object);
  }
  index.clear();
  // Each branch flushes the other kind of run first, so only one kind is ever waiting. With A
  // kept, B and C vanished and D changed, D is replaced at 3, then two items go at 1.
  for (guint p = n; p-- > 0;) {
    const std::size_t d = decision[p];
    if (d == kVanished) {
      flush_replacements(p + 1);
      ++removal;
      continue;
    }
    flush_removal(p + 1);
    if (d == kKept)
      flush_replacements(p + 1);
    else
      replacements.push_back(file_item::create(std::move(fresh[d])));
  }
  // A run reaching the top of the store has no item above it to flush it, so it starts at 0.
  flush_replacements(0);
  flush_removal(0);

  std::vector<TwFileItem*> added;
  for (std::size_t i = 0; i < fresh.size(); ++i)
    if (!taken[i]) added.push_back(file_item::create(std::move(fresh[i])));
  if (!added.empty()) splice(store, g_list_model_get_n_items(list), 0, added);
}

}  // namespace tw
