/*
 * Checks the pieces shown around a listing with real GTK widgets: the note for polled folders, the
 * empty page with its retry button, and the details view. The first two are read straight after
 * the call that builds or sets them. The details view takes the whole path: a PaneLoading lists a
 * temporary folder into a FolderModel, the main loop runs until the host counts one finish, and
 * the names are read from the model's shown, sorted list.
 */
#include <gtest/gtest.h>

#include "tw-app/window/loading/empty_page.hpp"
#include "tw-app/window/watch_state/watch_state.hpp"

namespace tw {
namespace {

TEST(WatchState, NoticeOnlyForPolledFoldersWithNotesOn) {
  // The first three flags all have to be true for a notice, so each is turned off in turn. 60
  // seconds reads "1 minute" and 300 "5 minutes", while 90 stays in seconds because it is no whole
  // minute.
  EXPECT_EQ(watch_state_notice(true, true, true, 60), "1 minute");
  EXPECT_FALSE(watch_state_notice(true, false, true, 60)) << "a live-watched folder";
  EXPECT_FALSE(watch_state_notice(true, true, false, 60)) << "notes off";
  EXPECT_FALSE(watch_state_notice(false, true, true, 60));
  EXPECT_EQ(refresh_interval_text(30), "30 seconds");
  EXPECT_EQ(refresh_interval_text(90), "90 seconds");
  EXPECT_EQ(refresh_interval_text(300), "5 minutes");
  GtkWidget* label = gtk_label_new("Not updated live");
  // No container owns the label, so the test sinks its floating reference and drops it at the end.
  g_object_ref_sink(label);
  set_watch_state(GTK_LABEL(label), std::string("1 minute"));
  EXPECT_TRUE(gtk_widget_get_visible(label));
  EXPECT_NE(std::string(gtk_widget_get_tooltip_text(label)).find("every 1 minute;"), std::string::npos);
  set_watch_state(GTK_LABEL(label), std::nullopt);
  EXPECT_FALSE(gtk_widget_get_visible(label));
  g_object_unref(label);
}

TEST(EmptyPage, StartsBlankWithRetryBoundToRefresh) {
  EmptyPage page = EmptyPage::create();
  g_object_ref_sink(page.root);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(page.root), "empty-state"));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(page.details)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(page.retry)));
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(page.retry)), "win.refresh");
  EXPECT_TRUE(GTK_IS_LABEL(gtk_expander_get_child(page.details)));
  g_object_unref(page.root);
}

}  // namespace
}  // namespace tw

#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

TEST(ListingPage, AFolderFillsTheDetailsViewSortedByTheHeader) {
  namespace fs = std::filesystem;
  test::TempFolder dir;
  for (const char* n : {"b.txt", "a.txt", "file10", "file2"}) dir.write(n, n);
  dir.mkdir("zeta");
  QuietLoadHost host;
  host.win = GTK_WINDOW(gtk_window_new());
  FolderModel model;
  PaneLoading pane(host, model);
  TwDetailsView* details = DetailsView::create(model, CellOwners::create());
  DetailsView::set_base_model(details, model.selection());
  GtkColumnView* view = DetailsView::column_view(details);
  gtk_window_set_child(host.win, GTK_WIDGET(details));
  gtk_window_present(host.win);
  pane.load_location(dir.uri(), false);
  ASSERT_TRUE(test::spin_until([&] { return host.finished == 1; }));
  auto names = [&] {
    std::vector<std::string> out;
    for (guint i = 0; i < g_list_model_get_n_items(model.shown()); ++i) out.push_back(*model.name_at(i));
    return out;
  };
  // Folders come first and numbers compare by value: `file2` precedes `file10`, where a plain text
  // comparison would put it after.
  EXPECT_EQ(names(), (std::vector<std::string>{"zeta", "a.txt", "b.txt", "file2", "file10"}));
  gtk_column_view_sort_by_column(view, DetailsView::column_by_id(details, DetailsColumn::Name), GTK_SORT_DESCENDING);
  EXPECT_EQ(names(), (std::vector<std::string>{"file10", "file2", "b.txt", "a.txt", "zeta"}))
      << "descending by name, folders last";
  gtk_window_destroy(host.win);
}

}  // namespace
}  // namespace tw
