/*
 * Makes entries and list models for the folder-view tests and reads them back. Entries from
 * file_entry go into a store through store_of; names then gives the order of a list, while a
 * ChangeMirror follows its change signals. References taken from a list are given back after use.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-app/folder_view/item.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw::test {

inline Entry file_entry(std::string name, std::uint64_t size = 1, bool dir = false) {
  Entry e;
  // The uri is joined before name is moved from. A directory gets no size, whatever is passed.
  e.uri = "file:///data/" + name;
  e.name = std::move(name);
  e.kind = dir ? EntryKind::Directory : EntryKind::File;
  e.is_dir = dir;
  e.can_operate = true;
  e.type_label = dir ? "File folder" : "Text Document";
  if (!dir) e.size = size;
  e.modified = 1000;
  return e;
}

inline std::vector<std::string> names(GListModel* list) {
  std::vector<std::string> out;
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    auto* item = TW_FILE_ITEM(g_list_model_get_item(list, i));
    out.push_back(file_item::entry(item).entry.name);
    g_object_unref(item);
  }
  return out;
}

// The caller owns the returned store and must release it.
inline GListStore* store_of(std::vector<Entry> entries) {
  GListStore* store = g_list_store_new(TW_TYPE_FILE_ITEM);
  append_entries(store, std::move(entries));
  return store;
}

// A copy of a list kept only by the changes it tells, as a view keeps its rows, and the count
// of changes that did not fit what was told before.
struct ChangeMirror {
  Ref<GListStore> copy = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
  Connection told;
  int unsound = 0;
  int changes = 0;
  explicit ChangeMirror(GListModel* list) {
    const guint n = g_list_model_get_n_items(list);
    for (guint i = 0; i < n; ++i) {
      gpointer item = g_list_model_get_item(list, i);
      g_list_store_append(copy.get(), item);
      g_object_unref(item);
    }
    // The handler captures this, so the mirror must stay at its address while connected.
    told = connect(list, "items-changed", [this](GListModel* l, guint at, guint removed, guint added) {
      ++changes;
      const guint had = g_list_model_get_n_items(G_LIST_MODEL(copy.get()));
      // The range must lie within the copy and the counts must add up: 5 rows with 2 removed and 1
      // added must leave 4. Otherwise the copy stays unchanged.
      if (at + removed > had || had - removed + added != g_list_model_get_n_items(l)) {
        ++unsound;
        return;
      }
      std::vector<gpointer> items;
      for (guint i = 0; i < added; ++i) items.push_back(g_list_model_get_item(l, at + i));
      g_list_store_splice(copy.get(), at, removed, items.data(), added);
      for (gpointer item : items) g_object_unref(item);
    });
  }
};

}  // namespace tw::test
