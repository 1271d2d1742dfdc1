// The chrome of a real window following its location: crumbs anchored at the user's folders
// from user-dirs.dirs, the strip collapsing when narrow, editing and Escape, the title and the
// sidebar's selection.
#include <gtest/gtest.h>

#include "tw-app/properties/snapshot_banner.hpp"
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/support/cloud_drive.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/support/window_manager.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/picture_set.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/crumb_strip.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-app/window/version_tabs/version_tabs.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-core/entry/sort_key.hpp"

namespace tw {
namespace {

using LocationChrome = WindowFixture;
namespace fs = std::filesystem;

std::vector<std::string> crumb_labels(TwAddressBar* bar) {
  std::vector<std::string> out;
  for (GtkWidget* button : AddressBar::crumb_buttons(bar)) out.push_back(gtk_button_get_label(GTK_BUTTON(button)));
  return out;
}

// Documents lives in "Docs" under the private home, as user-dirs.dirs says.
fs::path write_user_dirs() {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "Docs" / "Work" / "deep" / "deeper" / "deepest");
  fs::create_directories(g_get_user_config_dir());
  std::ofstream(fs::path(g_get_user_config_dir()) / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME\"\n";
  g_reload_user_special_dirs_cache();
  return home;
}

// The text of the first label inside a widget, as it is drawn; empty when there is none.
std::string first_label_text(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (std::string text = first_label_text(child); !text.empty()) return text;
  return {};
}

// A cloud drive names its folders by ids in their addresses: once the names of the folder and
// of its parents are fetched, the crumbs, the tab and the window title read them.
TEST_F(LocationChrome, ACloudDrivesFolderNamesReachTheCrumbsTabAndTitle) {
  const fs::path drive = folder_ / "drive";
  fs::create_directories(drive / "0RootTw7" / "0PlansTw7");
  cloud_drive::install(drive.string());
  cloud_drive::names() = {{"0RootTw7", "My Drive"}, {"0PlansTw7", "Project plans"}};
  auto [context, window, browser] = open_browser();
  gtk_window_present(GTK_WINDOW(window));
  const std::string address = std::string(cloud_drive::kRoot) + "/0RootTw7/0PlansTw7";
  ASSERT_FALSE(browser.navigate_to(address));
  TwAddressBar* bar = browser.parts().address_bar;
  TwTabStrip* strip = browser.parts().tab_strip;
  const auto tab_text = [&] {
    for (const TabView& view : TabStrip::tab_views(strip))
      if (view.active) return first_label_text(TabStrip::tab_widget(strip, view.id));
    return std::string();
  };
  const auto named = [&] {
    const std::vector<std::string> crumbs = crumb_labels(bar);
    return crumbs.size() >= 2 && crumbs[crumbs.size() - 2] == "My Drive" && crumbs.back() == "Project plans" &&
           tab_text() == "Project plans" && std::string(gtk_window_get_title(GTK_WINDOW(window))) == "Project plans - Tidewell";
  };
  EXPECT_TRUE(testing::wait_for(named, 10000))
      << "crumbs: " << ::testing::PrintToString(crumb_labels(bar)) << ", tab: " << tab_text()
      << ", title: " << gtk_window_get_title(GTK_WINDOW(window));
  for (const std::string& crumb : crumb_labels(bar)) EXPECT_FALSE(crumb.starts_with("0")) << crumb;
}

TEST_F(LocationChrome, CrumbsTitleAndSidebarFollowTheLocation) {
  const fs::path home = write_user_dirs();
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  TwSidebar* sidebar = browser.parts().sidebar;

  ASSERT_FALSE(browser.navigate_to(uri_of(home / "Docs" / "Work")));
  EXPECT_EQ(crumb_labels(bar), (std::vector<std::string>{"Documents", "Work"}));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Work - Tidewell");
  // The crumb opens its folder; the entry holds the editable path.
  GtkWidget* first = AddressBar::crumb_buttons(bar).front();
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(first)), "win.go-to");
  EXPECT_STREQ(g_variant_get_string(gtk_actionable_get_action_target_value(GTK_ACTIONABLE(first)), nullptr),
               uri_of(home / "Docs").c_str());
  EXPECT_EQ(AddressBar::text(bar), (home / "Docs" / "Work").string());
  EXPECT_FALSE(AddressBar::is_editing(bar));
  // The folder itself has properties; This PC with nothing selected has none.
  EXPECT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(window), "properties"));
  ASSERT_FALSE(browser.navigate_to("tw:pc"));
  EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(window), "properties"));
  EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(window), "previous-versions"));
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "Docs" / "Work")));

  // The sidebar selects the nearest ancestor: the Documents row of Quick access.
  auto selected = Sidebar::selected_index(sidebar);
  ASSERT_TRUE(selected);
  EXPECT_EQ(Sidebar::entries(sidebar)[*selected].name, "Documents");

  // Home itself is no anchor for Desktop; the home row is picked exactly.
  ASSERT_FALSE(browser.navigate_to(uri_of(home)));
  EXPECT_EQ(crumb_labels(bar), (std::vector<std::string>{"Home"}));
  selected = Sidebar::selected_index(sidebar);
  ASSERT_TRUE(selected);
  EXPECT_EQ(Sidebar::entries(sidebar)[*selected].name, "Home");

  // Full path: every folder from the root.
  g_action_group_activate_action(G_ACTION_GROUP(window), "show-full-path", nullptr);
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "Docs")));
  std::vector<std::string> full = crumb_labels(bar);
  ASSERT_GE(full.size(), 3u);
  EXPECT_EQ(full.front(), "/");
  EXPECT_EQ(full.back(), "Docs");

  // Pages and the Recycle Bin row with its state.
  ASSERT_FALSE(browser.navigate_to("trash:///"));
  selected = Sidebar::selected_index(sidebar);
  ASSERT_TRUE(selected);
  EXPECT_EQ(Sidebar::entries(sidebar)[*selected].name, "Recycle Bin");
  EXPECT_TRUE(Sidebar::entries(sidebar)[*selected].description.starts_with("Recycle Bin · "));
}

TEST(PropertiesActions, TheSelectionFirstThenTheShownPlace) {
  struct Case {
    const char* address;
    std::size_t selected;
    PropertiesActions expected;
  } cases[] = {
      {"tw-zip:file:///a.zip!/dir/", 0, {true, false}}, {"tw-zip:file:///a.zip!/dir/", 1, {true, false}},
      {"file:///srv", 1, {true, true}},                 {"tw:pc", 1, {true, true}},
      {"file:///srv", 2, {true, false}},                {"file:///srv", 0, {true, true}},
      {"trash:///", 0, {true, true}},                   {"tw:home", 0, {false, false}},
      {"tw:pc", 0, {false, false}},                     {"network:///", 0, {false, false}},
      {"", 0, {true, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(properties_actions_for(c.address, c.selected), c.expected) << c.address << " with " << c.selected;
}

TEST_F(LocationChrome, ServerAddressesShowNoPassword) {
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  // An address that carries a password is refused before anything shows it.
  EXPECT_TRUE(browser.navigate_to("sftp://ann:secret@host:2222/srv"));
  EXPECT_EQ(AddressBar::text(bar).find("secret"), std::string::npos);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(window))).find("secret"), std::string::npos);
  ASSERT_FALSE(browser.navigate_to("sftp://ann@host:2222/srv"));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(window))).find("secret"), std::string::npos);
  for (GtkWidget* crumb : AddressBar::crumb_buttons(bar)) {
    EXPECT_EQ(std::string(gtk_widget_get_tooltip_text(crumb)).find("secret"), std::string::npos);
    std::string target = g_variant_get_string(gtk_actionable_get_action_target_value(GTK_ACTIONABLE(crumb)), nullptr);
    EXPECT_EQ(target.find("secret"), std::string::npos);
    EXPECT_TRUE(target.starts_with("sftp://ann@host:2222/")) << target;
  }
}

TEST_F(LocationChrome, NarrowStripCollapsesTheFirstCrumbs) {
  const fs::path home = write_user_dirs();
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  TwCrumbStrip* strip = AddressBar::crumbs(bar);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "Docs" / "Work" / "deep" / "deeper" / "deepest")));
  ASSERT_EQ(AddressBar::crumb_buttons(bar).size(), 5u);

  GtkAllocation narrow{0, 0, 200, 30};
  gtk_widget_size_allocate(GTK_WIDGET(strip), &narrow, -1);
  auto hidden = AddressBar::hidden_crumbs(bar);
  EXPECT_FALSE(hidden.empty());
  EXPECT_LT(hidden.size(), 5u);  // the last crumb always stays
  EXPECT_EQ(hidden.front(), AddressBar::crumb_buttons(bar).front());
  EXPECT_TRUE(gtk_widget_get_child_visible(CrumbStrip::overflow_button(strip)));
  EXPECT_FALSE(gtk_widget_get_child_visible(CrumbStrip::root_button(strip)));

  // The « menu lists the collapsed crumbs nearest the root first, then the four places.
  show_earlier_folders(browser, CrumbStrip::overflow_button(strip), hidden);
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(bar), "crumb-menu");
  const auto& items = MenuPopover::of(menu).items();
  ASSERT_EQ(items.size(), hidden.size() + 5);
  EXPECT_EQ(items.front().label, gtk_button_get_label(GTK_BUTTON(hidden.front())));
  EXPECT_TRUE(items[hidden.size()].separator);
  EXPECT_EQ(items[hidden.size() + 1].label, "Home");
  EXPECT_EQ(items.back().label, "Recycle Bin");
  gtk_popover_popdown(GTK_POPOVER(menu));

  GtkAllocation wide{0, 0, 3000, 30};
  gtk_widget_size_allocate(GTK_WIDGET(strip), &wide, -1);
  EXPECT_TRUE(AddressBar::hidden_crumbs(bar).empty());
  EXPECT_FALSE(gtk_widget_get_child_visible(CrumbStrip::overflow_button(strip)));
  EXPECT_TRUE(gtk_widget_get_child_visible(CrumbStrip::root_button(strip)));

  // The strip never asks for the path's width.
  int minimum = -1;
  gtk_widget_measure(GTK_WIDGET(strip), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
  EXPECT_EQ(minimum, 0);
}

// The « menu marks the place the first crumb names, each side without one trailing "/": the
// Recycle Bin only for "trash:///" itself.
TEST_F(LocationChrome, TheEarlierFoldersMenuMarksOnlyThePlaceTheFirstCrumbNames) {
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  TwCrumbStrip* strip = AddressBar::crumbs(bar);
  gtk_window_present(GTK_WINDOW(window));
  const struct {
    const char* first;
    const char* marked;  // none: no place
  } cases[] = {{"trash:///", "Recycle Bin"}, {"trash://", nullptr}, {"trash:////", nullptr},
               {"tw:pc/", "This PC"},        {"tw:pc", "This PC"}, {"network:///", "Network"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::vector<Crumb> crumbs = {Crumb{"first", c.first, c.first, std::nullopt, false},
                                       Crumb{"x", "file:///x", "/x", "/", false}};
    AddressBar::show_location(bar, crumbs, "/x", LocationIcon::TVMonitor);
    show_earlier_folders(browser, CrumbStrip::overflow_button(strip), {});
    TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(bar), "crumb-menu");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> bold;
    for (const MenuItem& item : MenuPopover::of(menu).items())
      if (item.bold) bold.push_back(item.label);
    EXPECT_EQ(bold, c.marked != nullptr ? std::vector<std::string>{c.marked} : std::vector<std::string>{});
    gtk_popover_popdown(GTK_POPOVER(menu));
  }
}

// A deep location (5,000 folders sent with go-to) builds buttons for the crumbs a strip can show,
// not one per folder; the « menu lists every earlier folder next to the shown ones when it opens.
TEST_F(LocationChrome, ADeepLocationBuildsOnlyTheCrumbsAStripCanShow) {
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  TwCrumbStrip* strip = AddressBar::crumbs(bar);
  gtk_window_present(GTK_WINDOW(window));
  const struct {
    std::size_t depth;
    bool collapsed;
  } cases[] = {{5000, true}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    std::vector<Crumb> crumbs;
    for (std::size_t i = 0; i < c.depth; ++i)
      crumbs.push_back(Crumb{"d" + std::to_string(i), "file:///deep/" + std::to_string(i), "/deep/" + std::to_string(i),
                             i > 0 ? std::optional<std::string>("/") : std::nullopt, false});
    AddressBar::show_location(bar, crumbs, "/deep", LocationIcon::TVMonitor);
    const std::vector<GtkWidget*> buttons = AddressBar::crumb_buttons(bar);
    ASSERT_FALSE(buttons.empty());
    EXPECT_LE(CrumbStrip::crumb_children(strip).size(), std::min<std::size_t>(2 * c.depth, 200));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(buttons.back())), crumbs.back().label.c_str());
    for (GtkWidget* button : buttons) EXPECT_NE(gtk_widget_get_tooltip_text(button), nullptr);

    GtkAllocation wide{0, 0, 3000, 30};
    gtk_widget_size_allocate(GTK_WIDGET(strip), &wide, -1);
    EXPECT_EQ(gtk_widget_get_child_visible(CrumbStrip::overflow_button(strip)), c.collapsed);
    EXPECT_EQ(gtk_widget_get_child_visible(CrumbStrip::root_button(strip)), !c.collapsed);
    if (!c.collapsed) {
      EXPECT_EQ(buttons.size(), c.depth);
      continue;
    }
    show_earlier_folders(browser, CrumbStrip::overflow_button(strip), AddressBar::hidden_crumbs(bar));
    TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(bar), "crumb-menu");
    const auto& items = MenuPopover::of(menu).items();
    const auto separator = std::ranges::find_if(items, [](const MenuItem& item) { return item.separator; });
    ASSERT_NE(separator, items.begin());
    ASSERT_NE(separator, items.end());
    // Every folder above stays reachable, the first one first; the last in the menu is the one
    // just before the first shown crumb.
    EXPECT_EQ(items.front().label, crumbs.front().label);
    const std::size_t first_shown = c.depth - AddressBar::crumb_buttons(bar).size() + AddressBar::hidden_crumbs(bar).size();
    EXPECT_EQ(std::prev(separator)->label, crumbs[first_shown - 1].label);
    gtk_popover_popdown(GTK_POPOVER(menu));
  }
}

// The « button pressed in a folder 140 levels deep: its menu reaches the topmost folder, Home is
// where a new tab starts (the Home page here) and This PC has the computer's glyph.
TEST_F(LocationChrome, TheEarlierFoldersMenuReachesEveryFolderAndHomeIsTheStartPage) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::path deep = folder_;
  for (int i = 0; i < 140; ++i) deep /= "l" + std::to_string(i);
  fs::create_directories(deep);
  TwBrowserWindow* window = open_window([](Preferences& prefs) { prefs.home_quick_access = true; });
  BrowserWindow& browser = BrowserWindow::of(window);
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(browser.navigate_to(uri_of(deep)), std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == uri_of(deep); }, 5000));
  GtkWidget* overflow = CrumbStrip::overflow_button(AddressBar::crumbs(bar));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_child_visible(overflow); }, 5000));
  ASSERT_TRUE(testing::press(overflow));
  TwMenuPopover* menu = nullptr;
  ASSERT_TRUE(testing::wait_for([&] {
    menu = MenuPopover::attached_to(GTK_WIDGET(bar), "crumb-menu");
    return menu != nullptr && gtk_widget_get_mapped(GTK_WIDGET(menu));
  }, 5000)) << "the menu did not open";
  const std::vector<MenuItem>& items = MenuPopover::of(menu).items();
  const auto target = [](const MenuItem& item) {
    GVariant* value = item.target.get();
    return value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? std::string(g_variant_get_string(value, nullptr))
                                                                                    : std::string();
  };
  EXPECT_TRUE(std::ranges::any_of(items, [&](const MenuItem& item) { return target(item) == uri_of(folder_ / "l0"); }))
      << "the topmost folder is out of reach";
  const auto home = std::ranges::find(items, std::string("Home"), &MenuItem::label);
  ASSERT_NE(home, items.end());
  EXPECT_EQ(target(*home), "tw:home");
  const auto pc = std::ranges::find(items, std::string("This PC"), &MenuItem::label);
  ASSERT_NE(pc, items.end());
  EXPECT_EQ(pc->glyph, "DeviceLaptopNoPic");
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// The bar's template: its parts in order, and one icon that each location shows its glyph in.
TEST_F(LocationChrome, TheBarComesFromItsTemplateAndKeepsOneIcon) {
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_TRUE(GTK_IS_BOX(bar));
  std::vector<std::string> ids;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(bar)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (!GTK_IS_POPOVER(c)) {
      const char* id = gtk_buildable_get_buildable_id(GTK_BUILDABLE(c));
      ids.emplace_back(id != nullptr ? id : "?");
    }
  EXPECT_EQ(ids, (std::vector<std::string>{"icon", "stack", "clear_button", "edit_button"}));
  GtkWidget* strip = GTK_WIDGET(AddressBar::crumbs(bar));
  ASSERT_TRUE(GTK_IS_STACK(gtk_widget_get_parent(strip)));
  GtkStack* stack = GTK_STACK(gtk_widget_get_parent(strip));
  EXPECT_EQ(gtk_stack_get_child_by_name(stack, "crumbs"), strip);
  EXPECT_EQ(gtk_stack_get_child_by_name(stack, "entry"), GTK_WIDGET(AddressBar::entry(bar)));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(AddressBar::edit_button(bar)), "Edit location (Ctrl+L)");
  GtkWidget* icon = AddressBar::icon(bar);
  ASSERT_FALSE(browser.navigate_to("tw:home"));
  EXPECT_EQ(glyph_image_id(AddressBar::icon(bar)), "Home");
  ASSERT_FALSE(browser.navigate_to("network:///"));
  EXPECT_EQ(glyph_image_id(AddressBar::icon(bar)), "GlobeDesktop");
  EXPECT_EQ(AddressBar::icon(bar), icon);
}

// The place icon asks for the address bar's pictures of its places: Home has one in the folder,
// the network place none, so it keeps its glyph.
TEST_F(LocationChrome, ThePlaceIconShowsTheAddressBarPictureOfItsPlace) {
  const fs::path home = write_user_dirs();
  const fs::path root = home / "explorer-pictures";
  fs::create_directories(root / "contrast-standard/theme-light");
  std::ofstream(root / "contrast-standard/theme-light/addressbar.home.svg")
      << R"(<?xml version="1.0"?><svg width="16" height="16" viewBox="0 0 16 16"><rect width="16" height="16"/></svg>)";
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_FALSE(browser.navigate_to("tw:home"));
  set_picture_variant(0);
  const PictureFolderChange change = set_explorer_folder(root.string());
  load_explorer_icon_set_task(root.string(), change.generation);
  ASSERT_TRUE(testing::wait_for(
      [&] { return (gtk_image_get_storage_type(GTK_IMAGE(AddressBar::icon(bar))) == GTK_IMAGE_PAINTABLE && themed_image_icon_name(GTK_IMAGE(AddressBar::icon(bar))) == nullptr); }, 30000));
  EXPECT_TRUE(gtk_widget_has_css_class(AddressBar::icon(bar), "explorer-icon"));
  ASSERT_FALSE(browser.navigate_to("network:///"));
  EXPECT_FALSE(gtk_widget_has_css_class(AddressBar::icon(bar), "explorer-icon")) << "no picture for this place";
  EXPECT_NE(themed_image_icon_name(GTK_IMAGE(AddressBar::icon(bar))), nullptr);
  ASSERT_FALSE(browser.navigate_to("tw:home"));
  EXPECT_TRUE(gtk_widget_has_css_class(AddressBar::icon(bar), "explorer-icon")) << "the role is kept";
  set_explorer_folder(std::nullopt);
  EXPECT_FALSE(gtk_widget_has_css_class(AddressBar::icon(bar), "explorer-icon"));
}

TEST_F(LocationChrome, EditingStartsSelectedAndEscapeBringsTheCrumbsBack) {
  const fs::path home = write_user_dirs();
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "Docs")));

  edit_address(browser);
  EXPECT_TRUE(AddressBar::is_editing(bar));
  int start = -1, end = -1;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(AddressBar::entry(bar)), &start, &end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, int(g_utf8_strlen((home / "Docs").c_str(), -1)));
  EXPECT_TRUE(gtk_widget_get_visible(AddressBar::clear_button(bar)));
  EXPECT_FALSE(gtk_widget_get_visible(AddressBar::icon(bar)));

  // The clear button empties the entry and stays in editing.
  ASSERT_TRUE(testing::press(GTK_WIDGET(AddressBar::clear_button(bar))));
  EXPECT_EQ(AddressBar::text(bar), "");
  EXPECT_TRUE(AddressBar::is_editing(bar));

  if (testing::have_xdotool()) {
    ASSERT_TRUE(testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5000));
    edit_address(browser);
    ASSERT_TRUE(testing::xdotool("key Escape"));
    EXPECT_TRUE(testing::wait_for([&] { return !AddressBar::is_editing(bar); }, 5000));
    EXPECT_EQ(AddressBar::text(bar), (home / "Docs").string());
    // The keyboard goes to the folder's items, not to whatever follows the bar.
    GtkWidget* pane = GTK_WIDGET(active_pane(browser));
    EXPECT_TRUE(testing::wait_for([&] {
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
      return focus != nullptr && gtk_widget_is_ancestor(focus, pane);
    }, 5000));
  }

  // Kept editable: the entry stays after a navigation.
  AddressBar::set_keep_editable(bar, true);
  ASSERT_FALSE(browser.navigate_to(uri_of(home)));
  update_address_bar(browser);
  EXPECT_TRUE(AddressBar::is_editing(bar));
  AddressBar::set_keep_editable(bar, false);
  EXPECT_FALSE(AddressBar::is_editing(bar));
}

// The tab's icon is the picture of the place it shows: the home folder as Home, a known folder
// as itself, any other folder as a plain one.
TEST_F(LocationChrome, TheTabIconShowsThePlace) {
  const fs::path home = write_user_dirs();
  auto [context, window, browser] = open_browser();
  const auto shown_art = [&, window = window] {
    TwTabStrip* strip = BrowserWindow::of(window).parts().tab_strip;
    GtkWidget* tab = gtk_widget_get_first_child(GTK_WIDGET(TabStrip::tabs(strip)));
    GtkWidget* icon = tab != nullptr ? gtk_widget_get_first_child(tab) : nullptr;
    return icon != nullptr && TW_IS_ART_IMAGE(icon) && gtk_widget_get_visible(icon)
               ? std::optional(ArtImage::art(TW_ART_IMAGE(icon)))
               : std::nullopt;
  };
  const struct {
    fs::path folder;
    std::uint32_t art;
  } cases[] = {{home, art_code(ArtKind::ProgramIcon, 87)},
               {home / "Docs", art_code(ArtKind::TintedKnownFolder, 2, 65)},
               {home / "Docs" / "Work", art_code(ArtKind::PlainFolder)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_FALSE(browser.navigate_to(uri_of(c.folder)));
    EXPECT_TRUE(testing::wait_for([&] { return shown_art() == c.art; }, 5000))
        << (shown_art() ? *shown_art() : 0u);
  }
}

// With nothing selected the details pane pictures the place itself, as its tab does: a known
// folder by its tinted glyph, the file system's root as the system drive.
TEST_F(LocationChrome, TheDetailsPaneWithNothingSelectedShowsThePlacesArt) {
  const fs::path home = write_user_dirs();
  auto [context, window, browser] = open_browser();
  gtk_window_present(GTK_WINDOW(window));
  if (!gtk_widget_get_visible(GTK_WIDGET(browser.parts().details_pane)))
    g_action_group_activate_action(G_ACTION_GROUP(window), "details-pane", nullptr);
  const DetailsPane::Parts parts = DetailsPane::parts(browser.parts().details_pane);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(browser.parts().details_pane)) != FALSE; },
                                5000));
  const struct {
    std::string address;
    std::uint32_t art;
  } cases[] = {{uri_of(home / "Docs"), art_code(ArtKind::TintedKnownFolder, 2, 65)},
               {"file:///", art_code(ArtKind::PlainDrive)},
               {uri_of(home / "Docs" / "Work"), art_code(ArtKind::PlainFolder)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    ASSERT_FALSE(browser.navigate_to(c.address));
    EXPECT_TRUE(testing::wait_for([&] { return ArtImage::art(parts.small_art) == c.art; }, 5000))
        << ArtImage::art(parts.small_art);
  }
}

TEST_F(LocationChrome, ASearchStepNamesTheTitleTheTabAndALastCrumb) {
  const fs::path home = write_user_dirs();
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  const std::string work = uri_of(home / "Docs" / "Work");
  ASSERT_FALSE(browser.navigate_to(work));
  const std::size_t plain_crumbs = AddressBar::crumb_buttons(bar).size();

  struct Case {
    const char* query;
    const char* title;
  } cases[] = {
      {"report", "report - Search Results in Work - Tidewell"},
      {"   ", "Search Results in Work - Tidewell"},  // a blank query is no query
  };
  for (const Case& c : cases) {
    browser.tabs().active_tab()->history.replace_current({work, SearchStep{c.query, work, ""}});
    update_location_chrome(browser);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), c.title) << c.query;
    const std::vector<GtkWidget*> crumbs = AddressBar::crumb_buttons(bar);
    ASSERT_EQ(crumbs.size(), plain_crumbs + 1);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(crumbs.back())), "Search Results in Work");
    EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(crumbs.back())), "win.refresh");
    const std::vector<TabView> views = window_tab_views(browser);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].title + " - Tidewell", c.title);
    EXPECT_EQ(views[0].art, search_tab_art());
  }

  // With the search filter bar the query shows there, not in the names.
  PreferencesPatch patch;
  patch.show_search_filter_bar = true;
  context.change_settings(patch);
  ASSERT_TRUE(testing::wait_for([&] { return context.preferences_copy().show_search_filter_bar; }, 5000));
  browser.tabs().active_tab()->history.replace_current({work, SearchStep{"report", work, ""}});
  update_location_chrome(browser);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Search Results in Work - Tidewell");
  EXPECT_EQ(window_tab_views(browser)[0].title, "Search Results in Work");

  // Back to a plain entry: no search crumb, the place's own name.
  browser.tabs().active_tab()->history.replace_current({work, std::nullopt});
  update_location_chrome(browser);
  EXPECT_EQ(AddressBar::crumb_buttons(bar).size(), plain_crumbs);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Work - Tidewell");
}

TEST_F(LocationChrome, APickerKeepsItsCallersTitleOrIsNamedByItsFolder) {
  const fs::path home = write_user_dirs();
  AppContext& context = build();
  struct Case {
    const char* title;
    const char* shown;
  } cases[] = {{"Open a report", "Open a report"}, {"", "Work - Tidewell"}};
  for (const Case& c : cases) {
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    BrowserWindow& browser = BrowserWindow::of(window);
    browser.enter_picker_mode(c.title, (home / "Docs").string(), "");
    ASSERT_FALSE(browser.navigate_to(uri_of(home / "Docs" / "Work")));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), c.shown) << c.title;
  }
}

TEST_F(LocationChrome, ServerTabsSayTheyAreNetworkLocations) {
  auto [context, window, browser] = open_browser();
  struct Case {
    const char* address;
    bool network;
  } cases[] = {
      {"smb://nas/", true}, {"smb://nas/share", true}, {"sftp://ann@host:2222/", true},
      {"smb://nas/share/dir", false}, {"sftp://host/srv", false}, {"file:///srv", false},
  };
  for (const Case& c : cases) {
    browser.tabs().active_tab()->history.replace_current({c.address, std::nullopt});
    const std::string tooltip = window_tab_views(browser)[0].tooltip;
    EXPECT_EQ(tooltip.ends_with(" · Network location"), c.network) << c.address << ": " << tooltip;
  }
}

TEST_F(LocationChrome, TheTabInFrontIsBusyWhileItLists) {
  const fs::path folder = fs::path(g_get_home_dir()) / "listing";
  fs::create_directories(folder);
  for (int i = 0; i < 200; ++i) std::ofstream(folder / ("f" + std::to_string(i))) << "x";
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::wait_for([&] { return !window_tab_views(browser)[0].busy; }, 10000));
  // The listing runs off the main loop: right after the navigation the tab is still busy.
  ASSERT_FALSE(browser.navigate_to(uri_of(folder)));
  EXPECT_TRUE(window_tab_views(browser)[0].busy);
  EXPECT_TRUE(testing::wait_for([&] { return !window_tab_views(browser)[0].busy; }, 10000));
}

TEST_F(LocationChrome, APreviousVersionTabIsMarkedAsOne) {
  auto [context, window, browser] = open_browser();
  ASSERT_FALSE(browser.navigate_to("file:///srv"));
  const TabId tab = browser.tabs().active().value_or(0);
  struct Case {
    std::string label;
    std::string shown;
  } cases[] = {{"2026-12-01 10:00", "2026-12-01 10:00"}, {"", "Snapshot collection"}};
  for (const Case& c : cases) {
    version_tabs(browser) = {VersionTab{tab, c.label, ""}};
    const TabView view = window_tab_views(browser)[0];
    EXPECT_EQ(view.title, "srv");  // the ordinary place name
    EXPECT_EQ(view.snapshot_label, c.shown);
    EXPECT_TRUE(view.tooltip.ends_with(" · Previous version · " + c.shown)) << view.tooltip;
  }
  version_tabs(browser).clear();
  EXPECT_FALSE(window_tab_views(browser)[0].snapshot_label);
}

TEST_F(LocationChrome, APreviousVersionTabHasNoBadgeWhenMarksAreOff) {
  AppContext& context = build([](Preferences& p) { p.mark_previous_versions = false; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_FALSE(browser.navigate_to("file:///srv"));
  version_tabs(browser) = {VersionTab{browser.tabs().active().value_or(0), "2026-12-01 10:00", ""}};
  EXPECT_FALSE(window_tab_views(browser)[0].snapshot_label);
}

// The banner names the snapshot the pane shows, hides for a live folder, and stays hidden while
// previous versions are not marked.
TEST_F(LocationChrome, TheBannerNamesTheSnapshotThePaneShows) {
  const fs::path home(g_get_home_dir());
  const fs::path snapshot = home / ".snapshots" / "2024-03-05" / "docs";
  fs::create_directories(snapshot);
  auto [context, window, browser] = open_browser();
  TwSnapshotBanner* banner = browser.built().snapshot_banner;
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(banner)));
  const struct {
    fs::path folder;
    const char* detail;  // none: hidden
  } cases[] = {{snapshot, "5 Mar 2024"}, {home / ".snapshots", "Snapshot collection"}, {home, nullptr}};
  for (const auto& c : cases) {
    ASSERT_FALSE(browser.navigate_to(uri_of(c.folder)));
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(banner)), c.detail != nullptr) << c.folder;
    if (c.detail) {
      EXPECT_STREQ(gtk_label_get_text(SnapshotBanner::text(banner)), c.detail) << c.folder;
    }
  }
  ASSERT_FALSE(browser.navigate_to(uri_of(snapshot)));
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(banner)));
  // "Previous version" carries the banner's own heading class and looks as a theme heading does:
  // bold, a tenth larger than the date beside it.
  GtkWidget* heading = gtk_widget_get_next_sibling(gtk_widget_get_first_child(GTK_WIDGET(banner)));
  ASSERT_TRUE(GTK_IS_LABEL(heading));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(heading)), "Previous version");
  EXPECT_TRUE(gtk_widget_has_css_class(heading, "snapshot-heading"));
  EXPECT_FALSE(gtk_widget_has_css_class(heading, "heading"));
  const PangoFontDescription* look = pango_context_get_font_description(gtk_widget_get_pango_context(heading));
  const PangoFontDescription* plain =
      pango_context_get_font_description(gtk_widget_get_pango_context(GTK_WIDGET(SnapshotBanner::text(banner))));
  EXPECT_EQ(pango_font_description_get_weight(look), PANGO_WEIGHT_BOLD);
  EXPECT_NEAR(double(pango_font_description_get_size(look)), 1.1 * pango_font_description_get_size(plain),
              0.02 * pango_font_description_get_size(plain));
  PreferencesPatch patch;
  patch.mark_previous_versions = false;
  context.change_settings(patch);
  ASSERT_TRUE(testing::wait_for([&] { return !context.preferences_copy().mark_previous_versions; }, 5000));
  context.broadcast_places_changed();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(banner)));
}

// A window made narrow with the window manager shortens the banner's reminder with an ellipsis
// and keeps the snapshot's date whole; wide, nothing is cut. A screen reader hears the banner as
// a status.
TEST_F(LocationChrome, ANarrowBannerShortensTheReminderNotTheDate) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TW_NEED_WINDOW_MANAGER(wm);
  const fs::path snapshot = fs::path(g_get_home_dir()) / ".snapshots" / "2024-03-05" / "docs";
  fs::create_directories(snapshot);
  // At the largest text size the window's least width leaves the three texts too little room.
  AppContext& context = build([](Preferences& p) { p.text_size = 200; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSnapshotBanner* banner = browser.built().snapshot_banner;
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(banner)), GTK_ACCESSIBLE_ROLE_STATUS);
  ASSERT_FALSE(browser.navigate_to(uri_of(snapshot)));
  GtkLabel* date = SnapshotBanner::text(banner);
  ASSERT_STREQ(gtk_label_get_text(date), "5 Mar 2024");
  GtkLabel* reminder = nullptr;
  GtkLabel* heading = nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(banner)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_LABEL(child) && g_str_has_prefix(gtk_label_get_text(GTK_LABEL(child)), "Read-only in Tidewell"))
      reminder = GTK_LABEL(child);
    if (GTK_IS_LABEL(child) && g_strcmp0(gtk_label_get_text(GTK_LABEL(child)), "Previous version") == 0)
      heading = GTK_LABEL(child);
  }
  ASSERT_NE(reminder, nullptr);
  ASSERT_NE(heading, nullptr);
  // A text is whole when it has the width its words take and lies inside the window.
  const auto whole = [&](GtkLabel* label) {
    int natural = 0;
    gtk_widget_measure(GTK_WIDGET(label), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(label), GTK_WIDGET(window), &bounds)) return false;
    return gtk_widget_get_mapped(GTK_WIDGET(label)) && !pango_layout_is_ellipsized(gtk_label_get_layout(label)) &&
           gtk_widget_get_width(GTK_WIDGET(label)) >= natural && bounds.origin.x >= 0 &&
           bounds.origin.x + bounds.size.width <= gtk_widget_get_width(GTK_WIDGET(window));
  };
  gtk_window_set_title(GTK_WINDOW(window), "tw-narrow-banner");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(banner)); }, 5000));
  const auto settled_at = [&](int most) {
    return testing::wait_for([&] {
      for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
      return gtk_widget_get_width(GTK_WIDGET(window)) <= most && gtk_widget_get_width(GTK_WIDGET(banner)) > 0;
    }, 5000);
  };
  ASSERT_TRUE(settled_at(1200));
  testing::wait_for([] { return false; }, 300);
  EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(reminder))) << "cut in a wide window";
  EXPECT_TRUE(whole(heading) && whole(date));
  // As narrow as the window lets itself be made.
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-narrow-banner$' windowsize --sync %1 100 600"));
  ASSERT_TRUE(settled_at(900)) << gtk_widget_get_width(GTK_WIDGET(window));
  testing::wait_for([] { return false; }, 300);
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  // The reminder gives way first, and only it: shortened with an ellipsis, still shown, while
  // the heading and the date stay whole.
  EXPECT_TRUE(whole(heading)) << "the heading was cut";
  EXPECT_TRUE(whole(date)) << "the date was cut";
  EXPECT_TRUE(pango_layout_is_ellipsized(gtk_label_get_layout(reminder)))
      << "window " << gtk_widget_get_width(GTK_WIDGET(window)) << ", banner " << gtk_widget_get_width(GTK_WIDGET(banner));
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(reminder)) && gtk_widget_get_width(GTK_WIDGET(reminder)) > 0)
      << "the reminder was dropped, not shortened";
}

TEST_F(LocationChrome, TheBarFollowsChangedPreferencesButKeepsItsEditableMode) {
  const fs::path home = write_user_dirs();
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "Docs" / "Work")));
  ASSERT_EQ(AddressBar::crumb_buttons(bar).size(), 2u);
  EXPECT_TRUE(gtk_widget_get_visible(AddressBar::edit_button(bar)));
  g_action_group_activate_action(G_ACTION_GROUP(window), "editable-location", nullptr);
  ASSERT_TRUE(AddressBar::keep_editable(bar));

  PreferencesPatch patch;
  patch.address_history_button = false;
  patch.show_full_path = true;
  context.change_settings(patch);
  ASSERT_TRUE(testing::wait_for([&] { return context.preferences_copy().show_full_path; }, 5000));
  context.broadcast_places_changed();
  EXPECT_FALSE(gtk_widget_get_visible(AddressBar::edit_button(bar)));
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "show-full-path");
  EXPECT_TRUE(g_variant_get_boolean(state));
  g_variant_unref(state);
  // Full path: one crumb per folder from the root down.
  EXPECT_GT(AddressBar::crumb_buttons(bar).size(), 3u);
  EXPECT_TRUE(AddressBar::keep_editable(bar));
}

// The context's one announcement of changed preferences runs the window's whole pass once: the
// sidebar drops the hidden place, the crumbs show the full path and the window takes the compact
// look, each part built again exactly once.
TEST_F(LocationChrome, OneChangeOfPreferencesReachesTheSidebarAndTheBarOnce) {
  const fs::path home = write_user_dirs();
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  TwSidebar* sidebar = browser.parts().sidebar;
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "Docs" / "Work")));
  ASSERT_EQ(AddressBar::crumb_buttons(bar).size(), 2u);
  const auto gallery_rows = [&] {
    return std::ranges::count_if(Sidebar::entries(sidebar), [](const SidebarEntry& e) {
      return e.address() != nullptr && *e.address() == "tw:gallery";
    });
  };
  ASSERT_EQ(gallery_rows(), 1);
  ASSERT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(window), "compact-density"));
  PreferencesPatch patch;
  patch.hidden_sidebar_places = TextList{"tw:gallery"};
  patch.show_full_path = true;
  patch.compact_density = true;
  context.change_settings(patch);
  ASSERT_TRUE(testing::wait_for([&] { return context.preferences_copy().show_full_path; }, 5000));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);

  // Counts the widgets that come into the sidebar's list and the crumb strip meanwhile.
  struct Added {
    guint rows = 0, crumbs = 0;
  } added;
  GListModel* rows = gtk_widget_observe_children(GTK_WIDGET(Sidebar::list(sidebar)));
  GListModel* strip = gtk_widget_observe_children(GTK_WIDGET(AddressBar::crumbs(bar)));
  // Rows only: the list's separators come and go with them.
  const auto count_rows = +[](GListModel* model, guint at, guint, guint n, gpointer into) {
    for (guint i = at; i < at + n; ++i) {
      GObject* child = G_OBJECT(g_list_model_get_item(model, i));
      if (GTK_IS_LIST_BOX_ROW(child)) ++*static_cast<guint*>(into);
      g_object_unref(child);
    }
  };
  const auto count = +[](GListModel*, guint, guint, guint n, gpointer into) { *static_cast<guint*>(into) += n; };
  g_signal_connect(rows, "items-changed", G_CALLBACK(count_rows), &added.rows);
  g_signal_connect(strip, "items-changed", G_CALLBACK(count), &added.crumbs);
  context.broadcast_places_changed();
  g_signal_handlers_disconnect_by_data(rows, &added.rows);
  g_signal_handlers_disconnect_by_data(strip, &added.crumbs);
  g_object_unref(rows);
  g_object_unref(strip);

  EXPECT_EQ(gallery_rows(), 0);
  EXPECT_GT(AddressBar::crumb_buttons(bar).size(), 3u);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window), "compact-density"));
  EXPECT_EQ(added.rows, Sidebar::entries(sidebar).size()) << "the sidebar was not built once";
  EXPECT_EQ(added.crumbs, CrumbStrip::crumb_children(AddressBar::crumbs(bar)).size()) << "the crumbs were not built once";
}

// The command bar's settings button and its view menu's optional entries follow the
// preferences when the window is built and after a change.
TEST_F(LocationChrome, TheCommandBarFollowsItsDisplayPreferences) {
  AppContext& context = build([](Preferences& p) {
    p.show_settings_button = false;
    p.text_size_in_view_menu = false;
  });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  TwCommandBar* bar = BrowserWindow::of(window).parts().command_bar;
  const auto view_menu = [&] {
    std::vector<std::string> out;
    GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(CommandBar::command(bar, "view-command")));
    if (popover != nullptr && TW_IS_MENU_POPOVER(popover))
      for (const MenuItem& item : MenuPopover::of(TW_MENU_POPOVER(popover)).items()) out.push_back(item.label);
    return out;
  };
  const auto has = [](const std::vector<std::string>& items, const char* label) {
    return std::ranges::find(items, label) != items.end();
  };
  // Without the button, "See more" lists the settings.
  const auto more_menu = [&] {
    std::vector<std::string> out;
    for (const MenuItem& item : MenuPopover::of(CommandBar::more_popover(bar)).items()) out.push_back(item.label);
    return out;
  };
  ASSERT_FALSE(BrowserWindow::of(window).current_location().empty());
  EXPECT_TRUE(has(more_menu(), "Tidewell settings"));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(CommandBar::settings_button(bar))));
  EXPECT_TRUE(has(view_menu(), "Split view"));
  EXPECT_FALSE(has(view_menu(), "Larger text"));
  PreferencesPatch patch;
  patch.show_settings_button = true;
  patch.text_size_in_view_menu = true;
  patch.folder_tree_and_terminal_in_view_menu = false;
  context.change_settings(patch);
  ASSERT_TRUE(testing::wait_for([&] { return context.preferences_copy().text_size_in_view_menu; }, 5000));
  context.broadcast_places_changed();
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(CommandBar::settings_button(bar))));
  EXPECT_FALSE(has(more_menu(), "Tidewell settings"));
  EXPECT_TRUE(has(view_menu(), "Larger text"));
  EXPECT_FALSE(has(view_menu(), "Folder tree"));
}

TEST_F(LocationChrome, FolderTreeListsSubfoldersLazilyUnderItsRoot) {
  const fs::path home = write_user_dirs();
  fs::create_directories(home / ".secret-folder");
  std::ofstream(home / "plain-file.txt") << "x";
  // Names that sort on both roads of the name order, plain and accented.
  for (const char* name : {"item10", "Item2", "item02", "\xc3\x89" "clair", "eclair", "Zeta10", "zeta9", "a-b", "a b"})
    fs::create_directories(home / name);
  auto [context, window, browser] = open_browser();
  TwFolderTree* tree = Sidebar::folder_tree(browser.parts().sidebar);
  FolderTreeOptions options;
  options.shown = true;
  set_folder_tree_options(browser, options);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(tree)));

  ASSERT_FALSE(browser.navigate_to(uri_of(home / "Docs" / "Work")));
  EXPECT_EQ(FolderTree::root(tree), uri_of(home));
  GListModel* rows = gtk_single_selection_get_model(FolderTree::selection(tree));
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(g_list_model_get_n_items(rows), 1u);  // nothing listed before expanding
  auto* root = GTK_TREE_LIST_ROW(g_list_model_get_item(rows, 0));
  gtk_tree_list_row_set_expanded(root, TRUE);
  GtkDirectoryList* list = FolderTree::ensure_children_loaded(root);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(FolderTree::ensure_children_loaded(root), list);  // made once
  ASSERT_TRUE(testing::wait_for([&] { return !gtk_directory_list_is_loading(list); }, 10000));
  std::vector<std::string> names;
  for (guint i = 1; i < g_list_model_get_n_items(rows); ++i)
    if (auto address = FolderTree::address_at(tree, i)) {
      GLibPtr<char> name{g_uri_unescape_string(fs::path(*address).filename().c_str(), nullptr)};
      names.push_back(name.get());
    }
  g_object_unref(root);
  EXPECT_TRUE(std::ranges::is_sorted(names, [](const std::string& a, const std::string& b) {
    return compare_names(fold_for_sort(a), a, fold_for_sort(b), b) < 0;
  })) << ::testing::PrintToString(names);
  EXPECT_NE(std::ranges::find(names, "Docs"), names.end());
  EXPECT_EQ(std::ranges::find(names, ".secret-folder"), names.end());
  EXPECT_EQ(std::ranges::find(names, "plain-file.txt"), names.end());

  // Outside home the root is the top of the path; limited or not.
  EXPECT_EQ(folder_tree_root_for("file:///srv/data", uri_of(home), true), "file:///");
  EXPECT_EQ(folder_tree_root_for(uri_of(home / "Docs"), uri_of(home), false), "file:///");
}

}  // namespace
}  // namespace tw
