// How the items look as the preferences behind them change: locks on icons, the details pane's
// art and the click mode, in real windows.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <format>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

#include "tw-app/dialog/window.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/cells/folder_contents.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/about/about_dialog.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-core/ops/admin_checks.hpp"
#include "tw-app/window/choose_details/choose_details.hpp"


namespace tw {
namespace {

namespace fs = std::filesystem;

// The item cell of the active pane that shows this name, if any.
TwFileCell* cell_named(BrowserWindow& w, std::string_view name) {
  TwFileCell* found = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
    if (TW_IS_FILE_CELL(at) && name == gtk_label_get_text(file_cell::name_label(TW_FILE_CELL(at)))) found = TW_FILE_CELL(at);
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr && found == nullptr; c = gtk_widget_get_next_sibling(c))
      walk(c);
  };
  walk(GTK_WIDGET(active_pane(w)));
  return found;
}

// Items the user cannot change carry the lock on their icon while the preference asks for it,
// and an open window follows the preference when it is changed behind it.
TEST_F(ActionHandlers, LockedFoldersShowTheLockWhileThePreferenceIsOn) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path here = folder_ / "locks";
  for (const char* name : {"open", "read-only", "sealed"}) fs::create_directories(here / name);
  fs::permissions(here / "read-only", fs::perms(0555));
  fs::permissions(here / "sealed", fs::perms(0));
  if (access((here / "read-only").c_str(), W_OK) == 0) {
    fs::permissions(here / "sealed", fs::perms(0700));
    GTEST_SKIP() << "this user may change any folder";
  }
  ASSERT_TRUE(w.preferences_snapshot().lock_emblems) << "on by default";
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_FALSE(w.navigate_to(uri_of(here)));
  // Whether the cell of that name draws its lock badge (the corner image at the top end).
  auto lock_drawn = [&](const std::string& name) -> std::optional<bool> {
    TwFileCell* cell = cell_named(w, name);
    if (cell == nullptr) return std::nullopt;
    bool drawn = false;
    std::function<void(GtkWidget*)> badges = [&](GtkWidget* b) {
      if (GTK_IS_IMAGE(b) && gtk_widget_has_css_class(b, "emblem") && gtk_widget_get_halign(b) == GTK_ALIGN_END &&
          gtk_widget_get_valign(b) == GTK_ALIGN_START && gtk_widget_is_drawable(b))
        drawn = true;
      for (GtkWidget* c = gtk_widget_get_first_child(b); c != nullptr; c = gtk_widget_get_next_sibling(c)) badges(c);
    };
    badges(file_cell::icon_image(cell));
    return drawn;
  };
  auto locks_are = [&](bool on) {
    return lock_drawn("open") == false && lock_drawn("read-only") == on && lock_drawn("sealed") == on;
  };
  auto store_locks = [&](bool on) {
    PreferencesPatch patch;
    patch.lock_emblems = on;
    store_preferences(window, patch);
  };
  EXPECT_TRUE(wait_until([&] { return locks_are(true); }))
      << "read-only " << lock_drawn("read-only").value_or(false) << ", sealed " << lock_drawn("sealed").value_or(false);
  store_locks(false);
  EXPECT_TRUE(wait_until([&] { return locks_are(false); })) << "turned off";
  store_locks(true);
  EXPECT_TRUE(wait_until([&] { return locks_are(true); })) << "and on again";
  fs::permissions(here / "sealed", fs::perms(0700));
}

// In large icons a read-only folder that shows what it holds still wears its lock, over the
// contents; a link whose target is gone wears none (it has nothing to protect).
TEST_F(ActionHandlers, LargeIconsLockWhatCannotBeWrittenABrokenLinkToo) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path here = folder_ / "large locks";
  fs::create_directories(here / "read-only");
  std::ofstream(here / "read-only" / "notes.txt") << "kept";
  fs::permissions(here / "read-only", fs::perms(0555));
  fs::create_symlink(here / "was here.txt", here / "gone.txt");
  if (access((here / "read-only").c_str(), W_OK) == 0) GTEST_SKIP() << "this user may change any folder";
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_FALSE(w.navigate_to(uri_of(here)));
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).item_count() == 2; }));
  activate_text(window, "view", "large");
  // Whether the cell shows its lock badge where a person sees it: drawn, and under no layer
  // that was made see-through.
  auto lock_seen = [&](const std::string& name) -> std::optional<bool> {
    TwFileCell* cell = cell_named(w, name);
    if (cell == nullptr) cell = cell_named(w, name + ".txt");
    if (cell == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(cell))) return std::nullopt;
    bool seen = false;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* b) {
      if (gtk_widget_get_opacity(b) <= 0.01 || !gtk_widget_get_visible(b)) return;
      if (GTK_IS_IMAGE(b) && gtk_widget_has_css_class(b, "emblem") && gtk_widget_get_halign(b) == GTK_ALIGN_END &&
          gtk_widget_get_valign(b) == GTK_ALIGN_START && gtk_widget_is_drawable(b))
        seen = true;
      for (GtkWidget* c = gtk_widget_get_first_child(b); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(GTK_WIDGET(cell));
    return seen;
  };
  // The folder shows what it holds before its lock is judged.
  auto contents_shown = [&] {
    TwFileCell* cell = cell_named(w, "read-only");
    TwFolderContents* contents = cell != nullptr ? file_cell::folder_contents_if_made(cell) : nullptr;
    return contents != nullptr && gtk_widget_get_visible(GTK_WIDGET(contents));
  };
  ASSERT_TRUE(wait_until([&] { return contents_shown() && lock_seen("gone").has_value(); }))
      << "the read-only folder never showed its contents: cell " << (cell_named(w, "read-only") != nullptr)
      << ", contents " << (cell_named(w, "read-only") != nullptr && file_cell::folder_contents_if_made(cell_named(w, "read-only")) != nullptr)
      << ", link cell " << lock_seen("gone").has_value() << ", view " << state(window, "view");
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(lock_seen("read-only"), std::optional<bool>(true)) << "over the folder's contents";
  // A link that leads nowhere cannot be written through either.
  EXPECT_EQ(lock_seen("gone"), std::optional<bool>(true)) << "on the broken link";
  fs::permissions(here / "read-only", fs::perms(0755));
}

// The details pane draws the chosen item's art itself, outside the cells: when the icon
// choices change behind the window it follows them as the item views do, without a new selection.
TEST_F(ActionHandlers, TheDetailsPaneFollowsTheIconChoicesWithoutANewSelection) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path here = folder_ / "icons";
  fs::create_directories(here);
  std::ofstream(here / "disc.iso") << "not a disc";
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 810);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  if (describe_all(window).at("details-pane").state != "true") activate(window, "details-pane");
  ASSERT_FALSE(w.navigate_to(uri_of(here)));
  FolderPane& pane = FolderPane::of(active_pane(w));
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 1; }));
  pane.select_uris({uri_of(here / "disc.iso")});
  // The art the item's cell shows, and the art the pane shows beside the item's name.
  auto cell_art = [&]() -> std::optional<std::uint32_t> {
    TwFileCell* cell = cell_named(w, "disc");
    if (cell == nullptr) return std::nullopt;
    return ArtImage::art(TW_ART_IMAGE(file_cell::icon_image(cell)));
  };
  auto pane_art = [&] { return ArtImage::art(DetailsPane::parts(w.parts().details_pane).small_art); };
  ASSERT_TRUE(wait_until([&] { return cell_art() && pane_art() == *cell_art(); }))
      << "pane " << pane_art() << ", cell " << cell_art().value_or(0);
  const std::uint32_t before = *cell_art();
  PreferencesPatch patch;
  patch.file_icons = std::map<std::string, std::string>{{".iso", "image"}};
  store_preferences(window, patch);
  ASSERT_TRUE(wait_until([&] { return cell_art() != before; })) << "the view follows";
  EXPECT_TRUE(wait_until([&] { return pane_art() == *cell_art(); })) << "pane " << pane_art() << ", cell " << *cell_art();
}

// The click mode shows on the item views of every pane, a tab opened later included.
TEST_F(ActionHandlers, TheClickModeShowsOnTheViewsOfEveryPane) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path here = folder_ / "clicks";
  fs::create_directories(here);
  std::ofstream(here / "a.txt") << "a";
  ASSERT_FALSE(w.navigate_to(uri_of(here)));
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).item_count() == 1; }));
  auto set_clicks = [&](bool single, bool underline) {
    PreferencesPatch patch;
    patch.single_click_open = single;
    patch.underline_titles_always = underline;
    store_preferences(window, patch);
  };
  // Every view of every pane: (has "single-click", has "underlined-titles").
  auto views_show = [&](bool single, bool underlined) {
    std::size_t views = 0;
    for (TwFolderPane* pane : w.panes()) {
      if (pane == nullptr) continue;
      for (GtkWidget* view : {GTK_WIDGET(FolderPaneWidget::details_view(pane)), GTK_WIDGET(FolderPaneWidget::icon_view(pane))}) {
        if (view == nullptr) continue;
        ++views;
        if (gtk_widget_has_css_class(view, "single-click") != single) return false;
        if (gtk_widget_has_css_class(view, "underlined-titles") != underlined) return false;
      }
    }
    return views >= 2;
  };
  EXPECT_TRUE(views_show(false, false));
  set_clicks(true, false);
  EXPECT_TRUE(wait_until([&] { return views_show(true, false); })) << "single click, underlined when pointed";
  set_clicks(true, true);
  EXPECT_TRUE(wait_until([&] { return views_show(true, true); })) << "single click, always underlined";
  const std::size_t panes_before = w.panes().size();
  w.open_locations({uri_of(here)});
  ASSERT_TRUE(wait_until([&] { return w.panes().size() > panes_before && views_show(true, true); }))
      << "a new tab's views";
  set_clicks(false, true);
  EXPECT_TRUE(wait_until([&] { return views_show(false, false); })) << "double click";
}

}  // namespace
}  // namespace tw
