// Collapsing the sidebar sections of a real window: the starting state, the action, keys
// between heads and children, rebuilds, and a drag resting on a collapsed head.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <functional>
#include <map>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/network_pane.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/sidebar/drop_spots.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/search/saved.hpp"

namespace tw {
namespace {

using SidebarSections = WindowFixture;

bool collapsed(TwSidebar* sidebar, SidebarSection section) {
  auto list = Sidebar::collapsed(sidebar);
  return std::ranges::find(list, section) != list.end();
}

std::optional<int> head_of(TwSidebar* sidebar, SidebarSection section) {
  const auto& entries = Sidebar::entries(sidebar);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].kind == 1 && entries[i].section == section) return int(i);
  return std::nullopt;
}

GtkWidget* row(TwSidebar* sidebar, int index) {
  return GTK_WIDGET(gtk_list_box_get_row_at_index(Sidebar::list(sidebar), index));
}

// Every known folder taken out of Quick access, as unpinning each does; false when the write failed.
bool take_known_folders_out_of_quick_access(AppContext& context) {
  // As the settings hold them: the addresses the folders' paths normalise to.
  TextList known;
  for (const KnownFolder& folder : context.known_folders)
    if (auto address = normalise_location(folder.path)) known.push_back(*address);
  bool done = false;
  SettingsStore::update(
      context.settings(), [known](Settings& s) -> SettingsResult {
        s.data.hidden_quick = known;
        return {};
      },
      [&](SettingsResult) { done = true; });
  return testing::wait_for([&] { return done; }, 5000);
}

int focused(TwSidebar* sidebar) {
  GtkWidget* child = gtk_widget_get_focus_child(GTK_WIDGET(Sidebar::list(sidebar)));
  return child != nullptr ? gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(child)) : -1;
}

// The Recent rows follow the desktop's privacy and the preference; the Recycle Bin row stays.
TEST_F(SidebarSections, RecentRowsFollowThePrivacyOfTheDesktop) {
  AppContext& context = build([](Preferences& p) { p.recent_files_in_navigation_pane = false; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  const auto recent_rows = [&] {
    std::vector<std::string> out;
    for (const SidebarEntry& e : Sidebar::entries(browser.parts().sidebar))
      if (e.section == SidebarSection::Recent) out.push_back(e.name);
    return out;
  };
  EXPECT_EQ(recent_rows(), (std::vector<std::string>{"Recent locations", "Recycle Bin"}));
  GtkSettings* gtk = gtk_settings_get_default();
  g_object_set(gtk, "gtk-recent-files-enabled", FALSE, nullptr);
  browser.apply_view_preferences();
  EXPECT_EQ(recent_rows(), (std::vector<std::string>{"Recycle Bin"}));
  g_object_set(gtk, "gtk-recent-files-enabled", TRUE, nullptr);
  PreferencesPatch patch;
  patch.recent_files_in_navigation_pane = true;
  context.change_settings(patch);
  ASSERT_TRUE(testing::wait_for([&] { return context.preferences_copy().recent_files_in_navigation_pane; }, 5000));
  browser.apply_view_preferences();
  EXPECT_EQ(recent_rows(), (std::vector<std::string>{"Recent files", "Recent locations", "Recycle Bin"}));
}

TEST_F(SidebarSections, CollapseByActionKeysAndDragHover) {
  std::ofstream(folder_ / "a.txt") << "a";
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(browser.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(active_pane(browser)).item_count() == 1; }, 5000));

  EXPECT_EQ(Sidebar::collapsed(sidebar), (std::vector<SidebarSection>{SidebarSection::Network, SidebarSection::Tags}));
  const auto quick = head_of(sidebar, SidebarSection::ThisPc);
  ASSERT_TRUE(quick);
  const auto& entries = Sidebar::entries(sidebar);
  ASSERT_LT(std::size_t(*quick + 1), entries.size());
  ASSERT_EQ(entries[*quick + 1].kind, 2);
  EXPECT_TRUE(gtk_widget_get_visible(row(sidebar, *quick + 1)));

  // The action collapses by key.
  g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-sidebar-section", g_variant_new_string("thisPc"));
  EXPECT_TRUE(collapsed(sidebar, SidebarSection::ThisPc));
  EXPECT_FALSE(gtk_widget_get_visible(row(sidebar, *quick + 1)));
  g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-sidebar-section", g_variant_new_string("no-such"));
  EXPECT_TRUE(collapsed(sidebar, SidebarSection::ThisPc));

  // Keys, pressed for real on the focused head: Right expands the head, then steps to its first
  // child; Left goes back to the head. A key that should change nothing is followed by one that
  // shows it did not: keys are taken in the order they come.
  if (testing::have_xdotool()) {
    ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5000));
    // The listing done, as the address bar shows: its end hands the focus to the items.
    ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_has_css_class(GTK_WIDGET(browser.parts().address_bar), "loading"); }, 10000));
    const auto keys = [&](std::initializer_list<const char*> all) {
      for (const char* k : all) EXPECT_TRUE(testing::press_keys(k)) << k;
    };
    const auto settles = [&](const std::function<bool()>& done) { return testing::wait_for(done, 5000); };
    const auto on_head = [&] { return focused(sidebar) == *quick; };
    const auto on_child = [&] { return focused(sidebar) == *quick + 1; };
    const auto shut = [&] { return collapsed(sidebar, SidebarSection::ThisPc); };
    ASSERT_TRUE(gtk_widget_grab_focus(row(sidebar, *quick)));
    keys({"Right"});
    EXPECT_TRUE(settles([&] { return !shut(); }));
    EXPECT_TRUE(on_head()) << focused(sidebar);
    keys({"Right"});
    EXPECT_TRUE(settles(on_child)) << focused(sidebar);
    keys({"Left"});
    EXPECT_TRUE(settles(on_head)) << focused(sidebar);
    // Keys with a modifier stay the window's: the head stays open, and Right then steps to the child.
    for (const char* k : {"ctrl+Left", "alt+KP_Subtract"}) {
      ASSERT_TRUE(gtk_widget_grab_focus(row(sidebar, *quick))) << k;
      keys({k});
      ASSERT_TRUE(gtk_widget_grab_focus(row(sidebar, *quick))) << k;
      keys({"Right"});
      EXPECT_TRUE(settles(on_child)) << k << " shut the head";
      EXPECT_FALSE(shut()) << k;
    }
    ASSERT_TRUE(gtk_widget_grab_focus(row(sidebar, *quick)));
    keys({"KP_Subtract"});
    EXPECT_TRUE(settles(shut));
    // On a shut head: keypad plus and star, and Right, with a modifier, and keypad minus alone,
    // leave it shut. The Right after each opens it with the focus staying on the head.
    for (const char* k : {"ctrl+KP_Add", "shift+KP_Multiply", "super+Right", "KP_Subtract"}) {
      ASSERT_TRUE(gtk_widget_grab_focus(row(sidebar, *quick))) << k;
      keys({k});
      ASSERT_TRUE(gtk_widget_grab_focus(row(sidebar, *quick))) << k;
      keys({"Right"});
      EXPECT_TRUE(settles([&] { return !shut(); })) << k;
      EXPECT_TRUE(on_head()) << k << " opened the head";
      keys({"KP_Subtract"});
      EXPECT_TRUE(settles(shut)) << k;
    }
    // A row with nowhere to go sideways keeps Left and Right: Down then goes on from it.
    const auto plain = std::ranges::find_if(entries, [](const SidebarEntry& e) { return e.kind == 0 && !e.expander_key; });
    ASSERT_NE(plain, entries.end());
    const int at = int(plain - entries.begin());
    ASSERT_TRUE(gtk_widget_grab_focus(row(sidebar, at)));
    keys({"Left", "Right", "Down"});
    EXPECT_TRUE(settles([&] { return focused(sidebar) == at + 1; })) << focused(sidebar) << " from " << at;
  }

  // The state survives a rebuild of the rows.
  ASSERT_TRUE(collapsed(sidebar, SidebarSection::ThisPc));
  browser.apply_view_preferences();
  EXPECT_TRUE(collapsed(sidebar, SidebarSection::ThisPc));
  EXPECT_FALSE(gtk_widget_get_visible(row(sidebar, *quick + 1)));

  // A real drag of a file that rests on the collapsed head waits, then opens the section; resting
  // on the head once it is open starts no other wait.
  if (testing::have_xdotool()) {
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(row(sidebar, *quick)) > 0; }, 5000));
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    const std::string head = testing::screen_point(row(sidebar, *quick), 40, gtk_widget_get_height(row(sidebar, *quick)) / 2.0);
    bool waited = false, waited_when_open = false;
    ASSERT_TRUE(testing::drive(
        testing::resting_drag_script(testing::cell_point(window, uri_of(folder_ / "a.txt")), {{head, 2.0}},
                                     testing::screen_point(GTK_WIDGET(browser.parts().status_bar), 20, 5)),
        [&] {
          const bool pending = Sidebar::pending_drag_section(sidebar) == std::uint8_t(SidebarSection::ThisPc);
          if (collapsed(sidebar, SidebarSection::ThisPc))
            waited = waited || pending;
          else
            waited_when_open = waited_when_open || pending;
        }));
    EXPECT_TRUE(waited) << "the drag over the collapsed head started no wait";
    EXPECT_FALSE(collapsed(sidebar, SidebarSection::ThisPc)) << "resting on the head did not open it";
    EXPECT_FALSE(waited_when_open);
    EXPECT_EQ(Sidebar::pending_drag_section(sidebar), kNoSection);
  }

  // Opening Network starts the window's discovery, once; other sections start none.
  EXPECT_FALSE(computers_discovery_requested(browser));
  g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-sidebar-section", g_variant_new_string("thisPc"));
  g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-sidebar-section", g_variant_new_string("thisPc"));
  EXPECT_FALSE(computers_discovery_requested(browser));
  g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-sidebar-section", g_variant_new_string("network"));
  EXPECT_FALSE(collapsed(sidebar, SidebarSection::Network));
  EXPECT_TRUE(computers_discovery_requested(browser));
}

TEST_F(SidebarSections, QuickAccessRowsHaveThreeDropBands) {
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);

  std::vector<int> quick;
  const auto& entries = Sidebar::entries(sidebar);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (quick_access_location_at(sidebar, i)) quick.push_back(int(i));
  ASSERT_GE(quick.size(), 3u);
  const int second = quick[1], third = quick[2], last = quick.back();
  graphene_rect_t b;
  ASSERT_TRUE(gtk_widget_compute_bounds(row(sidebar, second), GTK_WIDGET(Sidebar::list(sidebar)), &b));
  const std::string second_address = *entries[second].address();
  const std::string third_address = *entries[third].address();
  using namespace drop_spot;
  EXPECT_EQ(sidebar_drop_spot_at(sidebar, true, b.origin.y + 1), SidebarDropSpot(Before{std::size_t(second), second_address}));
  const SidebarDropSpot middle = sidebar_drop_spot_at(sidebar, true, b.origin.y + b.size.height / 2);
  EXPECT_EQ(middle, SidebarDropSpot(Into{std::size_t(second), second_address}));
  const SidebarDropSpot low = sidebar_drop_spot_at(sidebar, true, b.origin.y + b.size.height - 1);
  EXPECT_EQ(low, SidebarDropSpot(Before{std::size_t(third), third_address}));
  // A drag that may not pin drops into the row wherever it is.
  EXPECT_EQ(sidebar_drop_spot_at(sidebar, false, b.origin.y + 1), SidebarDropSpot(Into{std::size_t(second), second_address}));

  // The last row's lowest quarter pins at the end.
  ASSERT_TRUE(gtk_widget_compute_bounds(row(sidebar, last), GTK_WIDGET(Sidebar::list(sidebar)), &b));
  const SidebarDropSpot end = sidebar_drop_spot_at(sidebar, true, b.origin.y + b.size.height - 1);
  EXPECT_EQ(end, SidebarDropSpot(Before{std::size_t(last), std::nullopt}));
  EXPECT_EQ(sidebar_drop_spot_at(sidebar, true, -5.0e12), SidebarDropSpot(None{}));

  // One mark at a time.
  highlight_sidebar_drop_spot(sidebar, low);
  EXPECT_TRUE(gtk_widget_has_css_class(row(sidebar, third), "drop-before"));
  highlight_sidebar_drop_spot(sidebar, end);
  EXPECT_FALSE(gtk_widget_has_css_class(row(sidebar, third), "drop-before"));
  EXPECT_TRUE(gtk_widget_has_css_class(row(sidebar, last), "drop-end"));
  highlight_sidebar_drop_spot(sidebar, middle);
  EXPECT_TRUE(gtk_widget_has_css_class(row(sidebar, second), "file-drop-active"));
  highlight_sidebar_drop_spot(sidebar, std::nullopt);
  EXPECT_FALSE(gtk_widget_has_css_class(row(sidebar, second), "file-drop-active"));
  EXPECT_FALSE(gtk_widget_has_css_class(row(sidebar, last), "drop-end"));
}

// Without the fuller pane and with Quick access empty there is no "Pin to Quick access" row: the
// Gallery row's lowest quarter pins there instead, unless Quick access is a hidden section.
TEST_F(SidebarSections, AnEmptyQuickAccessIsPinnedIntoBelowTheGalleryRow) {
  AppContext& context = build([](Preferences& p) { p.more_navigation_pane_items = false; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(take_known_folders_out_of_quick_access(context));
  browser.apply_view_preferences();
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  const auto& entries = Sidebar::entries(sidebar);
  ASSERT_TRUE(std::ranges::none_of(entries, [](const SidebarEntry& e) { return e.section == SidebarSection::QuickAccess; }));
  const auto gallery = std::ranges::find_if(entries, [](const SidebarEntry& e) { return e.address() && *e.address() == "tw:gallery"; });
  ASSERT_NE(gallery, entries.end());
  const std::size_t at = std::size_t(gallery - entries.begin());
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(row(sidebar, int(at))) > 0; }, 5000));
  graphene_rect_t b;
  ASSERT_TRUE(gtk_widget_compute_bounds(row(sidebar, int(at)), GTK_WIDGET(Sidebar::list(sidebar)), &b));
  using namespace drop_spot;
  const double low = b.origin.y + b.size.height - 1, middle = b.origin.y + b.size.height / 2;
  EXPECT_EQ(sidebar_drop_spot_at(sidebar, true, low), SidebarDropSpot(Before{at, std::nullopt}));
  EXPECT_EQ(sidebar_drop_spot_at(sidebar, true, middle), SidebarDropSpot(Into{at, "tw:gallery"}));
  EXPECT_EQ(sidebar_drop_spot_at(sidebar, false, low), SidebarDropSpot(Into{at, "tw:gallery"}));

  PreferencesPatch patch;
  patch.hidden_sidebar_sections = TextList{"quickAccess"};
  context.change_settings(patch);
  ASSERT_TRUE(testing::wait_for([&] { return !context.preferences_copy().hidden_sidebar_sections.empty(); }, 5000));
  browser.apply_view_preferences();
  // The rows are laid out again once the section goes: wait for the layout, not a number of turns.
  auto lower_edge_spot = [&] {
    graphene_rect_t now;
    if (!gtk_widget_compute_bounds(row(sidebar, int(at)), GTK_WIDGET(Sidebar::list(sidebar)), &now))
      return SidebarDropSpot(None{});
    return sidebar_drop_spot_at(sidebar, true, now.origin.y + now.size.height - 1);
  };
  testing::wait_for([&] { return lower_edge_spot() == SidebarDropSpot(Into{at, "tw:gallery"}); }, 5000);
  EXPECT_EQ(lower_edge_spot(), SidebarDropSpot(Into{at, "tw:gallery"}));
}

// Every row's picture carries the class its kind of art is sized by: glyph-like art (Home, This
// PC, the known folders' tinted art, drives) "side-glyph", pictures (a saved share) "side-art".
TEST_F(SidebarSections, EachRowsPictureIsClassedByItsKindOfArt) {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/projects/", "Projects"});
  std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  build();
  TwBrowserWindow* window = AppContext::of(state_->context()).new_window(app_, std::nullopt);
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  const auto& entries = Sidebar::entries(sidebar);
  bool share_seen = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].art) continue;
    const auto kind = std::uint8_t(*entries[i].art & 0xff);
    const bool picture = kind == 7 || kind == 8 || (kind >= 11 && kind <= 14);
    share_seen = share_seen || kind == 14;
    bool glyph = false, art = false;
    for (GtkWidget* w : collect_descendants(row(sidebar, int(i)), GTK_TYPE_WIDGET)) {
      glyph = glyph || gtk_widget_has_css_class(w, "side-glyph");
      art = art || gtk_widget_has_css_class(w, "side-art");
    }
    EXPECT_EQ(art, picture) << entries[i].name << " art kind " << int(kind);
    EXPECT_EQ(glyph, !picture) << entries[i].name << " art kind " << int(kind);
  }
  EXPECT_TRUE(share_seen) << "no row for the saved share";
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The themed icon a row's picture shows.
std::string row_icon(GtkWidget* row) {
  for (GtkWidget* w : collect_descendants(row, TW_TYPE_ART_IMAGE)) {
    const char* name = ArtImage::icon_name(TW_ART_IMAGE(w));
    return name != nullptr ? name : "(user icon)";
  }
  return "(glyph)";
}

// Each place shows the art of its kind: Home, the Gallery, This PC, Network and the known folders
// in their coloured forms, the Local Disk and the empty Quick access's add sign as glyphs.
TEST_F(SidebarSections, EachPlaceShowsTheArtOfItsKind) {
  for (const bool pins : {true, false}) {
    SCOPED_TRACE(pins ? "with the known folders pinned" : "with Quick access empty");
    AppContext& context = build();
    if (!pins) {
      ASSERT_TRUE(take_known_folders_out_of_quick_access(context));
    }
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    BrowserWindow& browser = BrowserWindow::of(window);
    browser.apply_view_preferences(true);
    TwSidebar* sidebar = browser.parts().sidebar;
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    const auto icon_of = [&](const std::string& name) {
      const auto& entries = Sidebar::entries(sidebar);
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return row_icon(row(sidebar, int(i)));
      return std::string("(no row)");
    };
    EXPECT_EQ(icon_of("Home"), "tw-home-20-color");
    EXPECT_EQ(icon_of("Gallery"), "tw-image-20-color");
    EXPECT_EQ(icon_of("This PC"), "tw-laptop-20-color");
    EXPECT_EQ(icon_of("Network"), "tw-network-20-color");
    EXPECT_EQ(icon_of("Local Disk"), "tw-hard-drive-20-symbolic");
    if (pins) {
      for (const KnownFolder& folder : context.known_folders) {
        static const std::map<int, std::string> kIcons = {{0, "tw-desktop-20-color"},  {1, "tw-downloads-20-color"},
                                                          {2, "tw-document-20-color"}, {3, "tw-image-20-color"},
                                                          {4, "tw-music-20-color"}, {5, "tw-video-20-color"}};
        if (auto want = kIcons.find(folder.kind); want != kIcons.end()) {
          EXPECT_EQ(icon_of(folder.name), want->second) << folder.name;
        }
      }
    } else {
      EXPECT_EQ(icon_of("Pin to Quick access"), "tw-add-20-symbolic");
    }
    gtk_window_destroy(GTK_WINDOW(window));
    state_.reset();
  }
}

// Without the fuller pane the saved searches close Quick access, as Quick access rows; with it
// they follow Network in their own section.
TEST_F(SidebarSections, WithoutTheFullerPaneTheSavedSearchesCloseQuickAccess) {
  auto search = SavedSearch::for_folder(uri_of(g_get_home_dir()), "report", "Home");
  ASSERT_TRUE(search.has_value());
  ASSERT_TRUE(SavedSearches::write(folder_, {*search}).has_value());
  for (const bool more : {false, true}) {
    SCOPED_TRACE(more ? "the fuller pane" : "the plain pane");
    AppContext& context = build([more](Preferences& p) { p.more_navigation_pane_items = more; });
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    BrowserWindow& browser = BrowserWindow::of(window);
    TwSidebar* sidebar = browser.parts().sidebar;
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    const auto at = [&]() -> std::optional<std::size_t> {
      const auto& entries = Sidebar::entries(sidebar);
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (std::holds_alternative<sidebar_target::SavedSearch>(entries[i].target)) return i;
      return std::nullopt;
    };
    ASSERT_TRUE(testing::wait_for([&] { return at().has_value(); }, 10000));
    const auto& entries = Sidebar::entries(sidebar);
    const std::size_t i = *at();
    EXPECT_EQ(entries[i].name, search->label);
    EXPECT_FALSE(entries[i].pinned);
    if (!more) {
      EXPECT_EQ(entries[i].section, SidebarSection::QuickAccess);
      ASSERT_GT(i, 0u);
      EXPECT_TRUE(entries[i - 1].pinned) << entries[i - 1].name << " before it";
      ASSERT_LT(i + 1, entries.size());
      EXPECT_EQ(entries[i + 1].name, "This PC") << "after it";
      EXPECT_TRUE(gtk_widget_has_css_class(row(sidebar, int(i)), "quick-access"));
    } else {
      EXPECT_EQ(entries[i].section, SidebarSection::SavedSearches);
      ASSERT_GT(i, 0u);
      EXPECT_EQ(entries[i - 1].section, SidebarSection::Network) << entries[i - 1].name << " before it";
      EXPECT_FALSE(gtk_widget_has_css_class(row(sidebar, int(i)), "quick-access"));
    }
    gtk_window_destroy(GTK_WINDOW(window));
    state_.reset();
  }
}

// The system disk is the file system's root, "file:///"; other fixed drives, and other spellings,
// keep the plain hard-drive glyph.
TEST(SidebarDriveRows, OnlyTheRootGetsTheSystemDiskArt) {
  const Environment env{};
  const struct {
    const char* address;
    const char* glyph;
  } cases[] = {
      {"file:///", "Drive"},
      {"file://", "HardDrive"},
      {"file:/", "HardDrive"},
      {"file:///media/data", "HardDrive"},
  };
  for (const auto& c : cases) {
    SidebarDrive drive;
    drive.name = "Disk";
    drive.address = c.address;
    EXPECT_EQ(drive_row(env, drive).glyph, c.glyph) << c.address;
  }
}

}  // namespace
}  // namespace tw
