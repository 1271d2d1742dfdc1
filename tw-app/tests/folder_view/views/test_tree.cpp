// Expandable folders in the details view, over real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "tw-app/folder_view/cells/expander.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/tree/tree_state.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tests/folder_view/views/view_fixture.hpp"
#include "tw-app/tests/support/press.hpp"

namespace tw {
namespace {

// Walks the flat list the view shows, so children of an expanded folder appear right after their
// parent. A position for which the model gives no item is left out, so the result can be shorter
// than the list.
std::vector<std::string> shown_names(FolderModel& model) {
  std::vector<std::string> out;
  GListModel* list = model.shown();
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i)
    if (TwFileItem* item = model.item(i)) out.push_back(file_item::entry(item).entry.name);
  return out;
}

// Finds a row by the last part of its address, the first match in display order winning. Children
// of a collapsed folder have no row and are not found. With no tree model or no match the returned
// reference is empty, so callers look a child up after waiting for its parent's listing.
Ref<GtkTreeListRow> row_named(TreeState& tree, const std::string& name) {
  GListModel* list = G_LIST_MODEL(tree.tree());
  for (guint i = 0; list != nullptr && i < g_list_model_get_n_items(list); ++i) {
    // The toolkit hands out a new reference to the row here; adopt takes it over, so the rows
    // passed on the way are released again.
    Ref<GtkTreeListRow> row = adopt(gtk_tree_list_model_get_row(tree.tree(), i));
    auto uri = tree_row_uri(row.get());
    if (uri && uri->ends_with("/" + name)) return row;
  }
  return {};
}

// view and tree stay null until build has run, so each test calls it before anything else.
struct TreeFixture : PaneFixture {
  TwDetailsView* view = nullptr;
  TreeState* tree = nullptr;

  // Everything is on disk before the folder is opened, so the first listing already holds it. With
  // folders first, the top level reads empty, music, notes.txt at positions 0, 1 and 2.
  void build() {
    mkdir((dir + "/music").c_str(), 0700);
    mkdir((dir + "/music/rock").c_str(), 0700);
    write_file(dir + "/music/song.ogg", "s");
    write_file(dir + "/music/rock/loud.ogg", "l");
    mkdir((dir + "/empty").c_str(), 0700);
    write_file(dir + "/notes.txt", "n");
    open(std::nullopt);
    view = FolderPaneWidget::details_view(pane);
    tree = model.tree_state().get();
  }
  // Compares the whole list, order included, so one row too many or in the wrong place makes the
  // wait run out.
  bool wait_for(const std::vector<std::string>& names) {
    return wait_until([&] { return shown_names(model) == names; });
  }
};

TEST(TreeView, ExpandersListChildrenInPlaceAndCollapseDeepestFirst) {
  TreeFixture f;
  f.build();
  GtkWidget* columns = GTK_WIDGET(DetailsView::column_view(f.view));
  EXPECT_FALSE(gtk_widget_has_css_class(columns, "has-folder-arrows"));
  gtk_selection_model_select_item(f.model.selection(), 2, TRUE);  // notes.txt (folders first)
  DetailsView::set_tree_enabled(f.view, true);
  EXPECT_TRUE(gtk_widget_has_css_class(columns, "has-folder-arrows"));
  // Checked without a wait: the selection has to be back by the time the switch returns, although
  // the list model under the view has changed.
  EXPECT_EQ(f.model.selected_uris(), (std::vector<std::string>{file_uri(f.dir + "/notes.txt")}))
      << "the switch keeps the selection by address";
  ASSERT_TRUE(wait_until([&] { return cell_named(GTK_WIDGET(f.pane), "music") != nullptr; }));

  TwFileCell* music = cell_named(GTK_WIDGET(f.pane), "music");
  GtkWidget* expander = file_cell::folder_expander(music);
  ASSERT_NE(expander, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(expander));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(music), "has-folder-expander"));
  EXPECT_EQ(glyph_image_id(gtk_button_get_child(GTK_BUTTON(expander))), "ChevronRight");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(expander), "Expand");
  TwFileCell* notes = cell_named(GTK_WIDGET(f.pane), "notes.txt");
  GtkWidget* file_expander = file_cell::folder_expander(notes);
  EXPECT_EQ(gtk_widget_get_opacity(file_expander), 0.0) << "a file keeps the expander's room but not its look";
  EXPECT_FALSE(gtk_widget_get_can_target(file_expander));

  // A click expands: the children arrive right below, indented.
  ASSERT_TRUE(testing::press(expander));
  ASSERT_TRUE(f.wait_for({"empty", "music", "rock", "song.ogg", "notes.txt"}));
  EXPECT_EQ(glyph_image_id(gtk_button_get_child(GTK_BUTTON(expander))), "ChevronDown");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(expander), "Collapse");
  ASSERT_TRUE(wait_until([&] { return cell_named(GTK_WIDGET(f.pane), "rock") != nullptr; }));
  // The indent is 16 pixels a level: rock lies one level down and gets 16, loud.ogg two levels
  // down gets 32.
  EXPECT_EQ(gtk_widget_get_margin_start(file_cell::folder_expander(cell_named(GTK_WIDGET(f.pane), "rock"))), 16);

  // Expanding again while listed into the same store starts nothing new.
  Ref<GtkTreeListRow> music_row = row_named(*f.tree, "music");
  ASSERT_TRUE(music_row);
  EXPECT_TRUE(f.tree->has_listing(file_uri(f.dir + "/music")));
  // The next wait compares the full list, so a second listing that added music's children again
  // would show up there as doubled names.
  f.tree->set_expanded(music_row.get(), true);

  Ref<GtkTreeListRow> rock = row_named(*f.tree, "rock");
  f.tree->set_expanded(rock.get(), true);
  ASSERT_TRUE(f.wait_for({"empty", "music", "rock", "loud.ogg", "song.ogg", "notes.txt"}));
  ASSERT_TRUE(wait_until([&] { return cell_named(GTK_WIDGET(f.pane), "loud.ogg") != nullptr; }));
  EXPECT_EQ(gtk_widget_get_margin_start(file_cell::folder_expander(cell_named(GTK_WIDGET(f.pane), "loud.ogg"))), 32);
  EXPECT_EQ(f.tree->expanded_addresses(),
            (std::vector<std::string>{file_uri(f.dir + "/music"), file_uri(f.dir + "/music/rock")}));

  // Collapsing the parent stops both listings and empties both lists; expanding again lists
  // the folder anew without reopening the subfolder.
  f.tree->set_expanded(music_row.get(), false);
  // The two listings are checked after the rows have gone: rock's listing has to end with its
  // parent's, even though rock itself was never collapsed.
  EXPECT_TRUE(f.wait_for({"empty", "music", "notes.txt"}));
  EXPECT_FALSE(f.tree->has_listing(file_uri(f.dir + "/music")));
  EXPECT_FALSE(f.tree->has_listing(file_uri(f.dir + "/music/rock")));
  EXPECT_TRUE(f.tree->expanded_addresses().empty());
  f.tree->set_expanded(music_row.get(), true);
  ASSERT_TRUE(f.wait_for({"empty", "music", "rock", "song.ogg", "notes.txt"}));

  // Off: flat again, the expanders hidden and the classes gone; on again starts collapsed.
  DetailsView::set_tree_enabled(f.view, false);
  // No wait here: the flat list must be in place when the call returns. The cells follow later,
  // which is why music is waited for and looked up again below.
  EXPECT_EQ(shown_names(f.model), (std::vector<std::string>{"empty", "music", "notes.txt"}));
  EXPECT_FALSE(gtk_widget_has_css_class(columns, "has-folder-arrows"));
  ASSERT_TRUE(wait_until([&] { return cell_named(GTK_WIDGET(f.pane), "music") != nullptr; }));
  music = cell_named(GTK_WIDGET(f.pane), "music");
  // A cell made while the tree was off has no expander at all.
  GtkWidget* expander_off = file_cell::folder_expander(music);
  EXPECT_TRUE(expander_off == nullptr || !gtk_widget_get_visible(expander_off));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(music), "has-folder-expander"));
  EXPECT_EQ(f.model.selected_uris(), (std::vector<std::string>{file_uri(f.dir + "/notes.txt")}));
  DetailsView::set_tree_enabled(f.view, true);
  EXPECT_EQ(shown_names(f.model), (std::vector<std::string>{"empty", "music", "notes.txt"}));
}

TEST(TreeView, PendingFoldersReopenLevelByLevelAndRefreshMergesInPlace) {
  TreeFixture f;
  f.build();
  DetailsView::set_tree_enabled(f.view, true);
  // Going back to the folder: its expanded folders come back as their rows arrive.
  f.tree->set_pending({file_uri(f.dir + "/music"), file_uri(f.dir + "/music/rock")});
  ASSERT_TRUE(f.wait_for({"empty", "music", "rock", "loud.ogg", "song.ogg", "notes.txt"}));
  // Both addresses were handed over at once, but rock has no row until music is listed. A count of
  // zero shows that the second was kept for that moment and then used up.
  EXPECT_EQ(f.tree->pending_count(), 0u);

  Ref<GtkTreeListRow> song_row = row_named(*f.tree, "song.ogg");
  // Holding the reference keeps the object alive through the refresh. Without it a new object
  // could be given the same memory, and the comparison of pointers below would pass by chance.
  Ref<GObject> song = adopt(G_OBJECT(gtk_tree_list_row_get_item(song_row.get())));
  write_file(f.dir + "/music/new.ogg", "n");
  // One file is added in music and one removed in rock, so the refresh has to reach both levels,
  // and new.ogg has to land before song.ogg.
  unlink((f.dir + "/music/rock/loud.ogg").c_str());
  f.tree->refresh_expanded();
  ASSERT_TRUE(f.wait_for({"empty", "music", "rock", "new.ogg", "song.ogg", "notes.txt"}));
  Ref<GtkTreeListRow> after = row_named(*f.tree, "song.ogg");
  Ref<GObject> song_after = adopt(G_OBJECT(gtk_tree_list_row_get_item(after.get())));
  EXPECT_EQ(song.get(), song_after.get()) << "an item that still exists keeps its object";
  EXPECT_TRUE(gtk_tree_list_row_get_expanded(row_named(*f.tree, "rock").get())) << "subfolders stay expanded";

  // A folder that can no longer be listed keeps what it showed.
  ASSERT_EQ(rename((f.dir + "/music").c_str(), (f.dir + "/moved").c_str()), 0);
  f.tree->refresh_expanded();
  // The expected result is that nothing changes, so there is no condition to wait for. Thirty
  // turns with 10 ms each give the failing listing about 0.3 seconds to finish.
  for (int i = 0; i < 30; ++i) spin(), g_usleep(10000);
  EXPECT_EQ(shown_names(f.model), (std::vector<std::string>{"empty", "music", "rock", "new.ogg", "song.ogg", "notes.txt"}));
  // The folder gets its old name back, since the last step needs a listing that succeeds and finds
  // nothing, as opposed to one that fails.
  ASSERT_EQ(rename((f.dir + "/moved").c_str(), (f.dir + "/music").c_str()), 0);

  // A folder that was emptied loses all of its children rows.
  g_assert_true(system(("rm -rf '" + f.dir + "/music/'*").c_str()) == 0);
  f.tree->refresh_expanded();
  EXPECT_TRUE(f.wait_for({"empty", "music", "notes.txt"}));
}

}  // namespace
}  // namespace tw
