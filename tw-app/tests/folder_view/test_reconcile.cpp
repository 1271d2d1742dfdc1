/*
 * Each test fills a list store, reconciles it with a fresh listing and checks the resulting rows.
 * Two of them also record the store's change signals, and the recorder must be attached after the
 * store is filled so that only the reconcile's own splices are counted. Comparing item pointers
 * shows whether a row kept its object.
 */
#include "tw-app/folder_view/reconcile.hpp"

#include "support.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

// The handler captures this, so the recorder must stay at one address while connected.
struct Changes {
  std::vector<std::tuple<guint, guint, guint>> calls;
  Connection connection;
  explicit Changes(GListStore* store) {
    connection = connect(store, "items-changed", [this](GListModel*, guint p, guint r, guint a) {
      calls.emplace_back(p, r, a);
    });
  }
};

std::vector<Entry> entries(std::initializer_list<const char*> names) {
  std::vector<Entry> out;
  for (const char* n : names) out.push_back(test::file_entry(n));
  return out;
}

TwFileItem* at(GListStore* s, guint p) {
  auto* item = TW_FILE_ITEM(g_list_model_get_item(G_LIST_MODEL(s), p));
  // The getter hands over a reference; dropping it leaves a borrowed pointer, valid only while
  // something else, here the store, holds the item.
  g_object_unref(item);
  return item;
}

TEST(Reconcile, NothingChangedTouchesNothing) {
  GListStore* store = test::store_of(entries({"a", "b", "c"}));
  TwFileItem* b = at(store, 1);
  Changes changes(store);
  // The same names in another order must cause no splice, so listing order alone never moves a
  // row.
  reconcile_store(store, entries({"c", "a", "b"}));
  EXPECT_TRUE(changes.calls.empty());
  EXPECT_EQ(at(store, 1), b);
  g_object_unref(store);
}

TEST(Reconcile, ChangedRemovedAndNewItemsInFewSplices) {
  GListStore* store = test::store_of(entries({"a", "b", "c", "d", "e", "f"}));
  TwFileItem* a = at(store, 0);
  Changes changes(store);
  auto fresh = entries({"a", "b", "f", "g"});
  fresh[1].modified = 2000;  // b changed
  reconcile_store(store, std::move(fresh));
  EXPECT_EQ(test::names(G_LIST_MODEL(store)), (std::vector<std::string>{"a", "b", "f", "g"}));
  EXPECT_EQ(at(store, 0), a) << "unchanged items keep their objects";
  EXPECT_EQ(file_item::entry(at(store, 1)).entry.modified, 2000);
  // c, d, e in one removal; b replaced in place; g appended.
  EXPECT_EQ(changes.calls, (std::vector<std::tuple<guint, guint, guint>>{{2, 3, 0}, {1, 1, 1}, {3, 0, 1}}));
  g_object_unref(store);
}

TEST(Reconcile, FirstPositionAndDuplicates) {
  GListStore* store = test::store_of(entries({"a", "b", "a"}));
  auto fresh = entries({"x", "a", "b", "b"});
  // The odd size marks the listing's "a", so finding 99 at position 1 proves the surviving row
  // took the new data.
  fresh[1].size = 99;
  reconcile_store(store, std::move(fresh));
  // Store duplicate: the later "a" is matched, the first removed. Listing duplicate: the later
  // "b" is matched, the earlier appended.
  EXPECT_EQ(test::names(G_LIST_MODEL(store)), (std::vector<std::string>{"b", "a", "x", "b"}));
  EXPECT_EQ(file_item::entry(at(store, 1)).entry.size, 99u);
  // An empty listing empties the store.
  reconcile_store(store, {});
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(store)), 0u);
  g_object_unref(store);
}

}  // namespace
}  // namespace tw
