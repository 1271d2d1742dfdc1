/*
 * Reads items out of list models and turns selections into the plain values other operations take:
 * entries, addresses, delete targets, picture paths and shareable files. Functions that return
 * entries or strings copy them out of the item's prepared entry, so those results outlive the
 * item, while functions that return item pointers hold no reference for the caller. Recent and
 * trash rows get separate handling, since the file behind such a row has a different address from
 * the row itself.
 */
#include "tw-app/folder_view/item_lists.hpp"

#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

const Entry& entry_of(TwFileItem* item) { return file_item::entry(item).entry; }

}  // namespace

TwFileItem* file_item_at(GListModel* list, guint position) {
  gpointer object = g_list_model_get_item(list, position);
  if (object == nullptr) return nullptr;
  // g_list_model_get_item returns a new reference, dropped here, so the pointer is borrowed and
  // lasts only while the list or another holder keeps the item. A position past the end gives
  // null.
  g_object_unref(object);
  return TW_IS_FILE_ITEM(object) ? TW_FILE_ITEM(object) : nullptr;
}

std::vector<Entry> entries_at_positions(const std::vector<guint>& positions, GListModel* list) {
  std::vector<Entry> out;
  // Positions with no file item are skipped, so the result can be shorter than the input and must
  // not be matched to it by index.
  for (guint p : positions)
    if (TwFileItem* item = file_item_at(list, p)) out.push_back(entry_of(item).clone());
  return out;
}

std::unordered_map<std::string, Entry> entries_by_address(GListModel* list, bool include_hidden) {
  std::unordered_map<std::string, Entry> out;
  const guint n = g_list_model_get_n_items(list);
  for (guint p = 0; p < n; ++p) {
    TwFileItem* item = file_item_at(list, p);
    if (item == nullptr) continue;
    const Entry& e = entry_of(item);
    if (e.is_hidden && !include_hidden) continue;
    // emplace keeps the first entry when two rows share an address.
    out.emplace(e.uri, e.clone());
  }
  return out;
}

bool item_passes_filter(const FilterState& state, TwFileItem* item) {
  FilterState without_chooser = state;
  without_chooser.chooser = {};
  return without_chooser.accepts(item);
}

std::vector<TwFileItem*> first_passing_items(GListModel* list, const FilterState& state, std::size_t n) {
  // The chooser is cleared in one copy made before the loop rather than through
  // item_passes_filter, which copies the state for each item. The scan stops once n items have
  // passed.
  FilterState without_chooser = state;
  without_chooser.chooser = {};
  std::vector<TwFileItem*> out;
  const guint count = g_list_model_get_n_items(list);
  for (guint p = 0; p < count && out.size() < n; ++p)
    if (TwFileItem* item = file_item_at(list, p); item != nullptr && without_chooser.accepts(item))
      out.push_back(item);
  return out;
}

std::string open_target(TwFileItem* item) {
  const Entry& e = entry_of(item);
  // Unlike addresses_of_items, this follows a recent target only for a "recent:" address.
  if (e.uri.starts_with("recent:") && e.meta.recent_target) return *e.meta.recent_target;
  return e.uri;
}

std::pair<std::vector<std::string>, std::vector<std::string>> addresses_and_open_targets(const Items& items) {
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (TwFileItem* i : items) {
    out.first.push_back(entry_of(i).uri);
    out.second.push_back(open_target(i));
  }
  return out;
}

std::vector<std::string> addresses_of_items(const Items& items, bool raw) {
  std::vector<std::string> out;
  for (TwFileItem* i : items) {
    const Entry& e = entry_of(i);
    out.push_back(!raw && e.meta.recent_target ? *e.meta.recent_target : e.uri);
  }
  return out;
}

std::vector<Entry> entries_with_recent_targets(const Items& items) {
  std::vector<Entry> out;
  for (TwFileItem* i : items) {
    Entry e = entry_of(i).clone();
    if (e.meta.recent_target) {
      // The clone now stands for the file itself: the target becomes its address and the recent
      // target is emptied, so code that prefers a recent target falls through to the new address.
      e.uri = *std::exchange(e.meta.recent_target, std::nullopt);
      e.target_uri.reset();
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<DeleteTarget> delete_targets_of_items(const Items& items) {
  std::vector<DeleteTarget> out;
  for (TwFileItem* i : items) out.push_back({entry_of(i).uri, entry_of(i).name, entry_of(i).can_trash});
  return out;
}

std::unordered_set<std::string> canonical_addresses_of_items(const Items& items) {
  std::unordered_set<std::string> out;
  // Two spellings with the same canonical form become a single member, so the set can be smaller
  // than the selection.
  for (TwFileItem* i : items) out.insert(file_item::comparable_uri(i));
  return out;
}

std::vector<std::string> folder_targets_of_items(const Items& items) {
  std::vector<std::string> out;
  for (TwFileItem* i : items) {
    const Entry& e = entry_of(i);
    if (e.is_dir) out.push_back(e.target_uri ? *e.target_uri : e.uri);
  }
  return out;
}

std::vector<std::string> local_picture_paths(const Items& items) {
  std::vector<std::string> out;
  for (TwFileItem* i : items) {
    const Entry& e = entry_of(i);
    if (e.is_dir || !e.content_type || !e.content_type->starts_with("image/")) continue;
    if (auto path = file_item::local_path(i)) out.push_back(std::move(*path));
  }
  return out;
}

std::optional<std::string> first_wallpaper_picture_path(const Items& items) {
  for (TwFileItem* i : items) {
    const Entry& e = entry_of(i);
    if (e.is_dir || !e.content_type) continue;
    if (*e.content_type != "image/png" && *e.content_type != "image/jpeg" && *e.content_type != "image/pjpeg")
      continue;
    // A picture with no local path is passed over and the search goes on.
    if (auto path = file_item::local_path(i)) return path;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> address_and_content_type(const Items& items) {
  std::vector<std::pair<std::string, std::string>> out;
  for (TwFileItem* i : items) {
    const Entry& e = entry_of(i);
    if (e.is_virtual || !e.can_operate) continue;
    out.emplace_back(e.uri, e.is_dir ? std::string("inode/directory")
                                     : e.content_type.value_or("application/octet-stream"));
  }
  return out;
}

std::optional<std::string> shareable_file_address(std::string_view address, const std::optional<std::string>& target,
                                                  EntryKind kind) {
  std::string chosen;
  if (address.size() > 6 && address.starts_with("recent:")) {
    if (!target) return std::nullopt;
    chosen = *target;
  } else if (address.starts_with("trash:")) {
    if (kind != EntryKind::File || !target) return std::nullopt;
    chosen = *target;
  } else {
    if (kind != EntryKind::File || address.starts_with("tw-zip:")) return std::nullopt;
    chosen = address;
  }
  // This second test is on the chosen address, so a recent row whose target is a "tw-zip:" address
  // is refused although the row itself got through.
  if (is_special_or_virtual_location(chosen) || chosen.starts_with("tw-zip:"))
    return std::nullopt;
  return chosen;
}

std::optional<std::vector<std::string>> shareable_file_addresses(const Items& items) {
  std::vector<std::string> out;
  for (TwFileItem* i : items) {
    const Entry& e = entry_of(i);
    auto target = e.meta.recent_target ? e.meta.recent_target : e.meta.trash_file;
    auto shareable = shareable_file_address(e.uri, target, e.kind);
    // One item that cannot be shared refuses the whole selection; an empty selection gives an
    // empty list, not nullopt.
    if (!shareable) return std::nullopt;
    out.push_back(std::move(*shareable));
  }
  return out;
}

std::string folder_column_tooltip(TwFileItem* item) {
  const Entry& e = entry_of(item);
  if (e.trash_orig_path) return *e.trash_orig_path;
  return location_display_path(e.uri);
}

std::optional<std::string> original_location_tooltip(TwFileItem* item) { return entry_of(item).trash_orig_path; }

GListModel* create_child_model(gpointer row, GtkSortListModel* parent, GtkFilter* filter) {
  if (!TW_IS_FILE_ITEM(row)) return nullptr;
  const Entry& e = entry_of(TW_FILE_ITEM(row));
  if (!e.is_dir || e.is_virtual) return nullptr;
  GListStore* store = g_list_store_new(TW_TYPE_FILE_ITEM);
  // The model constructors take ownership of the model, filter and sorter passed in, so the
  // borrowed filter and sorter need an extra reference, while store and filtered are simply handed
  // over. The store starts empty. The child takes the sorter the parent has now and does not
  // follow a later replacement.
  GtkFilterListModel* filtered =
      gtk_filter_list_model_new(G_LIST_MODEL(store), filter != nullptr ? GTK_FILTER(g_object_ref(filter)) : nullptr);
  GtkSorter* sorter = gtk_sort_list_model_get_sorter(parent);
  return G_LIST_MODEL(gtk_sort_list_model_new(G_LIST_MODEL(filtered),
                                              sorter != nullptr ? GTK_SORTER(g_object_ref(sorter)) : nullptr));
}

}  // namespace tw
