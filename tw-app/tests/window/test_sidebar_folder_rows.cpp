// Folders listed under expanded drives and network places, the Tags section, and the usage bars
// of network rows, from plain records; then the folder rows of a real window.
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <functional>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/network/discovery.hpp"
#include "tw-app/window/network_pane.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/network/computers.hpp"
#include "tw-core/network/network_places.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_tree/expansion.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/sidebar/folder_rows.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"


namespace tw {
namespace {

SidebarEntry row_of(SidebarSection section, std::uint8_t kind, std::string address) {
  SidebarEntry row;
  row.section = section;
  row.kind = kind;
  row.name = "row";
  row.target = sidebar_target::Address{std::move(address)};
  return row;
}

TEST(SidebarFolderRows, OnlyRealFoldersOfDrivesAndNetworkPlacesExpand) {
  SidebarEntry with_expander = row_of(SidebarSection::ThisPc, 2, "file:///media/usb");
  with_expander.expander_key = "file:///media/usb";
  SidebarEntry volume = row_of(SidebarSection::ThisPc, 2, "");
  volume.target = sidebar_target::Volume{"vol"};
  const struct {
    SidebarEntry row;
    bool expandable;
  } cases[] = {
      {row_of(SidebarSection::ThisPc, 2, "file:///media/usb"), true},
      {row_of(SidebarSection::Network, 3, "smb://nas/share"), true},
      {row_of(SidebarSection::Network, 2, "sftp://host/srv"), true},
      {row_of(SidebarSection::ThisPc, 1, "tw:pc"), false},             // the heading, a page of ours
      {row_of(SidebarSection::ThisPc, 1, "file:///media/usb"), false},  // not a child row
      {row_of(SidebarSection::QuickAccess, 0, "file:///home/u/Documents"), false},
      {row_of(SidebarSection::Network, 3, "network:///smb-root"), false},
      {row_of(SidebarSection::Recent, 0, "trash:///"), false},
      {with_expander, false},
      {volume, false},
  };
  for (const auto& c : cases) {
    const std::string* address = c.row.address();
    EXPECT_EQ(expandable_row_address(c.row).has_value(), c.expandable) << (address ? *address : "volume");
  }
}

TEST(SidebarFolderRows, TheShownLocationSelectsItsRowOrNearestAncestor) {
  const std::vector<SidebarEntry> rows = {
      row_of(SidebarSection::None, 0, "file:///home/u"),
      row_of(SidebarSection::QuickAccess, 0, "file:///home/u/docs"),
      row_of(SidebarSection::QuickAccess, 0, "file:///home/u/docs"),
      row_of(SidebarSection::ThisPc, 1, "tw:pc"),
      row_of(SidebarSection::ThisPc, 2, "file:///media/usb"),
  };
  const std::vector<SidebarSection> none, this_pc{SidebarSection::ThisPc};
  const struct {
    const char* location;
    const std::vector<SidebarSection>& collapsed;
    std::optional<std::size_t> row;
  } cases[] = {
      {"file:///home/u/", none, 0},
      {"file:///home/u/docs/x", none, 1},  // the longer ancestor, the upper of two equal rows
      {"file:///home/u/music", none, 0},
      {"file:///media/usb/photos", none, 4},
      {"file:///media/usb/photos", this_pc, 3},  // hidden in a collapsed section: its head
      {"file:///srv", none, std::nullopt},
      {"file:///home/user", none, std::nullopt},  // a longer name is no child
  };
  for (const auto& c : cases) EXPECT_EQ(sidebar_row_for_location(rows, c.location, c.collapsed), c.row) << c.location;
}

NavigationFolders listing(std::size_t count, bool more) {
  NavigationFolders folders;
  FolderChildren parent{"file:///d", {}, more};
  for (std::size_t i = 0; i < count; ++i)
    parent.children.push_back({"f" + std::to_string(i), "file:///d/f" + std::to_string(i), std::uint8_t(i % 3)});
  folders.folder_children.push_back(std::move(parent));
  return folders;
}

TEST(SidebarFolderRows, CapsAtOneThousandWithAMoreRowAndFollowsExpandedChildren) {
  const Environment env{};
  const struct {
    std::size_t children;
    bool more;
    std::size_t folder_rows;
    bool more_row;
  } cases[] = {{1001, false, 1000, true}, {1000, false, 1000, false}, {3, true, 3, true}, {0, false, 0, false}};
  for (const auto& c : cases) {
    std::vector<SidebarEntry> out;
    folder_child_rows(out, env, SidebarSection::ThisPc, 2, "file:///d", "Disk", listing(c.children, c.more));
    ASSERT_EQ(out.size(), c.folder_rows + (c.more_row ? 1 : 0)) << c.children;
    if (c.more_row) {
      EXPECT_EQ(out.back().name, "More folders in Disk…");
      EXPECT_EQ(*out.back().address(), "file:///d");
      EXPECT_EQ(out.back().kind, 3);
    }
  }
  std::vector<SidebarEntry> none;
  folder_child_rows(none, env, SidebarSection::ThisPc, 2, "file:///elsewhere", "x", listing(5, true));
  EXPECT_TRUE(none.empty());

  // Unknown subfolders get an expander, none known get none unless expanded; an expanded child's
  // own rows follow it one level deeper.
  NavigationFolders folders = listing(3, false);  // has_children 0, 1, 2
  folders.folder_children.push_back({"file:///d/f0", {{"deep", "file:///d/f0/deep", 0}}, false});
  folders.expanded_folders = {"file:///d/f0"};
  std::vector<SidebarEntry> out;
  folder_child_rows(out, env, SidebarSection::Network, 2, "file:///d", "Disk", folders);
  std::vector<std::tuple<std::string, bool, bool, std::uint8_t, std::uint8_t>> got;
  for (const SidebarEntry& row : out)
    got.emplace_back(row.name, row.expander_key.has_value(), row.expanded, row.kind, row.depth);
  EXPECT_EQ(got, (decltype(got){{"f0", true, true, 3, 2},
                                {"deep", false, false, 4, 3},
                                {"f1", true, false, 3, 2},
                                {"f2", true, false, 3, 2}}));
  for (const SidebarEntry& row : out) {
    EXPECT_EQ(row.section, SidebarSection::Network);
    EXPECT_EQ(row.expander_is_folder, row.expander_key.has_value());
  }
}

TEST(SidebarFolderRows, TagsSectionAndNetworkUsageBars) {
  const auto tags = tags_section_rows();
  ASSERT_EQ(tags.size(), 8u);
  EXPECT_EQ(tags[0].kind, 1);
  EXPECT_EQ(tags[0].target, SidebarTarget(sidebar_target::Section{"tags"}));
  for (std::uint8_t i = 1; i < 8; ++i) {
    EXPECT_EQ(tags[i].target, SidebarTarget(sidebar_target::ColourTag{std::uint8_t(i - 1)}));
    EXPECT_EQ(tags[i].description, "Items tagged " + tags[i].name);
    EXPECT_EQ(tags[i].section, SidebarSection::Tags);
  }
  EXPECT_EQ(tags[1].name, "Red");
  EXPECT_EQ(tags[7].name, "Gray");

  const Environment env{};
  SidebarPlaces places;
  places.network = {{"smb://nas/on", "on", false, true, NetworkPlaceKind::Place},
                    {"smb://nas/off", "off", true, false, NetworkPlaceKind::Place},
                    {"file:///mnt/z", "Z (Z:)", false, false, NetworkPlaceKind::MappedDrive}};
  std::vector<SidebarEntry> rows = root_section_rows(env, places);
  for (const SidebarEntry& row : rows)
    if (row.place == SidebarPlaceKind::NetworkPlace) {
      EXPECT_EQ(row.capacity, row.name != "off") << row.name;
    }
  insert_tags_section(rows);
  const auto head = std::ranges::find_if(rows, [](const SidebarEntry& r) { return r.section == SidebarSection::Tags; });
  ASSERT_NE(head, rows.end());
  EXPECT_EQ((head + 8)->section, SidebarSection::ThisPc);
  EXPECT_EQ(*(head + 8)->address(), "tw:pc");
}

TEST(SidebarFolderRows, PinArtFollowsTheSchemeBeforeTheKnownFolder) {
  const Environment env{};
  const struct {
    SidebarQuickPlace place;
    std::string glyph;
  } cases[] = {
      {{"Docs", "smb://nas/docs", 2, false}, "Network"},
      {{"Docs", "file:///home/u/Documents", 2, false}, "Document"},
      {{"Desktop", "file:///home/u/Desktop", 0, false}, "Desktop"},
      {{"Public", "file:///home/u/Public", 7, false}, "Folder"},
      {{"Mine", "file:///srv/mine", -1, true}, "Folder"},
  };
  for (const auto& c : cases) {
    const SidebarEntry row = pin_row(env, c.place);
    EXPECT_EQ(row.glyph, c.glyph) << c.place.address;
    EXPECT_EQ(row.section, SidebarSection::QuickAccess);
    EXPECT_TRUE(row.pinned) << "every Quick access row is a pin, known folders too";
    EXPECT_EQ(*row.address(), c.place.address);
  }
}

using SidebarFolderRowsWindow = WindowFixture;

TEST_F(SidebarFolderRowsWindow, ExpandingLocalDiskListsItsFoldersInTheSidebar) {
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  const auto disk = [&]() -> const SidebarEntry* {
    for (const SidebarEntry& e : Sidebar::entries(sidebar))
      if (e.address() && *e.address() == "file:///" && e.section == SidebarSection::ThisPc) return &e;
    return nullptr;
  };
  ASSERT_NE(disk(), nullptr);
  ASSERT_TRUE(disk()->expander_key);
  EXPECT_TRUE(disk()->expander_is_folder);
  EXPECT_FALSE(disk()->expanded);

  g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-folder", g_variant_new_string("file:///"));
  // The root's folders come from a worker; "usr" is there on any system.
  const auto usr_row = [&]() -> std::optional<SidebarEntry> {
    for (const SidebarEntry& e : Sidebar::entries(sidebar))
      if (e.address() && *e.address() == "file:///usr") return e;
    return std::nullopt;
  };
  ASSERT_TRUE(testing::wait_for([&] { return usr_row().has_value(); }, 5000));
  EXPECT_TRUE(disk()->expanded);
  EXPECT_EQ(usr_row()->kind, 3);
  EXPECT_EQ(usr_row()->section, SidebarSection::ThisPc);
  EXPECT_TRUE(usr_row()->expander_is_folder);

  g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-folder", g_variant_new_string("file:///"));
  ASSERT_TRUE(testing::wait_for([&] { return !usr_row().has_value(); }, 5000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A double click on the row toggles it; on its expander button (which toggles by itself) or
// with a key held it does nothing more.
TEST_F(SidebarFolderRowsWindow, DoubleClickTogglesExpandableRowsAndSectionHeads) {
  TwBrowserWindow* window = open_window();
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  GtkListBox* list = Sidebar::list(sidebar);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  const auto index_of = [&](auto match) -> int {
    const auto& entries = Sidebar::entries(sidebar);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (match(entries[i])) return int(i);
    return -1;
  };
  const auto disk = [](const SidebarEntry& e) { return e.address() && *e.address() == "file:///" && e.section == SidebarSection::ThisPc; };
  const auto head = [](const SidebarEntry& e) { return e.kind == 1 && e.section == SidebarSection::ThisPc; };
  struct Points {
    double name_x, expander_x, y;
  };
  const auto points = [&](int index) {
    GtkWidget* row = GTK_WIDGET(gtk_list_box_get_row_at_index(list, index));
    GtkWidget* expander = nullptr;
    for (GtkWidget* button : collect_child_buttons(row))
      if (gtk_widget_has_css_class(button, "side-expander")) expander = button;
    graphene_rect_t r{}, e{};
    EXPECT_NE(expander, nullptr);
    EXPECT_TRUE(gtk_widget_compute_bounds(row, GTK_WIDGET(list), &r));
    if (expander != nullptr) {
      EXPECT_TRUE(gtk_widget_compute_bounds(expander, GTK_WIDGET(list), &e));
    }
    return Points{r.origin.x + r.size.width * 0.6, e.origin.x + e.size.width / 2, r.origin.y + r.size.height / 2};
  };
  const auto settle = [] { for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE); };

  int at = index_of(disk);
  ASSERT_GE(at, 0);
  Points p = points(at);
  EXPECT_FALSE(Sidebar::double_click(sidebar, p.expander_x, p.y, GdkModifierType(0)));
  EXPECT_FALSE(Sidebar::double_click(sidebar, p.name_x, p.y, GDK_CONTROL_MASK));
  EXPECT_FALSE(Sidebar::double_click(sidebar, p.name_x, p.y, GDK_BUTTON3_MASK));
  settle();
  EXPECT_FALSE(Sidebar::entries(sidebar)[std::size_t(index_of(disk))].expanded);
  EXPECT_TRUE(Sidebar::double_click(sidebar, p.name_x, p.y, GdkModifierType(0)));
  ASSERT_TRUE(testing::wait_for([&] { return Sidebar::entries(sidebar)[std::size_t(index_of(disk))].expanded; }, 5000));

  at = index_of(head);
  ASSERT_GE(at, 0);
  // The rows were built again: wait for their layout.
  ASSERT_TRUE(testing::wait_for([&] {
    return gtk_widget_get_height(GTK_WIDGET(gtk_list_box_get_row_at_index(list, at))) > 0;
  }, 5000));
  settle();
  p = points(at);
  const auto collapsed = [&] { return std::ranges::count(Sidebar::collapsed(sidebar), SidebarSection::ThisPc) > 0; };
  ASSERT_FALSE(collapsed());
  EXPECT_FALSE(Sidebar::double_click(sidebar, p.expander_x, p.y, GdkModifierType(0)));
  settle();
  EXPECT_FALSE(collapsed());
  EXPECT_TRUE(Sidebar::double_click(sidebar, p.name_x, p.y, GdkModifierType(0)));
  EXPECT_FALSE(collapsed());  // not yet: after the gesture's handler
  ASSERT_TRUE(testing::wait_for(collapsed, 10000));

  // Real double clicks: on the head's expander button the two clicks undo each other; on the
  // head's name the section opens again.
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(testing::xdotool("windowfocus " + testing::window_xid(GTK_WIDGET(window))));
  const auto double_click_at = [&](double x, double y) {
    EXPECT_TRUE(testing::pointer_to(GTK_WIDGET(list), x, y));
    EXPECT_TRUE(testing::xdotool("click --repeat 2 --delay 60 1"));
    testing::wait_for([] { return false; }, 400);
  };
  double_click_at(p.expander_x, p.y);
  // The second click's toggle can come a moment after the first's rows are rebuilt.
  EXPECT_TRUE(testing::wait_for(collapsed, 3000));
  double_click_at(p.name_x, p.y);
  EXPECT_TRUE(testing::wait_for([&] { return !collapsed(); }, 10000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A real middle click opens the row under the pointer in a tab, wherever on the row it lands:
// on its name or on its expand button.
TEST_F(SidebarFolderRowsWindow, AMiddleClickAnywhereOnARowOpensItInATab) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  TwSidebar* sidebar = w.parts().sidebar;
  GtkListBox* list = Sidebar::list(sidebar);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(testing::xdotool("windowfocus " + testing::window_xid(GTK_WIDGET(window))));
  const auto disk_row = [&]() -> GtkWidget* {
    const auto& entries = Sidebar::entries(sidebar);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].address() && *entries[i].address() == "file:///" && entries[i].section == SidebarSection::ThisPc)
        return GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(i)));
    return nullptr;
  };
  const auto disk_tabs = [&] { return std::ranges::count(w.tab_locations(), std::string("file:///")); };
  for (const bool on_expander : {false, true}) {
    SCOPED_TRACE(on_expander ? "expander" : "name");
    GtkWidget* row = disk_row();
    ASSERT_NE(row, nullptr);
    GtkWidget* expander = nullptr;
    for (GtkWidget* button : collect_child_buttons(row))
      if (gtk_widget_has_css_class(button, "side-expander")) expander = button;
    ASSERT_NE(expander, nullptr);
    graphene_rect_t r{}, e{};
    ASSERT_TRUE(gtk_widget_compute_bounds(row, GTK_WIDGET(list), &r));
    ASSERT_TRUE(gtk_widget_compute_bounds(expander, GTK_WIDGET(list), &e));
    const double x = on_expander ? e.origin.x + e.size.width / 2 : r.origin.x + r.size.width * 0.6;
    const auto before = disk_tabs();
    ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(list), x, r.origin.y + r.size.height / 2));
    ASSERT_TRUE(testing::xdotool("click 2"));
    EXPECT_TRUE(testing::wait_for([&] { return disk_tabs() == before + 1; }, 3000));
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

// The expander of a section head and of a drive row draws the 16-unit down chevron while its
// rows are open and the right chevron while they are closed, as the person's clicks turn it.
TEST_F(SidebarFolderRowsWindow, AnExpanderShowsTheSmallChevronOfItsState) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_window();
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  GtkListBox* list = Sidebar::list(sidebar);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));
  ASSERT_TRUE(testing::xdotool("windowfocus " + testing::window_xid(GTK_WIDGET(window))));
  // The rows are built again on every change: each look finds its row anew.
  const auto expander_of = [&](auto match) -> GtkWidget* {
    const auto& entries = Sidebar::entries(sidebar);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (match(entries[i]))
        for (GtkWidget* button : collect_child_buttons(GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(i)))))
          if (gtk_widget_has_css_class(button, "side-expander")) return button;
    return nullptr;
  };
  const auto glyph = [](GtkWidget* expander) {
    GtkWidget* image = expander != nullptr ? gtk_button_get_child(GTK_BUTTON(expander)) : nullptr;
    return image != nullptr ? glyph_id_code(glyph_image_id(image)).value_or(-1) : -1;
  };
  const auto head = [](const SidebarEntry& e) { return e.kind == 1 && e.section == SidebarSection::ThisPc; };
  const auto disk = [](const SidebarEntry& e) {
    return e.address() && *e.address() == "file:///" && e.section == SidebarSection::ThisPc;
  };
  struct Case {
    const char* what;
    std::function<bool(const SidebarEntry&)> row;
    int first, second;
  } cases[] = {
      {"the disk", disk, 44, 40},
      {"the This PC head", head, 40, 44},  // last: closing it hides the disk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int shown : {c.first, c.second}) {
      ASSERT_TRUE(testing::wait_for([&] { return glyph(expander_of(c.row)) == shown; }, 5000))
          << glyph(expander_of(c.row));
      EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(gtk_button_get_child(GTK_BUTTON(expander_of(c.row))))), 9);
      if (shown == c.second) break;
      // A row whose folders are still coming is built again: press once the rows stay.
      ASSERT_TRUE(testing::wait_until_unchanged([&] {
        return std::uint64_t(reinterpret_cast<std::uintptr_t>(expander_of(c.row))) + Sidebar::entries(sidebar).size();
      }, 500));
      ASSERT_TRUE(testing::press(expander_of(c.row)));
    }
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(SidebarFolderRowsWindow, ColourTagsPutTheTagsSectionBeforeThisPcWithColouredRows) {
  TwBrowserWindow* window = open_window([](Preferences& p) { p.colour_tags = true; });
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  const auto& entries = Sidebar::entries(sidebar);
  const auto head = std::ranges::find_if(entries, [](const SidebarEntry& e) { return e.section == SidebarSection::Tags; });
  ASSERT_NE(head, entries.end());
  const auto index = std::size_t(head - entries.begin());
  ASSERT_LT(index + 8, entries.size());
  EXPECT_EQ(entries[index + 8].section, SidebarSection::ThisPc);
  // Each tag's row draws the small filled circle in the tag's colour where other rows have
  // their glyph: the centre of the circle is the colour itself.
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  // The section starts collapsed.
  gtk_widget_activate_action(GTK_WIDGET(window), "win.toggle-sidebar-section", "s", "tags");
  const struct {
    int tag;
    int red, green, blue;
  } tags[] = {{0, 0xe0, 0x3e, 0x3e}, {3, 0x2e, 0xa0, 0x43}, {4, 0x00, 0x78, 0xd4}, {6, 0x76, 0x76, 0x76}};
  for (const auto& t : tags) {
    SCOPED_TRACE(entries[index + 1 + t.tag].name);
    GtkWidget* row = GTK_WIDGET(gtk_list_box_get_row_at_index(Sidebar::list(sidebar), int(index + 1 + t.tag)));
    ASSERT_NE(row, nullptr);
    GtkWidget* art = nullptr;
    std::vector<GtkWidget*> stack{row};
    while (!stack.empty() && art == nullptr) {
      GtkWidget* w = stack.back();
      stack.pop_back();
      if (TW_IS_ART_IMAGE(w)) art = w;
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) stack.push_back(c);
    }
    ASSERT_NE(art, nullptr) << "the row draws no art";
    std::vector<guchar> pixels;
    ASSERT_TRUE(testing::wait_for([&] { return !(pixels = test::widget_pixels(art)).empty(); }, 5000));
    const int width = gtk_widget_get_width(art), height = gtk_widget_get_height(art);
    const auto centre = test::pixel_at(pixels, width, width / 2, height / 2);
    EXPECT_EQ(centre[3], 255) << "the circle does not cover the middle";
    EXPECT_NEAR(centre[2], t.red, 8);
    EXPECT_NEAR(centre[1], t.green, 8);
    EXPECT_NEAR(centre[0], t.blue, 8);
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST(SidebarFolderRows, NetworkFoldersStandForTheirShareOrServer) {
  const struct {
    const char* address;
    std::optional<std::string> root;
  } cases[] = {
      {"smb://ann:secret@nas/media/films/2020", "smb://nas/media"},
      {"smb://nas", "smb://nas/"},
      // A server keeps its path (visits are told apart by scheme and authority), never a user.
      {"sftp://ann@host/srv/www", "sftp://host/srv/www"},
      {"file:///home/ann", std::nullopt},
      {"trash:///", std::nullopt},
      {"not an address", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(server_root_of_address(c.address), c.root) << c.address;
}

TEST_F(SidebarFolderRowsWindow, OpenedNetworkPlacesAreListedForTheRun) {
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  int changes = 0;
  const gulong handler = g_signal_connect_swapped(browser.context(), "places-changed", G_CALLBACK(+[](int* n) { ++*n; }), &changes);
  const auto opened = [&] {
    std::vector<std::string> out;
    for (const SidebarEntry& e : Sidebar::entries(sidebar))
      if (e.section == SidebarSection::Network && e.place == SidebarPlaceKind::NetworkPlace) out.push_back(e.name + " | " + e.description);
    return out;
  };
  EXPECT_TRUE(opened().empty());
  AppContext& places = AppContext::of(browser.context());
  places.remember_network_location("smb://ann:secret@nas/media/films");
  places.remember_network_location("smb://nas/media/music");  // the same share
  places.remember_network_location("file:///tmp");            // not on the network
  EXPECT_EQ(changes, 1);
  // The place shows under its server once that is expanded.
  EXPECT_TRUE(opened().empty());
  activate(window, "toggle-computer", g_variant_new_string("smb://nas/"));
  const auto rows = opened();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].starts_with("media | ")) << rows[0];
  EXPECT_TRUE(rows[0].ends_with(" · Opened this session")) << rows[0];
  EXPECT_EQ(rows[0].find("secret"), std::string::npos);
  g_signal_handler_disconnect(browser.context(), handler);
  gtk_window_destroy(GTK_WINDOW(window));
}

// The Network tree's servers expand only through a server the pane shows, whatever the action's
// parameter names.
TEST_F(SidebarFolderRowsWindow, OnlyAShownServerExpands) {
  auto [context, window, browser] = open_browser();
  context.remember_network_location("smb://nas.local/media/films");
  const auto expanded = [&] {
    std::vector<std::string> out;
    for (const NetworkPaneServer& server : network_pane_servers(browser))
      if (server.expanded) out.push_back(server.title + " " + server.address);
    return out;
  };
  ASSERT_EQ(network_pane_servers(browser).size(), 1u);
  EXPECT_TRUE(expanded().empty());
  activate(window, "toggle-computer", g_variant_new_string("smb://elsewhere/"));
  EXPECT_TRUE(expanded().empty());
  activate(window, "toggle-computer", g_variant_new_string("smb://NAS/"));  // the same host key
  EXPECT_EQ(expanded(), std::vector<std::string>{"nas smb://nas.local/"});
  activate(window, "toggle-computer", g_variant_new_string("smb://nas.local/"));
  EXPECT_TRUE(expanded().empty());
  gtk_window_destroy(GTK_WINDOW(window));
}

// The sidebar draws the Network tree: a computer discovery found and a server of a place, each
// expanding to what it offers; F5 on the Network page lists the expanded servers again.
TEST_F(SidebarFolderRowsWindow, TheNetworkTreeShowsServersAndListsThemAgainOnRefresh) {
  auto [context, window, browser] = open_browser();
  auto runner = std::make_shared<DiscoveryRunner>();
  runner->probe = [](std::function<void(DiscoverySupport)> done) { done({false, false, false}); };
  set_discovery_runner(G_OBJECT(browser.context()), runner);
  AppContext& app = AppContext::of(browser.context());
  const auto computer = [](std::vector<std::string> services) {
    // Reached by its SMB name, it offers no shares: its listing is its other services.
    NetworkComputer box{"Box", "smb://box/", "box", {}, false};
    for (const std::string& name : services) box.services.push_back({"sftp://box/" + name, name, "Box", "box"});
    return box;
  };
  ASSERT_TRUE(app.merge_computers({computer({"home"})}));
  app.remember_network_location("smb://nas.local/media/films");
  const auto tree = [&] {
    std::vector<std::string> out;
    for (const SidebarEntry& e : Sidebar::entries(browser.parts().sidebar))
      if (e.section == SidebarSection::Network && e.kind >= 2)
        out.push_back(std::string(e.kind == 3 ? "  " : "") + e.name + (e.expander_key && !e.expander_is_folder ? (e.expanded ? " -" : " +") : ""));
    return out;
  };
  const auto shown = [&] {
    std::string out;
    for (const std::string& row : tree()) out += row + "|";
    return out;
  };
  EXPECT_EQ(tree(), (std::vector<std::string>{"Box +", "nas +"}));
  activate(window, "toggle-computer", g_variant_new_string("smb://box/"));
  ASSERT_TRUE(testing::wait_for([&] { return tree().size() == 3; }, 5000)) << shown();
  EXPECT_EQ(tree(), (std::vector<std::string>{"Box -", "  home", "nas +"}));
  // What the computer offers changed; the tree keeps its last listing until F5 on the page.
  ASSERT_TRUE(app.merge_computers({computer({"home", "www"})}));
  app.broadcast_places_changed();
  EXPECT_EQ(tree(), (std::vector<std::string>{"Box -", "  home", "nas +"}));
  ASSERT_FALSE(browser.navigate_to("network:///"));
  activate(window, "refresh");
  EXPECT_TRUE(testing::wait_for([&] { return tree().size() == 4; }, 5000)) << shown();
  EXPECT_EQ(tree(), (std::vector<std::string>{"Box -", "  home", "  www", "nas +"}));
  activate(window, "toggle-computer", g_variant_new_string("smb://box/"));
  EXPECT_EQ(tree(), (std::vector<std::string>{"Box +", "nas +"}));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A computer the network shows by name titles its SMB addresses, as discovery hands it to the
// context: the plain title and the server's crumb take the name, whatever case or ".local" the
// address writes; its other addresses keep their host.
TEST_F(SidebarFolderRowsWindow, AComputerOfTheNetworkTitlesItsSmbAddresses) {
  auto [context, window, browser] = open_browser();
  AppContext& app = AppContext::of(browser.context());
  EXPECT_EQ(location_plain_title(location_environment(browser), "smb://nas/"), "nas");
  ASSERT_TRUE(app.merge_computers({NetworkComputer{"Living room NAS", "smb://nas.local/", "nas", {}, true}}));
  app.broadcast_places_changed();
  const Environment env = location_environment(browser);
  for (const char* address : {"smb://nas/", "smb://NAS.local./", "smb://ann@nas:445/"})
    EXPECT_EQ(location_plain_title(env, address), "Living room NAS") << address;
  const std::optional<std::vector<Crumb>> crumbs = url_crumbs(env, "smb://nas/share/dir");
  ASSERT_TRUE(crumbs && crumbs->size() >= 2);
  EXPECT_EQ((*crumbs)[1].label, "Living room NAS");
  EXPECT_EQ(location_plain_title(env, "sftp://nas/"), "nas");
  gtk_window_destroy(GTK_WINDOW(window));
}

// The pane looks for the network's computers as soon as it builds its Network section; the
// tests' world (TW_NO_NETWORK_DISCOVERY=1) is let through here to a stand-in browse.
TEST_F(SidebarFolderRowsWindow, ThePaneLooksForComputersWhenItBuildsItsNetworkSection) {
  AppContext& app = build();
  auto runner = std::make_shared<DiscoveryRunner>();
  runner->probe = [](std::function<void(DiscoverySupport)> done) { done({true, true, false}); };
  // It answers later, as a browse of the network does.
  runner->browse = [](std::function<void(NetworkBrowse)> done) {
    g_idle_add_once(
        +[](gpointer data) {
          std::unique_ptr<std::function<void(NetworkBrowse)>> answer(static_cast<std::function<void(NetworkBrowse)>*>(data));
          NetworkListing listing;
          listing.services.push_back({"sftp://box/home", "home", "Box", "box"});
          (*answer)(std::move(listing));
        },
        new std::function<void(NetworkBrowse)>(std::move(done)));
  };
  set_discovery_runner(G_OBJECT(state_->context()), runner);
  const std::string off = g_getenv("TW_NO_NETWORK_DISCOVERY") != nullptr ? g_getenv("TW_NO_NETWORK_DISCOVERY") : "";
  g_unsetenv("TW_NO_NETWORK_DISCOVERY");
  TwBrowserWindow* window = app.new_window(app_, std::nullopt);
  if (!off.empty()) g_setenv("TW_NO_NETWORK_DISCOVERY", off.c_str(), TRUE);
  ASSERT_NE(window, nullptr);
  BrowserWindow& browser = BrowserWindow::of(window);
  EXPECT_TRUE(computers_discovery_requested(browser));
  const auto servers = [&] {
    std::vector<std::string> out;
    for (const SidebarEntry& e : Sidebar::entries(browser.parts().sidebar))
      if (e.section == SidebarSection::Network && e.kind == 2) out.push_back(e.name);
    return out;
  };
  EXPECT_TRUE(testing::wait_for([&] { return servers().size() == 1; }, 5000)) << app.computer_list().size() << " computers";
  gtk_window_destroy(GTK_WINDOW(window));
}

// The Network page asks discovery, and its reason for an empty page shows above the page only
// while the page is shown and until dismissed; the next load of the page shows it again.
TEST_F(SidebarFolderRowsWindow, TheNetworkPageShowsWhyItIsEmpty) {
  auto [context, window, browser] = open_browser();
  auto runner = std::make_shared<DiscoveryRunner>();
  auto browses = std::make_shared<int>(0);
  runner->probe = [](std::function<void(DiscoverySupport)> done) { done({false, false, false}); };
  runner->browse = [browses](std::function<void(NetworkBrowse)> done) {
    ++*browses;
    done(NetworkListing{});
  };
  set_discovery_runner(G_OBJECT(browser.context()), runner);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWidget* bar = GTK_WIDGET(browser.built().network_info_bar);
  GtkWidget* text = GTK_WIDGET(browser.built().network_info_text);
  const auto shown = [&] { return gtk_widget_get_visible(bar); };
  ASSERT_FALSE(browser.navigate_to("network:///"));
  ASSERT_TRUE(testing::wait_for(shown, 5000));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(text), "The GVfs network browser is not installed.");
  EXPECT_EQ(*browses, 0);
  ASSERT_FALSE(browser.navigate_to("file:///"));
  EXPECT_TRUE(testing::wait_for([&] { return !shown(); }, 5000));
  ASSERT_FALSE(browser.navigate_to("network:///"));
  EXPECT_TRUE(testing::wait_for(shown, 5000));
  activate(window, "dismiss-network-info-bar");
  EXPECT_FALSE(shown());
  activate(window, "refresh");
  EXPECT_TRUE(testing::wait_for(shown, 5000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A click on the notice's text opens its menu: the network discovery help with the shield and
// lock glyph, Open Help with the information glyph.
TEST_F(SidebarFolderRowsWindow, TheNoticesMenuShowsAGlyphForEachEntry) {
  auto [context, window, browser] = open_browser();
  auto runner = std::make_shared<DiscoveryRunner>();
  runner->probe = [](std::function<void(DiscoverySupport)> done) { done({false, false, false}); };
  runner->browse = [](std::function<void(NetworkBrowse)> done) { done(NetworkListing{}); };
  set_discovery_runner(G_OBJECT(browser.context()), runner);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWidget* text = GTK_WIDGET(browser.built().network_info_text);
  ASSERT_FALSE(browser.navigate_to("network:///"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(text); }, 5000));
  ASSERT_TRUE(testing::press(text));
  TwMenuPopover* menu = nullptr;
  ASSERT_TRUE(testing::wait_for([&] {
    for (GtkWidget* c = gtk_widget_get_first_child(text); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (TW_IS_MENU_POPOVER(c) && gtk_widget_get_mapped(c)) menu = TW_MENU_POPOVER(c);
    return menu != nullptr;
  }, 3000));
  MenuPopover& m = MenuPopover::of(menu);
  ASSERT_EQ(m.row_count(), 2);
  for (int i = 0; i < 2; ++i) {
    std::optional<int> code;
    for (GtkWidget* w : collect_descendant_widgets(GTK_WIDGET(m.row_at(i))))
      if (GTK_IS_IMAGE(w)) code = glyph_id_code(glyph_image_id(w));
    EXPECT_EQ(code, std::optional<int>(i == 0 ? 132 : 93)) << i;
  }
  gtk_popover_popdown(GTK_POPOVER(menu));
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw

