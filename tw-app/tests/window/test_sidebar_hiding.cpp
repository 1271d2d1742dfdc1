// The sidebar's hiding rules: hidden sections and places, pins never hidden as places, the
// fuller menus switch, and "Show all entries" keeping hidden rows in place, marked. A switch on
// the settings page that no row reads leaves the places alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar_hiding.hpp"

namespace tw {
namespace {

using SidebarHidingWindow = WindowFixture;

SidebarEntry row(const char* name, SidebarSection section, const char* address, bool pinned = false) {
  SidebarEntry entry = place_entry(section, name, "Folder", address);
  entry.kind = section == SidebarSection::ThisPc && std::string(name) != "This PC" ? 2 : entry.kind;
  entry.pinned = pinned;
  return entry;
}

std::vector<std::string> names(const HiddenRows& hidden) {
  std::vector<std::string> out;
  for (const auto& [entry, state] : hidden.rows) out.push_back(entry.name + ":" + std::to_string(int(state)));
  return out;
}

std::vector<SidebarEntry> sample() {
  return {row("Home", SidebarSection::None, "file:///home/u"),
          row("Docs", SidebarSection::QuickAccess, "file:///home/u/Docs"),
          row("Pin", SidebarSection::QuickAccess, "file:///home/u/Pin", true),
          row("This PC", SidebarSection::ThisPc, "tw:pc"),
          row("Disk", SidebarSection::ThisPc, "file:///")};
}

TEST(SidebarHidingRules, SectionsPlacesAndShowAll) {
  SidebarHiding hiding;
  hiding.hidden_sections = {"thisPc"};
  hiding.hidden_places = {"file:///home/u/Docs/", "file:///home/u/Pin"};
  HiddenRows hidden = apply_sidebar_hiding(sample(), hiding);
  EXPECT_EQ(names(hidden), (std::vector<std::string>{"Home:0", "Pin:0"}));
  EXPECT_TRUE(hidden.something_hidden);

  hiding.show_all = true;
  hidden = apply_sidebar_hiding(sample(), hiding);
  EXPECT_EQ(names(hidden), (std::vector<std::string>{"Home:0", "Docs:1", "Pin:0", "This PC:2", "Disk:2"}));

  // A known folder taken out of Quick access comes back dimmed after the last Quick access row,
  // only while all entries are shown; alone it still counts as something hidden.
  const std::vector<SidebarEntry> quick = {row("Music", SidebarSection::QuickAccess, "file:///home/u/Music")};
  hidden = apply_sidebar_hiding(sample(), hiding, quick);
  EXPECT_EQ(names(hidden),
            (std::vector<std::string>{"Home:0", "Docs:1", "Pin:0", "Music:1", "This PC:2", "Disk:2"}));
  hidden = apply_sidebar_hiding(sample(), SidebarHiding{}, quick);
  EXPECT_EQ(names(hidden), (std::vector<std::string>{"Home:0", "Docs:0", "Pin:0", "This PC:0", "Disk:0"}));
  EXPECT_TRUE(hidden.something_hidden);

  // Without the fuller menus: places are never hidden, This PC still is, nothing is shown back.
  hiding.more_menu_items = false;
  hidden = apply_sidebar_hiding(sample(), hiding);
  EXPECT_EQ(names(hidden), (std::vector<std::string>{"Home:0", "Docs:0", "Pin:0"}));
  EXPECT_FALSE(hidden.something_hidden);

  const auto [entries, states] = split_hidden_states({{row("a", SidebarSection::None, "file:///a"), HiddenState::HiddenPlace}});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(states, (std::vector<std::uint8_t>{1}));
}

TEST_F(SidebarHidingWindow, ShowAllEntriesBringsHiddenRowsBackMarked) {
  AppContext& context = build([](Preferences& prefs) { prefs.hidden_sidebar_sections = {"thisPc"}; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;
  auto has_this_pc = [&] {
    for (const SidebarEntry& e : Sidebar::entries(sidebar))
      if (e.section == SidebarSection::ThisPc) return true;
    return false;
  };
  EXPECT_FALSE(has_this_pc());
  EXPECT_TRUE(Sidebar::something_hidden(sidebar));
  g_action_group_activate_action(G_ACTION_GROUP(window), "sidebar-show-all", nullptr);
  ASSERT_TRUE(has_this_pc());
  for (std::size_t i = 0; i < Sidebar::entries(sidebar).size(); ++i)
    if (Sidebar::entries(sidebar)[i].section == SidebarSection::ThisPc) {
      EXPECT_EQ(Sidebar::hidden_states(sidebar)[i], 2);
      EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(gtk_list_box_get_row_at_index(Sidebar::list(sidebar), int(i))), "hidden-place"));
    }
}

// A preference flipped on the settings page reaches the window without its places pass (the
// mounts and drives are not read again, the rows stay the same widgets); a preference the rows
// read rebuilds them, and a change of places still reads the places again.
TEST_F(SidebarHidingWindow, APreferenceFlipLeavesThePlacesAndAPlacesChangeReadsThem) {
  AppContext& context = build([](Preferences& prefs) { prefs.show_settings_button = true; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;
  TwSettingsPage* page = settings_page_of(browser);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(browser.parts().command_bar, nullptr);
  GtkWidget* settings_button = GTK_WIDGET(CommandBar::settings_button(browser.parts().command_bar));
  ASSERT_TRUE(gtk_widget_get_visible(settings_button));
  auto has_this_pc = [&] {
    for (const SidebarEntry& e : Sidebar::entries(sidebar))
      if (e.section == SidebarSection::ThisPc) return true;
    return false;
  };
  ASSERT_TRUE(has_this_pc());
  GtkListBoxRow* first_row = gtk_list_box_get_row_at_index(Sidebar::list(sidebar), 0);
  const std::uint64_t gathered = location_environment_gatherings(browser);

  PreferencesPatch button;
  button.show_settings_button = false;
  SettingsPage::change_setting(page, std::move(button));
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(settings_button); }, 10000));
  EXPECT_EQ(location_environment_gatherings(browser), gathered);
  EXPECT_EQ(gtk_list_box_get_row_at_index(Sidebar::list(sidebar), 0), first_row);

  PreferencesPatch sections;
  sections.hidden_sidebar_sections = TextList{"thisPc"};
  SettingsPage::change_setting(page, std::move(sections));
  EXPECT_TRUE(wait_until([&] { return !has_this_pc(); }, 10000));

  context.broadcast_places_changed();
  EXPECT_GT(location_environment_gatherings(browser), gathered);
}

}  // namespace
}  // namespace tw
