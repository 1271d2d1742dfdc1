// A folder pane in a real window over real folders: what it shows for an empty folder, a
// missing one, one with items and the program's own pages, "Try again", and where the keyboard
// focus lands.
#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

class FolderPaneTest : public PaneWindowTest {
 protected:
  static bool note_shown(FolderPane& p) { return gtk_widget_get_visible(GTK_WIDGET(p.empty_note())) != FALSE; }
  static std::string text_of(GtkLabel* label) { return gtk_label_get_text(label); }
};

TEST_F(FolderPaneTest, EmptyMissingAndFilledFoldersShowTheirPages) {
  const fs::path empty = folder_ / "empty", missing = folder_ / "missing", filled = folder_ / "filled";
  fs::create_directories(empty);
  fs::create_directories(filled);
  std::ofstream(filled / "a.txt") << "a";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);

  ASSERT_EQ(w.navigate_to(uri_of(empty)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.note_says_empty(); }));
  EXPECT_EQ(p.state(), PaneState::Listing) << "an empty folder is a listing with the note over it";

  ASSERT_EQ(w.navigate_to(uri_of(missing)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Empty; }));
  EmptyPage& page = p.empty_page();
  EXPECT_EQ(text_of(page.title), "This location is unavailable");
  EXPECT_EQ(text_of(page.message), "This folder can't be found. It may have been moved or deleted.");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(page.retry)));
  EXPECT_FALSE(note_shown(p)) << "the note never covers the page";

  // "Try again" lists the folder once it is there.
  fs::create_directories(missing);
  std::ofstream(missing / "back.txt") << "b";
  activate(window, "refresh");
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Listing && p.item_count() == 1; }));
  EXPECT_FALSE(note_shown(p));

  ASSERT_EQ(w.navigate_to(uri_of(filled)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.listed_address() == uri_of(filled) && p.item_count() == 1; }));
  EXPECT_EQ(p.state(), PaneState::Listing);
  EXPECT_FALSE(note_shown(p));

  ASSERT_EQ(w.navigate_to(uri_of(empty)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.note_says_empty(); }));
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  EXPECT_EQ(p.state(), PaneState::Landing);
  EXPECT_FALSE(note_shown(p)) << "the program's own pages hide the note";
}

TEST_F(FolderPaneTest, FocusLandsOnTheListOfAnEmptyFolderAndOnAnItemOtherwise) {
  const fs::path empty = folder_ / "empty", filled = folder_ / "filled";
  fs::create_directories(empty);
  fs::create_directories(filled);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(filled / name) << name;
  TwBrowserWindow* window = open();
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(window)); };

  ASSERT_EQ(w.navigate_to(uri_of(empty)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.note_says_empty(); }));
  p.focus_items();
  ASSERT_NE(focus(), nullptr);
  EXPECT_TRUE(GTK_IS_LIST_VIEW(focus())) << "the view's inner list, not an item";
  EXPECT_EQ(p.focused_position(), std::nullopt);
  EXPECT_TRUE(p.view_has_focus());

  ASSERT_EQ(w.navigate_to(uri_of(filled)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.listed_address() == uri_of(filled) && p.item_count() == 3; }));
  p.focus_items();
  p.ensure_focus_item();
  EXPECT_TRUE(wait_until([&] { return p.focused_position().has_value(); }))
      << "an item takes the focus, not the view; focus on " << (focus() ? G_OBJECT_TYPE_NAME(focus()) : "none");
  p.focus_item_quietly(2);
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(2); }));
  EXPECT_TRUE(p.selected_uris().empty()) << "focusing quietly selects nothing";
  EXPECT_TRUE(wait_until([&] { return !p.visible_positions().empty(); }));
  EXPECT_EQ(p.first_item_position(), std::optional<guint>(0));

  ASSERT_EQ(w.navigate_to(uri_of(folder_ / "missing")), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Empty; }));
  p.focus_items();
  EXPECT_TRUE(p.view_has_focus()) << "the empty page's area holds the focus";
  EXPECT_TRUE(gtk_widget_has_css_class(focus(), "empty-folder-area"));
}

}  // namespace
}  // namespace tw
