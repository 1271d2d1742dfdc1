/*
 * Checks what a list of items yields for other uses, such as addresses, folder targets and
 * shareable forms, and which items get a child model.
 */
#include "tw-app/folder_view/item_lists.hpp"

#include "support.hpp"

namespace tw {
namespace {

TEST(ItemLists, TargetsAddressesAndShareableForms) {
  Entry recent = test::file_entry("a.txt");
  recent.uri = "recent:///abc";
  recent.meta.recent_target = "file:///home/ann/a.txt";
  Entry folder = test::file_entry("docs", 0, true);
  Entry picture = test::file_entry("p.png");
  picture.content_type = "image/png";
  Entry gif = test::file_entry("g.gif");
  gif.content_type = "image/gif";
  std::vector<TwFileItem*> items;
  // The order matters below: index 0 is the recent row, 1 the folder, and the GIF stands before
  // the PNG so that it has to be skipped.
  for (Entry* e : {&recent, &folder, &gif, &picture}) items.push_back(file_item::create(*e));

  // The flag chooses the row's own address; without it a recent row gives the file it points to.
  EXPECT_EQ(addresses_of_items(items, false)[0], "file:///home/ann/a.txt");
  EXPECT_EQ(addresses_of_items(items, true)[0], "recent:///abc");
  EXPECT_EQ(entries_with_recent_targets(items)[0].uri, "file:///home/ann/a.txt");
  EXPECT_EQ(folder_targets_of_items(items), (std::vector<std::string>{"file:///data/docs"}));
  EXPECT_EQ(first_wallpaper_picture_path(items), "/data/p.png") << "the GIF is skipped";
  auto typed = address_and_content_type(items);
  EXPECT_EQ(typed[1].second, "inode/directory");
  // One item without a shareable address voids the whole list instead of being left out.
  EXPECT_FALSE(shareable_file_addresses(items)) << "a folder has no shareable address";

  // A recent or trash address is shareable only through the local target given with it.
  EXPECT_EQ(shareable_file_address("recent:///abc", std::string("file:///x"), EntryKind::File), "file:///x");
  EXPECT_FALSE(shareable_file_address("recent:///abc", std::nullopt, EntryKind::File));
  EXPECT_EQ(shareable_file_address("trash:///x", std::string("file:///t/x"), EntryKind::File), "file:///t/x");
  EXPECT_FALSE(shareable_file_address("file:///d", std::nullopt, EntryKind::Directory));
  EXPECT_FALSE(shareable_file_address("tw-zip:///a.zip/x", std::nullopt, EntryKind::File));
  for (TwFileItem* i : items) g_object_unref(i);
}

TEST(ItemLists, ChildModelsOnlyForRealFolders) {
  TwFileItem* folder = file_item::create(test::file_entry("docs", 0, true));
  TwFileItem* file = file_item::create(test::file_entry("a"));
  GListStore* store = g_list_store_new(TW_TYPE_FILE_ITEM);
  // The sort model takes over the reference to the store, which is why the store is not released
  // below.
  GtkSortListModel* parent = gtk_sort_list_model_new(G_LIST_MODEL(store), nullptr);
  GListModel* child = create_child_model(folder, parent, nullptr);
  ASSERT_NE(child, nullptr);
  // The child starts empty; creating it does not fill it.
  EXPECT_EQ(g_list_model_get_n_items(child), 0u);
  EXPECT_EQ(create_child_model(file, parent, nullptr), nullptr);
  g_object_unref(child);
  g_object_unref(parent);
  g_object_unref(folder);
  g_object_unref(file);
}

}  // namespace
}  // namespace tw
