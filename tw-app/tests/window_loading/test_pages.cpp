#include <gtest/gtest.h>

#include "tw-app/window/loading/empty_page.hpp"
#include "tw-app/window/watch_state/watch_state.hpp"

namespace tw {
namespace {

TEST(WatchState, NoticeOnlyForPolledFoldersWithNotesOn) {
  EXPECT_EQ(watch_state_notice(true, true, true, 60), "1 minute");
  EXPECT_FALSE(watch_state_notice(true, false, true, 60)) << "a live-watched folder";
  EXPECT_FALSE(watch_state_notice(true, true, false, 60)) << "notes off";
  EXPECT_FALSE(watch_state_notice(false, true, true, 60));
  EXPECT_EQ(refresh_interval_text(30), "30 seconds");
  EXPECT_EQ(refresh_interval_text(90), "90 seconds");
  EXPECT_EQ(refresh_interval_text(300), "5 minutes");
  GtkWidget* label = gtk_label_new("Not updated live");
  g_object_ref_sink(label);
  set_watch_state(GTK_LABEL(label), std::string("1 minute"));
  EXPECT_TRUE(gtk_widget_get_visible(label));
  EXPECT_NE(std::string(gtk_widget_get_tooltip_text(label)).find("every 1 minute;"), std::string::npos);
  set_watch_state(GTK_LABEL(label), std::nullopt);
  EXPECT_FALSE(gtk_widget_get_visible(label));
  g_object_unref(label);
}

TEST(EmptyPage, EmptyFolderAndFailures) {
  EmptyPage page = EmptyPage::create();
  g_object_ref_sink(page.root);
  page.fill("file:///x", {});
  EXPECT_STREQ(gtk_label_get_text(page.title), "This folder is empty.");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(page.retry)));
  page.fill("file:///x", std::unexpected(ActionError{ActionError::Kind::PermissionDenied, "Access is denied."}));
  EXPECT_STREQ(gtk_label_get_text(page.message), "Access is denied.");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(page.retry)));
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(page.retry)), "win.refresh");
  page.fill("file:///y", std::unexpected(ActionError::cancelled()));
  EXPECT_STREQ(gtk_label_get_text(page.message), "Access is denied.") << "cancelled is never shown";
  g_object_unref(page.root);
}

}  // namespace
}  // namespace tw

#include <filesystem>
#include <fstream>

#include "tw-app/window/loading/listing_page.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

TEST(ListingPage, AFolderFillsTheWindowSortedByTheHeader) {
  namespace fs = std::filesystem;
  test::TempFolder dir;
  for (const char* n : {"b.txt", "a.txt", "file10", "file2"}) dir.write(n, n);
  dir.mkdir("zeta");
  QuietLoadHost host;
  host.win = GTK_WINDOW(gtk_window_new());
  FolderModel model;
  PaneLoading pane(host, model);
  GtkColumnView* view = listing_page_new(model);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(view));
  gtk_window_set_child(host.win, scroller);
  gtk_window_present(host.win);
  pane.load_location(dir.uri(), false);
  ASSERT_TRUE(test::spin_until([&] { return host.finished == 1; }));
  auto names = [&] {
    std::vector<std::string> out;
    for (guint i = 0; i < g_list_model_get_n_items(model.shown()); ++i) out.push_back(*model.name_at(i));
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"zeta", "a.txt", "b.txt", "file2", "file10"}));
  GtkColumnViewColumn* name_column =
      GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(gtk_column_view_get_columns(view), 0));
  gtk_column_view_sort_by_column(view, name_column, GTK_SORT_DESCENDING);
  g_object_unref(name_column);
  EXPECT_EQ(names(), (std::vector<std::string>{"file10", "file2", "b.txt", "a.txt", "zeta"}))
      << "descending by name, folders last";
  gtk_window_destroy(host.win);
}

}  // namespace
}  // namespace tw
