// Pinning from a real window: one pin at a time, places already listed left alone, dropped
// folders checked first, and labels made from names cleaned rather than refused.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/file_drop/quick_access_rows.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/user_dirs_file.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_palette/palette_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

using QuickAccessPins = WindowFixture;
namespace fs = std::filesystem;

using testing::uri_of;

bool pinned(AppContext& context, const std::string& address) {
  for (const Bookmark& pin : context.settings()->copy_data().pins)
    if (pin.uri == address) return true;
  return false;
}

TEST(DerivedPinLabel, CleansAndShortensInsteadOfRefusing) {
  EXPECT_EQ(derived_pin_label("Plain"), "Plain");
  EXPECT_EQ(derived_pin_label("a\tb\x7f" "c\n"), "abc");
  EXPECT_EQ(derived_pin_label(std::string(300, 'x')), std::string(120, 'x'));
  std::string wide;
  for (int i = 0; i < 130; ++i) wide += "é";
  std::string expected;
  for (int i = 0; i < 120; ++i) expected += "é";
  EXPECT_EQ(derived_pin_label(wide), expected);
}

// Folders dragged with the pointer onto Quick access's pin spot: each is pinned once, with no
// word, and dragged there again it is not listed twice. While a pin is still under way a second
// one, by the command or a drop, is dropped without a word; the command starts nothing for a
// place already listed (trailing slash or not) or for a page.
TEST_F(QuickAccessPins, OneAtATimeAndNothingTwice) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  const fs::path here = home / "pins";
  for (const char* name : {"pin-a", "pin-b", "pin-c"}) fs::create_directories(here / name);
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(here));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  int announced = 0;
  context.connect_places_changed([&] { ++announced; });
  TwSidebar* sidebar = browser.parts().sidebar;
  GtkWidget* list = GTK_WIDGET(Sidebar::list(sidebar));
  const auto toast_shown = [&] { return gtk_widget_get_visible(GTK_WIDGET(browser.parts().toast)); };
  const auto toast_text = [&] { return std::string(gtk_label_get_text(Toast::of(browser.parts().toast).label())); };
  // How often the pins and the sidebar's Quick access rows hold the address.
  const auto pins_of = [&](const std::string& address) {
    return std::ranges::count_if(context.settings()->copy_data().pins, [&](const Bookmark& b) { return b.uri == address; });
  };
  const auto rows_of = [&](const std::string& address) {
    int rows = 0;
    for (std::size_t i = 0; i < Sidebar::entries(sidebar).size(); ++i) rows += quick_access_location_at(sidebar, i) == address;
    return rows;
  };
  // Drags the listed folder onto the upper edge of the first Quick access row, once the list
  // has settled (a pin adds a row above).
  const auto drag_to_pin_spot = [&](const char* name) {
    std::optional<testing::QuickAccessRow> first;
    ASSERT_TRUE(testing::wait_for([&] {
      const std::optional<testing::QuickAccessRow> before = first;
      testing::wait_for([] { return false; }, 300);
      first = testing::first_quick_access_row(sidebar);
      return first && before && before->row == first->row && graphene_rect_equal(&before->bounds, &first->bounds);
    }, 10000));
    ASSERT_TRUE(testing::drive(testing::drag_script(testing::cell_point(window, uri_of(here / name)),
                                                    testing::screen_point(list, 5, first->bounds.origin.y + 1), 1, "",
                                                    false)));
  };

  const std::string a = uri_of(here / "pin-a");
  drag_to_pin_spot("pin-a");
  ASSERT_TRUE(testing::wait_for([&] { return pins_of(a) > 0 && rows_of(a) > 0 && !pin_in_progress(browser); }, 10000))
      << toast_text();
  EXPECT_EQ(pins_of(a), 1);
  EXPECT_EQ(rows_of(a), 1);
  EXPECT_EQ(announced, 1);
  EXPECT_FALSE(toast_shown()) << toast_text();
  // Dragged there again: still one pin and one row.
  drag_to_pin_spot("pin-a");
  testing::wait_for([] { return false; }, 1000);
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser); }, 10000));
  EXPECT_EQ(pins_of(a), 1);
  EXPECT_EQ(rows_of(a), 1);
  EXPECT_FALSE(toast_shown()) << toast_text();
  EXPECT_TRUE(fs::is_directory(here / "pin-a"));

  // A local pin's check ends long before a pointer's drop can come: the pin under way and the
  // second ones are asked for by the command and the drop's own step.
  const std::string b = uri_of(here / "pin-b"), c = uri_of(here / "pin-c");
  pin_location(browser, b);
  EXPECT_TRUE(pin_in_progress(browser));
  pin_location(browser, c);
  pin_dropped(browser, {c}, std::nullopt);
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(toast_shown()) << toast_text();
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser) && rows_of(b) == 1; }, 10000));
  EXPECT_EQ(pins_of(b), 1);
  EXPECT_EQ(pins_of(c), 0);
  EXPECT_EQ(rows_of(c), 0);

  // Already in Quick access, with or without a trailing slash: nothing starts.
  pin_location(browser, a + "/");
  EXPECT_FALSE(pin_in_progress(browser));
  // Pages are not pinned by the command.
  ASSERT_FALSE(browser.navigate_to("tw:pc"));
  pin_current_folder(browser);
  EXPECT_FALSE(pin_in_progress(browser));
}

// "pin-selected" pins the listed folder by what the listing says, under its name, without asking
// the disk again: a share that has gone away (here: removed after it was listed) is still pinned.
TEST_F(QuickAccessPins, PinningTheSelectedFolderTakesItsListedNameWithoutAQuery) {
  const fs::path home = g_get_home_dir();
  const fs::path parent = home / "pin-parent", share = parent / "Team share";
  fs::create_directories(share);
  std::ofstream(parent / "notes.txt") << "x";
  auto [context, window, browser] = open_browser();
  ASSERT_FALSE(browser.navigate_to(uri_of(parent)));
  FolderPane& pane = FolderPane::of(active_pane(browser));
  ASSERT_TRUE(testing::wait_for([&] { return pane.listed_address() == uri_of(parent) && pane.item_count() == 2; }, 10000));

  pane.select_uris({uri_of(parent / "notes.txt")});
  g_action_group_activate_action(G_ACTION_GROUP(window), "pin-selected", nullptr);
  EXPECT_STREQ(gtk_label_get_text(Toast::of(browser.parts().toast).label()),
               "Only folders and network shares can be pinned. Select folders only.");

  pane.select_uris({uri_of(share)});
  fs::remove(share);
  g_action_group_activate_action(G_ACTION_GROUP(window), "pin-selected", nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return pinned(context, uri_of(share)); }, 10000))
      << gtk_label_get_text(Toast::of(browser.parts().toast).label());
  for (const Bookmark& pin : context.settings()->copy_data().pins)
    if (pin.uri == uri_of(share)) {
      EXPECT_EQ(pin.label, "Team share");
    }

  // A name longer than a label may be is pinned too, under its title cut to 120 characters;
  // pinning it again adds no second pin.
  const std::string long_name(130, 'n');
  const fs::path lengthy = parent / long_name;
  fs::create_directories(lengthy);
  ASSERT_TRUE(testing::wait_for([&] {
    for (guint i = 0; i < pane.item_count(); ++i)
      if (pane.entry_at(i)->name == long_name) return true;
    return false;
  }, 10000));
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser); }, 10000));
  pane.select_uris({uri_of(lengthy)});
  g_action_group_activate_action(G_ACTION_GROUP(window), "pin-selected", nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return pinned(context, uri_of(lengthy)); }, 10000))
      << gtk_label_get_text(Toast::of(browser.parts().toast).label());
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser); }, 10000));
  g_action_group_activate_action(G_ACTION_GROUP(window), "pin-selected", nullptr);
  testing::wait_for([&] { return !pin_in_progress(browser); }, 10000);
  std::vector<std::string> labels;
  for (const Bookmark& pin : context.settings()->copy_data().pins)
    if (pin.uri == uri_of(lengthy)) labels.push_back(pin.label);
  EXPECT_EQ(labels, std::vector<std::string>{std::string(120, 'n')});
}

// On the Home page a recent file's row, right-clicked, has a menu without a pin: a file is no
// place for Quick access, and nothing is pinned.
TEST_F(QuickAccessPins, ARecentFileChosenOnTheHomePageIsNoFolderToPin) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path file = fs::path(g_get_home_dir()) / "minutes.txt";
  std::ofstream(file) << "x";
  ASSERT_TRUE(testing::add_recent_file(uri_of(file)));
  AppContext& context = build([](Preferences& prefs) { prefs.home_quick_access = true; });
  TwBrowserWindow* window = context.new_window(app_, std::string("tw:home"));
  BrowserWindow& browser = BrowserWindow::of(window);
  std::function<GtkWidget*(GtkWidget*)> row_of_file = [&](GtkWidget* at) -> GtkWidget* {
    if (GTK_IS_FLOW_BOX_CHILD(at) && uri_of(file) == gtk_widget_get_name(at)) return at;
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GtkWidget* found = row_of_file(c)) return found;
    return nullptr;
  };
  // The recent files are read once the page is on the screen.
  gtk_window_set_title(GTK_WINDOW(window), "tw-pin-home");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  GtkWidget* landing = GTK_WIDGET(FolderPane::of(active_pane(browser)).landing());
  ASSERT_TRUE(testing::wait_for([&] { return row_of_file(landing) != nullptr; }, 10000));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-pin-home$' windowfocus --sync"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5000));
  // A change of the recent files draws the rows again a moment later: choose among the last ones.
  testing::wait_for([] { return false; }, 1000);
  ASSERT_TRUE(testing::press(row_of_file(landing)));
  ASSERT_TRUE(testing::wait_for([&] {
    GtkWidget* row = row_of_file(landing);
    return row != nullptr && gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(row));
  }, 5000));
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(active_pane(browser)), "place-menu");
  ASSERT_TRUE(testing::drive("mousemove " + testing::screen_point(row_of_file(landing), 20, 10) + " sleep 0.2 click 3"));
  ASSERT_TRUE(testing::wait_menu_opened(menu)) << "no menu on the recent file";
  EXPECT_EQ(testing::menu_row_labelled(menu, "Pin to Quick access"), nullptr);
  gtk_popover_popdown(GTK_POPOVER(menu));
  EXPECT_FALSE(pinned(context, uri_of(file)));
}

// The items' menu offers "Pin to Quick access" for exactly one chosen item: with several
// chosen it is there but unusable. A tile of This PC has it in the menu Shift+F10 opens on it.
TEST_F(QuickAccessPins, TheItemsMenuOffersPinningForExactlyOneChosenItemOrTile) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = fs::path(g_get_home_dir()) / "pin-offer";
  for (const char* name : {"first", "second"}) fs::create_directories(here / name);
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(here));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-pin-offer");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-pin-offer$' windowfocus --sync"));
  FolderPane& pane = FolderPane::of(active_pane(browser));
  ASSERT_TRUE(testing::wait_for([&] { return pane.listed_address() == uri_of(here) && pane.item_count() == 2; }, 10000));
  // Whether the open items' menu has a usable pin row; the menu is closed again.
  const auto pin_usable = [&](const char* on) -> std::optional<bool> {
    EXPECT_TRUE(testing::drive("mousemove " + testing::cell_point(window, uri_of(here / on)) + " sleep 0.2 click 3"));
    TwMenuPopover* menu = nullptr;
    EXPECT_TRUE(testing::wait_for([&] { return (menu = context_menu_of(pane.items_view())) != nullptr; }, 3000));
    if (menu == nullptr || !testing::wait_menu_opened(menu)) return std::nullopt;
    std::optional<bool> usable;
    for (const MenuItem& item : MenuPopover::of(menu).items())
      if (!item.separator && item.label == "Pin to Quick access") usable = MenuPopover::of(menu).item_usable(item);
    gtk_popover_popdown(GTK_POPOVER(menu));
    testing::wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(menu)); }, 2000);
    return usable;
  };
  ASSERT_TRUE(testing::drive("mousemove " + testing::cell_point(window, uri_of(here / "first")) + " sleep 0.2 click 1"));
  ASSERT_TRUE(testing::wait_for([&] { return pane.selected_uris().size() == 1; }, 3000));
  EXPECT_EQ(pin_usable("first"), std::optional<bool>(true)) << "one folder chosen";
  ASSERT_TRUE(testing::drive("mousemove " + testing::cell_point(window, uri_of(here / "second")) +
                             " sleep 0.2 keydown ctrl click 1 keyup ctrl"));
  ASSERT_TRUE(testing::wait_for([&] { return pane.selected_uris().size() == 2; }, 3000));
  EXPECT_EQ(pin_usable("second"), std::optional<bool>(false)) << "two folders chosen";

  // This PC: the tile's own menu pins it.
  ASSERT_FALSE(browser.navigate_to("tw:pc"));
  GtkFlowBoxChild* tile = nullptr;
  ASSERT_TRUE(testing::wait_for([&] {
    GtkWidget* landing = GTK_WIDGET(FolderPane::of(active_pane(browser)).landing());
    for (GtkWidget* c = landing != nullptr ? gtk_widget_get_first_child(landing) : nullptr; c != nullptr && tile == nullptr;
         c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_FLOW_BOX(c) && gtk_widget_get_mapped(c)) tile = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(c), 0);
    return tile != nullptr && gtk_widget_get_mapped(GTK_WIDGET(tile));
  }, 10000));
  TwMenuPopover* place_menu = MenuPopover::attached_to(GTK_WIDGET(active_pane(browser)), "place-menu");
  ASSERT_TRUE(testing::press(GTK_WIDGET(tile)));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_has_focus(GTK_WIDGET(tile)); }, 3000));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers shift+F10"));
  ASSERT_TRUE(testing::wait_menu_opened(place_menu)) << "no menu on the tile";
  EXPECT_NE(testing::menu_row_labelled(place_menu, "Pin to Quick access"), nullptr);
  gtk_popover_popdown(GTK_POPOVER(place_menu));
}

TEST_F(QuickAccessPins, ADroppedFileFailsTheWholeBatch) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "drop-1");
  fs::create_directories(home / "drop-2");
  std::ofstream(home / "drop-file.txt") << "x";
  auto [context, window, browser] = open_browser();

  pin_dropped(browser, {uri_of(home / "drop-1"), uri_of(home / "drop-2"), uri_of(home / "drop-file.txt")}, std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser); }, 10000));
  EXPECT_STREQ(gtk_label_get_text(Toast::of(browser.parts().toast).label()),
               "Could not pin: Only folders and network shares can be pinned to Quick access.");
  EXPECT_FALSE(pinned(context, uri_of(home / "drop-1")));

  pin_dropped(browser, {uri_of(home / "drop-1"), uri_of(home / "drop-2")}, std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser) && pinned(context, uri_of(home / "drop-2")); }, 10000));
  EXPECT_TRUE(pinned(context, uri_of(home / "drop-1")));
  const TextList order = context.settings()->copy_data().quick_order;
  const auto one = std::ranges::find(order, uri_of(home / "drop-1"));
  const auto two = std::ranges::find(order, uri_of(home / "drop-2"));
  ASSERT_NE(one, order.end());
  EXPECT_EQ(two, one + 1);
}

// On a settings file that holds no order yet, pins take their places among the known folders as
// the sidebar shows them: a folder dragged onto the upper edge of the last known folder's row
// lands just before it, and one pinned by the command comes after every shown place.
TEST_F(QuickAccessPins, PinsTakeTheirPlacesAmongTheShownKnownFolders) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  const fs::path here = home / "pin-order";
  for (const char* name : {"Shelf", "Stack", "dropped", "commanded"}) fs::create_directories(here / name);
  AppContext& context = build();
  ASSERT_TRUE(context.settings()->copy_data().quick_order.empty());
  context.known_folders.push_back({"Shelf", (here / "Shelf").string(), -1});
  context.known_folders.push_back({"Stack", (here / "Stack").string(), -1});
  TwBrowserWindow* window = context.new_window(app_, uri_of(here));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwSidebar* sidebar = browser.parts().sidebar;
  const auto shown = [&] {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < Sidebar::entries(sidebar).size(); ++i)
      if (auto at = quick_access_location_at(sidebar, i)) rows.push_back(*at);
    return rows;
  };
  const auto at = [&](const std::string& address) {
    const std::vector<std::string> rows = shown();
    return std::ranges::find(rows, address) - rows.begin();
  };
  const std::vector<std::string> before = shown();
  const std::string stack = uri_of(here / "Stack");
  ASSERT_GE(before.size(), 2u);
  ASSERT_EQ(before.back(), stack);
  FolderPane& pane = FolderPane::of(active_pane(browser));
  ASSERT_TRUE(testing::wait_for([&] { return pane.listed_address() == uri_of(here) && pane.item_count() == 4; }, 10000));
  std::optional<testing::QuickAccessRow> row;
  ASSERT_TRUE(testing::wait_for([&] { return (row = testing::first_quick_access_row(sidebar, stack)).has_value(); }, 5000));
  const std::string dropped = uri_of(here / "dropped");
  ASSERT_TRUE(testing::drive(testing::drag_script(testing::cell_point(window, dropped),
                                                  testing::screen_point(GTK_WIDGET(Sidebar::list(sidebar)), 5,
                                                                        row->bounds.origin.y + 1),
                                                  1, "", false)));
  std::vector<std::string> expected = before;
  expected.insert(expected.end() - 1, dropped);
  EXPECT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser) && shown() == expected; }, 10000))
      << shown().size() << " rows, the pin at " << at(dropped);

  ASSERT_FALSE(browser.navigate_to(uri_of(here / "commanded")));
  g_action_group_activate_action(G_ACTION_GROUP(window), "pin-folder", nullptr);
  expected.push_back(uri_of(here / "commanded"));
  EXPECT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser) && shown() == expected; }, 10000))
      << shown().size() << " rows, the pin at " << at(uri_of(here / "commanded"));
}

// A standard folder whose name holds signs a file address leaves as they are ("(", "&") leaves
// Quick access when it is unpinned: the settings keep the address as they write it.
TEST_F(QuickAccessPins, AStandardFolderWithSignsInItsNameLeavesQuickAccessWhenUnpinned) {
  const testing::UserDirsFile dirs("XDG_DOCUMENTS_DIR", "Papers (work) & notes");
  const fs::path& papers = dirs.folder();
  AppContext& context = build();
  ASSERT_TRUE(dirs.read_by(context));
  TwBrowserWindow* window = context.new_window(app_, uri_of(g_get_home_dir()));
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;
  // The sidebar row of the folder, by the path its address names.
  const auto row_address = [&]() -> std::optional<std::string> {
    for (std::size_t i = 0; i < Sidebar::entries(sidebar).size(); ++i)
      if (auto at = quick_access_location_at(sidebar, i))
        if (GLibPtr<char> path{g_filename_from_uri(at->c_str(), nullptr, nullptr)}; path && path.get() == papers.string())
          return at;
    return std::nullopt;
  };
  std::optional<std::string> shown;
  ASSERT_TRUE(testing::wait_for([&] { return (shown = row_address()).has_value(); }, 10000));
  activate_text(window, "unpin", *shown);
  EXPECT_TRUE(testing::wait_for([&] { return !row_address(); }, 10000)) << "the folder stayed in Quick access";
  EXPECT_FALSE(context.settings()->copy_data().hidden_quick.empty());
}

// Whether a label inside the widget reads the text.
bool shows_text(GtkWidget* widget, const char* text) {
  if (GTK_IS_LABEL(widget) && g_strcmp0(gtk_label_get_text(GTK_LABEL(widget)), text) == 0) return true;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (shows_text(child, text)) return true;
  return false;
}

std::string file_text(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Pins made with the pointer from See more reach the desktop's bookmarks file only while it is
// UTF-8 text and the record of the mirror's own lines can be read; the lines kept then lose the
// CR of their ends. An empty FLATPAK_ID is no sandbox: the file is the one under the
// configuration folder, not the home folder's .config.
TEST_F(QuickAccessPins, PinsFromTheWindowReachTheBookmarksFileOnlyWhenItAndTheRecordCanBeRead) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  for (const char* name : {"mirror-a", "mirror-b", "mirror-c"}) fs::create_directories(home / name);
  const fs::path bookmarks = fs::path(g_get_user_config_dir()) / "gtk-3.0" / "bookmarks";
  const fs::path sandboxed = home / ".config" / "gtk-3.0" / "bookmarks";
  ASSERT_NE(bookmarks, sandboxed);
  fs::create_directories(bookmarks.parent_path());
  const std::string latin1 = "file:///w Win\r\nfile:///caf\xe9 Caf\xe9\n";
  std::ofstream(bookmarks, std::ios::binary) << latin1;
  g_setenv("FLATPAK_ID", "", TRUE);
  AppContext& context = build();
  g_unsetenv("FLATPAK_ID");
  const fs::path record = fs::path(context.config_folder()) / "desktop-bookmarks";
  PlacesMirror* mirror = context.places_mirror();
  ASSERT_NE(mirror, nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return mirror->writes() >= 1; }, 5000));  // the pass at start-up
  TwBrowserWindow* window = context.new_window(app_, uri_of(home / "mirror-a"));
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwMenuPopover* more = CommandBar::more_popover(browser.parts().command_bar);

  // Pins the shown folder through See more and waits for the mirror's pass that follows.
  const auto pin_with_the_pointer = [&](const char* name) {
    SCOPED_TRACE(name);
    const std::string address = uri_of(home / name);
    ASSERT_FALSE(browser.navigate_to(address));
    ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == address; }, 5000));
    const int passes = mirror->writes();
    ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(more)); }, 3000));
    testing::wait_for([] { return false; }, 500);  // the command bar settles on the new folder
    ASSERT_TRUE(testing::press(gtk_widget_get_parent(GTK_WIDGET(more))));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(more)); }, 3000));
    const MenuPopover& menu = MenuPopover::of(more);
    GtkWidget* row = nullptr;
    for (int i = 0; i < menu.row_count() && row == nullptr; ++i)
      if (shows_text(GTK_WIDGET(menu.row_at(i)), "Pin to Quick access")) row = GTK_WIDGET(menu.row_at(i));
    ASSERT_TRUE(testing::press(row));
    ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser) && pinned(context, address); }, 10000));
    ASSERT_TRUE(testing::wait_for([&] { return mirror->writes() > passes; }, 5000));
  };

  // Not UTF-8: the file stays as it is, and nothing is recorded as the mirror's.
  pin_with_the_pointer("mirror-a");
  EXPECT_EQ(file_text(bookmarks), latin1);
  EXPECT_FALSE(fs::exists(record));

  // Text again, but a record that cannot be read: nothing is written either.
  const std::string text = "file:///w Win\r\nfile:///u User\n";
  std::ofstream(bookmarks, std::ios::binary) << text;
  fs::create_directory(record);
  pin_with_the_pointer("mirror-b");
  EXPECT_EQ(file_text(bookmarks), text);

  // Both readable: the kept lines without their CR, then a line for each pin.
  fs::remove(record);
  pin_with_the_pointer("mirror-c");
  EXPECT_EQ(file_text(bookmarks), "file:///w Win\nfile:///u User\n" + uri_of(home / "mirror-a") + " mirror-a\n" +
                                      uri_of(home / "mirror-b") + " mirror-b\n" + uri_of(home / "mirror-c") +
                                      " mirror-c\n");
  EXPECT_EQ(file_text(record), uri_of(home / "mirror-a") + "\n" + uri_of(home / "mirror-b") + "\n" +
                                   uri_of(home / "mirror-c") + "\n");
  EXPECT_FALSE(fs::exists(sandboxed));
  fs::remove(bookmarks);
}

}  // namespace
}  // namespace tw
