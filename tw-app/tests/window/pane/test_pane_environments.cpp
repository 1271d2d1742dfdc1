// The pages that follow the kind of each side's location, and the network place rows.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/folder_view/recent_privacy.hpp"
#include "tw-app/folder_view/tile_drop.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/home_page/home_files.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/pane_content/pane_content.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-app/window/environment/pane_environment.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

namespace tw {
namespace {

class PaneEnvironments : public PaneWindowTest {};

TEST(PaneEnvironment, FollowsTheKindOfTheAddress) {
  const std::pair<const char*, PaneEnvironment> cases[] = {
      {"tw:home", PaneEnvironment::Home}, {"home:", PaneEnvironment::Home}, {"tw:pc", PaneEnvironment::ThisPc},
      {"file:///tmp", PaneEnvironment::Folder}, {"trash:///", PaneEnvironment::Folder}};
  for (auto [address, environment] : cases) EXPECT_EQ(pane_environment_of(address), environment) << address;
}

TEST_F(PaneEnvironments, TheHomePageFollowsTheDensityAndAListingStaysAsItIs) {
  TwBrowserWindow* window = open_window([](Preferences& p) { p.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  AppContext::of(w.context()).known_folders.push_back({"Shelf", folder_.string(), -1});
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  ASSERT_TRUE(wait_until([&] { return !home_page_tiles(landing).empty(); }));
  auto tile_height = [&] {
    GtkWidget* row = gtk_flow_box_child_get_child(home_page_tiles(landing).front().child);
    int height = 0;
    gtk_widget_get_size_request(row, nullptr, &height);
    return height;
  };
  const int roomy = tile_height();
  activate(window, "compact-density");
  ASSERT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window), "compact-density"));
  EXPECT_LT(tile_height(), roomy) << "the tiles are drawn again for the compact density";
  activate(window, "compact-density");
  EXPECT_EQ(tile_height(), roomy);

  // A pane that lists a folder keeps its listing.
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).state() == PaneState::Listing; }));
  update_pane_environments(w);
  EXPECT_EQ(pane(window).state(), PaneState::Listing);
}

// Without Quick access, Home is the home folder: typed, or left on Home when the preference goes
// off, the tab lists that folder and its history holds the folder's own address.
TEST_F(PaneEnvironments, HomeListsTheHomeFolderWithoutQuickAccess) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string home = home_address(location_environment(w));
  auto lists_home = [&] {
    const TabState* tab = w.tabs().active_tab();
    return tab != nullptr && tab->history.current().address == home && pane(window).state() == PaneState::Listing &&
           pane(window).listed_address() == home;
  };
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  EXPECT_TRUE(wait_until(lists_home)) << "typed Home lists the home folder";
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(pane(window).landing()), "home"));

  AppContext& context = AppContext::of(w.context());
  PreferencesPatch on;
  on.home_quick_access = true;
  context.change_settings(std::move(on));
  ASSERT_TRUE(wait_until([&] { return context.preferences_copy().home_quick_access; }));
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).state() == PaneState::Landing; }));
  PreferencesPatch off;
  off.home_quick_access = false;
  context.change_settings(std::move(off));
  ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().home_quick_access; }));
  context.broadcast_places_changed();
  EXPECT_TRUE(wait_until(lists_home)) << "a pane left on Home lists the folder once Quick access is off";
}

// The other side of a split left on Home lists the home folder too when Quick access goes off,
// and its record holds the folder, while the active side keeps its own folder.
TEST_F(PaneEnvironments, TheOtherSideOfASplitLeftOnHomeListsTheHomeFolder) {
  TwBrowserWindow* window = open_window([](Preferences& p) {
    p.home_quick_access = true;
    p.offer_split_view = true;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string home = home_address(location_environment(w));
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_EQ(split_active_tab(w, "tw:home"), std::nullopt);
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == uri_of(folder_); }));
  TwFolderPane* other = other_side_pane(w);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(FolderPane::of(other).landing()), "home"));

  AppContext& context = AppContext::of(w.context());
  PreferencesPatch off;
  off.home_quick_access = false;
  context.change_settings(std::move(off));
  ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().home_quick_access; }));
  context.broadcast_places_changed();
  EXPECT_TRUE(wait_until([&] {
    return FolderPane::of(other).state() == PaneState::Listing && FolderPane::of(other).listed_address() == home;
  })) << "the other side lists the home folder";
  EXPECT_EQ(other_side_address(w), home);
  EXPECT_EQ(w.current_location(), uri_of(folder_));
}

// The files section: Recent read from the desktop's recent files, Favorites from the preference,
// both following the window's file-kind filter; the shown tab and the folds outlive a rebuild and
// a fold is saved for new panes.
TEST_F(PaneEnvironments, HomeListsRecentFilesAndFavoritesWithTheirFilterTabsAndFolds) {
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  if (schemes == nullptr || !g_strv_contains(schemes, "recent")) GTEST_SKIP() << "GVfs offers no recent:///";
  for (const char* name : {"Report.pdf", "Photo.JPG", "notes.txt"}) std::ofstream(folder_ / name) << "x";
  const std::string report = uri_of(folder_ / "Report.pdf");
  const std::string photo = uri_of(folder_ / "Photo.JPG");
  const std::string notes = uri_of(folder_ / "notes.txt");
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  for (const std::string& uri : {report, photo}) {
    GtkRecentData data{};
    data.mime_type = const_cast<char*>("application/octet-stream");
    data.app_name = const_cast<char*>("tw-test");
    data.app_exec = const_cast<char*>("true %u");
    ASSERT_TRUE(gtk_recent_manager_add_full(recent, uri.c_str(), &data));
  }
  // GVfs reads the store again after it was written.
  auto recent_count = [] {
    Ref<GFile> root = adopt(g_file_new_for_uri("recent:///"));
    Ref<GFileEnumerator> files =
        adopt(g_file_enumerate_children(root.get(), "standard::name", G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    int count = 0;
    while (files) {
      GFileInfo* info = g_file_enumerator_next_file(files.get(), nullptr, nullptr);
      if (info == nullptr) break;
      ++count;
      g_object_unref(info);
    }
    return count;
  };
  ASSERT_TRUE(wait_until([&] { return recent_count() == 2; }));

  TwBrowserWindow* window = open_window([&](Preferences& p) {
    p.home_quick_access = true;
    p.favorites = {notes};
  });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  GtkWidget* page = GTK_WIDGET(landing);
  auto list = [&](const char* css_class) { return home_first_with_class(page, css_class); };
  auto names_in = [&](const char* css_class) {
    std::vector<std::string> names;
    if (GtkWidget* box = list(css_class))
      for (GtkFlowBoxChild* child : flow_box_children(box)) names.emplace_back(gtk_widget_get_name(GTK_WIDGET(child)));
    std::ranges::sort(names);
    return names;
  };
  auto first_text = [&](const char* css_class) -> std::string {
    GtkWidget* box = list(css_class);
    GtkWidget* label = box != nullptr ? home_first_with_class(box, "home-empty") : nullptr;
    return label != nullptr ? gtk_label_get_text(GTK_LABEL(label)) : "";
  };
  std::vector<std::string> both{photo, report};
  std::ranges::sort(both);
  EXPECT_TRUE(wait_until([&] { return names_in("home-recent") == both; })) << "the recent files are listed";
  EXPECT_EQ(names_in("home-favorites"), std::vector<std::string>{notes});
  EXPECT_FALSE(gtk_widget_get_visible(list("home-favorites"))) << "Recent is shown first";
  auto count_text = [&] { return std::string(gtk_label_get_text(StatusBar::counts(w.parts().status_bar))); };
  EXPECT_EQ(count_text(), "Ready");

  // A Recent row's menu offers to take it off the list; a Favorites row gets the favourites menu.
  auto menu_labels = [&](const char* css_class) {
    std::vector<std::string> labels;
    GtkWidget* box = list(css_class);
    std::vector<GtkFlowBoxChild*> rows = box != nullptr ? flow_box_children(box) : std::vector<GtkFlowBoxChild*>{};
    if (rows.empty()) return labels;
    auto* flow = GTK_FLOW_BOX(gtk_widget_get_parent(GTK_WIDGET(rows.front())));
    if (TwMenuPopover* menu = popup_home_item_menu(flow, rows.front(), true, 2, 2)) {
      for (const MenuItem& item : MenuPopover::of(menu).items()) labels.push_back(item.label);
      gtk_popover_popdown(GTK_POPOVER(menu));
    }
    return labels;
  };
  auto offers = [](const std::vector<std::string>& labels, const char* label) {
    return std::ranges::find(labels, label) != labels.end();
  };
  const std::vector<std::string> recent_menu = menu_labels("home-recent");
  EXPECT_TRUE(offers(recent_menu, "Remove from list"));
  EXPECT_TRUE(offers(recent_menu, "Add to Favorites"));
  const std::vector<std::string> favorite_menu = menu_labels("home-favorites");
  EXPECT_FALSE(favorite_menu.empty());
  EXPECT_FALSE(offers(favorite_menu, "Remove from list"));
  EXPECT_TRUE(offers(favorite_menu, "Remove from Favorites"));

  activate(window, "home-filter", g_variant_new_string("pdf"));
  landing = pane(window).landing();
  EXPECT_TRUE(wait_until([&] { return names_in("home-recent") == std::vector<std::string>{report}; }));
  EXPECT_EQ(first_text("home-favorites"), "No files of this kind. Choose All File Types in Filter to list every file.");
  activate(window, "home-filter", g_variant_new_string("all"));
  EXPECT_TRUE(wait_until([&] { return names_in("home-recent") == both; }));

  // The desktop told to stop remembering opened files: a Recent list out of sight empties once it
  // is shown, a shown one at once, and it fills again when it is allowed once more.
  if (GSettings* privacy = privacy_settings()) {
    g_settings_set_boolean(privacy, "remember-recent-files", FALSE);
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    EXPECT_TRUE(wait_until([&] { return names_in("home-recent").empty(); })) << "privacy turned off";
    g_settings_set_boolean(privacy, "remember-recent-files", TRUE);
    EXPECT_TRUE(wait_until([&] { return names_in("home-recent") == both; })) << "privacy turned on";
  }

  // The Favorites tab and the files fold stay through a rebuild; the fold is saved.
  GtkWidget* favorites_tab = home_first_with_class(page, "home-tab-favorites");
  ASSERT_TRUE(favorites_tab != nullptr && GTK_IS_TOGGLE_BUTTON(favorites_tab));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(favorites_tab), TRUE);
  EXPECT_TRUE(gtk_widget_has_css_class(page, "home-favorites-shown"));
  EXPECT_EQ(count_text(), "1 item") << "the status bar counts the favourites shown";
  GtkWidget* fold = home_first_with_class(page, "home-files-fold");
  ASSERT_TRUE(fold != nullptr && GTK_IS_BUTTON(fold));
  ASSERT_TRUE(testing::press(fold));
  AppContext& context = AppContext::of(w.context());
  auto saved_folds = [&] { return context.preferences_copy().home_folded; };
  EXPECT_TRUE(wait_until([&] { return saved_folds() == TextList{"files"}; })) << "the fold is saved";
  update_pane_environments(w);
  EXPECT_TRUE(gtk_widget_has_css_class(page, "home-favorites-shown"));
  EXPECT_TRUE(gtk_widget_get_visible(list("home-favorites")));
  EXPECT_FALSE(gtk_widget_get_visible(home_page_section(page, HomeSection::Files))) << "still folded";
  ASSERT_TRUE(testing::press(home_first_with_class(page, "home-files-fold")));
  EXPECT_TRUE(wait_until([&] { return saved_folds().empty(); }));
  for (const std::string& uri : {report, photo}) gtk_recent_manager_remove_item(recent, uri.c_str(), nullptr);
}

// A favourite is kept by its place address, without the user name; a Recent file whose address
// has one (as the desktop lists a file of a mounted server) is still that favourite, and its
// menu, brought up by a real right click, offers to remove it. The test bus's GVfs lists only
// files with a local path in recent:///, so the Recent section is filled with that file here.
TEST_F(PaneEnvironments, ARecentFileWithAUserNameIsTheFavouriteOfItsPlaceAddress) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::string with_user = "sftp://ann@example.invalid/docs/report.txt";
  const std::vector<std::string> favorites{"sftp://example.invalid/docs/report.txt"};  // as Add to Favorites keeps it
  TwBrowserWindow* window = open_window([&](Preferences& p) {
    p.home_quick_access = true;
    p.favorites = favorites;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  auto section = [&] { return home_first_with_class(GTK_WIDGET(landing), "home-recent"); };
  // The page's own read of the recent files is over once the section says it has none.
  ASSERT_TRUE(wait_until([&] {
    GtkWidget* empty = section() != nullptr ? home_first_with_class(section(), "home-empty") : nullptr;
    return empty != nullptr && gtk_widget_get_mapped(empty);
  }, 10000));
  std::function<TwMenuPopover*(GtkWidget*)> shown_menu = [&](GtkWidget* at) -> TwMenuPopover* {
    if (TW_IS_MENU_POPOVER(at) && gtk_widget_get_mapped(at)) return TW_MENU_POPOVER(at);
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (TwMenuPopover* found = shown_menu(c)) return found;
    return nullptr;
  };
  // Looked up each time: a late word that the recent files changed reads them again.
  auto row = [&]() -> GtkFlowBoxChild* {
    std::vector<GtkFlowBoxChild*> rows = section() != nullptr ? flow_box_children(section()) : std::vector<GtkFlowBoxChild*>{};
    GtkFlowBoxChild* first = rows.empty() ? nullptr : rows.front();
    return first != nullptr && gtk_widget_get_name(GTK_WIDGET(first)) == with_user &&
                   gtk_widget_get_mapped(GTK_WIDGET(first)) && gtk_widget_get_width(GTK_WIDGET(first)) > 0
               ? first
               : nullptr;
  };
  TwMenuPopover* menu = nullptr;
  for (int attempt = 0; attempt < 3 && menu == nullptr; ++attempt) {
    fill_home_files_list(landing, GTK_BOX(section()), {HomeFile{"report.txt", with_user, 0}}, HomeList::Recent, favorites);
    if (!wait_until([&] { return row() != nullptr; })) continue;
    wait_until([] { return false; }, 300);
    if (row() == nullptr) continue;
    ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(GTK_WIDGET(row())) + " click 3"));
    wait_until([&] { return (menu = shown_menu(GTK_WIDGET(window))) != nullptr; }, 3000);
  }
  ASSERT_NE(menu, nullptr) << "no menu";
  std::vector<std::string> labels;
  for (const MenuItem& item : MenuPopover::of(menu).items()) labels.push_back(item.label);
  EXPECT_NE(std::ranges::find(labels, "Remove from Favorites"), labels.end()) << ::testing::PrintToString(labels);
  EXPECT_EQ(std::ranges::find(labels, "Add to Favorites"), labels.end()) << ::testing::PrintToString(labels);
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// What a person chose on the home page stays chosen when the page is drawn again: after the
// recent files changed (the Recent rows are read again) and after a change that redraws the
// whole page, the same tile or row, by its address, is the selected one.
TEST_F(PaneEnvironments, TheHomePageKeepsTheChosenItemWhenItIsDrawnAgain) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  if (schemes == nullptr || !g_strv_contains(schemes, "recent")) GTEST_SKIP() << "GVfs offers no recent:///";
  for (const char* name : {"kept.txt", "notes.txt"}) std::ofstream(folder_ / name) << "x";
  const std::string kept = uri_of(folder_ / "kept.txt");
  const std::string notes = uri_of(folder_ / "notes.txt");
  std::vector<std::string> added{kept};
  ASSERT_TRUE(testing::add_recent_file(kept));
  TwBrowserWindow* window = open_window([&](Preferences& p) {
    p.home_quick_access = true;
    p.favorites = {notes};
  });
  GtkBox* landing = show_home_with_shelf(window);
  ASSERT_NE(landing, nullptr);
  // Looked up each time: every redraw makes new widgets.
  const auto item = [&](const char* section, const std::string& name) -> GtkWidget* {
    GtkWidget* body = home_first_with_class(GTK_WIDGET(landing), section);
    if (body == nullptr) return nullptr;
    for (GtkFlowBoxChild* child : flow_box_children(body))
      if (gtk_widget_get_name(GTK_WIDGET(child)) == name && gtk_widget_get_mapped(GTK_WIDGET(child)) &&
          gtk_widget_get_width(GTK_WIDGET(child)) > 0)
        return GTK_WIDGET(child);
    return nullptr;
  };
  const auto chosen = [&] {
    std::vector<std::string> names;
    for (const char* section : {"home-quick-body", "home-recent", "home-favorites"})
      if (GtkWidget* body = home_first_with_class(GTK_WIDGET(landing), section))
        for (GtkFlowBoxChild* child : flow_box_children(body))
          if (gtk_flow_box_child_is_selected(child))
            names.push_back(std::string(section) + " " + gtk_widget_get_name(GTK_WIDGET(child)));
    return names;
  };
  const auto click = [&](GtkWidget* widget) {
    return testing::xdotool("mousemove " + testing::screen_centre(widget) + " sleep 0.1 click 1");
  };
  const auto favourites_shown = [&] { return gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown"); };
  int fresh_files = 0;
  struct Case {
    const char* section;
    std::string name;
    bool recent_file_added;  // else the window's density changes, which draws the whole page again
    bool tab_away;           // Tab moves the keyboard focus off the chosen item first
  } cases[] = {
      {"home-recent", kept, true, true},
      {"home-recent", kept, false, false},
      {"home-favorites", notes, false, true},
      {"home-quick-body", uri_of(folder_), false, true},
      {"home-quick-body", uri_of(folder_), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + (c.recent_file_added ? " and a new recent file" : " and a redraw") +
                 (c.tab_away ? ", focus moved on" : ""));
    const bool favourites = std::string(c.section) == "home-favorites";
    if (favourites_shown() != favourites) {
      GtkWidget* tab = home_first_with_class(GTK_WIDGET(landing), favourites ? "home-tab-favorites" : "home-tab-recent");
      ASSERT_NE(tab, nullptr);
      ASSERT_TRUE(click(tab));
      ASSERT_TRUE(wait_until([&] { return favourites_shown() == favourites; }));
    }
    ASSERT_TRUE(testing::wait_until_unchanged(home_page_draws, 500));
    ASSERT_TRUE(wait_until([&] { return item(c.section, c.name) != nullptr; }, 10000));
    ASSERT_TRUE(click(item(c.section, c.name)));
    const std::vector<std::string> expected{std::string(c.section) + " " + c.name};
    ASSERT_TRUE(wait_until([&] { return chosen() == expected; })) << ::testing::PrintToString(chosen());
    if (c.tab_away) {
      const auto focus_on_item = [&] {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
        GtkWidget* at = item(c.section, c.name);
        return focus != nullptr && at != nullptr && (focus == at || gtk_widget_is_ancestor(focus, at));
      };
      ASSERT_TRUE(testing::xdotool("key Tab"));
      ASSERT_TRUE(wait_until([&] { return !focus_on_item(); }));
      ASSERT_EQ(chosen(), expected) << "the focus left, the choice stayed";
    }
    if (c.recent_file_added) {
      const fs::path file = folder_ / ("fresh-" + std::to_string(++fresh_files) + ".txt");
      std::ofstream(file) << "x";
      const std::string fresh = uri_of(file);
      ASSERT_TRUE(testing::add_recent_file(fresh));
      added.push_back(fresh);
      // The Recent rows were read again once the new file is among them.
      ASSERT_TRUE(wait_until([&] {
        GtkWidget* body = home_first_with_class(GTK_WIDGET(landing), "home-recent");
        return body != nullptr && std::ranges::any_of(flow_box_children(body), [&](GtkFlowBoxChild* child) {
                 return gtk_widget_get_name(GTK_WIDGET(child)) == fresh;
               });
      }, 10000));
    } else {
      const std::uint64_t before = home_page_draws();
      activate(window, "compact-density");
      ASSERT_GT(home_page_draws(), before);
    }
    EXPECT_TRUE(wait_until([&] { return chosen() == expected; }, 3000)) << ::testing::PrintToString(chosen());
    // Nothing later takes it away.
    testing::wait_for([] { return false; }, 400);
    EXPECT_EQ(chosen(), expected);
  }
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  for (const std::string& uri : added) gtk_recent_manager_remove_item(recent, uri.c_str(), nullptr);
}

// A program that keeps opening files makes the desktop say "changed" every quarter second; the
// Recent list follows each word, and does not wait for the stream to end.
TEST_F(PaneEnvironments, RecentFollowsAStreamOfOpenedFiles) {
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  if (schemes == nullptr || !g_strv_contains(schemes, "recent")) GTEST_SKIP() << "GVfs offers no recent:///";
  TwBrowserWindow* window = open_window([](Preferences& p) { p.home_quick_access = true; });
  GtkBox* landing = show_home_with_shelf(window);
  ASSERT_NE(landing, nullptr);
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  std::vector<std::string> added;
  const auto listed = [&](const std::string& uri) {
    GtkWidget* body = home_first_with_class(GTK_WIDGET(landing), "home-recent");
    return body != nullptr && std::ranges::any_of(flow_box_children(body), [&](GtkFlowBoxChild* child) {
             return gtk_widget_get_name(GTK_WIDGET(child)) == uri;
           });
  };
  bool seen = false;
  for (int i = 0; i < 120 && !seen; ++i) {
    const fs::path file = folder_ / ("streamed-" + std::to_string(i) + ".txt");
    std::ofstream(file) << "x";
    added.push_back(uri_of(file));
    GtkRecentData data{};
    data.mime_type = const_cast<char*>("text/plain");
    data.app_name = const_cast<char*>("tidewell-test");
    data.app_exec = const_cast<char*>("true %u");
    ASSERT_TRUE(gtk_recent_manager_add_full(recent, added.back().c_str(), &data));
    testing::wait_for([] { return false; }, 50);
    seen = listed(added.front());
  }
  EXPECT_TRUE(seen) << "the first file was not listed while files kept being opened";
  for (const std::string& uri : added) gtk_recent_manager_remove_item(recent, uri.c_str(), nullptr);
}

// The Favorites rows get their access dates once the list is shown, a few queries at a time.
TEST_F(PaneEnvironments, FavoritesDatesArriveWithAFewQueriesAtOnce) {
  std::vector<std::string> favorites;
  for (int i = 0; i < 40; ++i) {
    const fs::path file = folder_ / ("favourite-" + std::to_string(i) + ".txt");
    std::ofstream(file) << "x";
    favorites.push_back(uri_of(file));
  }
  TwBrowserWindow* window = open_window([&](Preferences& p) {
    p.home_quick_access = true;
    p.favorites = favorites;
  });
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  ASSERT_TRUE(wait_until([&] { return home_first_with_class(GTK_WIDGET(landing), "home-tab-favorites") != nullptr; }));
  show_home_files_tab(landing, true);
  // Looked up each time: the page may be drawn again meanwhile.
  auto dated = [&] {
    std::size_t count = 0;
    GtkWidget* box = home_first_with_class(GTK_WIDGET(landing), "home-favorites");
    if (box == nullptr) return count;
    for (GtkFlowBoxChild* child : flow_box_children(box)) {
      GtkWidget* date = home_first_with_class(GTK_WIDGET(child), "home-row-detail");
      if (date != nullptr && *gtk_label_get_text(GTK_LABEL(date)) != '\0') ++count;
    }
    return count;
  };
  EXPECT_TRUE(wait_until([&] { return dated() == favorites.size(); })) << dated() << " dated";
  // Drawn again while it is shown, the new list gets its dates too, and the tab that had the
  // focus has it again.
  GtkWidget* tab = home_first_with_class(GTK_WIDGET(landing), "home-tab-favorites");
  ASSERT_TRUE(tab != nullptr && gtk_widget_grab_focus(tab));
  g_object_ref(tab);  // so the new tab cannot be given the freed one's address
  activate(window, "compact-density");
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  EXPECT_NE(tab, home_first_with_class(GTK_WIDGET(landing), "home-tab-favorites")) << "the page was drawn again";
  g_object_unref(tab);
  EXPECT_TRUE(focus != nullptr && gtk_widget_has_css_class(focus, "home-tab-favorites"));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown"));
  EXPECT_TRUE(wait_until([&] { return dated() == favorites.size(); })) << dated() << " dated after a rebuild";
  EXPECT_GT(home_date_queries_peak(), 0u);
  EXPECT_LE(home_date_queries_peak(), 8u) << "never one query per favourite at once";
}

// Every pane update and page switch draws the home page anew: the tab shown stays, and a
// refresh (a real F5) reads the Favorites' access dates again.
TEST_F(PaneEnvironments, TheHomePageIsDrawnAgainAtEveryPageSwitch) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path kept = folder_ / "kept.txt";
  std::ofstream(kept) << "x";
  TwBrowserWindow* window = open_window([&](Preferences& p) {
    p.home_quick_access = true;
    p.favorites = {uri_of(kept)};
  });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  // Looked up each time: every draw makes new widgets.
  const auto favorites_tab = [&] { return home_first_with_class(GTK_WIDGET(landing), "home-tab-favorites"); };
  const auto date = [&]() -> std::string {
    GtkWidget* box = home_first_with_class(GTK_WIDGET(landing), "home-favorites");
    if (box == nullptr || !gtk_widget_get_mapped(box)) return "";
    for (GtkFlowBoxChild* child : flow_box_children(box))
      if (GtkWidget* label = home_first_with_class(GTK_WIDGET(child), "home-row-detail")) return gtk_label_get_text(GTK_LABEL(label));
    return "";
  };
  ASSERT_TRUE(wait_until([&] { return favorites_tab() != nullptr && gtk_widget_get_width(favorites_tab()) > 0; }));
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(favorites_tab()) + " click 1"));
  ASSERT_TRUE(wait_until([&] { return !date().empty(); })) << "the Favorites list shows its date";
  const std::string first = date();

  // Held, so the new list cannot be given the freed one's address.
  GtkWidget* drawn = GTK_WIDGET(g_object_ref(home_first_with_class(GTK_WIDGET(landing), "home-favorites")));
  update_pane_environments(w);
  EXPECT_NE(home_first_with_class(GTK_WIDGET(landing), "home-favorites"), drawn) << "a pane update draws the page";
  g_object_unref(drawn);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown"));
  EXPECT_TRUE(wait_until([&] { return date() == first; })) << date();

  // Read in 2001 since: the next refresh shows it.
  GDateTime* then = g_date_time_new_local(2001, 6, 15, 12, 0, 0);
  const struct timespec times[2] = {{g_date_time_to_unix(then), 0}, {0, UTIME_OMIT}};
  g_date_time_unref(then);
  ASSERT_EQ(utimensat(AT_FDCWD, kept.c_str(), times, 0), 0);
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(testing::xdotool("key F5"));
  EXPECT_TRUE(wait_until([&] { return date().find("2001") != std::string::npos; })) << date();
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown"));
}

// A name moves the focus on a shown home page: the tabs (their list shown), the Quick access
// header, a tile or a Favorites row by its label (selected too); nothing else takes it.
TEST_F(PaneEnvironments, HomeFocusesWhatANameNames) {
  std::ofstream(folder_ / "notes") << "x";
  TwBrowserWindow* window = open_window([&](Preferences& p) {
    p.home_quick_access = true;
    p.favorites = {uri_of(folder_ / "notes")};
  });
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext::of(w.context()).known_folders.push_back({"Shelf", folder_.string(), -1});
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  ASSERT_TRUE(wait_until([&] { return !home_page_tiles(landing).empty(); }));
  auto focused = [&](const char* css_class) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    for (; focus != nullptr; focus = gtk_widget_get_parent(focus))
      if (gtk_widget_has_css_class(focus, css_class)) return true;
    return false;
  };
  EXPECT_TRUE(focus_named(landing, "Favorites"));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown"));
  EXPECT_TRUE(focused("home-tab-favorites"));
  EXPECT_TRUE(focus_named(landing, "notes")) << "a Favorites row by its name";
  GtkFlowBoxChild* row = nullptr;
  for (GtkWidget* at = gtk_root_get_focus(GTK_ROOT(window)); at != nullptr; at = gtk_widget_get_parent(at))
    if (GTK_IS_FLOW_BOX_CHILD(at)) row = GTK_FLOW_BOX_CHILD(at);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(gtk_widget_get_name(GTK_WIDGET(row)), uri_of(folder_ / "notes"));
  EXPECT_TRUE(gtk_flow_box_child_is_selected(row));
  EXPECT_TRUE(focus_named(landing, "Recent"));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown"));
  EXPECT_TRUE(focused("home-tab-recent"));
  EXPECT_FALSE(focus_named(landing, "notes")) << "a row of the hidden list is not drawn";
  EXPECT_TRUE(focus_named(landing, "Quick access"));
  EXPECT_TRUE(focused("home-quick-fold"));
  EXPECT_TRUE(focus_named(landing, "Shelf"));
  const std::vector<HomePinTile>& tiles = home_page_tiles(landing);
  const auto shelf = std::ranges::find(tiles, uri_of(folder_), &HomePinTile::location);
  ASSERT_NE(shelf, tiles.end());
  EXPECT_TRUE(gtk_flow_box_child_is_selected(shelf->child));
  EXPECT_FALSE(focus_named(landing, "Nowhere"));
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  EXPECT_FALSE(focus_named(landing, "Quick access")) << "the box shows This PC";
}

// A Quick access tile drags as its tile text, from where the pointer is on it; the blank space
// between the tiles drags nothing.
TEST_F(PaneEnvironments, HomeTilesDragAsTheirTileTextToBeMovedOnly) {
  TwBrowserWindow* window = open_window([](Preferences& p) { p.home_quick_access = true; });
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 700);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext::of(w.context()).known_folders.push_back({"Shelf", folder_.string(), -1});
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  const auto shelf = [&]() -> const HomePinTile* {
    for (const HomePinTile& tile : home_page_tiles(landing))
      if (tile.location == uri_of(folder_) && gtk_widget_get_width(GTK_WIDGET(tile.child)) > 0) return &tile;
    return nullptr;
  };
  ASSERT_TRUE(wait_until([&] { return shelf() != nullptr; }));
  GtkWidget* tile = GTK_WIDGET(shelf()->child);
  GtkWidget* flow = gtk_widget_get_parent(tile);
  GtkDragSource* source = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(flow);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_DRAG_SOURCE(controller)) source = GTK_DRAG_SOURCE(controller);
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_NE(source, nullptr) << "the tiles take a drag";
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(tile, flow, &bounds));
  GdkContentProvider* content = nullptr;
  g_signal_emit_by_name(source, "prepare", double(bounds.origin.x + bounds.size.width / 2),
                        double(bounds.origin.y + bounds.size.height / 2), &content);
  ASSERT_NE(content, nullptr);
  // The tile's own text, to be moved only: no folder goes with it.
  EXPECT_EQ(gtk_drag_source_get_actions(source), GDK_ACTION_MOVE);
  EXPECT_TRUE(dragged_file_uris(content).empty());
  GValue text = G_VALUE_INIT;
  g_value_init(&text, G_TYPE_STRING);
  ASSERT_TRUE(gdk_content_provider_get_value(content, &text, nullptr));
  EXPECT_EQ(std::string(g_value_get_string(&text)), std::string(kQuickAccessTilePrefix) + uri_of(folder_));
  g_value_unset(&text);
  g_object_unref(content);
  content = nullptr;
  // The 20 pixel gap beside the tile.
  g_signal_emit_by_name(source, "prepare", double(bounds.origin.x + bounds.size.width + 10),
                        double(bounds.origin.y + bounds.size.height / 2), &content);
  EXPECT_EQ(content, nullptr) << "no tile under the pointer";
}

// A tile dragged onto the left half of another moves in front of it in Quick access, onto its
// right half or into the gap to its right, after it; the order is kept.
TEST_F(PaneEnvironments, ATileDroppedOnATileMovesBeforeOrAfterIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"alpha", "beta", "gamma"}) fs::create_directories(folder_ / name);
  TwBrowserWindow* window = open_window([](Preferences& p) { p.home_quick_access = true; });
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 700);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  pin_dropped(w, {uri_of(folder_ / "alpha"), uri_of(folder_ / "beta"), uri_of(folder_ / "gamma")}, std::nullopt);
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  const auto tile = [&](const char* name) -> GtkWidget* {
    for (const HomePinTile& t : home_page_tiles(landing))
      if (t.location == uri_of(folder_ / name) && gtk_widget_get_width(GTK_WIDGET(t.child)) > 0) return GTK_WIDGET(t.child);
    return nullptr;
  };
  const auto order = [&] {
    std::string names;
    for (const QuickPlace& place : quick_access_places(w))
      for (const char* name : {"alpha", "beta", "gamma"})
        if (place.address == uri_of(folder_ / name)) names += std::string(names.empty() ? "" : " ") + name;
    return names;
  };
  ASSERT_TRUE(wait_until([&] { return tile("alpha") && tile("beta") && tile("gamma"); }));
  ASSERT_EQ(order(), "alpha beta gamma");
  // A point of the widget, as a share of its width and its height, on the screen.
  const auto point = [&](GtkWidget* widget, float across, float down) {
    graphene_point_t in = GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) * across, gtk_widget_get_height(widget) * down), out;
    EXPECT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(window), &in, &out));
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
    return std::to_string(int(out.x + sx)) + " " + std::to_string(int(out.y + sy));
  };
  const std::string xid = testing::window_xid(GTK_WIDGET(window));
  const auto drag = [&](const std::string& from, const std::string& to) {
    return testing::xdotool_while_looping("mousemove --window " + xid + " " + from +
                                          " sleep 0.2 mousedown 1 sleep 0.2 mousemove_relative 15 15 sleep 0.2 "
                                          "mousemove_relative 15 15 sleep 0.3 mousemove --window " + xid + " " + to +
                                          " sleep 0.3 mousemove_relative 2 2 sleep 0.5 mouseup 1");
  };
  // Ten pixels into the 20-pixel gap right of a tile, at half its height.
  const auto gap_right_of = [&](GtkWidget* widget) {
    return point(widget, (gtk_widget_get_width(widget) + 8.0F) / float(gtk_widget_get_width(widget)), 0.5F);
  };
  struct Case {
    const char* dragged;
    const char* onto;
    const char* where;
    const char* order;
  };
  const Case cases[] = {
      {"gamma", "alpha", "left half", "gamma alpha beta"},
      {"gamma", "alpha", "right half", "alpha gamma beta"},
      {"beta", "alpha", "gap", "alpha beta gamma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dragged) + " onto the " + c.where + " of " + c.onto);
    // The window's late width change draws the page again, which would end a drag begun on it.
    ASSERT_TRUE(testing::wait_until_unchanged(home_page_draws, 500));
    ASSERT_TRUE(wait_until([&] { return tile(c.dragged) && tile(c.onto); }));
    GtkWidget* onto = tile(c.onto);
    const std::string to = std::string(c.where) == "gap"          ? gap_right_of(onto)
                           : std::string(c.where) == "left half" ? point(onto, 0.25F, 0.5F)
                                                                  : point(onto, 0.75F, 0.5F);
    ASSERT_TRUE(drag(point(tile(c.dragged), 0.5F, 0.5F), to));
    EXPECT_TRUE(wait_until([&] { return order() == c.order; }, 8000)) << order();
  }
}

// A Quick access tile's menu: a secondary press selects and focuses the tile and opens its place
// menu; the Menu key opens it for the selected tile.
TEST_F(PaneEnvironments, HomeTilesOpenTheirPlaceMenu) {
  TwBrowserWindow* window = open_window([](Preferences& p) { p.home_quick_access = true; });
  gtk_window_set_title(GTK_WINDOW(window), "tw-home-tile-menu");
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // Found by its title before a location renames it.
  const bool keys = testing::have_xdotool() && testing::xdotool("search --sync --name tw-home-tile-menu windowfocus --sync");
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext::of(w.context()).known_folders.push_back({"Shelf", folder_.string(), -1});
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  ASSERT_TRUE(wait_until([&] { return home_page_tiles(landing).size() >= 2; }));
  const HomePinTile& second = home_page_tiles(landing)[1];
  GtkWidget* tile = GTK_WIDGET(second.child);
  auto* flow = GTK_FLOW_BOX(gtk_widget_get_parent(tile));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(tile) > 0; }));
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(tile, GTK_WIDGET(flow), &bounds));
  TwMenuPopover* menu = popup_home_item_menu(flow, second.child, false, bounds.origin.x + 4, bounds.origin.y + 4);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(gtk_flow_box_child_is_selected(second.child));
  const std::vector<MenuItem> items = MenuPopover::of(menu).items();
  ASSERT_FALSE(items.empty());
  EXPECT_TRUE(std::ranges::any_of(items, [](const MenuItem& i) { return i.label == "Unpin from Quick access"; }))
      << "the tile is a pinned place";
  ASSERT_TRUE(items.front().target);
  EXPECT_EQ(g_variant_get_string(items.front().target.get(), nullptr), second.location) << "the menu acts on the tile";
  gtk_popover_popdown(GTK_POPOVER(menu));
  EXPECT_EQ(popup_home_item_menu(flow, nullptr, false, 1, 1), nullptr);

  // One tile at a time: choosing another lets the first go.
  gtk_flow_box_select_child(flow, home_page_tiles(landing)[0].child);
  EXPECT_FALSE(gtk_flow_box_child_is_selected(second.child));
  GList* selected = gtk_flow_box_get_selected_children(flow);
  EXPECT_EQ(g_list_length(selected), 1u);
  g_list_free(selected);
  gtk_flow_box_select_child(flow, second.child);

  if (!keys) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(gtk_widget_grab_focus(tile));
  EXPECT_TRUE(testing::xdotool("key --clearmodifiers Menu"));
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); })) << "Menu opens the same menu";
  gtk_popover_popdown(GTK_POPOVER(menu));

  // The copy key copies the selected tile's folder, as the tile's Copy entry does.
  GdkClipboard* clipboard = gtk_widget_get_clipboard(tile);
  gdk_clipboard_set_text(clipboard, "before");
  ASSERT_TRUE(gtk_widget_grab_focus(tile));
  EXPECT_TRUE(testing::xdotool("key --clearmodifiers ctrl+c"));
  ASSERT_TRUE(wait_until([&] {
    return gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "x-special/gnome-copied-files");
  })) << "the tile is copied";
  std::optional<std::string> text;
  gdk_clipboard_read_text_async(clipboard, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
    char* read = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
    *static_cast<std::optional<std::string>*>(data) = read != nullptr ? read : "";
    g_free(read);
  }, &text);
  ASSERT_TRUE(wait_until([&] { return text.has_value(); }));
  // Plain text carries the folder as it is shown: a local folder as its path.
  gchar* path = g_filename_from_uri(second.location.c_str(), nullptr, nullptr);
  ASSERT_NE(path, nullptr) << second.location;
  EXPECT_EQ(*text, path);
  g_free(path);
}

// The shown menu popover below the widget, if any.
TwMenuPopover* shown_menu_below(GtkWidget* at) {
  for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (TW_IS_MENU_POPOVER(c) && gtk_widget_get_mapped(c)) return TW_MENU_POPOVER(c);
    if (TwMenuPopover* found = shown_menu_below(c)) return found;
  }
  return nullptr;
}

// The page's keys act on its selected item wherever the focus is on the page: Delete with the
// focus on the Favorites tab trashes the favourite chosen below it, and Menu there opens its
// menu; Shift with a right click on a tile gives the classic menu, as the window's menus are.
TEST_F(PaneEnvironments, HomeKeysActOnTheChosenItemWhereverTheFocusIsOnThePage) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path gone = fs::path(g_get_home_dir()) / "bin-me.txt";
  std::ofstream(gone) << "x";
  TwBrowserWindow* window = open_window([&](Preferences& p) {
    p.home_quick_access = true;
    p.confirm_trash = false;
    p.context_menu = ContextMenuStyle::Win10;
    p.favorites = {uri_of(gone)};
  });
  gtk_window_set_title(GTK_WINDOW(window), "tw-home-page-keys");
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext::of(w.context()).known_folders.push_back({"Shelf", folder_.string(), -1});
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-home-page-keys windowfocus --sync"));
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  ASSERT_TRUE(wait_until([&] { return !home_page_tiles(landing).empty(); }));
  GtkWidget* page = GTK_WIDGET(landing);

  // Shift and a right click on a tile: the classic menu, which the window's menus are too.
  GtkWidget* tile = GTK_WIDGET(home_page_tiles(landing).front().child);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(tile) > 0; }));
  ASSERT_TRUE(testing::press(tile));
  ASSERT_TRUE(testing::xdotool("keydown shift click 3 keyup shift"));
  TwMenuPopover* menu = nullptr;
  ASSERT_TRUE(wait_until([&] { return (menu = shown_menu_below(GTK_WIDGET(window))) != nullptr; }));
  EXPECT_TRUE(MenuPopover::of(menu).legacy()) << "Shift asks for the classic menu";
  gtk_popover_popdown(GTK_POPOVER(menu));
  ASSERT_TRUE(wait_until([&] { return shown_menu_below(GTK_WIDGET(window)) == nullptr; }));

  // The favourite chosen with the pointer, then the focus on its tab.
  GtkWidget* tab = home_first_with_class(page, "home-tab-favorites");
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(testing::press(tab));
  GtkWidget* row = nullptr;
  ASSERT_TRUE(wait_until([&] {
    for (GtkFlowBoxChild* child : flow_box_children(page))
      if (uri_of(gone) == gtk_widget_get_name(GTK_WIDGET(child)) && gtk_widget_get_mapped(GTK_WIDGET(child)))
        row = GTK_WIDGET(child);
    return row != nullptr && gtk_widget_get_width(row) > 0;
  }));
  ASSERT_TRUE(testing::press(row));
  ASSERT_TRUE(wait_until([&] { return gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(row)); }));
  ASSERT_TRUE(gtk_widget_grab_focus(tab));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Menu"));
  ASSERT_TRUE(wait_until([&] { return (menu = shown_menu_below(GTK_WIDGET(window))) != nullptr; }))
      << "Menu on the tab opens the chosen row's menu";
  gtk_popover_popdown(GTK_POPOVER(menu));
  ASSERT_TRUE(wait_until([&] { return shown_menu_below(GTK_WIDGET(window)) == nullptr; }));
  ASSERT_TRUE(gtk_widget_grab_focus(tab));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Delete"));
  EXPECT_TRUE(wait_until([&] { return !fs::exists(gone); })) << "Delete on the tab trashes the chosen favourite";
  fs::remove(gone);
}

// This PC lists nothing: its view is stored as its own (the folder shown before it, and the
// defaults of every folder, keep theirs) and the page is drawn with it.
TEST_F(PaneEnvironments, ThisPcStoresItsOwnView) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).state() == PaneState::Listing; }));
  const Preferences before = AppContext::of(w.context()).preferences_copy();
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  GtkWidget* page = GTK_WIDGET(pane(window).landing());
  ASSERT_TRUE(wait_until([&] { return gtk_widget_has_css_class(page, "this-pc"); }));
  activate(window, "group-by", g_variant_new_string("name"));
  auto record_of = [&](const std::string& uri) -> std::optional<FolderView> {
    for (const FolderView& view : AppContext::of(w.context()).preferences_copy().folder_views)
      if (view.uri == uri) return view;
    return std::nullopt;
  };
  ASSERT_TRUE(wait_until([&] { return record_of("tw:pc").has_value(); }));
  EXPECT_TRUE(record_of("tw:pc")->properties.groups);
  EXPECT_EQ(record_of(uri_of(folder_)), std::nullopt);
  EXPECT_EQ(AppContext::of(w.context()).preferences_copy().view_defaults, before.view_defaults);
  EXPECT_TRUE(gtk_widget_has_css_class(page, "this-pc"));
}

// The item menu's Send to offers the window's saved network places.
TEST_F(PaneEnvironments, SendToOffersTheSavedNetworkPlaces) {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/music", "Music"});
  std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const ItemMenuWindowFacts facts = item_menu_window_facts(w);
  EXPECT_NE(std::ranges::find(facts.drives, SendToPlace{"Music", "smb://nas/music", true}), facts.drives.end());
  Entry file;
  file.uri = uri_of(folder_ / "f.txt");
  file.name = "f.txt";
  const ItemMenuContext c = build_item_menu_context(file, std::vector<Entry>{file}, facts);
  EXPECT_EQ(c.drives, facts.drives);
}

TEST(NetworkPlaceRows, SavedOrConnectedPlacesThenMappedDrives) {
  using K = NetworkPlaceKind;
  const std::vector<NetworkPlaceRecord> places{
      {"smb://nas/music", "music", true, false, K::Place},
      {"smb://nas/", "nas", false, false, K::Server},           // neither saved nor connected
      {"sftp://host/", "host", false, true, K::Server},
      {"", "nowhere", true, true, K::Place},                    // no address
      {"smb://nas/data", "Data (E:)", true, true, K::Place},    // a place, whatever its title
      {"smb://nas/z", "Projects (Z:)", false, false, K::MappedDrive},
      {"smb://nas/plain", "Plain", false, false, K::MappedDrive},
  };
  const std::vector<NetworkPlaceRow> hidden_letters{
      {"music", "smb://nas/music", 0}, {"host", "sftp://host/", 0}, {"Data (E:)", "smb://nas/data", 0},
      {"Projects", "smb://nas/z", 1},  {"Plain", "smb://nas/plain", 1}};
  EXPECT_EQ(network_place_rows(places, false), hidden_letters);
  const auto shown = network_place_rows(places, true);
  ASSERT_EQ(shown.size(), hidden_letters.size());
  EXPECT_EQ(shown[2].name, "Data (E:)");
  EXPECT_EQ(shown[3].name, "Projects (Z:)");
}

}  // namespace
}  // namespace tw
