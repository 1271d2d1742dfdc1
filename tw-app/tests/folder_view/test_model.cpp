#include "tw-app/folder_view/model.hpp"

#include "support.hpp"

namespace tw {
namespace {

TEST(FolderModel, FoldersFirstInNaturalOrderAndDescending) {
  FolderModel model;
  GListStore* store = test::store_of({test::file_entry("file10"), test::file_entry("file2"),
                                      test::file_entry("Zeta", 0, true), test::file_entry("alpha", 0, true),
                                      test::file_entry("file02")});
  model.set_store(store);
  EXPECT_EQ(test::names(model.shown()),
            (std::vector<std::string>{"alpha", "Zeta", "file02", "file2", "file10"}));
  model.set_sort_role(std::pair{Role::Extension, Direction::Descending});
  EXPECT_EQ(test::names(model.shown()),
            (std::vector<std::string>{"file10", "file2", "file02", "Zeta", "alpha"}))
      << "descending puts folders last";
  g_object_unref(store);
}

TEST(FolderModel, FilterIsAttachedOnlyWhenSomethingIsLeftOut) {
  FolderModel model;
  GListStore* store = test::store_of({test::file_entry("a"), test::file_entry("b")});
  model.set_store(store);
  EXPECT_FALSE(model.filter_attached());
  Entry hidden = test::file_entry(".secret");
  hidden.is_hidden = true;
  append_entries(store, {hidden});
  EXPECT_TRUE(model.filter_attached()) << "the first hidden item attaches the filter";
  EXPECT_EQ(g_list_model_get_n_items(model.shown()), 2u);
  model.set_show_hidden(true);
  EXPECT_FALSE(model.filter_attached());
  EXPECT_EQ(g_list_model_get_n_items(model.shown()), 3u);
  model.set_filter_text("b");
  EXPECT_EQ(test::names(model.shown()), (std::vector<std::string>{"b"}));
  model.set_filter_text("");
  g_list_store_remove_all(store);
  EXPECT_FALSE(model.has_hidden()) << "an empty store clears the hidden flag";
  g_object_unref(store);
}

TEST(FolderModel, SelectionSurvivesGroupingByAddress) {
  FolderModel model;
  GListStore* store = test::store_of({test::file_entry("b", 20000), test::file_entry("a", 1),
                                      test::file_entry("c", 5'000'000)});
  model.set_store(store);
  model.select_uris({"file:///data/c", "file:///data/a"});
  EXPECT_EQ(model.selected_uris().size(), 2u);
  model.set_grouping(Grouping{SortState{}, GroupBy::Size});
  auto kept = model.selected_uris();
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"file:///data/a", "file:///data/c"}));
  EXPECT_EQ(model.group_label(model.item(0)), "Tiny (0 – 16 KB)");
  EXPECT_FALSE(model.grouping_outdated());
  g_object_unref(store);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(FolderModel, SelectionSummaryIsSharedUntilTheSelectionChanges) {
  FolderModel model;
  GListStore* store = test::store_of({test::file_entry("a", 10), test::file_entry("b", 20),
                                      test::file_entry("d", 0, true)});
  model.set_store(store);
  model.select_uris({"file:///data/a", "file:///data/b"});
  auto summary = model.selected_summary();
  EXPECT_EQ(summary->count, 2u);
  EXPECT_EQ(summary->total_size, 30u);
  EXPECT_TRUE(summary->total_complete);
  EXPECT_EQ(model.selected_summary(), summary);
  model.select_uris({"file:///data/a", "file:///data/d"});
  auto second = model.selected_summary();
  EXPECT_NE(second, summary);
  EXPECT_FALSE(second->total_complete) << "a folder's size is not known";
  g_object_unref(store);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

std::vector<std::string> summary_names(FolderModel& model) {
  std::vector<std::string> out;
  for (const auto& i : model.selected_summary()->items) out.push_back(file_item::entry(i.get()).entry.name);
  return out;
}

std::vector<std::string> selected_names(FolderModel& model) {
  std::vector<std::string> out;
  for (TwFileItem* i : model.selected_items()) out.push_back(file_item::entry(i).entry.name);
  return out;
}

// A summary of most of the list is read from the sorted items kept by an earlier one; every
// change of the list after it must show in the next summary.
TEST(FolderModel, SummaryOfMostItemsFollowsEveryChangeOfTheList) {
  struct Change {
    const char* what;
    void (*apply)(FolderModel&, GListStore*);
  };
  const Change changes[] = {
      {"reversed order",
       [](FolderModel& m, GListStore*) { m.set_sort_role(std::pair{Role::Extension, Direction::Descending}); }},
      {"item removed", [](FolderModel&, GListStore* s) { g_list_store_remove(s, 1); }},
      {"item added", [](FolderModel&, GListStore* s) { append_entries(s, {test::file_entry("a0", 7)}); }},
      {"filtered", [](FolderModel& m, GListStore*) { m.set_filter_text("b"); }},
      {"other store",
       [](FolderModel& m, GListStore*) {
         GListStore* other = test::store_of({test::file_entry("x", 1), test::file_entry("y", 2)});
         m.set_store(other);
         g_object_unref(other);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    FolderModel model;
    GListStore* store = test::store_of({test::file_entry("c", 3), test::file_entry("a", 1),
                                        test::file_entry("b", 2), test::file_entry("bb", 4)});
    model.set_store(store);
    gtk_selection_model_select_all(model.selection());
    EXPECT_EQ(summary_names(model), (std::vector<std::string>{"a", "b", "bb", "c"}));
    change.apply(model, store);
    gtk_selection_model_select_all(model.selection());
    EXPECT_EQ(summary_names(model), selected_names(model));
    EXPECT_EQ(model.selected_summary()->count, g_list_model_get_n_items(model.shown()));
    gtk_selection_model_unselect_item(model.selection(), 0);
    EXPECT_EQ(summary_names(model), selected_names(model)) << "all but the first";
    std::uint64_t total = 0;
    for (TwFileItem* i : model.selected_items()) total += *file_item::entry(i).entry.size;
    EXPECT_EQ(model.selected_summary()->total_size, total);
    g_object_unref(store);
  }
}

}  // namespace
}  // namespace tw
