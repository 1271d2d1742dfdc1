#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-app/folder_view/item.hpp"

namespace tw::test {

inline Entry file_entry(std::string name, std::uint64_t size = 1, bool dir = false) {
  Entry e;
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

inline GListStore* store_of(std::vector<Entry> entries) {
  GListStore* store = g_list_store_new(TW_TYPE_FILE_ITEM);
  append_entries(store, std::move(entries));
  return store;
}

}  // namespace tw::test
