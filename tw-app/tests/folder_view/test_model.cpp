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
